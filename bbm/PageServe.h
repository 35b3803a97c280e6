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
//   PAGE_COMPOSED       a 2048-byte page composed for each built socket s in its composition
//                       buffer from buffers 4 x buffer + s (the first) and 4 x second + s of
//                       set `set`,
//                       as the row's PageComposition says, then the scheme's patch;
//                       DATA_MODE_SET
//   PAGE_DOUBLED        buffer 4 x buffer + s of set `set` copied whole into socket s's
//                       composition buffer for each built socket, then main bytes 512 to 1023 overwritten with bytes 0 to 511 (a
//                       512-byte control page in both halves of a 1024-byte main area);
//                       DATA_MODE_SET
//   PAGE_COPIED         buffer 4 x buffer + s of set `set` copied whole into socket s's
//                       composition buffer for each built socket (a fresh copy at every
//                       request), then the scheme's patch; DATA_MODE_SET
//   PAGE_BLANK_OWN      socket s's composition buffer filled with 0xFF, for each socket;
//                       DATA_MODE_SET
//   PAGE_BLANK_PATCHED  socket s's composition buffer filled with 0xFF for each built socket,
//                       then the scheme's patch; DATA_MODE_SET
//   PAGE_SOCKET_PAGES   page k = page - first_page of each built socket's buffer 4 x buffer +
//                       s of set `set`, a buffer of consecutive pages (a table that runs over
//                       the row's pages); null for a socket whose buffer does not hold page k
//                       whole; DATA_MODE_SET
//   PAGE_IMAGE_NEXT     the image page after the one asked for: page + 1 of the same logical
//                       block, page 0 of the next one on the block's last page (a layout whose
//                       image is shifted by one page); from the window when it holds that
//                       page whole, otherwise copied by FlashProgAPI::ImageRead into the
//                       sources' fetch buffer, the bytes the host does not deliver 0xFF (so
//                       nothing stale is programmed past the image's end); DATA_MODE_GANG
//
// The 3-byte spare ECC of a page (SpareEcc) is EccGen3 over bytes 0 to 511 of the page, stored
// at an offset from the spare area's start or from the page's end; schemes use the same
// placement for the pages they build themselves.
//
// A table the device's geometry does not fit (a page a row names that the blocks do not have,
// an ECC that would lie outside the page or inside the bytes it covers, a composition on a main
// area that is not 2048 bytes, a doubled page on one that is not 1024 bytes) is found by
// PageServeFits in Initialize: the scheme refuses the device with error 552 and that text.
// ServePage checks the same bounds again and gives null where a page does not fit, so nothing
// is ever composed past a buffer.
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
    PAGE_IMAGE_PATCHED,
    PAGE_COMPOSED,
    PAGE_DOUBLED,
    PAGE_COPIED,
    PAGE_BLANK_OWN,
    PAGE_BLANK_PATCHED,
    PAGE_SOCKET_PAGES,
    PAGE_IMAGE_NEXT
};

// ---- Composed pages.
//
// A page of a 2048-byte main area composed of 512-byte control pages: the main area is four
// sectors of 512 bytes (bytes 0, 512, 1024, 1536), and from byte 2048 the spare area begins
// with four groups of 16 bytes (2048, 2064, 2080, 2096). Each source buffer is a whole
// generated page that holds its 512-byte control page in its first 512 bytes and that page's
// spare bytes at the start of its own spare area (byte m_mainarea_sz_bytes, here 2048).

// What a sector or a spare group of a composed page holds.
enum ComposePart : u8 {
    PART_BASE,       // what the page starts from: 0xFF, or the image page's own bytes
    PART_FIRST,      // the first buffer's bytes 0 to 511 (sector) or its spare bytes 0 to 15 (group)
    PART_SECOND,     // the same of the second buffer
    PART_FIRST_HEAD  // sectors: the base, but bytes 0 to 3 from the first buffer (a table's
                     // header); groups: the base
};

struct PageComposition {
    bool on_image;  // start from a copy of the image page of the same logical block and page
                    // (main and spare area); otherwise from 0xFF
    ComposePart sectors[4];
    ComposePart groups[4];
    // The 512-byte sector of the first and of the second buffer that their PART_FIRST and
    // PART_SECOND sectors copy (0: bytes 0 to 511; a table image of several sectors names
    // another one). Their spare groups are the buffer's spare bytes all the same.
    u8 first_sector = 0;
    u8 second_sector = 0;
    // With `group_ecc`, each spare group taken from a buffer then gets, at byte `ecc_offset` of
    // the group, the 3 bytes of EccGen3 (`ecc_invert`) over the composed sector of its index, the
    // bytes as the buffer holds them; groups of the base get none.
    bool group_ecc = false;
    u8 ecc_offset = 0;
    bool ecc_invert = false;
};

// The compositions of the control-block pages:
//   header      sectors 0, 1 the first buffer's 512 bytes, 2, 3 0xFF; groups 0, 1 its spare
//               bytes, 2, 3 0xFF
//   table       sectors 0, 1 the first buffer's 512 bytes; 2, 3 0xFF but their bytes 0 to 3,
//               the table's header; all four groups its spare bytes
//   pair        sectors and groups 0, 1 from the first buffer, 2, 3 from the second
//   image header  the image page with sectors and groups 0, 1 from the first buffer
extern const PageComposition kComposeHeader;
extern const PageComposition kComposeTable;
extern const PageComposition kComposePair;
extern const PageComposition kComposeImageHeader;

// Main-area bytes a composition needs, and the bytes of the spare groups after them.
const u32 COMPOSED_MAIN_BYTES = 2048;
const u32 COMPOSED_GROUP_BYTES = 64;
// Main-area bytes of a doubled page.
const u32 DOUBLED_MAIN_BYTES = 1024;

// Composes into `dst` (page_bytes long) from the first and second buffers (each page_bytes
// long; `second` may be null when the composition does not name it) and, for a composition on
// the image, the image page (page_bytes long). False, writing nothing, when the page is not a
// 2048-byte main area with room for the four groups, a sector it copies lies past the main
// area, or a source it needs is missing.
bool ComposePage(u8* dst, u32 page_bytes, u32 main_bytes, const PageComposition& c,
                 const u8* first, const u8* second, const u8* image);
// The doubled page: `src` copied into `dst` (both page_bytes long), then main bytes 512 to
// 1023 = bytes 0 to 511. False, writing nothing, unless the main area is 1024 bytes.
bool DoublePage(u8* dst, const u8* src, u32 page_bytes, u32 main_bytes);

// Page number of a row: the block's last page.
const u32 PAGE_LAST = 0xFFFFFFFFu;

struct PageServeRow {
    u32 block;       // the block, counted from the table's base
    u32 first_page;  // PAGE_LAST: the block's last page
    u32 last_page;   // inclusive; PAGE_LAST: the block's last page
    PageSource source;
    u8 set;     // buffer set of PAGE_SOCKET, PAGE_SHARED and PAGE_IMAGE_PATCHED
    u8 buffer;  // per-socket buffer (kind) or shared buffer of the set; PAGE_COMPOSED: the
                // first buffer
    SpareEcc ecc;  // PAGE_IMAGE_PATCHED: the ECC of the patched page
    u8 second = 0;                              // PAGE_COMPOSED: the second buffer (kind)
    const PageComposition* compose = nullptr;  // PAGE_COMPOSED: how
};

struct PageServeTable {
    const PageServeRow* rows;
    u32 count;
};

// A scheme's own change to an image page it patches (after the row's ECC) or to a page it
// composes.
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
    const PageBuffers* compose = nullptr;  // buffer s: where socket s's composed and doubled
                                           // pages are built (null: none are served)
    const PageBuffers* fetch = nullptr;  // buffer 0: the image page PAGE_IMAGE_NEXT fetches
                                         // from outside the window (null: none is fetched)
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

// One generated page on one block (the table's base): page 0 is buffer s of each built socket
// (set 0), every other page of the block the blank page.
extern const PageServeTable kOneCopyPages;
// Two copies of one generated page on two blocks (counted from the table's base, the first copy
// 0): page 0 of copy c is buffer c of each built socket (set 0, buffer 4c + s), every other page
// of the two blocks the blank page.
extern const PageServeTable kTwoCopyPages;
// "assert failed: bmp_copy<2 && bmp_copy>=0": error 32 (ERR_INTERNAL) of a request for a copy
// past the two.
extern const char* const kTextCopyAssert;
// Page `page` of copy `copy` (logical block `logical`) by kTwoCopyPages; a copy other than 0 and
// 1 raises error 32 "assert failed: bmp_copy<2 && bmp_copy>=0" at `site` and serves nothing
// (DATA_MODE_GANG, null pointers). Returns 0 when the page was served.
int ServeTwoCopies(BadBlockMgr& m, u32 copy, u32 logical, u32 page, const PageServeSources& src,
                   DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info, const ErrorSite& site);

// The table against the scheme's geometry: every row's first page exists (below
// m_pages_per_block), every ECC placement fits a page (SpareEccFits), composed pages have a
// 2048-byte main area and the room of the four groups (and the sectors they copy inside the
// main area), doubled pages a 1024-byte main area.
// False with `why` (a text for error 552, cut to `size`) naming the first thing that does not
// fit.
bool PageServeFits(const PageServeTable& t, const BadBlockMgr& m, char* why, u32 size);

}  // namespace bbm
