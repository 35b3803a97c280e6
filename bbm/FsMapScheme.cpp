#include "FsMapScheme.h"

#include "FsMapDumpScheme.h"
#include "FsMapListScheme.h"
#include "ListPage.h"
#include "ReserveArea.h"

namespace bbm {

const char* const kTextFsMapAllocation = "Allocation of FS map Failed.";
const char* const kTextFsMapReserveShort =
    "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n";
const char* const kTextFsMapBlockBad = "Blocks for map table are bad on DUT%d";
const char* const kTextFsMapPageAllocation = "Allocation of FS map page 0 Failed.";
const char* const kSetDumpAreaStart = "Dump Area Start Block";

bool AllocateFsMapBuffers(std::initializer_list<FsMapBufferSet> sets, SchemeRefusal& refusal,
                          FlashProgAPI* api, const ErrorSite& site) {
    bool held = true;
    for (const FsMapBufferSet& b : sets)
        if (held && b.bytes != 0 && !b.set->Ready()) held = b.set->Allocate(api, b.bytes);
    if (held) return true;
    for (const FsMapBufferSet& b : sets) b.set->Release();
    refusal.RefuseRaise(api, ERR_SETTING, site, kTextFsMapAllocation);
    return false;
}

namespace {

// Every listed block, wherever it lies, takes the lowest free good block of the reserve.
const ReplacementRule kAllUp = {0, 0, REPLACE_UP, REPLACE_UP, REPLACE_UP};

// The pairs with the replacement first.
class SwappedPairs final : public ListEntries {
public:
    explicit SwappedPairs(const ListEntries& e) : e_(e) {}
    u32 Count() const override { return e_.Count(); }
    u32 At(u32 i) const override { return e_.Pair(i); }
    u32 Pair(u32 i) const override { return e_.At(i); }

private:
    const ListEntries& e_;
};

// Page 0, and its continuation page 1: the image page patched in buffer s of set 0; or, in
// the second table, page 1 in buffer s of set 1.
const PageServeRow kTablePageRows[] = {
    {0, 0, 0, PAGE_IMAGE_PATCHED, 0, 0, kNoSpareEcc},
    {0, 1, 1, PAGE_IMAGE_PATCHED, 0, 0, kNoSpareEcc},
};
const PageServeRow kTablePageRowsApart[] = {
    {0, 0, 0, PAGE_IMAGE_PATCHED, 0, 0, kNoSpareEcc},
    {0, 1, 1, PAGE_IMAGE_PATCHED, 1, 0, kNoSpareEcc},
};
// Page 0 of blocks 0 and 1.
const PageServeRow kListPageRows[] = {
    {0, 0, 0, PAGE_IMAGE_PATCHED, 0, 0, kNoSpareEcc},
    {1, 0, 0, PAGE_IMAGE_PATCHED, 0, 0, kNoSpareEcc},
};

}  // namespace

u32 FsMapReplace(BadBlockMgr& m, int s, u32 start, u32 amount) {
    const std::uint64_t end64 = static_cast<std::uint64_t>(start) + amount;
    const u32 end = end64 > m.m_dev_blocks ? m.m_dev_blocks : static_cast<u32>(end64);
    ReserveArea reserve(GoodBlockWalk::Of(m, s), start, end);
    AssignReplacements(m, s, reserve, kAllUp);
    const GoodBlockWalk list = GoodBlockWalk::Of(m, s);
    u32 lost = 0;
    for (u32 j = 0; j < list.Listed(); ++j) {
        const BAD_BLK_ENTRY& e = list.Entry(j);
        if ((e.block < start || e.block >= end) && e.replacement == BB_NO_BLOCK) ++lost;
    }
    return lost;
}

void FsMapFailReserve(const BadBlockMgr& m, int s, SocketFailures& fail) {
    fail.Failf(s, kTextFsMapReserveShort, static_cast<int>(GoodBlockWalk::Of(m, s).Listed()),
               static_cast<int>(DutNum(s)));
}

bool FsMapPlaceSocket(BadBlockMgr& m, int s, u32 start, u32 amount, const FsMapSocketRules& r,
                      SocketFailures& fail) {
    const GoodBlockWalk list = GoodBlockWalk::Of(m, s);
    if (list.Listed() > m.m_max_bad_blocks) {
        FsMapFailReserve(m, s, fail);
        return false;
    }
    for (u32 b = 0; b < r.map_blocks; ++b) {
        if (!list.IsListed(b)) continue;
        fail.FailDut(s, r.map_bad_text, 0);
        break;
    }
    bool placed = FsMapReplace(m, s, start, amount) == 0;
    for (u32 j = 0; j < list.Listed() && placed && r.all_entries; ++j)
        placed = list.Entry(j).replacement != BB_NO_BLOCK;
    if (!placed) FsMapFailReserve(m, s, fail);
    return placed;
}

bool RenderFsMapTable(ByteWriter& w, const BadBlockMgr& m, int s, u32 below,
                      FsMapEntryOrder order) {
    const ReplacementEntries pairs(m, s, 0, below);
    const u32 cap = w.size() / 4;
    if (!w.data() || pairs.Count() > cap) return false;
    const ByteOrder o =
        order == FSMAP_PAIR_LE || (order == FSMAP_PAIR_BY_WIDTH && m.m_dev_word_size != 2)
            ? ORDER_LE
            : ORDER_BE;
    ListPageFormat f;
    f.fill_page = true;
    f.fill = 0xFF;
    f.entry = {0, 2, o};
    f.pair_width = 2;
    f.pair_order = o;
    f.cap = cap;
    f.slots = true;
    f.unused = 0xFFFFFFFFu;
    if (order == FSMAP_PAIR_SWAPPED_BE) return RenderListPage(w, f, SwappedPairs(pairs));
    return RenderListPage(w, f, pairs);
}

u32 FsMapPage0Bytes(u32 table_bytes, u32 offset, u32 main_bytes) {
    const u32 room = main_bytes > offset ? main_bytes - offset : 0;
    return table_bytes < room ? table_bytes : room;
}

bool FsMapTableFits(u32 table_bytes, u32 offset, u32 main_bytes, u32 page_bytes) {
    return offset <= main_bytes &&
           table_bytes - FsMapPage0Bytes(table_bytes, offset, main_bytes) <= page_bytes;
}

PageServeTable FsMapTablePages(bool continues, u8 page1_set) {
    return {page1_set ? kTablePageRowsApart : kTablePageRows, continues ? 2u : 1u};
}

void PatchFsMapPage(ByteWriter& w, u32 page, const u8* table, u32 table_bytes, u32 offset,
                    u32 main_bytes) {
    const u32 first = FsMapPage0Bytes(table_bytes, offset, main_bytes);
    if (page == 0) {
        if (table && first) w.Copy(offset, table, first);
        return;
    }
    w.Fill(0, w.size(), 0xFF);
    if (table && table_bytes > first) w.Copy(0, table + first, table_bytes - first);
}

PageServeTable FsMapListPages(u32 map_blocks) { return {kListPageRows, map_blocks < 2 ? 1u : 2u}; }

void LogFsMapReserve(FlashProgAPI* api, u32 start, u32 amount) {
    EventLogf(api, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", static_cast<int>(start),
              static_cast<int>(amount));
    EventLogf(api, "m_usUBAStartNo=%d", 0);
}

void FsMapTranslate(const BadBlockMgr& m, u32 p, u32 start, u32 amount, u8 no_block, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    const std::uint64_t q = p < start ? p : static_cast<std::uint64_t>(p) + amount;
    if (q >= m.m_dev_blocks) return;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (no_block & (1u << s)) continue;
        u32 b = static_cast<u32>(q);
        GoodBlockWalk::Of(m, s).Replacement(b, &b);
        if (b < m.m_dev_blocks) phys[s] = b;
    }
}

}  // namespace bbm
