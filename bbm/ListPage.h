// The table-page writer: a page that holds a list of numbers (bad blocks, good blocks, a
// block map) in a layout stated as data, rendered through a bounded ByteWriter.
//
// A layout (ListPageFormat) says, in page order:
//   fill        whether the page is filled with a byte first, or keeps what it holds where
//               the table does not write (a table patched into an image page)
//   header      bytes at the page's start (a signature, a tag)
//   count       a field holding the number of entries of the list, plus a bias (the "n + 1"
//               form): width, order, offset
//   entries     entry k of the table holds entry first + k of the list: the first entry's
//               offset, width and order; a cap on how many the table holds; with slots,
//               every place up to the cap is written, those without an entry with a value
//               of their own; in a table of pairs each entry's value is followed by its pair
//               value ({bad block, replacement - base} of the replacement maps)
//   trailer     bytes after the entries: at a stated offset, or right after the last entry
//               when the entries reach past it
//   room        the bytes of the page the table must stay in (the main area, say)
//   check       a code over a range of the page, computed once everything else is written,
//               stored in a field of its own (it may lie outside the room: the spare area)
// A list longer than the cap is cut to it (the count still holds the whole list). A table
// that does not fit its room, or a field outside the page, is refused before the first byte
// is written: the page is left as it was, and the caller fails the socket or refuses.
//
// Rendering from a first entry serves the tables that run over several pages (each page
// holds the next cap entries) and the map pages of block maps (the map-page form below);
// RenderSectorTables lays one table over the sectors of a page, each sector a table of its own
// holding the next cap entries.
//
// The count forms of the map pages: none (width 0), n 16-bit big-endian ({off, 2, ORDER_BE}),
// n little-endian, n + 1 little-endian (count_bias 1). The entries of a map are the socket's
// listed bad blocks, all of them or those of a block range (ReplacementEntries).
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "Types.h"

namespace bbm {

// The entries of a table: how many there are, and each one's value.
class ListEntries {
public:
    virtual u32 Count() const = 0;
    virtual u32 At(u32 i) const = 0;
    // The pair value of entry i, in tables of pairs (ListPageFormat::pair_width).
    virtual u32 Pair(u32 i) const { return 0; }

protected:
    ~ListEntries() = default;
};

// The blocks of socket s's bad-block list in list order (ascending). With `below`, only the
// entries whose block lies below it: the list being ascending, those are its first entries.
class BadBlockEntries final : public ListEntries {
public:
    BadBlockEntries(const BadBlockMgr& m, int s, u32 below = BB_NO_BLOCK);
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return walk_.At(i); }

private:
    GoodBlockWalk walk_;
    u32 count_;
};

// The replacement maps' entries: socket s's listed bad blocks b with lo <= b < end, in list
// order (the list being ascending, a run of its entries), each paired with its replacement
// word less `base` (the replacement's offset inside an area; 0: the block itself). An entry
// without a replacement (BB_NO_BLOCK) pairs with BB_NO_BLOCK less base.
class ReplacementEntries final : public ListEntries {
public:
    ReplacementEntries(const BadBlockMgr& m, int s, u32 lo = 0, u32 end = BB_NO_BLOCK,
                       u32 base = 0);
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return walk_.At(first_ + i); }
    u32 Pair(u32 i) const override { return walk_.Entry(first_ + i).replacement - base_; }

private:
    GoodBlockWalk walk_;
    u32 first_;
    u32 count_;
    u32 base_;
};

// Values held in an array.
class ValueEntries final : public ListEntries {
public:
    ValueEntries(const u32* values, u32 count) : values_(values), count_(values ? count : 0) {}
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return values_[i]; }

private:
    const u32* values_;
    u32 count_;
};

// No cap: the table holds as many entries as the list has.
const u32 LIST_NO_CAP = 0xFFFFFFFFu;

struct ListPageFormat {
    bool fill_page = false;  // fill the whole page with `fill` first
    u8 fill = 0xFF;
    const u8* header = nullptr;  // header_len bytes at offset 0
    u32 header_len = 0;
    PageField count = {0, 0, ORDER_LE};  // width 0: no count field
    u32 count_bias = 0;                  // added to the count (1: the "n + 1" form)
    PageField entry = {0, 0, ORDER_LE};  // the first entry; width 0: no entries
    u8 pair_width = 0;               // tables of pairs: the pair value's width (1, 2 or 4),
    ByteOrder pair_order = ORDER_LE;  // right after the entry's value; 0: no pairs
    u32 cap = LIST_NO_CAP;
    bool slots = false;  // every place up to the cap written; needs a cap
    u32 unused = 0xFFFFFFFFu;
    const u8* trailer = nullptr;
    u32 trailer_len = 0;
    u32 trailer_at = 0;  // the trailer's offset unless the entries reach past it
    u32 room = 0;        // 0: the whole page
    u32 (*check_code)(const u8* data, u32 len) = nullptr;  // null: no check field
    u32 check_from = 0;
    u32 check_len = 0;
    PageField check = {0, 0, ORDER_LE};
};

// Where a table's parts land on a page of `page_bytes` bytes.
struct ListPageLayout {
    bool fits;         // every part lies in its room
    u32 entries;       // entries of the list the table holds
    u32 entries_end;   // first byte after the last entry or slot
    u32 trailer_off;   // the trailer's offset
};
ListPageLayout ListPageLayoutOf(u32 page_bytes, const ListPageFormat& f, const ListEntries& e,
                                u32 first = 0);

// Renders the table of `e` from its entry `first` into the writer's page. False, with
// nothing written, when the layout does not fit.
bool RenderListPage(ByteWriter& w, const ListPageFormat& f, const ListEntries& e, u32 first = 0);

// The GBBM map page of the replacement schemes: the page filled with 0xFF, FE FD 01 00, then
// {bad block, replacement} pairs, 16-bit little-endian, from byte 4, no count, at most `cap`
// of them, in the first 512 bytes.
ListPageFormat GbbmMapPageFormat(u32 cap = LIST_NO_CAP);

// ------------------------------------------------------------------ map pages
//
// The map-page form: a block map (logical block -> physical block) as a page of 16-bit entries.
// Place k of the page (k = 0 .. per_page - 1, at byte offset + 2k) holds map entry first + k in
// the stated byte order while that entry lies below the map's count, FF FF past the map's end;
// an entry that names no block of the device (BB_NO_BLOCK, MAP_NO_ROOM, any value at or above
// the device's block count) is FF FF too. The rest of the page is 0xFF (the spare area
// included), unless the layout keeps what the page holds there.

// The entries of a map: `count` values, those at or above `blocks` answered as 0xFFFF.
class BlockMapEntries final : public ListEntries {
public:
    BlockMapEntries(const u32* map, u32 count, u32 blocks)
        : map_(map), count_(map ? count : 0), blocks_(blocks) {}
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return map_[i] < blocks_ ? map_[i] : 0xFFFFu; }

private:
    const u32* map_;
    u32 count_;
    u32 blocks_;
};

struct MapPageFormat {
    u32 per_page;     // places on the page
    ByteOrder order;  // of each entry
    u32 offset = 0;   // byte of place 0
    bool fill_page = true;
};

// Renders the places from map entry `first` into the writer's page through RenderListPage.
// False, with nothing written, when the places do not fit the page. The entries are a block
// map's (BlockMapEntries) or any list of 16-bit values a layout derives otherwise.
bool RenderMapPage(ByteWriter& w, const MapPageFormat& f, const ListEntries& e, u32 first);

// Entries a table of `sectors` sectors holds: sectors x f.cap (0 without a cap).
u32 SectorTablesHold(const ListPageFormat& f, u32 sectors);
// One table over `sectors` sectors of `sector_bytes` bytes from the page's start: sector i is
// laid out by `f` on its own (fill, header, count, entries, trailer, check, all relative to the
// sector) and holds entries i x f.cap .. i x f.cap + f.cap - 1 of `e`; every sector is written,
// those past the last entry with their header and fill only. Entries beyond SectorTablesHold
// are not held: the caller checks the list against it first. False, with nothing written,
// when f has no cap, a sector lies outside the page, or a sector's layout does not fit.
bool RenderSectorTables(ByteWriter& w, const ListPageFormat& f, const ListEntries& e,
                        u32 sector_bytes, u32 sectors);

}  // namespace bbm
