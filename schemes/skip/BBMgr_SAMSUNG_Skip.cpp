#include "BBMgr_SAMSUNG_Skip.h"

#include <cstring>

#include "BlockSelection.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "ListPage.h"
#include "PartitionBlocks.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SAMSUNG_Skip.cpp";
const char* const kSettingSerial = "SAMSUNG: Serial Data";
// A socket whose good blocks cannot hold the image (the framework's text), with the blocks it
// needs: the image's blocks up to the last one in use, the header block and its bad blocks.
const char* const kTextNoRoom = "To many bad blocks on Skt%d, need:%d blocks";
// A socket whose list does not fit the header (the family's text of a list without room).
const char* const kTextListTooLong = "Reserved block array too small, need:%d blocks on DUT%d \n";

const u32 kHeaderPage = 4;
const u32 kSerialPage = 5;
const u32 kSerialByte = 150;
const u32 kMarkPages = 4;
const u32 kSerialBuffer = BB_SOCKETS;
// The host's operation code of a verify that reads back a device without a program before it.
const u32 kOpReadVerify = 13;
const u8 kHeaderTag[1] = {0xBD};
// Entries the count byte can hold.
const u32 kMostEntries = 0xFF;

bbm::ListPageFormat HeaderFormat(u32 room) {
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = kHeaderTag;
    f.header_len = sizeof kHeaderTag;
    f.count = {1, 1, bbm::ORDER_LE};
    f.entry = {2, 2, bbm::ORDER_BE};
    f.room = room;
    return f;
}
}  // namespace

const bbm::TableSkipFormat kSamsungSkip = {kFile, 0};

BB_SCHEME_REGISTRY_ROW("SAMSUNG Skip bad block", 0x7c, kFile, BBMgr_SAMSUNG_Skip::Construct)

BBMgr_SAMSUNG_Skip::BBMgr_SAMSUNG_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                       u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                       FlashProgAPI* flashapi_p, u8 data_width,
                                       u32 die_avail_start, u32 die_image_start,
                                       u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
                                       u32 bb_mark_offset)
    : TableSkip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {}

BadBlockMgr* BBMgr_SAMSUNG_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SAMSUNG_Skip>(params);
}

BBMgr_SAMSUNG_Skip::~BBMgr_SAMSUNG_Skip() { plat::DebugPrintf("BBMgr_SAMSUNG_Skip: dtor\n"); }

// The framework's lists first: a host that ends Initialize inside ErrorRaise (a missing serial
// number) leaves a refused scheme whose lists still take the power-up's reports.
void BBMgr_SAMSUNG_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (bbm::ReadRequiredSetting(*this, kSettingSerial, &m_SerialData, m_refusal,
                                 {kFile, __LINE__})) {
        bbm::BlockSelectEdit select(m_flashapi_p);
        const u32 last = m_dev_blocks - 1;
        const u32 first = m_max_bad_blocks < m_dev_blocks ? m_dev_blocks - m_max_bad_blocks : 0;
        if (m_dev_blocks > 0) {
            if (first < last) select.SetRange(BLOCK_SELECT_PROG, first, last - first, false);
            select.Set(BLOCK_SELECT_PROG, last, true);
        }
        select.Commit();
    }
    if (m_refusal.Refused() || !NeedsPage(kSerialPage, __LINE__)) return;
    TakeBuffers(m_pages, m_page_sz_bytes, __LINE__, bbm::kTextNoMemory, BB_SOCKETS + 1);
}

u32 BBMgr_SAMSUNG_Skip::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
}

u32 BBMgr_SAMSUNG_Skip::NumBlocksReadGet() {
    u16 socket = 0;
    (void)LM_Phapi::ActiveReadSocketGet(&socket);
    return NumBlocksProgGet();
}

u32 BBMgr_SAMSUNG_Skip::LastGoodBlock(int s) const {
    u32 last = BB_NO_BLOCK;
    if (m_dev_blocks == 0 ||
        !bbm::GoodBlockWalk::Of(*this, s).Backward(m_dev_blocks - 1, 0, 0, &last))
        return BB_NO_BLOCK;
    return last;
}

void BBMgr_SAMSUNG_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 last = LastGoodBlock(s);
        if (logical == m_dev_blocks - 1)
            phys[s] = last;
        else if (last == BB_NO_BLOCK ||
                 !bbm::GoodBlockWalk::Of(*this, s).Skip(logical, 0, last, &phys[s]))
            phys[s] = BB_NO_BLOCK;
    }
}

bool BBMgr_SAMSUNG_Skip::BadBlocksReadNotify() {
    return ChecksThenBuild([this] { return CheckRoom(); });
}

bool BBMgr_SAMSUNG_Skip::CheckRoom() {
    bbm::SocketFailures fail(m_flashapi_p);
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    const bbm::ListPageFormat header = HeaderFormat(m_mainarea_sz_bytes);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(active & (1u << s))) continue;
        // The marked block N - 1 is the highest block: the entries below it are the list
        // without it.
        const bbm::BadBlockEntries entries(*this, s, m_dev_blocks - 1);
        if (entries.Count() > kMostEntries ||
            !bbm::ListPageLayoutOf(m_page_sz_bytes, header, entries).fits)
            fail.Failf(s, kTextListTooLong, static_cast<int>(entries.Count()),
                       static_cast<int>(bbm::SktNum(s)));
    }

    // The image's blocks below the header block: socket s places those below its good blocks
    // under the last good block.
    const u32 count = NumBlocksProgGet();
    const u32 end = count < m_dev_blocks - 1 ? count : m_dev_blocks - 1;
    u32 placeable[BB_SOCKETS];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 last = LastGoodBlock(s);
        const u32 room = last == BB_NO_BLOCK ? 0 : bbm::GoodBlockWalk::Of(*this, s).GoodIn(0, last);
        placeable[s] = room < end ? room : end;
    }
    u32 inUse = 0;
    const u8 losing = bbm::SocketsLosingImage(m_flashapi_p, 0, end, placeable,
                                              static_cast<u8>(active & ~fail.Reported()),
                                              m_page_sz_bytes * m_pages_per_block, &inUse);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(losing & (1u << s))) continue;
        fail.Failf(s, kTextNoRoom, static_cast<int>(bbm::SktNum(s)),
                   static_cast<int>(inUse + 2 + m_bad_blk_listed[s]));
    }
    return fail.AnyRefused();
}

int BBMgr_SAMSUNG_Skip::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) {
    if (m_refusal.Refused() || !counts || !lists || !pageCount || m_dev_blocks == 0) return 2;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_MarkBlock[s] = m_dev_blocks - 1;
        counts[s] = 1;
        lists[s] = &m_MarkBlock[s];
    }
    if (pageBuf) std::memset(pageBuf, 0x00, m_page_sz_bytes);
    *pageCount = static_cast<int>(kMarkPages);
    return 0;
}

void BBMgr_SAMSUNG_Skip::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (lists && lists[s] == &m_MarkBlock[s]) lists[s] = nullptr;
        if (counts) counts[s] = 0;
    }
}

int BBMgr_SAMSUNG_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (block != m_dev_blocks - 1 || page > kSerialPage) return r;

    if (page < kHeaderPage) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        return r;
    }
    if (page == kHeaderPage) {
        const bbm::ListPageFormat header = HeaderFormat(m_mainarea_sz_bytes);
        mode = DATA_MODE_SET;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const bbm::BadBlockEntries entries(*this, s, m_dev_blocks - 1);
            bbm::ByteWriter w = m_pages.Writer(static_cast<u32>(s));
            bufs[s] = entries.Count() <= kMostEntries && bbm::RenderListPage(w, header, entries)
                          ? w.data()
                          : nullptr;
        }
        return m_pages.Ready() ? 0 : 1;
    }

    // Page 5: a copy of the image's page with the serial number in it.
    const u8* image = bufs[0];
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    bbm::ByteWriter w = m_pages.Writer(kSerialBuffer);
    if (!image || !w.Copy(0, image, m_page_sz_bytes)) return 1;
    const u32* op = m_flashapi_p->CurrentOpGet();
    if (!op || *op != kOpReadVerify) {
        u8 serial[4];
        bbm::StoreBE32(serial, m_SerialData);
        plat::DebugPrintf("Header = :%d%d%d%d\n", serial[0], serial[1], serial[2], serial[3]);
        w.Copy(kSerialByte, serial, sizeof serial);
    }
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = w.data();
    return r;
}
