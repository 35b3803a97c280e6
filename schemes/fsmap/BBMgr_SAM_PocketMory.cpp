#include "BBMgr_SAM_PocketMory.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "PocketMorySpare.h"
#include "SchemeErrors.h"
#include "plat.h"

using namespace bbm;

namespace {

const char* const kFile = "..\\BBMgr_SAM_PocketMory.cpp";

const char* const kTextSystemBad = "System block is bad, %d bad block in socket %d \n";
const char* const kTextTocShort = "Not enough blocks in TOC on DUT%d \n";
const char* const kTextReserveShort = "Not enough blocks in VFS reserved area on DUT%d \n";

const PartitionNames kNames = {"PocketMory %d", 1};
// The End check of this format: an End beyond the device (not 0xFFFFFFFF); an End equal to
// the device size passes it (the bank checks that follow refuse it).
const PartitionReadRules kReadRules = {"Partition End Address exceeds device size.", false, true};

const u32 kMinPages = 128;
const u32 kUnitEntries = 65;
const u32 kUnitNumbers = 10;
const u32 kBitmapBytes = 256;
// Blocks a bank may have: each bit of the 256-byte bitmap stands for 8 blocks.
const u32 kMaxBankBlocks = kBitmapBytes * 8 * 8;

// The placement flags of CheckMap, one byte per block: bit 0 logical block placed by a step of
// the layout (not the default map), bit 1 physical block taken.
const u8 PLACED = 1;
const u8 TAKEN = 2;

#define PM_NAMES(n) \
    "PocketMory " #n " Start", "PocketMory " #n " End", "PocketMory " #n " Length", "PocketMory " #n " Option"
const char* const kSettingNames[BBMgr_SAMSUNG_Pocketmory::SETTINGS] = {
    PM_NAMES(1), PM_NAMES(2), PM_NAMES(3), PM_NAMES(4), PM_NAMES(5), PM_NAMES(6), PM_NAMES(7)};
#undef PM_NAMES

bool AnyBits(u32 v, unsigned shift) { return ((v >> shift) & 0xF) != 0; }

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung PocketMory Filesystem", 0x6f, kFile,
                       BBMgr_SAMSUNG_Pocketmory::Construct)

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(
    u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks, u32 page_size,
    u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
    u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
    u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                  spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                  die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_dwPad(), m_part_start(), m_part_end(), m_part_len(), m_part_option(),
      m_bank_phys_start(), m_bank_lgc_start(), m_dwTotBankNum(1), m_part_size(),
      m_unit_width(1), m_units(0), m_list_count(), m_list_full(0), m_cxt_placed(), m_rows() {
    plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    for (u32 i = 0; i < SETTINGS; ++i) m_param_name_p[i] = kSettingNames[i];
}

BadBlockMgr* BBMgr_SAMSUNG_Pocketmory::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SAMSUNG_Pocketmory>(params);
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
    plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    m_blk_map_p.Release();
    m_vfl_cxt_p.Release();
    m_page_buf_p.Release();
    m_blank_page_p.Release();
}

PartitionArrays BBMgr_SAMSUNG_Pocketmory::Partitions() {
    return {m_part_start, m_part_end, m_part_len, m_part_size, PARTITIONS, false};
}

// ------------------------------------------------------------------ spare area and code

void BBMgr_SAMSUNG_Pocketmory::enc_reg(u32 length, const u8* data, u8* out) {
    BchEncReg(length, data, out);
}

void BBMgr_SAMSUNG_Pocketmory::enc_mult(u8 t, u8* out) { BchEncMult(t, out); }

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u8* spare, u32 kind) const {
    PocketMorySpareData(main, m_mainarea_sz_bytes, spare, m_spare_sz_bytes, kind);
}

// ------------------------------------------------------------------ Initialize

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    plat::DebugPrintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    if (!CheckGeometry() || !ReadSettings()) return;

    const u32 o1 = m_part_option[0];
    m_dwTotBankNum = (AnyBits(o1, 24) ? 2u : 1u) * (AnyBits(o1, 28) ? 2u : 1u);
    m_unit_width = AnyBits(o1, 16) ? 2u : 1u;
    plat::DebugPrintf("m_dwTotBankNum = %d\n", static_cast<int>(m_dwTotBankNum));
    for (u32 b = 0; b < MAX_BANKS; ++b) {
        m_bank_phys_start[b] = b < m_dwTotBankNum ? b * (m_dev_blocks / m_dwTotBankNum) : 0;
        m_bank_lgc_start[b] = b < m_dwTotBankNum ? b * (E(7) + 1) : 0;
    }
    if (!CheckLayout()) return;
    SelectPads();
    if (!AllocateBuffers()) return;

    // The generated pages of each bank, served from the per-socket page buffers.
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const u32 lb = m_bank_lgc_start[b];
        m_rows[2 * b] = {lb, UNIT_STATE_PAGE, UNIT_STATE_PAGE, PAGE_SOCKET, 0, 0, kNoSpareEcc};
        m_rows[2 * b + 1] = {lb + S(5), 0, 0, PAGE_SOCKET, 0, 0, kNoSpareEcc};
    }
}

bool BBMgr_SAMSUNG_Pocketmory::CheckGeometry() {
    const u32 main = m_mainarea_sz_bytes;
    const u32 spare_needed = main == 2048 ? 64 : 104;
    if ((main != 2048 && main != 4096) || m_pages_per_block < kMinPages ||
        m_spare_sz_bytes < spare_needed) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "PocketMory pages need 2048 + 64 or 4096 + 104 bytes, 128 a block; device "
                      "has %u + %u bytes, %u pages",
                      static_cast<unsigned>(main), static_cast<unsigned>(m_spare_sz_bytes),
                      static_cast<unsigned>(m_pages_per_block));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return false;
    }
    return true;
}

bool BBMgr_SAMSUNG_Pocketmory::ReadSettings() {
    const PartitionField option[] = {{"Option", m_part_option, true, 0}};
    return ReadPartitionTable(*this, Partitions(), kNames, option, 1, kReadRules, m_refusal,
                              {kFile, __LINE__});
}

bool BBMgr_SAMSUNG_Pocketmory::CheckLayout() {
    const ErrorSite site = {kFile, __LINE__};
    // Ascending partitions, each Length inside its partition.
    const PartitionCheckTexts texts = {nullptr, nullptr};
    CheckPartitionLayout(*this, Partitions(), kNames, PARTITIONS_ASCENDING, texts, m_refusal, site);
    if (m_refusal.Refused()) return false;

    const u32 a = m_unit_width;
    const u32 bank = m_dev_blocks / m_dwTotBankNum;
    // Each check names the setting that breaks it; the series runs whole.
    const struct {
        bool bad;
        u32 setting;  // index into m_param_name_p
    } checks[] = {
        // One layout per bank: E7 + 1 blocks inside the bank, its numbers in the bitmap.
        {E(7) + 1 > bank || bank > kMaxBankBlocks, 4 * 6 + 1},
        // Partition 5: one to four units of a blocks.
        {E(5) - S(5) + 1 < a || E(5) - S(5) + 1 > MAX_UNITS * a, 4 * 4 + 1},
        // Partition 6 and the states of blocks S6 .. S7 - 1 inside the 800-entry list.
        {E(6) - S(6) + 1 > CXT_LIST, 4 * 5 + 1},
        {S(7) - S(6) > CXT_LIST, 4 * 6 + 0},
    };
    for (const auto& c : checks) {
        if (!c.bad) continue;
        char text[PART_NAME_MAX + 32];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site,
                              InvalidSettingText(text, sizeof text, m_param_name_p[c.setting]));
    }
    m_units = (E(5) - S(5) + 1) / a;
    return !m_refusal.Refused();
}

void BBMgr_SAMSUNG_Pocketmory::SelectPads() {
    BlockSelectEdit edit(m_flashapi_p);
    for (u32 i = PARTITIONS; i >= 1; --i) {
        if (i == PARTITIONS)
            m_dwPad[i - 1] = E(7) - (S(7) + L(7)) + 1;
        else if (i >= 2)
            m_dwPad[i - 1] = S(i) - (S(i - 1) + L(i - 1));
        else
            m_dwPad[0] = S(1);
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 lb = m_bank_lgc_start[b];
            plat::DebugPrintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n",
                              static_cast<int>(b), static_cast<int>(lb), static_cast<int>(i - 1),
                              static_cast<int>(m_dwPad[i - 1]));
            if (i == PARTITIONS)
                edit.SetRange(BLOCK_SELECT_PROG, lb + S(7) + L(7), m_dwPad[i - 1], false);
            else
                edit.SetRange(BLOCK_SELECT_PROG, lb + S(i) - m_dwPad[i - 1], m_dwPad[i - 1], false);
            edit.Set(BLOCK_SELECT_PROG, lb + S(5), true);
        }
        // Each bank's first block carries its unit-state page.
        for (u32 b = 0; b < m_dwTotBankNum; ++b) edit.Set(BLOCK_SELECT_PROG, m_bank_lgc_start[b], true);
    }
    edit.Commit();
}

bool BBMgr_SAMSUNG_Pocketmory::AllocateBuffers() {
    FlashProgAPI* api = m_flashapi_p;
    const bool ok = m_blk_map_p.Allocate(api, m_dev_blocks) &&
                    m_page_buf_p.Allocate(api, m_page_sz_bytes) &&
                    m_vfl_cxt_p.Allocate(api, CXT_BYTES, BB_SOCKETS * m_dwTotBankNum) &&
                    m_blank_page_p.Allocate(api, m_page_sz_bytes, 1);
    if (ok) return true;
    m_blk_map_p.Release();
    m_page_buf_p.Release();
    m_vfl_cxt_p.Release();
    m_blank_page_p.Release();
    m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, __LINE__}, kTextNoMemory);
    return false;
}

// ------------------------------------------------------------------ counts and translation

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused()) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    m_blk_map_p.Translate(*this, logical, phys, UNMAPPED_AS_IS, {kFile, __LINE__}, CHECK_NO_SOCKET);
}

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_image_blocks; }

u32 BBMgr_SAMSUNG_Pocketmory::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, int s) const {
    return !GoodBlockWalk::Of(*this, s).IsListed(block);
}

u8* BBMgr_SAMSUNG_Pocketmory::Context(int s, u32 b) const {
    if (s < 0 || s >= BB_SOCKETS || b >= m_dwTotBankNum) return nullptr;
    return m_vfl_cxt_p.Buffer(BB_SOCKETS * b + static_cast<u32>(s));
}

// ------------------------------------------------------------------ power-up

bool BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    const auto systemBlocks = [this]() {
        SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s)
            for (u32 b = 0; b < m_dwTotBankNum; ++b)
                if (!CheckInitialBad(m_bank_phys_start[b], s))
                    fail.Failf(s, kTextSystemBad, static_cast<int>(m_bank_phys_start[b]),
                               static_cast<int>(SocketNumChange(static_cast<u32>(s + 1))));
        return fail.AnyRefused();
    };
    const auto build = [this]() {
        MapBlocks();
        return false;
    };
    return NotifyThenMap(*this, m_refusal, m_blk_map_p, systemBlocks, build);
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    m_list_full = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) MakeVFLCxt(s, b);
}

void BBMgr_SAMSUNG_Pocketmory::MakeVFLCxt(int s, u32 b) {
    ByteWriter w(Context(s, b), CXT_BYTES);
    if (!w.data()) return;
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    const u32 pb = m_bank_phys_start[b];
    const u32 bankEnd = m_dev_blocks / m_dwTotBankNum;  // bank-relative end
    const u32 a = m_unit_width;
    w.Fill(0, CXT_BYTES, 0xFF);
    w.PutLE32(CXT_BANK, b);
    for (u32 k = 0; k < kUnitEntries; ++k)
        w.PutLE16(CXT_UNITS_TABLE + 2 * k,
                  k < kUnitNumbers ? static_cast<u16>(S(7) / a + k) : static_cast<u16>(0xFFFF));
    w.PutLE16(CXT_ZERO_134, 0);
    w.PutLE32(CXT_ALL_ONES, 0xFFFFFFFFu);
    w.PutLE32(CXT_UNIT_IN_USE, (MAX_UNITS - 1 + 3) % MAX_UNITS);
    w.PutLE16(CXT_ZERO_146, 0);
    w.PutLE16(CXT_ZERO_148, 0);

    u32 count = 0;
    // 1. The states of blocks S6 .. S7 - 1: 0 good, FFFF bad.
    for (u32 block = S(6); block < S(7); ++block) {
        const bool bad = list.IsListed(pb + block);
        count += bad ? 1 : 0;
        w.PutLE16(CXT_BAD_LIST + 2 * (block - S(6)), bad ? 0xFFFF : 0x0000);
    }
    // 2. From entry 0 on, the bad blocks of partition 4 up to partition 5 and those from
    //    partition 7 to the bank's end, bank-relative, ascending; each clears its bitmap bit.
    u32 n = 0;
    const u32 ranges[2][2] = {{S(4), S(5)}, {S(7), bankEnd}};
    for (const auto& r : ranges) {
        for (u32 i = list.LowerBound(pb + r[0]); i < list.Listed() && list.At(i) < pb + r[1]; ++i) {
            const u32 block = list.At(i) - pb;
            ++count;
            if (n == CXT_LIST) {
                m_list_full = static_cast<u8>(m_list_full | (1u << s));
                continue;
            }
            w.PutLE16(CXT_BAD_LIST + 2 * n++, static_cast<u16>(block));
            const u32 byte = CXT_BITMAP + block / 64;
            w.Put8(byte, static_cast<u8>(w.data()[byte] & ~(1u << (7 - (block / 8) % 8))));
        }
    }
    m_list_count[s][b] = n;
    // 3. One state byte per context unit: 1 bad, 0 good (by the unit's first block).
    for (u32 u = 0; u < m_units; ++u) {
        const bool bad = list.IsListed(pb + S(5) + a * u);
        count += bad ? 1 : 0;
        w.Put8(CXT_UNIT_STATES + u, bad ? 1 : 0);
    }
    w.PutLE16(CXT_BAD_COUNT, static_cast<u16>(count));
    w.PutLE16(CXT_BAD_UNITS, static_cast<u16>(a == 2 ? (count + 1) / 2 : count));
}

void BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    MakeVFLCxtLs();
    SocketFailures fail(m_flashapi_p);
    u8 failed = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) MapSocket(s, fail, failed);
    // Blocks of the image past every bank's layout have no place.
    FailImageBeyondLayout(*this, m_dwTotBankNum * (E(7) + 1), m_image_blocks, fail);
}

bool BBMgr_SAMSUNG_Pocketmory::FailOnce(SocketFailures& fail, u8& failed, int s, const char* fmt,
                                        u32 arg) {
    if (failed & (1u << s)) return false;
    failed = static_cast<u8>(failed | (1u << s));
    return fail.Failf(s, fmt, static_cast<int>(arg), static_cast<int>(DutNum(s)));
}

void BBMgr_SAMSUNG_Pocketmory::MapSocket(int s, SocketFailures& fail, u8& failed) {
    u32* map = m_blk_map_p[s];
    if (!map) return;
    m_blk_map_p.Clear(s);
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    const u32 banks = m_dwTotBankNum;
    u8* placed = new (std::nothrow) u8[m_dev_blocks]();
    if (!placed) {
        // Without the flags the map cannot be checked: the socket gets no block.
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextNoMemory);
        FailOnce(fail, failed, s, kTextPartitionNoRoom, 1);
        return;
    }
    const auto put = [&](u32 logical, u32 phys) {
        map[logical] = phys;
        placed[logical] |= PLACED;
    };

    // 1. Each bank's layout on its own blocks.
    for (u32 b = 0; b < banks; ++b)
        for (u32 k = 0; k <= E(7); ++k) map[m_bank_lgc_start[b] + k] = m_bank_phys_start[b] + k;

    // 2. The TOC of bank 0.
    if (list.CountIn(S(2), E(2)) > E(2) - S(2) - L(2) + 1) {
        failed = static_cast<u8>(failed | (1u << s));
        fail.FailDut(s, kTextTocShort);
    }
    // 3. The reserve of each bank against the bad blocks it replaces.
    for (u32 b = 0; b < banks; ++b) {
        const u32 pb = m_bank_phys_start[b];
        if (list.CountIn(pb + S(4), pb + E(4)) + list.CountIn(pb + S(7), pb + E(7)) > E(6) - S(6)) {
            failed = static_cast<u8>(failed | (1u << s));
            fail.FailDut(s, kTextReserveShort);
        }
    }
    if (m_list_full & (1u << s)) FailOnce(fail, failed, s, kTextReserveShort, DutNum(s));

    for (u32 b = 0; b < banks; ++b) {
        const u32 pb = m_bank_phys_start[b], lb = m_bank_lgc_start[b];
        // 4. The TOC on the first good block of partition 2.
        u32 toc = BB_NO_BLOCK;
        if (list.Forward(pb + S(2), 0, pb + E(2) + 1, &toc)) {
            put(lb + S(2), toc);
        } else {
            put(lb + S(2), MAP_NO_ROOM);
            if (!(failed & (1u << s))) {
                failed = static_cast<u8>(failed | (1u << s));
                fail.FailDut(s, kTextTocShort);
            }
        }
        // 5. Partition 3: pairs of good blocks to the next two logical blocks.
        u32 next = lb + S(3);
        for (u32 x = S(3); x <= S(3) + L(3) && x + 1 <= E(3); x += 2) {
            if (list.IsListed(pb + x) || list.IsListed(pb + x + 1)) continue;
            put(next++, pb + x);
            put(next++, pb + x + 1);
        }
        if (next < lb + S(3) + L(3)) {
            for (; next < lb + S(3) + L(3); ++next) put(next, MAP_NO_ROOM);
            FailOnce(fail, failed, s, kTextPartitionNoRoom, 3);
        }
        // 6. Partition 4 by the replacement rule.
        MapReplaced(s, b, 4, placed, fail, failed);
        // 7. The context page on the first good unit.
        u8* cxt = Context(s, b);
        u32 unit = MAX_UNITS;
        for (u32 u = 0; cxt && u < MAX_UNITS && unit == MAX_UNITS; ++u)
            if (cxt[CXT_UNIT_STATES + u] == 0) unit = u;
        if (unit < MAX_UNITS) {
            ByteWriter(cxt, CXT_BYTES).PutLE32(CXT_UNIT_IN_USE, (unit + 3) % MAX_UNITS);
            put(lb + S(5), pb + S(5) + m_unit_width * unit);
            m_cxt_placed[b] = static_cast<u8>(m_cxt_placed[b] | (1u << s));
        } else {
            put(lb + S(5), MAP_NO_ROOM);
            m_cxt_placed[b] = static_cast<u8>(m_cxt_placed[b] & ~(1u << s));
            if (!(failed & (1u << s))) {
                failed = static_cast<u8>(failed | (1u << s));
                fail.Failf(s, kTextSystemBad, static_cast<int>(pb + S(5)),
                           static_cast<int>(SocketNumChange(static_cast<u32>(s + 1))));
            }
        }
        // 8. Partition 7 by the replacement rule.
        MapReplaced(s, b, 7, placed, fail, failed);
    }
    CheckMap(s, placed, fail, failed);
    delete[] placed;
}

void BBMgr_SAMSUNG_Pocketmory::MapReplaced(int s, u32 b, u32 n, u8* placed, SocketFailures& fail,
                                           u8& failed) {
    u32* map = m_blk_map_p[s];
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    const u32 pb = m_bank_phys_start[b], lb = m_bank_lgc_start[b];
    const u8* cxt = Context(s, b);
    const u32 entries = m_list_count[s][b];
    for (u32 x = S(n); x <= S(n) + L(n) && x <= E(n); x += 2) {
        for (u32 y = x; y <= x + 1 && y <= E(n); ++y) {
            u32 p = pb + y;
            if (list.IsListed(p)) {
                // The reserve block whose index is the bad block's place in the list.
                u32 i = 0;
                while (cxt && i < entries && LoadLE16(cxt + CXT_BAD_LIST + 2 * i) != y) ++i;
                const bool found = cxt && i < entries && S(6) + i <= E(6);
                if (found && !list.IsListed(pb + S(6) + i)) {
                    p = pb + S(6) + i;
                } else {
                    p = MAP_NO_ROOM;
                    FailOnce(fail, failed, s, kTextReserveShort, DutNum(s));
                }
            }
            map[lb + y] = p;
            placed[lb + y] |= PLACED;
        }
    }
}

void BBMgr_SAMSUNG_Pocketmory::CheckMap(int s, const u8* placedIn, SocketFailures& fail,
                                        u8& failed) {
    u32* map = m_blk_map_p[s];
    u8* flags = const_cast<u8*>(placedIn);
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    const u32 blockBytes = m_pages_per_block * m_page_sz_bytes;
    const u32 end = m_dwTotBankNum * (E(7) + 1);
    // The layout's own placements first, then the blocks left on their own place; a later
    // claim on a taken block, or any claim on a listed block, gets no block.
    for (int pass = 0; pass < 2; ++pass) {
        for (u32 l = 0; l < end; ++l) {
            const bool byStep = (flags[l] & PLACED) != 0;
            if (byStep != (pass == 0)) continue;
            const u32 p = map[l];
            if (p >= m_dev_blocks) continue;
            if (!list.IsListed(p) && !(flags[p] & TAKEN)) {
                flags[p] = static_cast<u8>(flags[p] | TAKEN);
                continue;
            }
            map[l] = MAP_NO_ROOM;
            if (ImageBlockInUse(m_flashapi_p, l, blockBytes)) {
                u32 n = 1;
                const u32 k = l % (E(7) + 1);
                for (u32 i = 1; i <= PARTITIONS; ++i)
                    if (k >= S(i)) n = i;
                FailOnce(fail, failed, s, kTextPartitionNoRoom, n);
            }
        }
    }
}

// ------------------------------------------------------------------ pages

int BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                          ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (m_refusal.Refused()) return r;
    const PageServeTable t = {m_rows, 2 * m_dwTotBankNum};
    const PageServeRow* row = FindPageRow(t, block, page, m_pages_per_block);
    if (row) {
        const u32 index = static_cast<u32>(row - m_rows);
        const u32 b = index / 2;
        const u32 kind = index % 2;
        const u32 main = m_mainarea_sz_bytes;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            ByteWriter w = m_page_buf_p.Writer(static_cast<u32>(s));
            const u8* cxt = Context(s, b);
            if (!w.data() || !cxt) continue;
            w.Fill(0, m_page_sz_bytes, 0xFF);
            if (kind == 0) {
                w.Copy(0, cxt + CXT_UNIT_STATES, MAX_UNITS);
            } else {
                w.Fill(0, main, 0x00);
                w.Copy(0, cxt, CXT_BYTES);
            }
            MakeSpareData(w.data(), w.data() + main, kind);
        }
        const PageServeSources src = {{&m_page_buf_p}, nullptr,
                                      kind == 0 ? static_cast<u8>(0xF) : m_cxt_placed[b], nullptr};
        return ServePage(*this, t, block, block, page, src, mode, bufs, info, {kFile, __LINE__});
    }
    const u8* blank = m_blank_page_p.Buffer(0);
    if (bufs[0] && blank && std::memcmp(bufs[0], blank, m_page_sz_bytes) == 0) bufs[0] = nullptr;
    return r;
}
