#include "BBMgr_PantechH9_Skip.h"

#include <cstdint>
#include <cstdio>

#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "OknfsBlock.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_PantechH9_Skip.cpp";
const char* const kTextBootSize = "Too many bytes in Boot and DMSS Code";
const char* const kTextData1Size = "Data 1 Size too large";
const char* const kTextData2Size = "Data 2 Size too large";
const char* const kTextAreaExceeds = "Device Block in block map exceeds device FS start.";
const char* const kTextPadding = "A bad block (unused) padding sector is being translated.";
// A socket whose area has no room for its used blocks, or whose partition table cannot hold
// the bad blocks to record: the count needed and the host socket number.
const char* const kTextNoRoom = "Reserved block array too small, need:%d blocks on DUT%d \n";

// The areas: boot and DMSS from 0, data 1 from 384, data 2 from 1024; the last block of the
// layout, 2047; the largest used size of each area.
const u32 kArea1Start = 384;
const u32 kArea2Start = 1024;
const u32 kArea3End = 2047;
const u32 kBootLimit = 384;
const u32 kData1Limit = 640;
const u32 kData2Limit = 1023;
// A partition table entry: the bad block times 16.
const u32 kEntryScale = 16;

// The entries of a partition table: `count` listed bad blocks of a socket from its entry
// `first`, each as block x 16.
class TableEntries final : public bbm::ListEntries {
public:
    TableEntries(const bbm::GoodBlockWalk& list, u32 first, u32 count)
        : list_(list), first_(first), count_(count) {}
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return list_.At(first_ + i) * kEntryScale; }

private:
    const bbm::GoodBlockWalk& list_;
    u32 first_;
    u32 count_;
};
}  // namespace

const bbm::TableSkipFormat kPantechH9Skip = {kFile, 0};

const char* const BBMgr_PantechH9_Skip::m_sBootDMSSSize =
    "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_OKNFS_SYS_VER = bbm::kOknfsSysVer;
const char* const BBMgr_PantechH9_Skip::m_nand_nfs_id = bbm::kOknfsNfsId;

BB_SCHEME_REGISTRY_ROW("Pantech Bad Block Management", 0x76, kFile,
                       BBMgr_PantechH9_Skip::Construct)

BadBlockMgr* BBMgr_PantechH9_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_PantechH9_Skip>(params);
}

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip() {
    plat::DebugPrintf("BBMgr_PantechH9_Skip: dtor\n");
}

// ------------------------------------------------------------------ settings

// The framework's lists first, so that a refused scheme still takes the power-up reports and
// fails the sockets through them.
void BBMgr_PantechH9_Skip::Initialize() {
    BadBlockMgr::Initialize();
    FitDevice();
    ReadSettings();
    m_area1_start = kArea1Start;
    m_area2_start = kArea2Start;
    m_area3_end = kArea3End;
    if (!m_refusal.Refused() && TakeMaps(m_block_map, m_dev_blocks, __LINE__) &&
        TakeBuffers(m_content, bbm::OKNFS_CONTENT_BYTES, __LINE__) &&
        TakeBuffers(m_page_image, bbm::OKNFS_IMAGE_BYTES, __LINE__))
        Select();
    plat::DebugPrintf("Initialize Function Out\n");
}

// The system block's pages are 2112 bytes and eight to a block; the areas reach block 2047.
void BBMgr_PantechH9_Skip::FitDevice() {
    char text[96];
    if (m_page_sz_bytes != bbm::OKNFS_IMAGE_PAGE) {
        std::snprintf(text, sizeof text, "System block needs %u-byte pages, device pages have %u",
                      static_cast<unsigned>(bbm::OKNFS_IMAGE_PAGE),
                      static_cast<unsigned>(m_page_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    }
    if (m_pages_per_block < bbm::OKNFS_PAGES) {
        std::snprintf(text, sizeof text, "System block needs %u pages per block, device has %u",
                      static_cast<unsigned>(bbm::OKNFS_PAGES),
                      static_cast<unsigned>(m_pages_per_block));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    }
    if (m_dev_blocks <= kArea3End) {
        std::snprintf(text, sizeof text, "Areas need %u blocks, device has %u",
                      static_cast<unsigned>(kArea3End + 1), static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    }
}

// The three settings have no default: a missing one raises "Missing parameter: %s". Each
// fault raises its error and refuses the scheme; the checks go on.
void BBMgr_PantechH9_Skip::ReadSettings() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    bbm::ReadRequiredSetting(*this, m_sBootDMSSSize, &m_boot_blocks, m_refusal, site);
    bbm::ReadRequiredSetting(*this, m_sData1Size, &m_data1_blocks, m_refusal, site);
    bbm::ReadRequiredSetting(*this, m_sData2Size, &m_data2_blocks, m_refusal, site);
    if (m_boot_blocks > kBootLimit)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextBootSize);
    if (m_data1_blocks > kData1Limit)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextData1Size);
    if (m_data2_blocks > kData2Limit)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextData2Size);
}

// Out of the program selection: each area's unused blocks (data 2's up to block 2046); block 0,
// which carries the system block, in.
void BBMgr_PantechH9_Skip::Select() {
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.SetRange(BLOCK_SELECT_PROG, m_boot_blocks, m_area1_start - m_boot_blocks, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_area1_start + m_data1_blocks,
                  m_area2_start - m_area1_start - m_data1_blocks, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_area2_start + m_data2_blocks,
                  m_area3_end - m_area2_start - m_data2_blocks, false);
    edit.Set(BLOCK_SELECT_PROG, 0, true);
    edit.Commit();
}

// ------------------------------------------------------------------ layout

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, 0},
                          bbm::CHECK_NO_SOCKET);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_block_map.Get(s, logical) == BB_NO_BLOCK)
            bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextPadding);
}

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    bbm::SocketFailures fail(m_flashapi_p);
    BMPBufferGenerate(fail);
    return refused || fail.AnyRefused();
}

void BBMgr_PantechH9_Skip::BMPBufferGenerate(bbm::SocketFailures& fail) {
    m_system_ready = 0;
    bool overflow = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if (!m_block_map[s] || !m_content.Ready() || !m_page_image.Ready()) continue;
        // Its list may have been cut, or its device refused: nothing of the image on it.
        if (m_bad_blk_refused & bit) {
            m_block_map.Clear(s, bbm::MAP_NO_ROOM);
            continue;
        }
        bbm::ByteWriter content = m_content.Writer(static_cast<u32>(s));
        m_page_image.Fill(static_cast<u32>(s), 0xFF);
        bbm::OknfsContentInit(content);
        if (MapBlocks(s, fail, &overflow) &&
            bbm::OknfsImageBuild(content.data(), content.size(),
                                 m_page_image.Buffer(static_cast<u32>(s)), m_page_image.Bytes()))
            m_system_ready = static_cast<u8>(m_system_ready | bit);
    }
    // Once, after every socket has its map.
    if (overflow) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextAreaExceeds);
}

// Each area is walked from its start over the socket's listed bad blocks, its t-th used logical
// block on its t-th good block; a block the walk would place at or past the area's end (the
// next area's start, the device end for data 2) gets none and fails the socket. The bad blocks
// a walk steps over, those from the area's start below its last placed block, go into the
// area's partition table in the order met.
bool BBMgr_PantechH9_Skip::MapBlocks(int s, bbm::SocketFailures& fail, bool* overflow) {
    plat::DebugPrintf("MapBlocks Function In Socket Count = %d\n", s);
    struct Area {
        u32 start;
        u32 end;   // first block after the area
        u32 used;  // logical blocks placed from start
    };
    // Data 2 runs to the last logical block walked, within the map.
    const u32 n = NumBlocksProgGet() < m_dev_blocks ? NumBlocksProgGet() : m_dev_blocks;
    // Logical block 0 carries the system block: the boot area places it even with a size of 0.
    const Area areas[bbm::OKNFS_PARTITIONS] = {
        {0, m_area1_start, m_boot_blocks ? m_boot_blocks : 1},
        {m_area1_start, m_area2_start, m_data1_blocks},
        {m_area2_start, m_dev_blocks, n > m_area2_start ? n - m_area2_start : 0},
    };
    u32* map = m_block_map[s];
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    bbm::ByteWriter content = m_content.Writer(static_cast<u32>(s));
    // The socket fails once, with the count of its first fault.
    bool failed = false;
    auto failOnce = [&](u32 need) {
        if (!failed)
            fail.Failf(s, kTextNoRoom, static_cast<int>(need), static_cast<int>(bbm::SktNum(s)));
        failed = true;
    };
    bool whole = true;
    for (u32 p = 0; p < bbm::OKNFS_PARTITIONS; ++p) {
        const Area& a = areas[p];
        bbm::PartitionSkipWalk(list, a.start, a.end - 1, 0, map, m_block_map.Entries());
        u32 placed = 0;
        while (placed < a.used && map[a.start + placed] != BB_NO_BLOCK) ++placed;
        for (u32 k = a.start + placed; k < a.start + a.used; ++k) map[k] = bbm::MAP_NO_ROOM;
        for (u32 k = a.start + a.used; k < a.end; ++k) map[k] = BB_NO_BLOCK;

        u32 stepped = 0;
        if (placed < a.used) {
            stepped = list.CountIn(a.start, a.end - 1);
            u32 last = 0;
            // The blocks from the area's start the walk needs for its used blocks.
            failOnce(list.Forward(a.start, a.used - 1, m_dev_blocks, &last)
                         ? last - a.start + 1
                         : a.used + list.CountIn(a.start, m_dev_blocks - 1));
            *overflow = true;
        } else if (a.used > 0 && map[a.start + a.used - 1] > a.start) {
            stepped = list.CountIn(a.start, map[a.start + a.used - 1] - 1);
        }
        const u32 first = a.start > 0 ? list.CountIn(0, a.start - 1) : 0;
        const TableEntries entries(list, first, stepped);
        for (u32 i = 0; i < stepped; ++i)
            plat::DebugPrintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(p),
                              static_cast<int>(list.At(first + i)));
        if (!bbm::OknfsTableWrite(content, p, entries)) {
            failOnce(stepped);
            whole = false;
        }
    }
    return whole;
}

// ------------------------------------------------------------------ pages

int BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                      ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(block) * m_pages_per_block + page) * m_page_sz_bytes;
    const std::uint64_t image =
        static_cast<std::uint64_t>(m_image_blocks) * m_pages_per_block * m_page_sz_bytes;
    if (offset >= image || block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return 1;
    }
    plat::DebugPrintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n",
                      static_cast<int>(block), static_cast<int>(page));
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0 || block != 0 || page >= bbm::OKNFS_PAGES) return r;

    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_page_image.Buffer(static_cast<u32>(s));
        bufs[s] = buf && (m_system_ready & (1u << s)) ? buf + bbm::OKNFS_IMAGE_PAGE * page
                                                      : nullptr;
        if (!bufs[s]) continue;
        plat::DebugPrintf("\n\n\n SKT num = %d\n\n", s);
        // One debug print per row of 16 bytes: "\n", the offset, then each byte.
        for (u32 row = 0; row < bbm::OKNFS_IMAGE_PAGE; row += 16) {
            char line[16 + 16 * 3 + 1];
            int len = std::snprintf(line, sizeof line, "\n%08X :", static_cast<unsigned>(row));
            for (u32 k = 0; k < 16; ++k)
                len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len),
                                     "%02X ", static_cast<unsigned>(bufs[s][row + k]));
            plat::DebugPrintf("%s", line);
        }
        plat::DebugPrintf("\n");
    }
    return 0;
}
