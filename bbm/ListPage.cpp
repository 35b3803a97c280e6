/*
 * Turns a list of block entries into the bytes of a table page, following a format that describes
 * header, count, entries, trailer and check. The layout step does the arithmetic and bounds tests
 * without touching the buffer, and rendering starts only when the page fits, so a refused page
 * stays as it was. Map pages and sector tables go through the same renderer.
 */
#include "ListPage.h"

#include <cstdint>

namespace bbm {

namespace {

bool WidthKnown(u8 width) { return width == 0 || width == 1 || width == 2 || width == 4; }

// [off, off + n) lies in the first `room` bytes.
bool Within(std::uint64_t off, std::uint64_t n, u32 room) { return off + n <= room; }

bool FieldWithin(const PageField& f, u32 room) {
    return f.width == 0 || Within(f.offset, f.width, room);
}

}  // namespace

// The list is ascending, so counting can stop at the first block that is not under the limit.
BadBlockEntries::BadBlockEntries(const BadBlockMgr& m, int s, u32 below)
    : walk_(GoodBlockWalk::Of(m, s)), count_(0) {
    while (count_ < walk_.Listed() && walk_.At(count_) < below) ++count_;
}

// Picks the entries with lo <= block < end: for listed blocks 5, 9 and 900, lo 9 and end 900 give
// first_ 1 and count_ 1. An empty or reversed range gives none.
ReplacementEntries::ReplacementEntries(const BadBlockMgr& m, int s, u32 lo, u32 end, u32 base)
    : walk_(GoodBlockWalk::Of(m, s)), first_(walk_.LowerBound(lo)), count_(0), base_(base) {
    const u32 last = end > lo ? walk_.LowerBound(end) : first_;
    count_ = last - first_;
}

ListPageLayout ListPageLayoutOf(u32 page_bytes, const ListPageFormat& f, const ListEntries& e,
                                u32 first) {
    ListPageLayout l = {false, 0, 0, 0};
    const u32 count = e.Count();
    if (f.entry.width != 0) {
        // A list of 300 entries with cap 256 leaves 44 for the page that starts at entry 256.
        const u32 left = count > first ? count - first : 0;
        l.entries = left < f.cap ? left : f.cap;
    }
    const std::uint64_t places = f.slots ? f.cap : l.entries;
    const std::uint64_t stride = f.entry.width + (f.entry.width ? f.pair_width : 0u);
    const std::uint64_t end = f.entry.offset + places * stride;
    // The trailer follows the entries directly, but starts no earlier than trailer_at.
    const std::uint64_t trailer = end > f.trailer_at ? end : f.trailer_at;
    l.entries_end = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(end);
    l.trailer_off = trailer > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(trailer);

    const u32 room = f.room ? f.room : page_bytes;
    // The check field and the bytes it covers are measured against the whole page, so they may lie
    // behind room. Slots without a cap are refused because the number of places would have no
    // bound.
    l.fits = room <= page_bytes && WidthKnown(f.count.width) && WidthKnown(f.entry.width) &&
             WidthKnown(f.check.width) && WidthKnown(f.pair_width) &&
             !(f.slots && f.cap == LIST_NO_CAP) &&
             (f.header_len == 0 || f.header) && (f.trailer_len == 0 || f.trailer) &&
             Within(0, f.header_len, room) && FieldWithin(f.count, room) &&
             (places == 0 || Within(f.entry.offset, places * stride, room)) &&
             (f.trailer_len == 0 || Within(trailer, f.trailer_len, room)) &&
             (!f.check_code ||
              (f.check.width != 0 && Within(f.check_from, f.check_len, page_bytes) &&
               FieldWithin(f.check, page_bytes)));
    return l;
}

bool RenderListPage(ByteWriter& w, const ListPageFormat& f, const ListEntries& e, u32 first) {
    const ListPageLayout l = ListPageLayoutOf(w.size(), f, e, first);
    if (!w.data() || !l.fits) return false;
    if (f.fill_page) w.Fill(0, w.size(), f.fill);
    if (f.header_len) w.Copy(0, f.header, f.header_len);
    // This is the count of the whole list, not of this page's share. It is written after the
    // header, so the field may lie inside the header's bytes.
    if (f.count.width) w.PutField(f.count, e.Count() + f.count_bias);
    const u32 places = f.slots ? f.cap : l.entries;
    const u32 stride = f.entry.width + f.pair_width;
    for (u32 k = 0; k < places; ++k) {
        const u32 at = f.entry.offset + k * stride;
        const bool held = k < l.entries;
        w.PutUnit(at, f.entry.width, f.entry.order, held ? e.At(first + k) : f.unused);
        if (f.pair_width)
            w.PutUnit(at + f.entry.width, f.pair_width, f.pair_order,
                      held ? e.Pair(first + k) : f.unused);
    }
    if (f.trailer_len) w.Copy(l.trailer_off, f.trailer, f.trailer_len);
    // Computed last, since the covered bytes may include anything written above.
    if (f.check_code)
        w.PutField(f.check, f.check_code(w.data() + f.check_from, f.check_len));
    return true;
}

bool RenderMapPage(ByteWriter& w, const MapPageFormat& f, const ListEntries& e, u32 first) {
    ListPageFormat l;
    l.fill_page = f.fill_page;
    l.fill = 0xFF;
    l.entry = {f.offset, 2, f.order};
    l.cap = f.per_page;
    l.slots = true;
    l.unused = 0xFFFFu;
    return RenderListPage(w, l, e, first);
}

u32 SectorTablesHold(const ListPageFormat& f, u32 sectors) {
    if (f.cap == LIST_NO_CAP) return 0;
    const std::uint64_t n = static_cast<std::uint64_t>(f.cap) * sectors;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(n);
}

bool RenderSectorTables(ByteWriter& w, const ListPageFormat& f, const ListEntries& e,
                        u32 sector_bytes, u32 sectors) {
    if (!w.data() || f.cap == LIST_NO_CAP || sectors == 0 ||
        !Within(0, static_cast<std::uint64_t>(sector_bytes) * sectors, w.size()))
        return false;
    // Every sector's layout is checked before the first byte is written.
    for (u32 i = 0; i < sectors; ++i)
        if (!ListPageLayoutOf(sector_bytes, f, e, i * f.cap).fits) return false;
    // With cap 128, 300 entries go out as 128, 128 and 44, and a fourth sector is still rendered
    // with none. Entries beyond cap x sectors are left out without turning the result false;
    // SectorTablesHold gives that limit.
    for (u32 i = 0; i < sectors; ++i) {
        ByteWriter sector(w.data() + i * sector_bytes, sector_bytes);
        RenderListPage(sector, f, e, i * f.cap);
    }
    return true;
}

// The header array is static because the returned format keeps only a pointer to it. Pairs of 4
// bytes from byte 4 on let 127 fill the 512-byte room exactly (4 + 127 x 4); a page with 128 would
// end at 516 and not fit.
ListPageFormat GbbmMapPageFormat(u32 cap) {
    static const u8 kHeader[] = {0xFE, 0xFD, 0x01, 0x00};
    ListPageFormat f;
    f.fill_page = true;
    f.header = kHeader;
    f.header_len = 4;
    f.entry = {4, 2, ORDER_LE};
    f.pair_width = 2;
    f.pair_order = ORDER_LE;
    f.cap = cap;
    f.room = 512;
    return f;
}

}  // namespace bbm
