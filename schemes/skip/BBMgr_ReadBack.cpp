#include "BBMgr_ReadBack.h"

#include <cstdarg>
#include <cstdio>

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_ReadBack.cpp";

const char* const kSetReadBad = "BBM RB: Read Bad Blocks";
const char* const kSetMove = "BBM RB: Move Read Blocks";
const char* const kSetFrom = "BBM RB: Read Chip Blocks From";
const char* const kSetTotal = "BBM RB: Total Read Blocks";
const char* const kSetStyle = "BBM RB: BB Mark Style";
const char* const kSetLocation = "BBM RB: BB Mark Location";

// The note Initialize writes first, one event-log line each.
const char* const kNotice[] = {
    "BBMgr_ReadBack::Initialize()\n",
    "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
    "This BBM can only be used for 'Load Master' or 'Read Job'\n",
    "If you machine get dead while read or verify, Please ask Quillmar Algo Engineer\n",
    "wether the algo had handled the NULL return of data_p of PageDataGet() and "
    "PageDataGetRead() properly\n",
    "\nAnd, it's prefered to close the 'partial download' feature\n",
    "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n",
};

const char* const kReadBadNotes[] = {
    "As enabled to read the bad block, Please pay attention to the below settings:\n",
    "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
    "___2nd, Verify may have errors because of the error-bits;\n\n",
};

// The record: 2 x spare units + 20 bytes of host memory.
const u32 kRecordExtraBytes = 20;

u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// One formatted event-log line.
void LogLine(FlashProgAPI* api, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void LogLine(FlashProgAPI* api, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    api->EventLogWrite(text);
}
}  // namespace

BB_SCHEME_REGISTRY_ROW("BBM_ReadBack", 0x8c, kFile, BBMgr_ReadBack::Construct)

BadBlockMgr* BBMgr_ReadBack::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_ReadBack>(params);
}

BBMgr_ReadBack::~BBMgr_ReadBack() {
    plat::DebugPrintf("BBMgr_ReadBack: dtor\n");
    m_SpecialBBmark_p.Release();
}

// Settings out of range are not errors: the start falls back to block 0 and the size to the
// largest window that fits. With the window moved, its blocks stay on the device: without
// "BBM RB: Total Read Blocks" the window ends at the device end at the latest.
void BBMgr_ReadBack::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    for (const char* line : kNotice) api->EventLogWrite(line);
    BadBlockMgr::Initialize();

    const u32 n = m_dev_blocks, image = m_image_blocks;
    m_read_bad = false;
    m_move = false;
    m_from = 0;
    m_total = Min(image, n);
    m_default_mark = true;
    // A record of an earlier Initialize goes back to the host first.
    m_SpecialBBmark_p.Release();
    m_refusal = bbm::SchemeRefusal();

    u32 v = 0;
    if (api->ParamValueGet(kSetReadBad, &v)) m_read_bad = v != 0;
    if (api->ParamValueGet(kSetMove, &v)) m_move = v != 0;
    if (api->ParamValueGet(kSetFrom, &v)) m_from = v < (m_move ? n : m_total) ? v : 0;
    // m_from is below the bound it was tested against (or 0): the differences do not wrap.
    if (api->ParamValueGet(kSetTotal, &v)) {
        if (m_move) {
            m_total = (v != 0 && v <= image && v <= n - m_from) ? v : n - m_from;
            m_total = Min(m_total, image);
        } else {
            m_total = (v != 0 && v <= m_total - m_from) ? v : m_total - m_from;
        }
    } else if (m_move) {
        m_total = Min(m_total, n - m_from);
    }

    if (api->ParamValueGet(kSetStyle, &v)) {
        m_default_mark = v == 0;
        if (v != 0) {
            // A code outside 1 to 6 tests no unit: such a record would find no bad block.
            if (v > BBMARK_CODE_HIGH_OR) {
                char text[96];
                m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, __LINE__},
                                      bbm::InvalidSettingText(text, sizeof text, kSetStyle));
                return;
            }
            u32 loc = 0;
            if (!api->ParamValueGet(kSetLocation, &loc))
                bbm::Raise(api, ERR_SETTING, {kFile, __LINE__}, "'BBM RB: BB Mark Location' missed");
            else if (loc >= m_spare_size)
                bbm::Raise(api, ERR_SETTING, {kFile, __LINE__},
                           "'BBM RB: BB Mark Location' has bad value");
            else
                BuildRecord(v, loc);
        }
    }
    LogSummary();
}

// Units 0 to location - 1 skipped, the style at the location, end codes up to unit
// m_spare_size.
void BBMgr_ReadBack::BuildRecord(u32 style, u32 location) {
    bbm::SpecialMarkRecord& rec = m_SpecialBBmark_p;
    if (!bbm::StartRecord(rec, m_flashapi_p, 2 * m_spare_size + kRecordExtraBytes,
                          {kFile, __LINE__}))
        return;
    rec.Set(location, static_cast<u16>(style));
    rec.SetRange(location + 1, m_spare_size - location, BBMARK_CODE_END);
    rec.Publish();
    LogLine(m_flashapi_p, "BB mark located at #%dth of spare area, style is 0x%X\n",
            static_cast<int>(location), static_cast<unsigned>(style));
}

void BBMgr_ReadBack::LogSummary() {
    FlashProgAPI* api = m_flashapi_p;
    api->EventLogWrite("\nAccording the default settings and/or the special feature settings, \n");
    api->EventLogWrite("This BBM will work as below information: \n");
    if (m_read_bad)
        for (const char* line : kReadBadNotes) api->EventLogWrite(line);
    const int first = static_cast<int>(m_from);
    const int last = static_cast<int>(m_from + m_total - 1);
    LogLine(api,
            "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image "
            "file is meaningless\n",
            first, last);
    if (m_move)
        LogLine(api, "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the "
                     "image file.\n",
                first, last, static_cast<int>(m_total - 1));
    else
        LogLine(api, "#%dth ~ #%dth blocks of the chip will located at the same location of the "
                     "image file.\n",
                first, last);
    api->EventLogWrite(
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
        "been over range!\n");
}

int BBMgr_ReadBack::ListedOn(u32 dev) const {
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (bbm::GoodBlockWalk::Of(*this, s).IsListed(dev)) return s;
    return -1;
}

// The bad-block test compares the device block the socket reads (L + m_from when moved) with
// its list, which holds device blocks.
void BBMgr_ReadBack::BlockNumTranslate(u32 logical, u32* phys) {
    const std::uint64_t dev = static_cast<std::uint64_t>(logical) + (m_move ? m_from : 0);
    if (dev >= m_dev_blocks) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = static_cast<u32>(dev);
    if (m_read_bad) return;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!bbm::GoodBlockWalk::Of(*this, s).IsListed(static_cast<u32>(dev))) continue;
        phys[s] = 0;
        plat::DebugPrintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s,
                          static_cast<int>(dev));
    }
}

u32 BBMgr_ReadBack::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_move ? m_total : Min(m_dev_blocks, m_image_blocks);
}

u32 BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_ReadBack::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    u8* p = nullptr;
    PageDataGetRead(block, page, p, info);
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
    return 0;
}

void BBMgr_ReadBack::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = ImagePagePtr(block, page, info);
    const bool outside = m_move ? block >= m_total : (block < m_from || block - m_from >= m_total);
    if (outside) {
        dst = nullptr;
        if (page == 0)
            plat::DebugPrintf(m_move ? "PageDataGetRead Block #%d over range B\n"
                                     : "PageDataGetRead Block #%d over range A\n",
                              static_cast<int>(block));
        return;
    }
    if (m_read_bad || !dst) return;
    // Inside the window: the device block is below the device end.
    const u32 dev = DeviceBlock(block);
    const int s = ListedOn(dev);
    if (s < 0) return;
    dst = nullptr;
    if (page == 0)
        plat::DebugPrintf("PageDataGetRead Bad block at dut #%d, block #%d\n", s,
                          static_cast<int>(dev));
}

bool BBMgr_ReadBack::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    return false;
}

bool BBMgr_ReadBack::HasSpecialBBmark() { return !m_default_mark && m_SpecialBBmark_p.Has(); }

u16* BBMgr_ReadBack::GetSpecialBBmark() { return m_SpecialBBmark_p.Codes(); }
