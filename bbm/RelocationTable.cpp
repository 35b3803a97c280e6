/*
 * Describes, renders and ECC-protects a relocation table page, and lists the rows that serve it.
 * The layout is settled once, in NrTableFormat, and RenderNrTable takes its capacity check and its
 * drawing from that one description. NrTablePatch::Patch runs the two writers in a fixed order,
 * table first and page ECC second, because the ECC is computed over the bytes the table has just
 * changed.
 */
#include "RelocationTable.h"

#include <cstdint>

#include "EccGen.h"

namespace bbm {

namespace {

const u8 kHeader[] = {0x4E, 0x52};
const u8 kHeaderSwapped[] = {0x52, 0x4E};
const u32 kHeaderBytes = 4;
const u32 kPairBytes = 4;

}  // namespace

ListPageFormat NrTableFormat(const NrTable& t, u32 main_bytes) {
    const ByteOrder order = t.swapped ? ORDER_BE : ORDER_LE;
    ListPageFormat f;
    f.fill_page = false;
    f.header = t.swapped ? kHeaderSwapped : kHeader;
    f.header_len = 2;
    f.count = {2, 2, order};
    f.entry = {kHeaderBytes, 2, order};
    f.pair_width = 2;
    f.pair_order = order;
    f.cap = NrTableHolds(t, main_bytes);
    f.unused = 0xFFFFu;
    switch (t.form) {
        case NR_RESERVED_AREA:
            f.slots = true;
            f.room = main_bytes;
            break;
        case NR_WHOLE_PAGE: f.room = kHeaderBytes + kPairBytes * NR_WHOLE_PAGE_PAIRS; break;
        case NR_MAIN_AREA: f.room = main_bytes; break;
    }
    return f;
}

// The sum is formed in 64 bits and capped: 0x3FFFFFFF pairs need 0x100000000 bytes, which would
// wrap to 0 in a u32 and pass for a tiny table.
u32 NrTableBytes(const NrTable& t, u32 pairs) {
    const std::uint64_t n = t.form == NR_RESERVED_AREA ? t.slots : pairs;
    const std::uint64_t bytes = kHeaderBytes + kPairBytes * n;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(bytes);
}

u32 NrTableHolds(const NrTable& t, u32 main_bytes) {
    switch (t.form) {
        case NR_RESERVED_AREA: return t.slots;
        case NR_WHOLE_PAGE: return NR_WHOLE_PAGE_PAIRS;
        case NR_MAIN_AREA: break;
    }
    // The test keeps the unsigned subtraction from wrapping on a tiny main area; 2048 bytes give
    // 2044 / 4 = 511 pairs.
    return main_bytes > kHeaderBytes ? (main_bytes - kHeaderBytes) / kPairBytes : 0;
}

// With 2048 main bytes there are 4 sectors, so the ECC ends at 2048 + 40 + 24 = 2112, exactly the
// end of a page with 64 spare bytes. A main area below one sector is refused.
bool NrPageEccFits(u32 page_bytes, u32 main_bytes) {
    const u32 sectors = main_bytes / NR_ECC_SECTOR_BYTES;
    const std::uint64_t end = static_cast<std::uint64_t>(main_bytes) + NR_ECC_SPARE_OFFSET +
                              static_cast<std::uint64_t>(NR_ECC_BYTES) * sectors;
    return sectors != 0 && end <= page_bytes;
}

bool RenderNrTable(ByteWriter& page, const NrTable& t, u32 main_bytes, const ListEntries& pairs) {
    const ListPageFormat f = NrTableFormat(t, main_bytes);
    // Every check comes before the first Fill, so a refused table leaves the page as it was.
    if (!page.data() || main_bytes > page.size() || pairs.Count() > f.cap ||
        !ListPageLayoutOf(page.size(), f, pairs).fits)
        return false;
    if (t.form == NR_WHOLE_PAGE) page.Fill(0, page.size(), 0xFF);
    if (t.form == NR_MAIN_AREA) page.Fill(0, main_bytes, 0xFF);
    return RenderListPage(page, f, pairs);
}

bool PutNrPageEcc(ByteWriter& page, u32 main_bytes, u8 word_size) {
    if (!page.data() || (word_size != 1 && word_size != 2) ||
        !NrPageEccFits(page.size(), main_bytes))
        return false;
    for (u32 k = 0; k < main_bytes / NR_ECC_SECTOR_BYTES; ++k) {
        u8 ecc[NR_ECC_BYTES];
        ECC_Monahans_6BYTE(page.data() + NR_ECC_SECTOR_BYTES * k, ecc, word_size);
        // Exchanged in place after the computation, so only the stored order of the ECC bytes
        // changes.
        if (word_size == 2) ReverseUnits(ecc, ecc, NR_ECC_BYTES, 2);
        page.Copy(main_bytes + NR_ECC_SPARE_OFFSET + NR_ECC_BYTES * k, ecc, NR_ECC_BYTES);
    }
    return true;
}

NrPageRows NrServeRows(NrPageForm form, u32 table_page, u32 erased_first, u32 erased_last) {
    NrPageRows r = {};
    const PageSource table = form == NR_WHOLE_PAGE ? PAGE_SOCKET : PAGE_IMAGE_PATCHED;
    r.rows[r.count++] = {0, table_page, table_page, table, 0, 0, kNoSpareEcc};
    // The default range 1 .. 0 is empty and adds no second row.
    if (erased_first <= erased_last)
        r.rows[r.count++] = {0, erased_first, erased_last, PAGE_NULL, 0, 0, kNoSpareEcc};
    return r;
}

void NrTablePatch::Patch(u32 logical, u32 page, int s, ByteWriter& w) {
    if (!m_) return;
    RenderNrTable(w, t_, m_->m_mainarea_sz_bytes, ReplacementEntries(*m_, s));
    if (ecc_) PutNrPageEcc(w, m_->m_mainarea_sz_bytes, word_size_);
}

}  // namespace bbm
