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

BadBlockEntries::BadBlockEntries(const BadBlockMgr& m, int s, u32 below)
    : walk_(GoodBlockWalk::Of(m, s)), count_(0) {
    while (count_ < walk_.Listed() && walk_.At(count_) < below) ++count_;
}

ListPageLayout ListPageLayoutOf(u32 page_bytes, const ListPageFormat& f, const ListEntries& e,
                                u32 first) {
    ListPageLayout l = {false, 0, 0, 0};
    const u32 count = e.Count();
    if (f.entry.width != 0) {
        const u32 left = count > first ? count - first : 0;
        l.entries = left < f.cap ? left : f.cap;
    }
    const std::uint64_t places = f.slots ? f.cap : l.entries;
    const std::uint64_t end = f.entry.offset + places * f.entry.width;
    const std::uint64_t trailer = end > f.trailer_at ? end : f.trailer_at;
    l.entries_end = end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(end);
    l.trailer_off = trailer > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(trailer);

    const u32 room = f.room ? f.room : page_bytes;
    l.fits = room <= page_bytes && WidthKnown(f.count.width) && WidthKnown(f.entry.width) &&
             WidthKnown(f.check.width) && !(f.slots && f.cap == LIST_NO_CAP) &&
             (f.header_len == 0 || f.header) && (f.trailer_len == 0 || f.trailer) &&
             Within(0, f.header_len, room) && FieldWithin(f.count, room) &&
             (places == 0 || Within(f.entry.offset, places * f.entry.width, room)) &&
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
    if (f.count.width) w.PutField(f.count, e.Count());
    const u32 places = f.slots ? f.cap : l.entries;
    for (u32 k = 0; k < places; ++k)
        w.PutUnit(f.entry.offset + k * f.entry.width, f.entry.width, f.entry.order,
                  k < l.entries ? e.At(first + k) : f.unused);
    if (f.trailer_len) w.Copy(l.trailer_off, f.trailer, f.trailer_len);
    if (f.check_code)
        w.PutField(f.check, f.check_code(w.data() + f.check_from, f.check_len));
    return true;
}

bool RenderMapPage(ByteWriter& w, const MapPageFormat& f, const BlockMapEntries& e, u32 first) {
    ListPageFormat l;
    l.fill_page = f.fill_page;
    l.fill = 0xFF;
    l.entry = {f.offset, 2, f.order};
    l.cap = f.per_page;
    l.slots = true;
    l.unused = 0xFFFFu;
    return RenderListPage(w, l, e, first);
}

}  // namespace bbm
