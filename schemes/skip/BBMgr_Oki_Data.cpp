#include "BBMgr_Oki_Data.h"

#include <cstdio>

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Oki_Data.cpp";

const char* const kSetAddBadBlocks = "Oki Data: Add Bad Blocks";
const char* const kTextImproperFormat =
    "Improper Format - Device has over 1000 good blocks in a zone";

// The blocks the setting adds to every socket's bad blocks.
const u32 kAddedBlocks[4] = {2046, 2047, 4094, 4095};
// The mark the algorithm writes into pages 0 and 1 of each added block: this byte of the
// page (the main area's first spare byte on pages of more than 512 words, else spare byte 5).
const u8 kMarkValue = 0xF0;
const u32 kMarkByteLarge = 2048;
const u32 kMarkByteSmall = 517;
const int kMarkPages = 2;

// No look-up yet.
const u32 kNoLookUp = 0xFFFFFFFEu;

// Host operation codes of the read side: Read, and the verify against the device as read.
const u32 OP_READ = 6;
const u32 OP_READ_VERIFY = 13;

// Device blocks whose look-up is traced on the debug port.
struct TracedRange {
    u32 first, last;
};
const TracedRange kTraced[] = {{1011, 1029}, {2031, 2059}, {3061, 3079}, {4081, 4099}};

// First image block of the zone holding device block d, and its highest image block.
u32 ZoneImageBase(u32 d) {
    const u32 z = d / bbm::LZ_ZONE_BLOCKS;
    return z == 0 ? 0 : bbm::LZ_ZONE_LOGICAL * z + 1;
}
u32 ZoneImageTop(u32 d) {
    return bbm::LZ_ZONE_LOGICAL * (d / bbm::LZ_ZONE_BLOCKS) + bbm::LZ_ZONE_LOGICAL;
}
}  // namespace

// Zone 0 has room for 23 bad blocks, the others for 24.
const bbm::LogicalZoneFormat kBBMgr_Oki_Data = {kFile, bbm::ZONE0_1001, 23, 24};

BB_SCHEME_REGISTRY_ROW("OKI DATA", 0x6a, kFile, BBMgr_Oki_Data::Construct)

BBMgr_Oki_Data::BBMgr_Oki_Data(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                               u32 max_bad_blocks, u32 page_size, u32 spare_size,
                               FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                               u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                               u32 max_avail_bytes, u32 bb_mark_offset)
    : LogicalZoneScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                        spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                        die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_last_dev_block(kNoLookUp),
      m_last_image_block(kNoLookUp) {
    // One flag per device block: the flags are indexed by device block number. A refusal of
    // the host is raised in Initialize.
    m_blank_flags.Allocate(m_flashapi_p, m_dev_blocks, 1, 0x00);
    m_blank_page.Allocate(m_flashapi_p, m_page_sz_bytes, BB_SOCKETS, 0xFF);
}

BadBlockMgr* BBMgr_Oki_Data::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Oki_Data>(params);
}

BBMgr_Oki_Data::~BBMgr_Oki_Data() { plat::DebugPrintf("BBMgr_Oki_Data: dtor\n"); }

void BBMgr_Oki_Data::Initialize() {
    SetZones();
    m_add_bad_blocks = 0;
    u32 v = 0;
    if (m_flashapi_p->ParamValueGet(kSetAddBadBlocks, &v)) m_add_bad_blocks = v;
    if (CheckZones() && !(m_blank_flags.Ready() && m_blank_page.Ready()))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    m_flashapi_p->BlockSelectCommit();
    BadBlockMgr::Initialize();
}

u32 BBMgr_Oki_Data::CurrentOp() const {
    const u32* op = m_flashapi_p ? m_flashapi_p->CurrentOpGet() : nullptr;
    return op ? *op : 0;
}

u32 BBMgr_Oki_Data::ReadSocket() const {
    u16 host = 0;
    LM_Phapi::ActiveReadSocketGet(&host);
    return host >= 1 && host <= BB_SOCKETS ? static_cast<u32>(BB_SOCKETS - host) : 0;
}

// ------------------------------------------------------------------ program side

void BBMgr_Oki_Data::BlockNumTranslateProg(u32 logical, u32* phys) {
    bbm::LogicalZoneTranslate(*this, m_zones, logical, bbm::ZONE0_1001, phys, {kFile, __LINE__});
}

void BBMgr_Oki_Data::BlockNumTranslate(u32 logical, u32* phys) {
    const u32 op = CurrentOp();
    if (op != OP_READ && op != OP_READ_VERIFY) {
        BlockNumTranslateProg(logical, phys);
        return;
    }
    const u8 missing =
        bbm::SkipAllSockets(*this, logical, phys, bbm::CHECK_NO_SOCKET, {kFile, __LINE__});
    // A Read takes only the read socket's blocks; a verify compares every active socket.
    const u8 raise = op == OP_READ ? static_cast<u8>(missing & (1u << ReadSocket())) : missing;
    if (raise) bbm::RaiseUnplaced(*this, raise, {kFile, __LINE__}, nullptr);
}

// ------------------------------------------------------------------ read side

u32 BBMgr_Oki_Data::NumBlocksReadGet() {
    if (m_refusal.Refused()) return 0;
    const u32 listed = bbm::GoodBlockWalk::Of(*this, static_cast<int>(ReadSocket())).Listed();
    const u32 room = listed < m_dev_blocks ? m_dev_blocks - listed : 0;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Oki_Data::translateImageBlockNum(u32 d) {
    const u32 start = d / bbm::LZ_ZONE_BLOCKS * bbm::LZ_ZONE_BLOCKS;
    const bbm::GoodBlockWalk w = bbm::GoodBlockWalk::Of(*this, static_cast<int>(ReadSocket()));
    const u8* flags = m_blank_flags.Buffer(0);
    // Blocks of the zone below d left out of the image: those read back erased and the
    // listed bad blocks, each counted once.
    u32 left_out = 0;
    for (u32 i = start; flags && i < d && i < m_dev_blocks; ++i)
        if (flags[i]) ++left_out;
    for (u32 i = 0; i < w.Listed(); ++i) {
        const u32 b = w.At(i);
        if (b >= start && b < d && !(flags && b < m_dev_blocks && flags[b])) ++left_out;
    }
    return ZoneImageBase(d) + (d - start) - left_out;
}

void BBMgr_Oki_Data::ForgetLast() {
    m_last_dev_block = kNoLookUp;
    m_last_image_block = kNoLookUp;
}

BBMgr_Oki_Data::LookBack BBMgr_Oki_Data::LookAtPrevious(const ImagePageInfo& info) const {
    if (m_last_image_block == kNoLookUp) return LOOK_NONE;
    // Only a block wholly inside the host's window is looked at.
    for (u32 p = 0; p < m_pages_per_block; ++p)
        if (!ImagePageInWindow(m_last_image_block, p, info)) return LOOK_NONE;
    for (u32 p = 0; p < m_pages_per_block; ++p) {
        const u8* q = ImagePageInWindow(m_last_image_block, p, info);
        // The whole page in bytes, on either bus width.
        for (u32 i = 0; i < m_page_sz_bytes; ++i)
            if (q[i] != 0xFF) return LOOK_DATA;
    }
    return LOOK_ERASED;
}

void BBMgr_Oki_Data::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = nullptr;
    u32 d = BB_NO_BLOCK;
    if (!bbm::GoodBlockWalk::Of(*this, static_cast<int>(ReadSocket()))
             .Skip(block, 0, m_dev_blocks, &d)) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    // A look-up at or below the last one's device block starts a new pass over the device
    // (a Read or a verify after another): the last look-up's block is not the one before it.
    if (m_last_dev_block != kNoLookUp &&
        (d < m_last_dev_block || (page == 0 && d == m_last_dev_block)))
        ForgetLast();
    u32 x = m_last_image_block;
    if (page == 0 || d != m_last_dev_block) {
        x = translateImageBlockNum(d);
        bool improper = false;
        switch (LookAtPrevious(info)) {
            case LOOK_ERASED: {
                // The previous device block read back erased: it holds no image block, and the
                // image block it took is this one's. A block flagged by an earlier pass over
                // the same devices is left out by translateImageBlockNum already.
                u8* flags = m_blank_flags.Buffer(0);
                const bool known =
                    flags && m_last_dev_block < m_dev_blocks && flags[m_last_dev_block];
                if (d != 0 && m_last_image_block != 0 && !known) {
                    if (x > 0 && (x - 1) % bbm::LZ_ZONE_LOGICAL != 0) --x;
                    if (flags && m_last_dev_block < m_dev_blocks) flags[m_last_dev_block] = 1;
                }
                break;
            }
            case LOOK_DATA:
                // The previous device block holds image data: its image block must lie in its
                // zone's 1000 (1001 in zone 0).
                improper = m_last_image_block > ZoneImageTop(m_last_dev_block);
                break;
            case LOOK_NONE:
                break;
        }
        for (const TracedRange& r : kTraced)
            if (d >= r.first && d <= r.last)
                plat::DebugPrintf("Image Block: %d -> Device Block: %d\n", static_cast<int>(x),
                                  static_cast<int>(d));
        m_last_image_block = x;
        m_last_dev_block = d;
        if (improper) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextImproperFormat);
    }
    dst = ImagePagePtr(x, page, info);
}

int BBMgr_Oki_Data::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    if (CurrentOp() != OP_READ_VERIFY)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    // Every socket compares against the one expected page.
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    u32 d = BB_NO_BLOCK;
    if (!bbm::GoodBlockWalk::Of(*this, static_cast<int>(ReadSocket()))
             .Skip(block, 0, m_dev_blocks, &d)) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return 1;
    }
    const u8* flags = m_blank_flags.Buffer(0);
    if (block != 0 && flags && flags[d]) {
        // The device block read back erased: an erased page is expected.
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = m_blank_page.Buffer(static_cast<u32>(s));
        return bufs[0] ? 0 : 1;
    }
    u8* p = nullptr;
    PageDataGetRead(block, page, p, info);
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
    return p ? 0 : 1;
}

void BBMgr_Oki_Data::NewDevicesNotify() {
    m_blank_flags.FillAll(0x00);
    ForgetLast();
    BadBlockMgr::NewDevicesNotify();
}

void BBMgr_Oki_Data::NewImageDataNotify() {
    ForgetLast();
    BadBlockMgr::NewImageDataNotify();
}

// ------------------------------------------------------------------ blocks to mark bad

int BBMgr_Oki_Data::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) {
    if (m_add_bad_blocks == 0 || !counts || !lists || !pageBuf || !pageCount) return 2;
    // Only blocks of the device: a smaller device gets those below its end.
    u32 blocks[4];
    int n = 0;
    for (u32 b : kAddedBlocks)
        if (b < m_dev_blocks) blocks[n++] = b;
    if (n == 0) return 2;
    const u32 at = m_page_size > 512 ? kMarkByteLarge : kMarkByteSmall;
    if (at >= m_page_sz_bytes) {
        char text[96];
        std::snprintf(text, sizeof text, "Bad block mark byte %u lies outside a page of %u bytes",
                      static_cast<unsigned>(at), static_cast<unsigned>(m_page_sz_bytes));
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return 2;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        for (int i = 0; i < n; ++i) m_mark_blocks[s][i] = blocks[i];
        counts[s] = n;
        lists[s] = m_mark_blocks[s];
    }
    pageBuf[at] = kMarkValue;
    *pageCount = kMarkPages;
    return 0;
}

void BBMgr_Oki_Data::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    if (m_add_bad_blocks == 0) return;
    // The lists are the scheme's own arrays: nothing to free, only handed back.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (lists) lists[s] = nullptr;
        if (counts) counts[s] = 0;
    }
}
