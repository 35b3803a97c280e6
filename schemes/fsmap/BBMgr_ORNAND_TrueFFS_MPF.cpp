#include "BBMgr_ORNAND_TrueFFS_MPF.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "LM_Phapi.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "TableReadBack.h"

using namespace bbm;

u32 max_partitions = 0;
u32 alg_debug = 0;

namespace {

const char* const kFile = "..\\BBMgr_ORNAND_TrueFFS_MPF.cpp";

// Lines of the scheme's errors.
enum : u16 {
    LINE_SETTINGS = 226,
    LINE_LAYOUT = 262,
    LINE_MEMORY = 279,
    LINE_RECORD = 300,
    LINE_MAP = 420,
    LINE_TRANSLATE = 561,
    LINE_BBTABLE = 640,
    LINE_CNAND = 672,
    LINE_FLEXMEMCPY = 745
};

const char* const kTextTooManyBad = "Too many bad (%d) blocks in partition %d on DUT%d";
const u16 FAIL_PARTITION_FULL = 0x4343;
const u16 FAIL_NO_TABLE_BLOCKS = 0x4444;
// A socket without a table beside sockets whose devices carry one.
const u32 FAIL_MIXED_ADDRESS = 0x4242;

const char kBbtSignature[] = "BBTABLE";
const char kCnandSignature[] = "CNAND";
const u32 BBT_SIGNATURE_BYTES = 7;
const u32 CNAND_SIGNATURE_BYTES = 5;
// The partition table page: one record per TrueFFS partition from byte 60, 56 bytes each, its
// first 32 bytes eight little-endian words.
const u32 CNAND_FIRST_RECORD = 60;
const u32 CNAND_RECORD_BYTES = 56;
// The unit budget: c = N x 98 / 100 - 1 of the device's blocks, F = N - c - 10 - bad blocks,
// shared among at most this many partitions.
const u32 BUDGET_PARTITIONS = 14;

// The record: 8-bit bus, entry 0 only where entry 5 does not hold the mark (pages other than
// 512 words), and this scheme's text for another bus width.
const SettingsMarkRules kTrueFfsMarkRules = {false,
                                             "device data width specified nither 16 nor 8!?"};

// The 64 settings' names, partition by partition.
#define TFFS_NAMES(n)                                                                   \
    "QMP Partition " #n " Start", "QMP Partition " #n " End", "QMP Partition " #n " Length", \
        "QMP Partition " #n " Attribute"
const char* const kSettingNames[BBMgr_ORNAND_TrueFFS::SETTINGS] = {
    TFFS_NAMES(1),  TFFS_NAMES(2),  TFFS_NAMES(3),  TFFS_NAMES(4),
    TFFS_NAMES(5),  TFFS_NAMES(6),  TFFS_NAMES(7),  TFFS_NAMES(8),
    TFFS_NAMES(9),  TFFS_NAMES(10), TFFS_NAMES(11), TFFS_NAMES(12),
    TFFS_NAMES(13), TFFS_NAMES(14), TFFS_NAMES(15), TFFS_NAMES(16)};
#undef TFFS_NAMES

u32 ReadAlgDebug(FlashProgAPI* api) {
    alg_debug = 0;
    if (api) api->ParamValueGet("Debug Messages in Eventlog", &alg_debug);
    return alg_debug;
}

int Skt(int s) { return static_cast<int>(BadBlockMgr::SocketNumChange(static_cast<u32>(s + 1))); }

}  // namespace

BB_SCHEME_REGISTRY_ROW("ORNAND TrueFFS 6.5.2", 0x9e, kFile, BBMgr_ORNAND_TrueFFS::Construct)

BBMgr_ORNAND_TrueFFS::BBMgr_ORNAND_TrueFFS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                           u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                           FlashProgAPI* flashapi_p, u8 data_width,
                                           u32 die_avail_start, u32 die_image_start,
                                           u32 die_avail_end, u32 die_image_end,
                                           u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_Qualcomm(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                     spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                     die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_part_start(), m_part_end(), m_part_len(), m_part_attr(), m_part_size(),
      m_part_bad_cnt(), m_attr_trans(), m_attr_spare(), m_attr_qmu(), m_attr_b3(), m_TotalGU(),
      m_VirtualU(), m_TransU(), m_SparU(), m_QuickMUs(), m_FirstU(), m_LastU(), m_FirstQMU(),
      m_bbt_page_index(-1), m_bbt_bad_tbl_p(nullptr), m_bbt_found_blk() {
    for (u32 i = 0; i < SETTINGS; ++i) m_param_name_p[i] = kSettingNames[i];
}

BadBlockMgr* BBMgr_ORNAND_TrueFFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_ORNAND_TrueFFS>(params);
}

BBMgr_ORNAND_TrueFFS::~BBMgr_ORNAND_TrueFFS() {
    m_blk_map_p.Release();
    m_page_buf_p.Release();
    m_special_mark_p.Release();
    if (m_bbt_bad_tbl_p && m_flashapi_p) m_flashapi_p->MemFree(m_bbt_bad_tbl_p);
    m_bbt_bad_tbl_p = nullptr;
}

PartitionArrays BBMgr_ORNAND_TrueFFS::Partitions() {
    return {m_part_start, m_part_end, m_part_len, m_part_size, PARTITIONS, true};
}

// ------------------------------------------------------------------ Initialize

void BBMgr_ORNAND_TrueFFS::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    EventLogf(api, "BBMgr_ORNAND_TrueFFS was built on %s %s", __DATE__, __TIME__);
    BadBlockMgr::Initialize();
    if (!m_page_buf_p.Ready() && !m_page_buf_p.Allocate(api, m_page_sz_bytes)) {
        // The table pages cannot be built without them.
        m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, LINE_MEMORY}, kTextNoMemory);
        return;
    }
    if (!m_bbt_bad_tbl_p) {
        m_bbt_bad_tbl_p = static_cast<u8*>(api->MemAlloc(m_dev_blocks ? m_dev_blocks : 1));
        if (m_bbt_bad_tbl_p)
            std::memset(m_bbt_bad_tbl_p, 0, m_dev_blocks);
        else
            bbm::Raise(api, ERR_SETTING, {kFile, LINE_MEMORY}, kTextNoMemory);
    }

    if (!CheckSettings()) return;

    if (!m_blk_map_p.Allocate(api, m_dev_blocks)) {
        m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, LINE_MEMORY}, kTextNoMemory);
        return;
    }
    InitSettingsMarkRecord(*this, m_special_mark_p, m_refusal, {kFile, LINE_RECORD},
                           kTrueFfsMarkRules);
}

bool BBMgr_ORNAND_TrueFFS::CheckSettings() {
    FlashProgAPI* api = m_flashapi_p;
    const PartitionArrays parts = Partitions();
    const PartitionField attribute[] = {{"Attribute", m_part_attr, true, 0}};
    const ErrorSite site = {kFile, LINE_SETTINGS};
    if (!ReadPartitionTable(*this, parts, kQmpPartitionNames, attribute, 1, kPartitionBlockRead,
                            m_refusal, site))
        return false;

    for (u32 p = 0; p < PARTITIONS; ++p) {
        const u32 a = m_part_attr[p];
        m_attr_trans[p] = static_cast<u8>(a);
        m_attr_spare[p] = static_cast<u8>(a >> 8);
        m_attr_qmu[p] = static_cast<u8>(a >> 16);
        m_attr_b3[p] = static_cast<u8>(a >> 24);
    }
    for (int s = 0; s < BB_SOCKETS; ++s) ResetUnits(s);

    // Partitions in order, one behind the other, the used ones first (the packing and the
    // table partition count on it).
    PartitionCheckTexts texts;
    texts.start_invalid = nullptr;
    texts.length_invalid = nullptr;
    texts.end_invalid = "Partition Start address exceeds end address.";
    texts.overlap = "Partition overlap.";
    const ErrorSite layout = {kFile, LINE_LAYOUT};
    CheckPartitionLayout(*this, parts, kQmpPartitionNames, PARTITIONS_ASCENDING, texts,
                         m_refusal, layout);

    max_partitions = 0;
    for (u32 p = 0; p < PARTITIONS; ++p)
        if (m_part_start[p] != PART_UNUSED) max_partitions = p + 1;

    // Two boot partitions and the table partition at least: the budget's remainder and the
    // table placement need them.
    if (max_partitions < 3) {
        char text[96];
        m_refusal.RefuseRaise(api, ERR_SETTING, layout,
                              InvalidSettingText(text, sizeof text, m_param_name_p[2 * 4]));
    }
    // The partition table's records and the bitmap inside the page's main area.
    const u32 records = max_partitions > 3 ? max_partitions - 3 : 0;
    const std::uint64_t cnandEnd = CNAND_FIRST_RECORD + std::uint64_t{CNAND_RECORD_BYTES} * records;
    if (cnandEnd > m_mainarea_sz_bytes) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "CNAND records of %u partitions exceed the %u-byte main area",
                      static_cast<unsigned>(records), static_cast<unsigned>(m_mainarea_sz_bytes));
        m_refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, layout, text);
    }
    const std::uint64_t bitmapBytes = (std::uint64_t{m_dev_blocks} + 7) / 8;
    if (bitmapBytes > m_mainarea_sz_bytes ||
        std::uint64_t{m_page_size} + BBT_SIGNATURE_BYTES > m_page_sz_bytes) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "BBTABLE bitmap of %u blocks exceeds the %u-byte main area",
                      static_cast<unsigned>(m_dev_blocks),
                      static_cast<unsigned>(m_mainarea_sz_bytes));
        m_refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, layout, text);
    }
    return !m_refusal.Refused();
}

void BBMgr_ORNAND_TrueFFS::ResetUnits(int s) {
    for (u32 p = 0; p < PARTITIONS; ++p) {
        const u32 t = m_attr_trans[p], sp = m_attr_spare[p], q = m_attr_qmu[p];
        const u32 l = m_part_len[p], st = m_part_start[p];
        m_VirtualU[s][p] = l;
        m_TransU[s][p] = t;
        m_SparU[s][p] = sp;
        m_QuickMUs[s][p] = q;
        m_TotalGU[s][p] = l + t + sp + q;
        m_FirstQMU[s][p] = st;
        m_FirstU[s][p] = st + q;
        m_LastU[s][p] = st + q + l + t + sp - 1;
    }
}

// ------------------------------------------------------------------ counts and translation

void BBMgr_ORNAND_TrueFFS::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical > m_dev_blocks - 1 || m_dev_blocks == 0) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, LINE_TRANSLATE},
              "Wrong Block # Passed In");
        return;
    }
    m_blk_map_p.Translate(*this, logical, phys, UNMAPPED_AS_IS, {kFile, LINE_TRANSLATE},
                          CHECK_NO_SOCKET);
}

u32 BBMgr_ORNAND_TrueFFS::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

u32 BBMgr_ORNAND_TrueFFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ORNAND_TrueFFS::HasSpecialBBmark() {
    return !m_refusal.Refused() && m_special_mark_p.Has();
}

u16* BBMgr_ORNAND_TrueFFS::GetSpecialBBmark() {
    return m_refusal.Refused() ? nullptr : m_special_mark_p.Codes();
}

int BBMgr_ORNAND_TrueFFS::GetNumBlocksPreProg() { return m_refusal.Refused() ? 0 : 1; }

s32 BBMgr_ORNAND_TrueFFS::GetPreProgBlock(u32 index, u32* phys) {
    if (index != 0 || m_refusal.Refused() || m_dev_blocks == 0) return -1;
    BlockNumTranslate(m_dev_blocks - 1, phys);
    return static_cast<s32>(m_dev_blocks - 1);
}

// ------------------------------------------------------------------ power-up

bool BBMgr_ORNAND_TrueFFS::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure the host refused gets an empty map; the others are mapped.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    if (ReadAlgDebug(m_flashapi_p) != 0) {
        PrintPartitionTable();
        PrintMappedBlocks();
    }
    return refused;
}

void BBMgr_ORNAND_TrueFFS::MapBlocks() {
    FlashProgAPI* api = m_flashapi_p;
    const u32 P = max_partitions;
    if (P < 3 || P > PARTITIONS || !m_blk_map_p.Ready()) return;
    // All of the table partition but its top two blocks out of the program selection.
    BlockSelectEdit edit(api);
    const u32 sp = m_part_start[P - 1], ep = m_part_end[P - 1];
    if (ep >= sp + 2) edit.SetRange(BLOCK_SELECT_PROG, sp, ep - 1 - sp, false);
    edit.Commit();

    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_bad_blk_refused & (1u << s)) {
            m_blk_map_p.Clear(s);
            for (u32 p = 0; p < PARTITIONS; ++p) m_part_bad_cnt[s][p] = 0;
            continue;
        }
        MapSocket(s);
    }
    DeselectUnplaced();
}

namespace {

// The physical blocks a socket's walks took: each walk takes every good block from its first
// to its last block, so a good block inside one of these spans is taken.
struct TakenSpans {
    u32 first[BBMgr_ORNAND_TrueFFS::PARTITIONS + 1];
    u32 last[BBMgr_ORNAND_TrueFFS::PARTITIONS + 1];
    u32 count = 0;
    bool Holds(u32 b) const {
        for (u32 i = 0; i < count; ++i)
            if (b >= first[i] && b <= last[i]) return true;
        return false;
    }
};

}  // namespace

void BBMgr_ORNAND_TrueFFS::MapSocket(int s) {
    FlashProgAPI* api = m_flashapi_p;
    const u32 N = m_dev_blocks;
    const u32 P = max_partitions;
    SocketFailures fail(api);  // the host's answers are not used
    bool failed = false;       // failed by this mapping already
    int clash = -1;            // partition whose placement found no block of its own
    char text[160];

    ResetUnits(s);
    UpdateTransferUnits(s);
    // No identity: a logical block gets a block only from a walk or the table placement.
    m_blk_map_p.Clear(s);
    for (u32 p = 0; p < PARTITIONS; ++p) m_part_bad_cnt[s][p] = 0;
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    TakenSpans taken;
    u32 last = m_part_start[P - 1];

    for (u32 p = 0; p < P; ++p) {
        const u32 sp = m_part_start[p], ep = m_part_end[p];
        const u32 count = list.CountIn(sp, ep);
        m_part_bad_cnt[s][p] = count;
        if ((p <= 1 || p == P - 1) && count > m_part_size[p] - m_part_len[p]) {
            std::snprintf(text, sizeof text, kTextTooManyBad, static_cast<int>(count),
                          static_cast<int>(p), Skt(s));
            fail.Fail(s, text, count, FAIL_PARTITION_FULL);
            failed = true;
        }

        if (p + 1 < P) {
            // The walk of logical blocks Sp .. t from the partition's first quick-mount unit.
            const std::uint64_t units = std::uint64_t{m_QuickMUs[s][p]} + m_VirtualU[s][p] +
                                        m_TransU[s][p] + m_SparU[s][p];
            const std::uint64_t t = sp + units - 1;
            const u32 from = m_FirstQMU[s][p];
            if (ReadAlgDebug(api) > 1 && from != sp)
                EventLogf(api,
                          "Relocating whole Partition Skt: %d P: %d StartP:%5d Map2:%5d "
                          "EndP:%5d",
                          Skt(s), static_cast<int>(p), static_cast<int>(sp),
                          static_cast<int>(from), static_cast<int>(t));
            bool walk = units != 0;
            if (t >= N) {
                bbm::Raise(api, ERR_INTERNAL, {kFile, LINE_MAP}, "assert failed: endPart<m_dev_blocks");
                walk = false;
            }
            if (static_cast<s32>(sp) < 0) {
                bbm::Raise(api, ERR_INTERNAL, {kFile, LINE_MAP}, "assert failed: logBlock>=0");
                walk = false;
            }
            if (walk) {
                const u32 span = taken.count++;
                taken.first[span] = BB_NO_BLOCK;
                taken.last[span] = 0;
                for (u32 k = 0; k < units; ++k) {
                    u32 phys = BB_NO_BLOCK;
                    const bool found = list.Forward(from, k, N, &phys);
                    if (!found || taken.Holds(phys)) {
                        // Past the device, or on a block an earlier walk holds: no block.
                        if (clash < 0) clash = static_cast<int>(p);
                        if (found) last = phys;
                        continue;
                    }
                    m_blk_map_p.Set(s, sp + k, phys);
                    if (taken.first[span] == BB_NO_BLOCK) taken.first[span] = phys;
                    taken.last[span] = phys;
                    last = phys;
                }
                if (taken.first[span] == BB_NO_BLOCK) --taken.count;
            }
        } else {
            // The table partition: its two highest good blocks hold the tables.
            u32 first = BB_NO_BLOCK, second = BB_NO_BLOCK;
            const bool both = list.Backward(ep, 0, sp, &first) && first > sp &&
                              list.Backward(first - 1, 0, sp, &second);
            if (both && N >= 2) {
                if (taken.Holds(first) || taken.Holds(second)) {
                    if (clash < 0) clash = static_cast<int>(p);
                } else {
                    m_blk_map_p.Set(s, N - 1, first);
                    m_blk_map_p.Set(s, N - 2, second);
                }
                last = second;
                if (first != N - 1)
                    EventLogf(api, "Mapped socket: %d  BB/PP-table blocks to: %d %d ", Skt(s),
                              static_cast<int>(first), static_cast<int>(second));
            } else {
                std::snprintf(text, sizeof text, kTextTooManyBad, static_cast<int>(count),
                              static_cast<int>(p), Skt(s));
                fail.Fail(s, text, count, FAIL_NO_TABLE_BLOCKS);
                failed = true;
            }
        }
        UpdatePartitionTables(s, p, last);
    }
    // A block the socket cannot place on a block of its own: the socket fails (once).
    if (clash >= 0 && !failed) {
        std::snprintf(text, sizeof text, kTextTooManyBad,
                      static_cast<int>(m_part_bad_cnt[s][clash]), clash, Skt(s));
        fail.Fail(s, text);
    }
}

void BBMgr_ORNAND_TrueFFS::DeselectUnplaced() {
    FlashProgAPI* api = m_flashapi_p;
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0x0F & ~m_bad_blk_refused);
    if (!active) return;
    BlockSelectEdit edit(api);
    for (u32 k = 0; k < m_dev_blocks; ++k) {
        bool placed = false;
        for (int s = 0; s < BB_SOCKETS && !placed; ++s)
            placed = (active & (1u << s)) && m_blk_map_p.Get(s, k) < m_dev_blocks;
        if (!placed && api->BlockSelectGet(BLOCK_SELECT_PROG, k))
            edit.Set(BLOCK_SELECT_PROG, k, false);
    }
    if (edit.Changes()) edit.Commit();
}

void BBMgr_ORNAND_TrueFFS::UpdateTransferUnits(int s) {
    const std::int64_t N = m_dev_blocks;
    const std::int64_t c = N * 98 / 100 - 1;
    const std::int64_t room = N - c - 10;
    const std::int64_t bad = m_bad_blk_listed[s];
    std::int64_t F = room - bad;
    if (room < bad) {
        EventLogf(m_flashapi_p, "Too many bad blocks in socket:%d %d", Skt(s),
                  static_cast<int>(bad));
        F = 0;
    }
    std::int64_t given = 0;
    u32 p = 0;
    for (; p < PARTITIONS && p < BUDGET_PARTITIONS && m_part_start[p] != PART_UNUSED; ++p) {
        const std::int64_t share = std::int64_t{m_VirtualU[s][p]} + m_SparU[s][p] +
                                   m_QuickMUs[s][p];
        const std::int64_t t = c > 0 ? F * share / c : 0;
        m_TransU[s][p] = static_cast<u32>(t);
        m_TotalGU[s][p] = m_VirtualU[s][p] + m_TransU[s][p] + m_SparU[s][p] + m_QuickMUs[s][p];
        given += t;
    }
    // What the shares leave goes to the partition two before the first not handled.
    if (p >= 2) m_TransU[s][p - 2] += static_cast<u32>(F - given);
}

void BBMgr_ORNAND_TrueFFS::UpdatePartitionTables(int s, u32 p, u32 a) {
    const u32 P = max_partitions;
    if (P < 3 || p >= P) return;
    if (p >= 2 && p + 2 <= P) {
        // A TrueFFS partition: the next one starts right behind it.
        m_LastU[s][p] = a;
        m_FirstQMU[s][p + 1] = a + 1;
        m_FirstU[s][p + 1] = a + 1 + m_QuickMUs[s][p + 1];
    }
    if (p + 1 == P) {
        // The table partition; the last TrueFFS partition takes everything up to it.
        m_FirstQMU[s][p] = a;
        m_FirstU[s][p] = a;
        const u32 q = p - 1;
        m_LastU[s][q] = a - 1;
        m_TotalGU[s][q] = a - m_part_bad_cnt[s][q] - m_FirstQMU[s][q];
        m_VirtualU[s][q] = m_TotalGU[s][q] - m_TransU[s][q] - m_QuickMUs[s][q] - m_SparU[s][q];
    }
    // Bad blocks between the first quick-mount unit and the first unit push the first unit up.
    const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
    for (u32 i = 0; i < list.Listed(); ++i) {
        const u32 b = list.At(i);
        if (b < m_FirstQMU[s][p] || b >= m_FirstU[s][p]) continue;
        ++m_FirstU[s][p];
        if (ReadAlgDebug(m_flashapi_p) != 0)
            EventLogf(m_flashapi_p,
                      "Allocating blks between QMU & FirstU - Skt:%d, Partition:%d, BadBlock:%d, "
                      "FirstU:%d",
                      Skt(s), static_cast<int>(p), static_cast<int>(b),
                      static_cast<int>(m_FirstU[s][p]));
    }
}

void BBMgr_ORNAND_TrueFFS::PrintPartitionTable() {
    FlashProgAPI* api = m_flashapi_p;
    EventLogf(api,
              "Skt P StartB EndB Size TotalGU VirtulU TransU SparU QickMUs FirsU LasU FirsQMU BB "
              "TBB");
    for (int s = BB_SOCKETS - 1; s >= 0; --s)
        for (u32 p = 0; p < max_partitions && p < PARTITIONS; ++p) {
            if (m_part_start[p] == PART_UNUSED) continue;
            EventLogf(api,
                      "%3X %1X %4d %4d %4d  %6d  %6d %6d %6d %6d  %5d %5d %5d %4X %x",
                      static_cast<unsigned>(4 - s), static_cast<unsigned>(p),
                      static_cast<int>(m_part_start[p]), static_cast<int>(m_part_end[p]),
                      static_cast<int>(m_part_len[p]), static_cast<int>(m_TotalGU[s][p]),
                      static_cast<int>(m_VirtualU[s][p]), static_cast<int>(m_TransU[s][p]),
                      static_cast<int>(m_SparU[s][p]), static_cast<int>(m_QuickMUs[s][p]),
                      static_cast<int>(m_FirstU[s][p]), static_cast<int>(m_LastU[s][p]),
                      static_cast<int>(m_FirstQMU[s][p]),
                      static_cast<unsigned>(m_part_bad_cnt[s][p]),
                      static_cast<unsigned>(max_partitions));
        }
}

void BBMgr_ORNAND_TrueFFS::PrintMappedBlocks() {
    for (int s = BB_SOCKETS - 1; s >= 0; --s) {
        const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < list.Listed(); ++i)
            EventLogf(m_flashapi_p, "SKT:%d, Blocks mapped %d --> %d", 4 - s,
                      static_cast<int>(list.At(i)),
                      static_cast<int>(m_blk_map_p.Get(s, list.At(i))));
    }
}

void BBMgr_ORNAND_TrueFFS::SwapEndianBuff(u8* buf, u32 len) { BBMgr_SwapEndian(buf, len, buf, 16); }

// ------------------------------------------------------------------ the table pages

int BBMgr_ORNAND_TrueFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                      ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 N = m_dev_blocks;
    // Sockets without a block for this logical block get nothing.
    u8 placed = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_blk_map_p.Get(s, block) < N) placed = static_cast<u8>(placed | (1u << s));

    const bool table = N >= 2 && (block == N - 1 || block == N - 2) && page < 2;
    if (!table) {
        if (placed != 0x0F && bufs[0]) {
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s)
                if (!(placed & (1u << s))) bufs[s] = nullptr;
        }
        return r;
    }

    mode = DATA_MODE_SET;
    const u8* image = bufs[0];
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (!image || !m_page_buf_p.Ready()) return r != 0 ? r : 1;
    for (u32 s = 0; s < BB_SOCKETS; ++s) m_page_buf_p.Writer(s).Copy(0, image, m_page_sz_bytes);
    const bool patched = block == N - 1 ? PatchBbTable(page) : PatchPartitionTable(page);
    if (!patched) return 1;
    m_page_buf_p.DeliverPerSocket(mode, bufs, placed);
    return r;
}

bool BBMgr_ORNAND_TrueFFS::PatchBbTable(u32 page) {
    u8* first = m_page_buf_p.Buffer(0);
    const bool signed_ = m_page_size + BBT_SIGNATURE_BYTES <= m_page_sz_bytes &&
                         std::memcmp(first + m_page_size, kBbtSignature, BBT_SIGNATURE_BYTES) == 0;
    if (!signed_) {
        EventLogf(m_flashapi_p, "BBTABLE not found in image.bin - %d", static_cast<int>(page));
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, LINE_BBTABLE},
              "BBTABLE not found in image.bin");
        return false;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_page_buf_p.Buffer(static_cast<u32>(s));
        // A bad block's bit cleared: 1 = good, 0 = bad.
        const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < list.Listed(); ++i) {
            const u32 b = list.At(i);
            if (b < m_dev_blocks && b / 8 < m_mainarea_sz_bytes)
                buf[b / 8] = static_cast<u8>(buf[b / 8] & ~(1u << (b % 8)));
        }
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
    }
    return true;
}

bool BBMgr_ORNAND_TrueFFS::PatchPartitionTable(u32 page) {
    const u8* first = m_page_buf_p.Buffer(0);
    if (m_page_sz_bytes < CNAND_SIGNATURE_BYTES ||
        std::memcmp(first, kCnandSignature, CNAND_SIGNATURE_BYTES) != 0) {
        EventLogf(m_flashapi_p, "CNAND not found in image.bin - %d", static_cast<int>(page));
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, LINE_CNAND},
              "CNAND-PP-TABLE not found in image.bin");
        return false;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        ByteWriter w = m_page_buf_p.Writer(static_cast<u32>(s));
        for (u32 p = 2; p + 1 < max_partitions && p < PARTITIONS; ++p) {
            w.Seek(CNAND_FIRST_RECORD + CNAND_RECORD_BYTES * (p - 2));
            const u32 values[] = {m_TotalGU[s][p], m_VirtualU[s][p], m_TransU[s][p],
                                  m_SparU[s][p],   m_QuickMUs[s][p], m_FirstU[s][p],
                                  m_LastU[s][p],   m_FirstQMU[s][p]};
            for (u32 v : values) w.AddLE32(v);
        }
    }
    return true;
}

// ------------------------------------------------------------------ the table read back

void BBMgr_ORNAND_TrueFFS::Flexmemcpy(u8* dst, u8* src, u32 n, u8 width) {
    if (width == 0) width = static_cast<u8>(8 * m_dev_word_size);
    if (n == 0) n = m_page_size + m_spare_size;
    if (!dst || !src || (width != 8 && width != 16)) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, LINE_FLEXMEMCPY}, "Flexmemcpy Error\n");
        return;
    }
    BBTable_Flexmemcpy(dst, src, n, width);
}

int BBMgr_ORNAND_TrueFFS::BB_InitialHandleBBMark() {
    m_bbt_page_index = -1;
    // A table found at an earlier power-up says nothing of the devices now in the sockets.
    for (u32& b : m_bbt_found_blk) b = 0;
    if (m_bbt_bad_tbl_p) std::memset(m_bbt_bad_tbl_p, 0, m_dev_blocks);
    return 1;
}

bool BBMgr_ORNAND_TrueFFS::BB_TableQueryPage(int i, int& block, int& page) {
    if (i < 0 || i >= static_cast<int>(TABLE_PAGES) || m_dev_blocks < TABLE_PAGES) return false;
    block = static_cast<int>(m_dev_blocks - TABLE_PAGES) + i;
    page = 0;
    return true;
}

bool BBMgr_ORNAND_TrueFFS::BB_TableAnalyzeResult(int i, u16** bufs) {
    FlashProgAPI* api = m_flashapi_p;
    const u32 N = m_dev_blocks;
    if (i == 0)
        EventLogf(api, "TrueFFS- Searching BBTABLE in device, pageindex:#%d %x", i,
                  static_cast<unsigned>(m_page_size));
    if (i < 0 || i >= static_cast<int>(TABLE_PAGES) || N < TABLE_PAGES || !bufs ||
        m_refusal.Refused() || !m_page_buf_p.Ready() || !m_bbt_bad_tbl_p)
        return false;
    const u32 block = N - TABLE_PAGES + static_cast<u32>(i);
    const u8 width = static_cast<u8>(8 * m_dev_word_size);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(active & (1u << s)) || !bufs[s]) continue;
        u8* page = m_page_buf_p.Buffer(static_cast<u32>(s));
        Flexmemcpy(page, reinterpret_cast<u8*>(bufs[s]), m_page_size + m_spare_size, width);
        // The page's bytes are the device's, low byte first in each word, on any host.
        if (width == 16) WordsHighByteFirst(page, m_page_sz_bytes);
        BBMgr_SwapEndian(page, m_page_sz_bytes, page, width);
        if (m_page_size + BBT_SIGNATURE_BYTES > m_page_sz_bytes ||
            std::memcmp(page + m_page_size, kBbtSignature, BBT_SIGNATURE_BYTES) != 0)
            continue;
        if (ReadAlgDebug(api) > 2)
            EventLogf(api, "BBTABLE found in device: %d  block: %d  index: %d", 4 - s,
                      static_cast<int>(block), i);
        // The bitmap: bit k of byte j is block 8j + k, 0 = bad; it ends at the main area and at
        // the device's last block.
        const u8 bit = static_cast<u8>(1u << s);
        for (u32 j = 0; j < m_mainarea_sz_bytes && 8 * j < N; ++j) {
            if (page[j] == 0xFF) continue;
            for (u32 k = 0; k < 8 && 8 * j + k < N; ++k) {
                if (page[j] & (1u << k)) continue;
                const u32 b = 8 * j + k;
                if (b == block)
                    OwnTableBlockMarked(s, b, i);
                else
                    m_bbt_bad_tbl_p[b] = static_cast<u8>(m_bbt_bad_tbl_p[b] | bit);
            }
        }
        m_bbt_found_blk[s] = block;
        m_bbt_page_index = i;
    }
    return true;
}

void BBMgr_ORNAND_TrueFFS::OwnTableBlockMarked(int s, u32 block, int i) {
    FlashProgAPI* api = m_flashapi_p;
    const u32 level = ReadAlgDebug(api);
    if (level == 0) return;
    const bool enable = level >= 2;
    if (enable)
        EventLogf(api, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
                  4 - s, static_cast<int>(block), i);
    else
        EventLogf(api,
                  "BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.",
                  4 - s, static_cast<int>(block), i);
    BlockSelectEdit edit(api);
    edit.Set(BLOCK_SELECT_ERASE, m_dev_blocks - 1, enable);
    edit.Set(BLOCK_SELECT_PROG, m_dev_blocks - 1, enable);
    edit.Commit();
}

bool BBMgr_ORNAND_TrueFFS::BB_GetBadBlockInfo(u8* table) {
    if (!table || !m_bbt_bad_tbl_p || m_bbt_page_index < 0 || m_refusal.Refused()) return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    SocketFailures fail(m_flashapi_p);
    char line[100];
    std::snprintf(line, sizeof line, "Fresh and Reprogram devices are mixed %x",
                  static_cast<unsigned>(m_bbt_page_index));
    for (int s = 0; s < BB_SOCKETS; ++s)
        if ((active & (1u << s)) && m_bbt_found_blk[s] == 0)
            fail.Fail(s, line, FAIL_MIXED_ADDRESS, 1);
    std::memcpy(table, m_bbt_bad_tbl_p, m_dev_blocks);
    return true;
}
