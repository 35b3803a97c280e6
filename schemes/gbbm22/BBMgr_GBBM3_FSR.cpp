#include "BBMgr_GBBM3_FSR.h"

#include <cstdio>

#include "BBBlocks.h"
#include "plat.h"
#include "ReserveArea.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM3_FSR.cpp";

const char* const kTextPartition =
    "Partition %d nAttr = 0x%x, nStartVun = 0x%x, nNumOfUnits = 0x%x, nImageSize = 0x%x\n";
const char* const kTextBootLoader = "Boot loader partition is under development.";
const char* const kTextQctBootLoader = "QCT boot loader partition is under development.";

const char* const kDies = "Number Of Dies in Device";
const char* const kReserve = "Num Of ReservedBlks in Die";
const char* const kParts = "Partitions Num";
const char* const kLtParts = "Lock Tighten Partitions Num";
const char* const kSlcBlocks = "Num Of SLC Block in Die";
const char* const kLastSlc = "Last SLC Pbn In 1st Die";
const char* const kMlcReserve = "Num Of MLC ReservedBlks in Die";

const bbm::PartitionNames kPartNames = {"Partition %d", 0};
const bbm::PartitionNames kLtNames = {"Lock Tighten Partitions %d", 0};

// The geometry of the control pages: 2048-word pages on a 16-bit bus, a spare area reaching
// byte 4143 of the page (the bitmap's 0xFF tail), block numbers of 16 bits.
const u32 kPageWords = 2048;
const u32 kServedEnd = 4144;
const u32 kSpareAt = 4096;      // the header's and BMS page's spare bytes
const u32 kBitmapAt = 1536;     // the pool bitmap in the "UPCH" page
const u32 kBitmapTailAt = 4128;  // the 16 bytes after the bitmap in its buffer
const u32 kSpareBytes = 16;

// The pages of the four control blocks (counted from the die's first control position).
const bbm::PageServeRow kControlRows[] = {
    {0, 0, 0, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {0, 1, 1, bbm::PAGE_BLANK_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {0, 2, 3, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {0, 4, bbm::PAGE_LAST, bbm::PAGE_NULL, 0, 0, bbm::kNoSpareEcc},
    {1, 0, 0, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {1, 1, 1, bbm::PAGE_BLANK_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {1, 2, 3, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc},
    {1, 4, bbm::PAGE_LAST, bbm::PAGE_NULL, 0, 0, bbm::kNoSpareEcc},
    {2, 0, bbm::PAGE_LAST, bbm::PAGE_NULL, 0, 0, bbm::kNoSpareEcc},
    {3, 0, bbm::PAGE_LAST, bbm::PAGE_NULL, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kControlPages = {kControlRows, sizeof kControlRows / sizeof kControlRows[0]};

// The BMS page: 00 00 FF FF, then {bad block, replacement} pairs of 16 bits, little-endian, at
// most 127 in the 512 main bytes, no count.
const u8 kBmsHeader[4] = {0x00, 0x00, 0xFF, 0xFF};
bbm::ListPageFormat BmsFormat() {
    bbm::ListPageFormat f;
    f.header = kBmsHeader;
    f.header_len = 4;
    f.entry = {4, 2, bbm::ORDER_LE};
    f.pair_width = 2;
    f.pair_order = bbm::ORDER_LE;
    f.cap = BBMgr_GBBM3_FSR::BMS_ENTRIES;
    f.room = BBMgr_GBBM3_FSR::POOL_BITMAP_BYTES;
    return f;
}

// The entries of one BMS page: of the first 127 entries of the socket's list, those of the die
// that are (or are not) lock-tight, with their replacement words.
class BmsEntries final : public bbm::ListEntries {
public:
    BmsEntries(const BBMgr_GBBM3_FSR& m, u32 s, u32 d, bool lock_tight)
        : walk_(bbm::GoodBlockWalk::Of(m, static_cast<int>(s))) {
        const u32 base = d * m.m_blocks_per_die;
        const u32 top = base + m.m_blocks_per_die;
        const u32 cap = BBMgr_GBBM3_FSR::BMS_ENTRIES;
        const u32 n = walk_.Listed() < cap ? walk_.Listed() : cap;
        for (u32 i = 0; i < n; ++i) {
            const u32 b = walk_.At(i);
            if (b >= base && b < top && m.IsLockTight(b, d) == lock_tight) index_[count_++] = i;
        }
    }
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return walk_.At(index_[i]); }
    u32 Pair(u32 i) const override { return walk_.Entry(index_[i]).replacement; }

private:
    bbm::GoodBlockWalk walk_;
    u32 index_[BBMgr_GBBM3_FSR::BMS_ENTRIES] = {};
    u32 count_ = 0;
};

u32 RoundUp200(u32 n) { return n / 200 + (n % 200 != 0 ? 1 : 0); }

}  // namespace

BB_SCHEME_REGISTRY_ROW("GBBM3 For FSR", 0x91, kFile, BBMgr_GBBM3_FSR::Construct)

BBMgr_GBBM3_FSR::BBMgr_GBBM3_FSR(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                 u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                 FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                 u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                 u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_GBBM3_FSR::ctor\n");
}

BadBlockMgr* BBMgr_GBBM3_FSR::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM3_FSR>(params);
}

BBMgr_GBBM3_FSR::~BBMgr_GBBM3_FSR() {
    plat::DebugPrintf("BBMgr_GBBM3_FSR: dtor\n");
    m_pool_bitmap_p.Release();
    m_block_map_p.Release();
    m_pcb_page_p.Release();
    m_bms_page_p.Release();
    m_bms_lt_page_p.Release();
    m_page_buf_p.Release();
}

// ------------------------------------------------------------------ settings and set-up

void BBMgr_GBBM3_FSR::Initialize() {
    m_pcb_one = 1;
    m_num_dies = 1;
    m_no_block = 0;
    m_bitmap_swapped = 0;
    // The lists exist whatever was refused (also when the host ends the operation in one of
    // the errors), so that the scan's reports have their place.
    bool ok = false;
    try {
        ok = CheckGeometry() && InitializePartInfo();
    } catch (...) {
        BadBlockMgr::Initialize();
        throw;
    }
    BadBlockMgr::Initialize();
    if (!ok || m_refusal.Refused() || !AllocateBuffers()) return;
    if (m_image_blocks > m_dev_blocks) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
        return;
    }
    SelectJobBlocks();
}

bool BBMgr_GBBM3_FSR::CheckGeometry() {
    char why[128];
    if (m_page_size != kPageWords || m_data_width != 16 || m_page_sz_bytes < kServedEnd) {
        std::snprintf(why, sizeof why,
                      "FSR control pages need 2048-word pages with 24 spare words on a 16-bit "
                      "bus, device has %u + %u words on a %u-bit bus",
                      static_cast<unsigned>(m_page_size), static_cast<unsigned>(m_spare_size),
                      static_cast<unsigned>(m_data_width));
    } else if (m_dev_blocks > 0xFFFFu) {
        std::snprintf(why, sizeof why, "FSR control pages hold 16-bit blocks, device has %u blocks",
                      static_cast<unsigned>(m_dev_blocks));
    } else {
        return true;
    }
    m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    return false;
}

namespace {
// Refuses the scheme with 553 "Invalid setting for "<name>"".
bool RefuseSetting(BBMgr_GBBM3_FSR& m, const char* name, u16 line) {
    char text[160];
    m.m_refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, {kFile, line},
                            bbm::InvalidSettingText(text, sizeof text, name));
    return false;
}
}  // namespace

bool BBMgr_GBBM3_FSR::InitializePartInfo() {
    const bbm::ErrorSite site = {kFile, static_cast<u16>(__LINE__)};
    // The die count has its preset: a missing setting raises its error and keeps one die.
    SFValueGetPrivate(kDies, &m_num_dies, __LINE__, kFile);
    if (m_num_dies == 0 || m_num_dies > MAX_DIES) return RefuseSetting(*this, kDies, __LINE__);
    m_blocks_per_die = m_dev_blocks / m_num_dies;
    const u32 B = m_blocks_per_die;

    if (!bbm::ReadRequiredSetting(*this, kReserve, &m_rsv_blocks, m_refusal, site)) return false;
    m_max_bad_blocks = m_rsv_blocks;
    // The pool (R + 4 blocks at most) lies in its die and in the bitmap.
    if (B < 4 || m_rsv_blocks > B - 4 || m_rsv_blocks > POOL_MAX_BLOCKS - 4)
        return RefuseSetting(*this, kReserve, __LINE__);

    if (!bbm::ReadRequiredSetting(*this, kParts, &m_num_parts, m_refusal, site)) return false;
    if (m_num_parts > MAX_PARTS) return RefuseSetting(*this, kParts, __LINE__);
    if (!bbm::ReadRequiredSetting(*this, kLtParts, &m_num_lt_parts, m_refusal, site)) return false;
    if (m_num_lt_parts > MAX_LT_PARTS) return RefuseSetting(*this, kLtParts, __LINE__);
    if (!bbm::ReadRequiredSetting(*this, kSlcBlocks, &m_slc_blocks, m_refusal, site)) return false;

    const bbm::PartitionField part_fields[] = {
        {"nAttr", m_part_attr, true, 0},
        {"nStartVun", m_part_start_vun, true, 0},
        {"nNumOfUnits", m_part_num_units, true, 0},
        {"nImageSize", m_part_image_size, true, 0},
    };
    for (u32 i = 0; i < m_num_parts; ++i) {
        if (!bbm::ReadPartitionFields(*this, kPartNames, i, part_fields, 4, m_refusal, site))
            return false;
        bbm::EventLogf(m_flashapi_p, kTextPartition, static_cast<int>(i),
                       static_cast<unsigned>(m_part_attr[i]),
                       static_cast<unsigned>(m_part_start_vun[i]),
                       static_cast<unsigned>(m_part_num_units[i]),
                       static_cast<unsigned>(m_part_image_size[i]));
    }
    const bbm::PartitionField lt_fields[] = {
        {"n1stVun", m_lt_first_vun, true, 0},
        {"nNumOfUnits", m_lt_num_units, true, 0},
    };
    for (u32 i = 0; i < m_num_lt_parts; ++i)
        if (!bbm::ReadPartitionFields(*this, kLtNames, i, lt_fields, 2, m_refusal, site))
            return false;

    if (!bbm::ReadRequiredSetting(*this, kLastSlc, &m_last_slc_pbn, m_refusal, site)) return false;
    if (!bbm::ReadRequiredSetting(*this, kMlcReserve, &m_mlc_rsv_blocks, m_refusal, site))
        return false;
    if (m_mlc_rsv_blocks > m_rsv_blocks) return RefuseSetting(*this, kMlcReserve, __LINE__);
    m_slc_rsv_blocks = m_rsv_blocks - m_mlc_rsv_blocks;
    return CheckLayout();
}

bool BBMgr_GBBM3_FSR::CheckLayout() {
    const u32 B = m_blocks_per_die;
    const u32 R = m_rsv_blocks;
    // A two-part pool lies inside its die: its SLC part from last SLC - SLC reserve - 2, its
    // MLC part up to last SLC + MLC reserve + 1.
    u32 pool_first = B - m_mlc_rsv_blocks - 4;
    u32 pool_last = B - 1;
    if (m_last_slc_pbn >= B) return RefuseSetting(*this, kLastSlc, __LINE__);
    if (m_slc_rsv_blocks != 0 && m_mlc_rsv_blocks != 0) {
        if (m_last_slc_pbn < m_slc_rsv_blocks + 2 ||
            static_cast<std::uint64_t>(m_last_slc_pbn) + m_mlc_rsv_blocks + 1 >= B)
            return RefuseSetting(*this, kLastSlc, __LINE__);
        pool_first = m_last_slc_pbn - m_slc_rsv_blocks - 2;
        pool_last = m_last_slc_pbn + m_mlc_rsv_blocks + 1;
    }
    // S: the start of the first partition that is mapped (attributes 0, 2 and 3 are not).
    u32 first = m_num_parts;
    for (u32 i = 0; i < m_num_parts && first == m_num_parts; ++i)
        if (m_part_attr[i] != 0 && m_part_attr[i] != 2 && m_part_attr[i] != 3) first = i;
    if (first == m_num_parts) return RefuseSetting(*this, kParts, __LINE__);
    m_map_start = m_part_start_vun[first];
    if (m_map_start > B - R - 4) {
        char name[bbm::PART_NAME_MAX + 1];
        bbm::PartitionSettingName(name, sizeof name, kPartNames.pattern, first, "nStartVun");
        return RefuseSetting(*this, name, __LINE__);
    }
    // No user block lies in the pool.
    for (u32 p = pool_first; p <= pool_last; ++p)
        if (IsUserBlock(p)) return RefuseSetting(*this, kSlcBlocks, __LINE__);
    return true;
}

bool BBMgr_GBBM3_FSR::IsUserBlock(u32 p) const {
    const u32 B = m_blocks_per_die;
    const u32 R = m_rsv_blocks;
    const u32 controls = B - R - 4;  // the die's first control position
    const u32 S = m_map_start;
    const u32 lower_end = m_slc_blocks < controls ? m_slc_blocks : controls;
    if (p >= S && p < lower_end) return true;
    const u32 upper_first = S > m_slc_blocks ? S : m_slc_blocks;
    return upper_first < controls && p >= upper_first + R + 4 && p < B;
}

bool BBMgr_GBBM3_FSR::AllocateBuffers() {
    m_page_buf_size = (m_page_size + m_spare_size) * m_dev_word_size;
    const u32 kinds = BB_SOCKETS * m_num_dies;
    const bool held = m_bms_page_p.Allocate(m_flashapi_p, CTRL_PAGE_BYTES, kinds) &&
                      m_bms_lt_page_p.Allocate(m_flashapi_p, CTRL_PAGE_BYTES, kinds) &&
                      m_pool_bitmap_p.Allocate(m_flashapi_p, CTRL_PAGE_BYTES, kinds) &&
                      m_block_map_p.Allocate(m_flashapi_p, m_dev_blocks + 3) &&
                      m_page_buf_p.Allocate(m_flashapi_p, m_page_buf_size) &&
                      m_pcb_page_p.Allocate(m_flashapi_p, CTRL_PAGE_BYTES, 1);
    if (held) return true;
    m_bms_page_p.Release();
    m_bms_lt_page_p.Release();
    m_pool_bitmap_p.Release();
    m_block_map_p.Release();
    m_page_buf_p.Release();
    m_pcb_page_p.Release();
    m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    return false;
}

void BBMgr_GBBM3_FSR::SelectJobBlocks() {
    const u32 R = m_rsv_blocks;
    bbm::BlockSelectEdit edit(m_flashapi_p);
    for (u32 d = 0; d < m_num_dies; ++d) {
        for (u32 L = Top(d) - R - 4; L < Top(d) - R; ++L) {
            edit.Set(BLOCK_SELECT_PROG, L, true);
            edit.Set(BLOCK_SELECT_ERASE, L, true);
        }
        edit.SetRange(BLOCK_SELECT_PROG, Top(d) - R, R, false);
        // The blocks below the first mapped partition have no block on any socket.
        edit.SetRange(BLOCK_SELECT_PROG, Base(d), m_map_start, false);
    }
    edit.Commit();
}

// ------------------------------------------------------------------ counts and translation

u32 BBMgr_GBBM3_FSR::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : m_blocks_per_die * m_num_dies;
}

u32 BBMgr_GBBM3_FSR::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_GBBM3_FSR::NumWordsProgPerPageGet(u32, u32) {
    return m_spare_area_type != 0 ? m_page_size + m_spare_size : m_page_size;
}

u32 BBMgr_GBBM3_FSR::NumWordsReadPerPageGet(u32, u32) {
    return m_spare_area_type == 1 ? m_page_size + m_spare_size : m_page_size;
}

void BBMgr_GBBM3_FSR::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map_p.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__},
                            bbm::CHECK_NO_SOCKET);
}

// ------------------------------------------------------------------ power-up

bool BBMgr_GBBM3_FSR::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A failure the host refuses (the framework's or the pools') leaves that socket without a
    // block; the other sockets are laid out as usual.
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    m_no_block = m_bad_blk_refused;
    if (CalculateReplacementBlks()) refused = true;
    BMSBufferGenerate();
    BlockMappingGenerate();
    return refused;
}

bool BBMgr_GBBM3_FSR::CalculateReplacementBlks() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 n = bbm::GoodBlockWalk::Of(*this, s).Listed();
        if (n > BMS_ENTRIES || BuildPools(s))
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n), static_cast<int>(bbm::DutNum(s)));
    }
    m_no_block |= fail.RefusedMask();
    return fail.AnyRefused();
}

bool BBMgr_GBBM3_FSR::BitClear(int s, u32 d, u32 block) const {
    const GBBM3_POOL_INFO& P = m_pool[s][d];
    const u8* bitmap = PoolBitmap(static_cast<u32>(s), d);
    const u32 i = block - P.pool_start;
    if (!bitmap || block < P.pool_start || block > P.pool_end || i >= POOL_MAX_BLOCKS) return false;
    return (bitmap[i / 8] & (0x80u >> (i % 8))) == 0;
}

u16 BBMgr_GBBM3_FSR::GetValidBlk(u32 lo, u32 hi, unsigned dir, u32 die, u32 socket) {
    if (socket >= BB_SOCKETS || die >= MAX_DIES) return 0xFFFF;
    const GBBM3_POOL_INFO& P = m_pool[socket][die];
    u8* bitmap = PoolBitmap(socket, die);
    if (!bitmap) return 0xFFFF;
    // The search stays in the pool and in the bitmap.
    if (lo < P.pool_start) lo = P.pool_start;
    if (hi > P.pool_end) hi = P.pool_end;
    if (lo > hi) return 0xFFFF;
    if (hi - P.pool_start >= POOL_MAX_BLOCKS) hi = P.pool_start + POOL_MAX_BLOCKS - 1;
    if (lo > hi) return 0xFFFF;
    for (u32 n = 0; n <= hi - lo; ++n) {
        const u32 b = dir == 1 ? lo + n : hi - n;
        const u32 i = b - P.pool_start;
        const u8 mask = static_cast<u8>(0x80u >> (i % 8));
        if (bitmap[i / 8] & mask) continue;
        bitmap[i / 8] |= mask;
        return static_cast<u16>(b);
    }
    return 0xFFFF;
}

bool BBMgr_GBBM3_FSR::IsLockTight(u32 block, u32 die) const {
    const u32 base = die * m_blocks_per_die;
    for (u32 i = 0; i < m_num_lt_parts && i < MAX_LT_PARTS; ++i) {
        const u32 first = base + m_lt_first_vun[i];
        if (block >= first && block - first < m_lt_num_units[i]) return true;
    }
    return false;
}

bool BBMgr_GBBM3_FSR::BuildPools(int s) {
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    const bool two_part = m_slc_rsv_blocks != 0 && m_mlc_rsv_blocks != 0;
    bool no_room = false;
    for (u32 d = 0; d < m_num_dies; ++d) {
        u8* bitmap = PoolBitmap(static_cast<u32>(s), d);
        if (!bitmap) return true;
        const u32 base = Base(d);
        const u32 top = Top(d);
        bbm::ByteWriter(bitmap, CTRL_PAGE_BYTES).Fill(0, POOL_BITMAP_BYTES, 0x00);
        m_bitmap_swapped &= static_cast<u8>(~(1u << (d * 4 + s)));
        GBBM3_POOL_INFO& P = m_pool[s][d];
        P = GBBM3_POOL_INFO();
        P.mlc_start = base + m_last_slc_pbn + 1;
        if (two_part) {
            P.pool_start = base + m_last_slc_pbn - m_slc_rsv_blocks - 2;
            P.pool_end = base + m_last_slc_pbn + m_mlc_rsv_blocks + 1;
        } else {
            P.pool_start = top - m_mlc_rsv_blocks - 4;
            P.pool_end = top - 1;
        }
        P.slc_rsv = m_slc_rsv_blocks;
        P.mlc_rsv = m_mlc_rsv_blocks;
        for (u32 k = P.pool_start; k <= P.pool_end; ++k) {
            if (!list.IsListed(k)) continue;
            if (k < P.mlc_start)
                ++P.slc_bad;
            else
                ++P.mlc_bad;
            const u32 i = k - P.pool_start;
            bitmap[i / 8] |= static_cast<u8>(0x80u >> (i % 8));
        }
        // Control block 3 on the highest good block (of the MLC part), 0, 1, 2 on the lowest.
        const u32 sd = static_cast<u32>(s);
        m_ctrl_blk3[s][d] = GetValidBlk(two_part ? P.mlc_start : P.pool_start, P.pool_end, 0, d, sd);
        m_ctrl_blk0[s][d] = GetValidBlk(P.pool_start, P.pool_end, 1, d, sd);
        m_ctrl_blk1[s][d] = GetValidBlk(P.pool_start, P.pool_end, 1, d, sd);
        m_ctrl_blk2[s][d] = GetValidBlk(P.pool_start, P.pool_end, 1, d, sd);
        if (m_ctrl_blk0[s][d] == 0xFFFF || m_ctrl_blk1[s][d] == 0xFFFF ||
            m_ctrl_blk2[s][d] == 0xFFFF || m_ctrl_blk3[s][d] == 0xFFFF)
            no_room = true;
        for (u32 e = 0; e < list.Listed(); ++e) {
            BAD_BLK_ENTRY& entry = m_bad_blk_list_p[s][e];
            const u32 b = entry.block;
            if (two_part && b >= base && b < P.pool_start) {
                entry.replacement = GetValidBlk(P.pool_start, P.mlc_start - 1, 1, d, sd);
                ++P.slc_bad;
            } else if (two_part && b > P.pool_end && b < top) {
                entry.replacement = GetValidBlk(P.mlc_start, P.pool_end - 1, 0, d, sd);
                ++P.mlc_bad;
            }
            // A block that takes image data needs its replacement: the one-part pool gives
            // none, an exhausted part 0xFFFF.
            if (b >= base && b < top && IsUserBlock(b - base) &&
                (!two_part || entry.replacement == 0xFFFF))
                no_room = true;
        }
        if (two_part) Rebalance(s, d);
    }
    return no_room;
}

void BBMgr_GBBM3_FSR::Rebalance(int s, u32 d) {
    GBBM3_POOL_INFO& P = m_pool[s][d];
    const u32 base = Base(d);
    const u32 top = Top(d);
    // The SLC reserve is used up: it grows into the MLC part by one good block per started 200
    // SLC user blocks. The walk stays in the MLC part below its last block, so the MLC reserve
    // never wraps.
    if (P.slc_bad >= P.slc_rsv) {
        const u32 wanted = RoundUp200(P.mlc_start - base - P.slc_rsv - 3);
        u32 k = 0;
        for (u32 clear = 0; clear < wanted && k < P.mlc_rsv; ++k)
            if (BitClear(s, d, P.mlc_start + k)) ++clear;
        P.slc_rsv += k;
        P.mlc_rsv -= k;
        P.mlc_start += k;
    }
    // Then the MLC reserve, into the SLC part, above its three control blocks' places.
    if (P.mlc_bad >= P.mlc_rsv) {
        const u32 wanted = RoundUp200(top - P.mlc_start + P.mlc_rsv + 1);
        u32 k = 0;
        for (u32 clear = 0; clear < wanted && k < P.slc_rsv; ++k)
            if (BitClear(s, d, P.mlc_start - 1 - k)) ++clear;
        P.mlc_rsv += k;
        P.slc_rsv -= k;
        P.mlc_start -= k;
    }
}

int BBMgr_GBBM3_FSR::GetPIValue(u32* values, u32 count) {
    if (!values) return 0;
    for (u32 s = 0; s < BB_SOCKETS; ++s)
        for (u32 d = 0; d < count && d < MAX_DIES; ++d)
            values[8 * s + d] = m_pool[s][d].mlc_start - d * m_blocks_per_die - 1;
    return 1;
}

// ------------------------------------------------------------------ block map

void BBMgr_GBBM3_FSR::BlockMappingGenerate() {
    const u32 R = m_rsv_blocks;
    const bool two_part = m_slc_rsv_blocks != 0 && m_mlc_rsv_blocks != 0;
    m_block_map_p.ClearAll();
    for (u32 d = 0; d < m_num_dies; ++d) {
        const u32 base = Base(d);
        const u32 top = Top(d);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            for (u32 i = 0; i < m_num_parts; ++i) {
                if (m_part_attr[i] == 0)
                    bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__},
                               kTextBootLoader);
                else if (m_part_attr[i] == 2 || m_part_attr[i] == 3)
                    bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__},
                               kTextQctBootLoader);
                else
                    break;
            }
            if (m_no_block & (1u << s)) continue;
            const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
            for (u32 L = base + m_map_start; L < top - R - 4; ++L) {
                u32 P = L < base + m_slc_blocks ? L : L + R + 4;
                u32 r = 0;
                // A listed block goes to its replacement; without one it has no block.
                if (list.Replacement(P, &r)) P = two_part && r != 0xFFFF ? r : BB_NO_BLOCK;
                m_block_map_p.Set(s, L, P);
            }
            const u16 controls[4] = {m_ctrl_blk0[s][d], m_ctrl_blk1[s][d], m_ctrl_blk2[s][d],
                                     m_ctrl_blk3[s][d]};
            for (u32 i = 0; i < R + 4; ++i) {
                const u16 c = controls[i < 4 ? i : 2];
                m_block_map_p.Set(s, top - R - 4 + i, c == 0xFFFF ? BB_NO_BLOCK : c);
            }
        }
    }
}

// ------------------------------------------------------------------ control pages

void BBMgr_GBBM3_FSR::SetSpareAreaValuesLargeDW(u8*, u8* spare) {
    static const u8 kSpare[6] = {0xFF, 0xFF, 0xA5, 0xA5, 0xFF, 0xFF};
    for (u32 i = 0; i < 6; ++i) spare[i] = kSpare[i];
}

void BBMgr_GBBM3_FSR::PCBBufferGenerate(u32 socket, u32 die, int c) {
    u8* page = m_pcb_page_p.Buffer(0);
    if (!page || socket >= BB_SOCKETS || die >= MAX_DIES) return;
    const GBBM3_POOL_INFO& P = m_pool[socket][die];
    bbm::ByteWriter w(page, CTRL_PAGE_BYTES);
    w.Fill(0, CTRL_PAGE_BYTES, 0xFF);
    w.Copy(0, reinterpret_cast<const u8*>(c == 1 ? "UPCH" : "LPCH"), 4);
    w.PutLE16(4, m_ctrl_blk3[socket][die]);
    w.PutLE16(6, m_ctrl_blk2[socket][die]);
    w.PutLE16(8, static_cast<u16>(P.mlc_rsv));
    w.PutLE32(12, 1);
    w.PutLE32(16, c == 1 ? 2 : 1);
    w.PutLE32(20, m_pcb_one);
    w.PutLE32(24, m_num_dies);
    w.PutLE32(28, m_dev_blocks / m_num_dies);
    w.PutLE32(32, m_dev_blocks);
    SetSpareAreaValuesLargeDW(page, page + POOL_BITMAP_BYTES);
    bbm::ApplyPairSwap(*this, page, CTRL_PAGE_BYTES, bbm::kPairSwapWhenOptionOff);
}

void BBMgr_GBBM3_FSR::BuildBmsPage(u32 s, u32 d, bool lock_tight) {
    u8* page = BmsPage(s, d, lock_tight);
    if (!page) return;
    bbm::ByteWriter w(page, CTRL_PAGE_BYTES);
    w.Fill(0, CTRL_PAGE_BYTES, 0xFF);
    bbm::RenderListPage(w, BmsFormat(), BmsEntries(*this, s, d, lock_tight));
    SetSpareAreaValuesLargeDW(page, page + POOL_BITMAP_BYTES);
    bbm::ApplyPairSwap(*this, page, CTRL_PAGE_BYTES, bbm::kPairSwapWhenOptionOff);
}

bool BBMgr_GBBM3_FSR::BMSBufferGenerate() {
    for (u32 s = 0; s < BB_SOCKETS; ++s) {
        for (u32 d = 0; d < m_num_dies; ++d) {
            BuildBmsPage(s, d, false);
            BuildBmsPage(s, d, true);
            // The bitmap goes to the device in the pages' byte order, exchanged once: a
            // bitmap this scan did not rebuild keeps the order it has.
            const u8 bit = static_cast<u8>(1u << (d * 4 + s));
            u8* bitmap = PoolBitmap(s, d);
            if (!bitmap || (m_bitmap_swapped & bit)) continue;
            if (bbm::ApplyPairSwap(*this, bitmap, POOL_BITMAP_BYTES, bbm::kPairSwapWhenOptionOff) !=
                bbm::SWAP_NONE)
                m_bitmap_swapped |= bit;
        }
    }
    return false;
}

bool BBMgr_GBBM3_FSR::ControlDie(u32 logical, u32* die) const {
    for (u32 d = 0; d < m_num_dies; ++d) {
        const u32 first = Top(d) - m_rsv_blocks - 4;
        if (logical >= first && logical < first + 4) {
            *die = d;
            return true;
        }
    }
    return false;
}

int BBMgr_GBBM3_FSR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    u32 d = 0;
    if (!ControlDie(block, &d)) return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_page_buf_p}, nullptr, 0xF, this, &m_page_buf_p};
    return bbm::ServePage(*this, kControlPages, block - (Top(d) - m_rsv_blocks - 4), block, page,
                          src, mode, bufs, info, {kFile, __LINE__});
}

void BBMgr_GBBM3_FSR::Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) {
    u32 d = 0;
    if (!ControlDie(logical, &d) || !w.Fits(0, kServedEnd)) return;
    const int c = static_cast<int>(logical - (Top(d) - m_rsv_blocks - 4));
    const u32 sd = static_cast<u32>(s);
    if (page == 1) {
        // The lock-tight BMS page in control block 0, the ordinary one in control block 1.
        const u8* bms = BmsPage(sd, d, c == 0);
        if (!bms) return;
        w.Copy(0, bms, POOL_BITMAP_BYTES);
        w.Copy(kSpareAt, bms + POOL_BITMAP_BYTES, kSpareBytes);
        return;
    }
    PCBBufferGenerate(sd, d, c);
    const u8* pcb = m_pcb_page_p.Buffer(0);
    if (!pcb) return;
    if (page == 0) w.Copy(0, pcb, POOL_BITMAP_BYTES);
    w.Copy(kSpareAt, pcb + POOL_BITMAP_BYTES, kSpareBytes);
    const u8* bitmap = PoolBitmap(sd, d);
    if (page == 0 && c == 1 && bitmap) {
        w.Copy(kBitmapAt, bitmap, POOL_BITMAP_BYTES);
        w.Copy(kBitmapTailAt, bitmap + POOL_BITMAP_BYTES, kSpareBytes);
    }
}
