// Serving the pages of a scheme's generated blocks (and of image blocks it changes), stated as
// data: a table of rows, each naming a block (counted from the table's base, the first
// generated logical block U for instance), a page range and where those pages come from:
//
//   PAGE_SOCKET         buffer `buffer` of each socket (buffer 4 x buffer + s of set `set`),
//                       DATA_MODE_SET; a socket whose pages are not built gets null, so its
//                       page is not programmed
//   PAGE_SHARED         buffer `buffer` of set `set` for all sockets, DATA_MODE_GANG
//   PAGE_BLANK          the blank page (all 0xFF) for all sockets, DATA_MODE_GANG
//   PAGE_BLANK_EACH     the blank page for each socket, DATA_MODE_SET
//   PAGE_NULL           nothing: DATA_MODE_GANG with null pointers, the page stays erased
//   PAGE_IMAGE          the image page of the same logical block and page
//                       (BadBlockMgr::PageDataGet)
//   PAGE_IMAGE_PATCHED  that image page copied into buffer 4 x buffer + s of set `set` for each
//                       built socket, its spare ECC put where the row says, then the scheme's
//                       own patch (PagePatch); DATA_MODE_SET
//
// The 3-byte spare ECC of a page (SpareEcc) is EccGen3 over bytes 0 to 511 of the page, stored
// at an offset from the spare area's start or from the page's end; schemes use the same
// placement for the pages they build themselves.
//
// A table the device's geometry does not fit (a page a row names that the blocks do not have,
// an ECC that would lie outside the page or inside the bytes it covers) is found by
// PageServeFits in Initialize: the scheme refuses the device with error 552 and that text.
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "PageBuffers.h"
#include "SchemeErrors.h"
#include "Types.h"

namespace bbm {

// Where the 3 bytes of EccGen3 over bytes 0 to 511 of a page go.
struct SpareEcc {
    enum Anchor : u8 {
        NONE,        // no ECC
        FROM_SPARE,  // `offset` bytes after the start of the spare area
        FROM_END     // `offset` bytes before the end of the page (3: the last three bytes)
    };
    Anchor anchor;
    u32 offset;
    bool invert;  // EccGen3's invert flag
};
const SpareEcc kNoSpareEcc = {SpareEcc::NONE, 0, false};

// True when the placement fits a page of page_bytes bytes (main_bytes of them main area): the
// covered bytes 0 to 511 lie in the page and the three ECC bytes after them, inside the page.
// No ECC always fits.
bool SpareEccFits(const SpareEcc& e, u32 page_bytes, u32 main_bytes);
// Computes the ECC over the writer's page and stores it; false, writing nothing, for no ECC or
// a placement that does not fit the page.
bool PutSpareEcc(ByteWriter& page, u32 main_bytes, const SpareEcc& e);

enum PageSource : u8 {
    PAGE_SOCKET,
    PAGE_SHARED,
    PAGE_BLANK,
    PAGE_BLANK_EACH,
    PAGE_NULL,
    PAGE_IMAGE,
    PAGE_IMAGE_PATCHED
};

// Page number of a row: the block's last page.
const u32 PAGE_LAST = 0xFFFFFFFFu;

struct PageServeRow {
    u32 block;       // the block, counted from the table's base
    u32 first_page;  // PAGE_LAST: the block's last page
    u32 last_page;   // inclusive; PAGE_LAST: the block's last page
    PageSource source;
    u8 set;     // buffer set of PAGE_SOCKET, PAGE_SHARED and PAGE_IMAGE_PATCHED
    u8 buffer;  // per-socket buffer (kind) or shared buffer of the set
    SpareEcc ecc;  // PAGE_IMAGE_PATCHED: the ECC of the patched page
};

struct PageServeTable {
    const PageServeRow* rows;
    u32 count;
};

// A scheme's own change to an image page it patches, after the row's ECC.
class PagePatch {
public:
    virtual void Patch(u32 logical, u32 page, int s, ByteWriter& w) = 0;

protected:
    ~PagePatch() = default;
};

// What the rows serve from.
struct PageServeSources {
    enum { MAX_SETS = 4 };
    const PageBuffers* sets[MAX_SETS];  // the scheme's buffer sets, by a row's `set` (null: none)
    const u8* blank;  // a page of all 0xFF, m_page_sz_bytes long
    u8 built;         // sockets whose per-socket pages are served (bit s)
    PagePatch* patch;  // null: no patch beyond the ECC
};

// The row that covers page `page` of block `index` (counted from the base) on blocks of
// `pages_per_block` pages; null when there is none.
const PageServeRow* FindPageRow(const PageServeTable& t, u32 index, u32 page, u32 pages_per_block);

// Serves page `page` of logical block `logical`, block `index` of the table: the first row that
// covers it says how. No row: error 40 without text at `site`, DATA_MODE_GANG and null pointers.
// A buffer the sets do not hold (or shorter than a page) gives null for its socket. Returns 0
// when the page was served, non-zero after an error (its pointers are null then).
int ServePage(BadBlockMgr& m, const PageServeTable& t, u32 index, u32 logical, u32 page,
              const PageServeSources& src, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info,
              const ErrorSite& site);

// The table against the scheme's geometry: every row's first page exists (below
// m_pages_per_block) and every ECC placement fits a page (SpareEccFits). False with `why` (a
// text for error 552, cut to `size`) naming the first thing that does not fit.
bool PageServeFits(const PageServeTable& t, const BadBlockMgr& m, char* why, u32 size);

}  // namespace bbm
