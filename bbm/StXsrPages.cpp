/*
 * Builds a set of eight control pages for a socket from its block map and partition tables, and
 * serves them page by page. BuildStXsrControlPages fills each buffer with 0xFF, then writes main
 * bytes, spare bytes and pair swap in that order, because the large-page spare code is computed
 * from the page. ServeStXsrPage looks up k and the page number in a row table and gives out a
 * control page, a blank page or a page composed of two halves. A socket is served control pages
 * only if its bit in src.built is set.
 */
#include "StXsrPages.h"

#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "PageServe.h"

namespace bbm {

namespace {

enum PageForm : u8 { FORM_HEADER, FORM_PARTITION_FLAGS, FORM_PARTITION_ATTRIBUTES, FORM_TABLE };

// Describes the content of one buffer. Which fields count depends on form: signature, age and alt
// for headers, flag and area for tables. The others hold fillers.
struct PageSpec {
    u8 kind;
    PageForm form;
    const char* signature;  // headers
    u16 age;
    u8 alt;                 // nAltPCB: map[S + alt]
    u8 flag;                // tables: the header's third byte
    PcbTableArea area;
};

// Indexed by buffer, not by kind. The two LOCKPCHD headers point at each other: buffer 1 is served
// at k 4 with alt 5, buffer 2 at k 5 with alt 4.
const PageSpec kSet[XSR_CTRL_BUFFERS] = {
    {0, FORM_HEADER, "ULOCKPCH", 1, 3, 0, PCB_TABLE_LOCKED},
    {2, FORM_HEADER, "LOCKPCHD", 1, 5, 0, PCB_TABLE_LOCKED},
    {7, FORM_HEADER, "LOCKPCHD", 2, 4, 0, PCB_TABLE_LOCKED},
    {1, FORM_PARTITION_FLAGS, nullptr, 0, 0, 0, PCB_TABLE_LOCKED},
    {5, FORM_PARTITION_ATTRIBUTES, nullptr, 0, 0, 0, PCB_TABLE_LOCKED},
    {3, FORM_TABLE, nullptr, 0, 0, 0x01, PCB_TABLE_UNLOCKED},
    {4, FORM_TABLE, nullptr, 0, 0, 0x01, PCB_TABLE_LOCKED},
    {6, FORM_TABLE, nullptr, 0, 0, 0x02, PCB_TABLE_LOCKED},
};

// The listed bad blocks of [lo, end) in list order, each with map[b] - S.
class MapTableEntries final : public ListEntries {
public:
    MapTableEntries(const BadBlockMgr& m, int s, u32 lo, u32 end, const u32* map, u32 entries,
                    u32 base)
        : walk_(GoodBlockWalk::Of(m, s)), map_(map), entries_(entries), base_(base) {
        first_ = walk_.LowerBound(lo);
        // An empty or reversed range takes first_ again, so the count is 0 instead of wrapping.
        // With bad blocks 10, 20 and 30, lo 15 and end 30 give indexes 1 and 2, so only block 20
        // is listed.
        const u32 last = end > lo ? walk_.LowerBound(end) : first_;
        count_ = last - first_;
    }
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return walk_.At(first_ + i); }
    u32 Pair(u32 i) const override {
        const u32 b = At(i);
        // The map entry is stored relative to the base: entry 1005 with base 1000 gives 5. A block
        // outside the map gives 0xFFFF.
        return b < entries_ ? map_[b] - base_ : 0xFFFFu;
    }

private:
    GoodBlockWalk walk_;
    const u32* map_;
    u32 entries_;
    u32 base_;
    u32 first_ = 0;
    u32 count_ = 0;
};

u32 Max(u32 a, u32 b) { return a > b ? a : b; }

u32 MapAt(const StXsrPageValues& v, u32 b) { return b < v.map_entries ? v.map[b] : BB_NO_BLOCK; }

// The large-page spare bytes: kSpareLargePage's, then the code at spare byte 8.
const u32 kSamEccOffset = 8;

}  // namespace

// Must agree with the kinds in kSet: the builder finds the buffer through this array and its
// content through kSet.
const u8 kXsrCtrlKindOf[XSR_CTRL_BUFFERS] = {0, 2, 7, 1, 5, 3, 4, 6};

// Both tables share id, start and last value and differ in the middle field. Entry 0 is special:
// it gets flag 2 and second_start in place of length[0]. With lengths {8, 20} and second_start 12,
// the last values are 12 and 20.
void BuildStXsrPartitionTables(const u32* id, const u32* attribute, const u32* start,
                               const u32* length, u32 second_start, u32 n,
                               XsrPartitionEntry* flags, XsrPartitionEntry* attributes) {
    // Surplus partitions are dropped here, while BuildStXsrControlPages rejects such a count.
    if (n > XSR_CTRL_MAX_PARTITIONS) n = XSR_CTRL_MAX_PARTITIONS;
    for (u32 i = 0; i < n; ++i) {
        const u32 last = i == 0 ? second_start : length[i];
        flags[i] = {id[i], i == 0 ? 2u : 1u, start[i], last};
        attributes[i] = {id[i], attribute[i], start[i], last};
    }
}

void PutStXsrLargeSpare(const BadBlockMgr& m, const u8* page, u8* spare) {
    if (!page || !spare) return;
    ByteWriter w(spare, XSR_CTRL_SPARE_BYTES);
    w.Fill(0, XSR_CTRL_SPARE_BYTES, 0xFF);
    w.Copy(0, kSpareLargePage.bytes, kSpareLargePage.len);
    // Written after the fill and the marker copy, so neither can overwrite the code. The page must
    // already hold its main bytes.
    GetSAMECC(page, spare + kSamEccOffset, m.m_dev_word_size);
}

void PutStXsrSpare(BadBlockMgr& m, u8* page, u32 k, u32 rba_start, const ErrorSite& site) {
    ByteWriter w(page, XSR_CTRL_PAGE_BYTES);
    const ControlGeometry g = ControlGeometryOf(m.m_page_size, m.m_data_width);
    switch (g) {
        case CONTROL_512_X8: {
            // Kinds 5 to 7 are written like kind 4; kind 1 has none.
            const ControlSpare* sp = k == 0   ? &kSpareMarkersRbaStart
                                     : k == 2 ? &kSpareMarkersDeviceLast
                                     : k == 3 ? &kSpareMarkersRbaPage2
                                     : k == 1 ? nullptr
                                              : &kSpareMarkers;
            // Kind 1 has no pattern, so its spare bytes keep the 0xFF the builder filled in.
            if (sp) PutControlSpare(w, XSR_CTRL_MAIN_BYTES, *sp, ControlSpareAddress(*sp, m, rba_start));
            return;
        }
        case CONTROL_512_X16:
            // The 16-bit pattern's first 16 bytes: 0xFE at spare byte 5 alone.
            PutControlSpare(w, XSR_CTRL_MAIN_BYTES, kSpareWide16, 0);
            return;
        case CONTROL_1024:
        case CONTROL_2048: PutStXsrLargeSpare(m, page, page + XSR_CTRL_MAIN_BYTES); return;
        default: RaiseControlGeometry(m.m_flashapi_p, g, m.m_page_size, site); return;
    }
}

bool BuildStXsrControlPages(BadBlockMgr& m, const StXsrPageValues& v, int s, u8* const* pages,
                            const ErrorSite& site) {
    // All argument checks come before the first write, so false means that no page was changed.
    if (!pages || !v.map || s < 0 || s >= BB_SOCKETS || v.partitions > XSR_CTRL_MAX_PARTITIONS ||
        (v.partitions && (!v.flags || !v.attributes)))
        return false;
    for (u32 b = 0; b < XSR_CTRL_BUFFERS; ++b)
        if (!pages[b]) return false;
    for (u32 k = 0; k < XSR_CTRL_BUFFERS; ++k) {
        // Kind k in the order 0 to 7, into its buffer.
        u32 b = 0;
        while (kXsrCtrlKindOf[b] != k) ++b;
        // The search above has no bound, so kXsrCtrlKindOf must contain each kind from 0 to 7.
        // Kind 2 is found at buffer 1, kind 7 at buffer 2.
        const PageSpec& spec = kSet[b];
        u8* page = pages[b];
        ByteWriter w(page, XSR_CTRL_PAGE_BYTES);
        w.Fill(0, XSR_CTRL_PAGE_BYTES, 0xFF);
        // This writer is given the main bytes alone as its size, keeping page content apart from
        // the spare area.
        ByteWriter main(page, XSR_CTRL_MAIN_BYTES);
        switch (spec.form) {
            case FORM_HEADER:
                PutPcbHeader(main, spec.signature, spec.age, MapAt(v, v.rba_start + spec.alt), ORDER_LE);
                break;
            case FORM_PARTITION_FLAGS:
                PutXsrPartitionPage(main, XSR_VERSION, v.flags, v.partitions, ORDER_LE);
                break;
            case FORM_PARTITION_ATTRIBUTES:
                PutXsrPartitionPage(main, XSR_VERSION, v.attributes, v.partitions, ORDER_LE);
                break;
            case FORM_TABLE: {
                const u8 header[4] = {0xFE, 0xFC, spec.flag, 0x00};
                // With second_start 10, unlocked_start 100 and rba_start 1000, the locked table
                // covers blocks 10 to 99 and the unlocked one 100 to 999. With second_start 150
                // the unlocked table starts at 150 and the locked one is empty.
                const u32 lo = spec.area == PCB_TABLE_UNLOCKED ? Max(v.second_start, v.unlocked_start)
                                                               : v.second_start;
                const u32 end = spec.area == PCB_TABLE_UNLOCKED ? v.rba_start : v.unlocked_start;
                const MapTableEntries entries(m, s, lo, end, v.map, v.map_entries, v.rba_start);
                RenderListPage(main, PcbTableFormat(header, ORDER_LE), entries);
                break;
            }
        }
        PutStXsrSpare(m, page, k, v.rba_start, site);
        // Comes last and spans main and spare bytes, so the spare code is computed over unswapped
        // data.
        ApplyPairSwap(m, page, XSR_CTRL_PAGE_BYTES, kPairSwapWhenOptionOff);
    }
    return true;
}

void BuildBmsBlankPage(BadBlockMgr& m, u8* page, int kind) {
    if (!page) return;
    ByteWriter w(page, XSR_CTRL_PAGE_BYTES);
    w.Fill(0, XSR_CTRL_PAGE_BYTES, 0xFF);
    // These kinds get a table header with no entries, its third byte equal to that of the table
    // page they are paired with in kLargeRows. Another kind leaves the main bytes at 0xFF.
    if (kind == 100 || kind == 300 || kind == 200) {
        const u8 header[4] = {0xFE, 0xFC, static_cast<u8>(kind == 200 ? 0x02 : 0x01), 0x00};
        w.Copy(0, header, 4);
    }
    PutStXsrLargeSpare(m, page, page + XSR_CTRL_MAIN_BYTES);
    ApplyPairSwap(m, page, XSR_CTRL_PAGE_BYTES, kPairSwapWhenOptionOff);
}

// ------------------------------------------------------------------ serving

namespace {

const StXsrHalf kBlank = {XSR_PART_BLANK, 0};
constexpr StXsrHalf Buf(u16 b) { return {XSR_PART_BUFFER, b}; }
constexpr StXsrHalf Bms(u16 kind) { return {XSR_PART_BMS, kind}; }

// 512-byte pages: each socket's buffer as it is.
const StXsrServeRow k512x8Rows[] = {
    {2, 0, 1, Buf(0), Buf(0)}, {2, 2, 3, kBlank, kBlank}, {2, 4, PAGE_LAST, Buf(5), Buf(5)},
    {4, 0, 1, Buf(1), Buf(1)}, {4, 2, 3, Buf(3), Buf(3)}, {4, 4, PAGE_LAST, Buf(6), Buf(6)},
    {5, 0, 1, Buf(2), Buf(2)}, {5, 2, 3, Buf(4), Buf(4)}, {5, 4, PAGE_LAST, Buf(7), Buf(7)},
};
// 1024 + 32 bytes: the buffer's main bytes twice, its spare bytes twice.
const StXsrServeRow k512x16Rows[] = {
    {2, 0, 0, Buf(0), Buf(0)}, {2, 1, 1, kBlank, kBlank}, {2, 2, 3, Buf(5), Buf(5)},
    {4, 0, 0, Buf(1), Buf(1)}, {4, 1, 1, Buf(3), Buf(3)}, {4, 2, 3, Buf(6), Buf(6)},
    {5, 0, 0, Buf(2), Buf(2)}, {5, 1, 1, Buf(4), Buf(4)}, {5, 2, 3, Buf(7), Buf(7)},
};
// 2048-byte main areas: A in sectors 0 and 1, B in sectors 2 and 3.
const StXsrServeRow kLargeRows[] = {
    {2, 0, 0, Buf(0), kBlank}, {2, 1, 1, Buf(5), Bms(300)},
    {4, 0, 0, Buf(1), Buf(3)}, {4, 1, 1, Buf(6), Bms(100)},
    {5, 0, 0, Buf(2), Buf(4)}, {5, 1, 1, Buf(7), Bms(200)},
};

// PAGE_LAST becomes the block's last page, 31 for 32 pages per block. A count of 0 gives page 0
// instead of wrapping.
u32 LastOf(u32 page, u32 ppb) { return page == PAGE_LAST ? (ppb ? ppb - 1 : 0) : page; }

// Page ranges include both ends and the first match wins. In the 512-byte 8-bit table, k 4 with
// page 3 finds buffer 3, and page 10 of 32 finds buffer 6.
const StXsrServeRow* FindRow(const StXsrServeTable& t, u32 k, u32 page, u32 ppb) {
    for (u32 i = 0; i < t.count; ++i) {
        const StXsrServeRow& r = t.rows[i];
        if (r.k == k && page >= r.first_page && page <= LastOf(r.last_page, ppb)) return &r;
    }
    return nullptr;
}

}  // namespace

const StXsrServeTable kStXsrServe512x8 = {k512x8Rows, sizeof k512x8Rows / sizeof k512x8Rows[0]};
const StXsrServeTable kStXsrServe512x16 = {k512x16Rows, sizeof k512x16Rows / sizeof k512x16Rows[0]};
const StXsrServeTable kStXsrServeLarge = {kLargeRows, sizeof kLargeRows / sizeof kLargeRows[0]};

// Main size is tested along with page size because a 16-bit device reports page size 512 with 1024
// main bytes. Null, for other geometries, makes ServeStXsrPage answer 1.
const StXsrServeTable* StXsrServeTableOf(const BadBlockMgr& m) {
    const u32 main = m.m_mainarea_sz_bytes;
    if (m.m_page_size == 512 && m.m_data_width == 8 && main == 512) return &kStXsrServe512x8;
    if (m.m_page_size == 512 && m.m_data_width == 16 && main == 1024) return &kStXsrServe512x16;
    if (main == COMPOSED_MAIN_BYTES) return &kStXsrServeLarge;
    return nullptr;
}

bool ComposeStXsrPage(u8* dst, u32 page_bytes, u32 main_bytes, const u8* a, const u8* b) {
    if (!dst || !a || !b || (main_bytes != 512 && main_bytes != 1024 && main_bytes != 2048))
        return false;
    const u32 sectors = main_bytes / XSR_CTRL_MAIN_BYTES;
    // A 2048-byte main area has 4 sectors and needs at least 2048 + 4 * 16 = 2112 bytes.
    if (page_bytes < main_bytes + sectors * XSR_CTRL_SPARE_BYTES) return false;
    ByteWriter w(dst, page_bytes);
    w.Fill(0, page_bytes, 0xFF);
    for (u32 i = 0; i < sectors; ++i) {
        // The first half of the sectors comes from a, the rest from b. A single sector needs its
        // own test, since 1 / 2 is 0 and would select b.
        const u8* from = sectors == 1 || i < sectors / 2 ? a : b;
        w.Copy(i * XSR_CTRL_MAIN_BYTES, from, XSR_CTRL_MAIN_BYTES);
        // Spare pieces follow the whole main area: sector 2 of a 2048-byte page has its main bytes
        // at 1024 and its spare bytes at 2080.
        w.Copy(main_bytes + i * XSR_CTRL_SPARE_BYTES, from + XSR_CTRL_MAIN_BYTES, XSR_CTRL_SPARE_BYTES);
    }
    return w.ok();
}

// Returns 1 only when there is no table. With 0, single entries of bufs can still be null, so the
// caller has to look at each one.
int ServeStXsrPage(BadBlockMgr& m, const StXsrServeTable* t, u32 k, u32 page,
                   const StXsrServeSources& src, DATA_MODE_E& mode, u8** bufs) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (!t) return 1;
    const StXsrServeRow* r = FindRow(*t, k, page, m.m_pages_per_block);
    // No row or two blank halves means one shared page in gang mode. A row with a single blank
    // half goes on to be composed.
    if (!r || (r->a.part == XSR_PART_BLANK && r->b.part == XSR_PART_BLANK)) {
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = const_cast<u8*>(src.blank);
        return 0;
    }
    const u32 bytes = m.m_page_sz_bytes;
    // Buffers lie in groups of four, one per socket: buffer 5 of socket 2 is number 4 * 5 + 2 =
    // 22. A missing or undersized set gives null, which ComposeStXsrPage rejects.
    auto half = [&](const StXsrHalf& h, int s) -> const u8* {
        switch (h.part) {
            case XSR_PART_BUFFER:
                return src.set && src.set->Bytes() >= XSR_CTRL_PAGE_BYTES
                           ? src.set->Buffer(4u * h.value + static_cast<u32>(s))
                           : nullptr;
            case XSR_PART_BLANK: return src.blank;
            case XSR_PART_BMS: return src.bms;
        }
        return nullptr;
    };
    // Built once before the loop because the sockets share it. Only half b is checked, so a row
    // must not put a BMS page in half a.
    if (r->b.part == XSR_PART_BMS) BuildBmsBlankPage(m, src.bms, r->b.value);
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        // A socket whose pages were not built keeps its null pointer.
        if (!(src.built & (1u << s))) continue;
        const u8* a = half(r->a, s);
        // A 512-byte page is the control page itself.
        if (m.m_mainarea_sz_bytes == XSR_CTRL_MAIN_BYTES && bytes == XSR_CTRL_PAGE_BYTES) {
            // Handed out without a copy and without looking at half b, so the rows for this
            // geometry name the same buffer twice.
            bufs[s] = const_cast<u8*>(a);
            continue;
        }
        // A missing or too small compose buffer gives a null dst, so composing fails and the
        // socket's pointer stays null.
        u8* dst = src.compose && src.compose->Bytes() >= bytes ? src.compose->Buffer(static_cast<u32>(s)) : nullptr;
        if (ComposeStXsrPage(dst, bytes, m.m_mainarea_sz_bytes, a, half(r->b, s))) bufs[s] = dst;
    }
    return 0;
}

}  // namespace bbm
