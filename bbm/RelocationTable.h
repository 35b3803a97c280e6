// The NR relocation table page and its 6-byte sector ECC, for platforms on large-page devices
// (2048 main bytes, 64 spare bytes) that relocate bad blocks themselves.
//
// The table, per socket, from that socket's bad-block list in list order:
//
//   0      4E 52 ('N' 'R')
//   2      n, the number of pairs, 16 bits
//   4 + 4j pair j: bad block, replacement block, 16 bits each (the numbers' low 16 bits)
//
// little-endian in the 8-bit form; in the 16-bit form every 16-bit word has its two bytes
// exchanged (52 4E, the count and the numbers high byte first), whatever the host's byte-swap
// option. The pairs are the list's entries with their replacement words (ReplacementEntries).
//
// Its page forms (P = the whole page, main area first):
//   reserved-area  the first T = 4 + 4R bytes (R the scheme's pool): header, the n pairs, FF in
//                  the pair slots n .. R - 1; the page's other bytes (main and spare) are the
//                  image's own
//   whole-page     header and n pairs (at most 127, which end at byte 511), 0xFF everywhere else
//   main-area      header and pairs, 0xFF to the end of the main area, the image's own spare
//
// The page ECC: sector k (main bytes 512k .. 512k + 511) has its ECC_Monahans_6BYTE at spare
// offset 40 + 6k, computed over the sector as programmed (the table in place). On the 16-bit
// code each pair of ECC bytes is exchanged (ecc[1] ecc[0] ecc[3] ecc[2] ecc[5] ecc[4]). Spare
// bytes 0 to 39 are never touched.
//
// The page is served from block 0 through the page-serving table (NrPageRows): the whole-page
// form as each socket's buffer built after the scan, the other forms as the image page patched
// per socket (NrTablePatch), and, where the scheme leaves some pages of the block erased, those
// pages as null pointers.
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "ListPage.h"
#include "PageServe.h"
#include "Types.h"

namespace bbm {

enum NrPageForm : u8 { NR_RESERVED_AREA, NR_WHOLE_PAGE, NR_MAIN_AREA };

// Pairs the whole-page form holds.
const u32 NR_WHOLE_PAGE_PAIRS = 127;
// The ECC's place in the spare area, and its sectors.
const u32 NR_ECC_SPARE_OFFSET = 40;
const u32 NR_ECC_BYTES = 6;
const u32 NR_ECC_SECTOR_BYTES = 512;

struct NrTable {
    NrPageForm form;
    bool swapped;  // the 16-bit form (every 16-bit word's bytes exchanged)
    u32 slots;     // reserved-area form: R, the pair slots of the table area
};

// The table as a list-page layout over a main area of main_bytes: the header, the count and the
// pairs in the form's byte order; the reserved-area form with its R slots (FF FF FF FF where
// there is no pair); the room the form's table stays in.
ListPageFormat NrTableFormat(const NrTable& t, u32 main_bytes);
// Bytes of the table area: 4 + 4R in the reserved-area form, 4 + 4n otherwise.
u32 NrTableBytes(const NrTable& t, u32 pairs);
// Pairs the form holds on a main area of main_bytes: R; 127; (main_bytes - 4) / 4.
u32 NrTableHolds(const NrTable& t, u32 main_bytes);

// The page ECC of every sector of the main area lies inside a page of page_bytes.
bool NrPageEccFits(u32 page_bytes, u32 main_bytes);

// Renders socket s's table (the pairs of `pairs`) into the writer's page of main_bytes main
// bytes, in the form's way: the whole page filled with 0xFF first, or the main area, or only
// the table area written. False, with nothing written, when the list has more pairs than the
// form holds or the table does not fit the page.
bool RenderNrTable(ByteWriter& page, const NrTable& t, u32 main_bytes, const ListEntries& pairs);

// The page ECC over the writer's page: sector k's ECC_Monahans_6BYTE (word size 1 or 2) at
// main_bytes + 40 + 6k, k = 0 .. main_bytes / 512 - 1, each pair exchanged with word size 2.
// False, with nothing written, when a sector's ECC would lie outside the page or the word
// size is neither 1 nor 2.
bool PutNrPageEcc(ByteWriter& page, u32 main_bytes, u8 word_size);

// The rows that serve block 0 (the table's base): the table page `table_page` (PAGE_LAST: the
// block's last page) from buffer set 0, per socket (the whole-page form) or as the image page
// patched (the other forms); with erased_first <= erased_last, those pages left erased.
struct NrPageRows {
    PageServeRow rows[2];
    u32 count;
    PageServeTable Table() const { return {rows, count}; }
};
NrPageRows NrServeRows(NrPageForm form, u32 table_page, u32 erased_first = 1,
                       u32 erased_last = 0);

// The patch of the image-patched forms: socket s's table from its listed entries and their
// replacement words, then, when `ecc` is set, the page ECC with the scheme's word size.
class NrTablePatch final : public PagePatch {
public:
    NrTablePatch() : m_(nullptr), t_{NR_MAIN_AREA, false, 0}, word_size_(1), ecc_(false) {}
    void Set(const BadBlockMgr* m, const NrTable& t, u8 word_size, bool ecc) {
        m_ = m;
        t_ = t;
        word_size_ = word_size;
        ecc_ = ecc;
    }
    void Patch(u32 logical, u32 page, int s, ByteWriter& w) override;

private:
    const BadBlockMgr* m_;
    NrTable t_;
    u8 word_size_;
    bool ecc_;
};

}  // namespace bbm
