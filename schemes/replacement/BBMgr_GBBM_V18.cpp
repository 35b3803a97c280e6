/*
 * Supplies the constants and page writers that turn the base GBBM layout into its V1.8 variant,
 * while placement, translation and counts stay with BBMgr_GBBM. The partition info page is built
 * once, during the base's settings step. After a bad-block scan the base's BMPBufferGenerate calls
 * CalculateReplacementBlks first, which leaves each socket's third good RBA block in
 * m_rba_third_blk, and only then has the map pages written, whose trailer reads that array.
 */
#include "BBMgr_GBBM_V18.h"

#include "GoodBlockWalk.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM_V18.cpp";

// Entries a map page holds before its trailer.
const u32 kMapEntries = 120;
// The trailer: bytes 484 to 505 of a map page.
const u32 kTrailerAt = 484;
// The 4-byte head and 120 pairs of 4 bytes end at 4 + 480 = 484, exactly where the trailer begins,
// so a larger kMapEntries would run into it.
const u32 kTrailerBytes = 22;
// The mark after the spare bytes.
const u32 kMarkAt = 515;
const u32 kVersion = 0x10000;

}  // namespace

// The map pages on pages 0 and 1 of their blocks, the partition info page on pages 0 to 3;
// "Unlocked area: Start block" read first, for the partition info page.
const bbm::GbbmFormat kGbbmV18Format = gbbm::Format(kFile, gbbm::SpecialPages<1, 3>::table, kMapEntries, true);

BB_SCHEME_REGISTRY_ROW("Samsung GBBM (Unistore) V1.8", 0x8, kFile, BBMgr_GBBM_V18::Construct)

BadBlockMgr* BBMgr_GBBM_V18::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM_V18>(params);
}

// The base keeps a reference to the format, not a copy, so kGbbmV18Format has to outlive the
// manager.
BBMgr_GBBM_V18::BBMgr_GBBM_V18(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                               u32 max_bad_blocks, u32 page_size, u32 spare_size,
                               FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                               u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                               u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_GBBM(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                 flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                 die_image_end, max_avail_bytes, bb_mark_offset, kGbbmV18Format) {}

BBMgr_GBBM_V18::~BBMgr_GBBM_V18() { plat::DebugPrintf("BBMgr_GBBM_V18: dtor\n"); }

void BBMgr_GBBM_V18::PartInfoBlkGenerate() {
    u32 os_start = 0, os_blocks = 0;
    ReadOsSettings(&os_start, &os_blocks);
    bbm::ByteWriter page = PartInfoPage();
    page.Copy(0, m_partinfo_sig_a, 4);
    page.Copy(4, m_partinfo_sig_b, 4);
    page.PutLE32(8, kVersion);
    // This is the setting as read; PutUnlockedRecord writes the computed OS start + OS blocks
    // instead, so the two fields can differ.
    page.PutLE32(12, m_unlocked_start);
    page.PutLE32(16, 2);
    page.PutLE32(20, os_start);
    page.PutLE32(24, os_blocks);
    page.PutLE32(28, 0);
    page.PutLE32(32, kVersion);
    PutUnlockedRecord(page, kVersion);
    // Comes after PutUnlockedRecord, because on a 512-byte page byte 515 is spare byte 3, which
    // the spare bytes written there would set back to 0xFF.
    page.Put8(kMarkAt, 0xFE);
}

bool BBMgr_GBBM_V18::CalculateReplacementBlks() {
    const bool refused = BBMgr_GBBM::CalculateReplacementBlks();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32 third = 0;
        if (!(m_no_block & (1u << s)))
            bbm::GoodBlockWalk::Of(*this, s).Forward(m_usRBAStartNo, 2, m_dev_blocks, &third);
        // Rewritten for all sockets on each scan, with 0 for one without blocks. With the RBA at
        // 1000 and 1001 bad, the good blocks are 1000, 1002 and 1003, so 1003 is stored.
        m_rba_third_blk[s] = third < m_dev_blocks ? third : 0;
    }
    return refused;
}

void BBMgr_GBBM_V18::WritePage(u32 k, int s, bbm::ByteWriter& main) {
    const bool ubmp = k == gbbm::UBMP;
    u8 t[kTrailerBytes];
    bbm::ByteWriter trailer(t, kTrailerBytes);
    trailer.PutLE32(0, 0);
    trailer.PutLE16(4, static_cast<u16>(m_rba_third_blk[s]));
    trailer.PutLE16(6, 0xFFFF);
    trailer.PutLE16(8, static_cast<u16>(m_dev_blocks - 1));
    trailer.PutLE16(10, static_cast<u16>(SpecialBlk(ubmp ? gbbm::SPECIAL_1 : gbbm::SPECIAL_3, s)));
    trailer.PutLE32(12, 1);
    trailer.Copy(16, ubmp ? m_UBMP_tag : m_LBMP_tag, 4);
    trailer.PutLE16(20, 0xFFFF);
    bbm::ListPageFormat f = bbm::GbbmMapPageFormat(kMapEntries);
    // The format points into the local array t, so the page must be rendered before this method
    // returns.
    f.trailer = t;
    f.trailer_len = kTrailerBytes;
    f.trailer_at = kTrailerAt;
    // UBMP: the unlocked area alone; LBMP: the locked area.
    const bbm::ReplacementEntries entries =
        ubmp ? bbm::ReplacementEntries(*this, s, m_UnlockedAreaStartBlk, m_usRBAStartNo)
             : bbm::ReplacementEntries(*this, s, 0, m_UnlockedAreaStartBlk);
    bbm::RenderListPage(main, f, entries);
}

void BBMgr_GBBM_V18::PageBuilt(u32 k, int s, bbm::SwapArea) {
    m_pcb_buf_p.Writer(4 * k + static_cast<u32>(s)).Put8(kMarkAt, 0xFE);
}
