// "Samsung GBBM (Unistore) V1.8": the GBBM layout (BBMgr_GBBM) with its settings, checks,
// special blocks, replacement rule, translation, counts and spare bytes, and other pages:
//
//   partition info page  "GBBM", "002" with its zero, then little-endian 32-bit fields:
//                        0x10000, "Unlocked area: Start block" (the setting), 2, {OS start, OS
//                        blocks, 0, 0x10000}, {the unlocked area's start (OS start + OS blocks),
//                        its blocks up to the RBA, 1, 0x10000}; 0xFF after byte 51
//   map pages            FE FD 01 00, at most 120 {bad block, replacement} pairs (UBMP: the
//                        unlocked area's bad blocks only, the RBA's own in neither page), 0xFF
//                        up to byte 483, then the trailer: 00 00 00 00, the third good RBA block
//                        (the one passed over), FF FF, the device's last block, the second
//                        lowest good RBA block (UBMP) or the second highest good block (LBMP),
//                        01 00 00 00, the tag "UBMP" or "LBMP", FF FF; 0xFF to the end
// with the GBBM spare bytes and then byte 515 of the page set to 0xFE (spare byte 3 of a
// 512-byte page; on larger pages a byte of the main area). The map pages are served on pages 0
// and 1 of their blocks, the partition info page on pages 0 to 3.
//
// "Unlocked area: Start block" (preset 13; required) is read first, into the core's
// m_unlocked_start; the partition info settings of BBMgr_GBBM are not read.
#pragma once
#include "BBMgr_GBBM.h"

extern const bbm::GbbmFormat kGbbmV18Format;

class BBMgr_GBBM_V18 : public BBMgr_GBBM {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member set.
    BBMgr_GBBM_V18(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                   u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                   u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                   u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM_V18() override;

    // The built-in signature and version, the setting and the two partitions.
    void PartInfoBlkGenerate() override;
    // BBMgr_GBBM's, then per placed socket the RBA block it passed over.
    bool CalculateReplacementBlks() override;

    // ---- Members (after BBMgr_GBBM's; m_unlocked_start_str and m_unlocked_start are the
    // core's)
    const char* m_LBMP_tag = "LBMP";
    const char* m_UBMP_tag = "UBMP";
    const char* m_partinfo_sig_a = "GBBM";
    const char* m_partinfo_sig_b = "002";  // four bytes with its zero
    u32 m_partinfo_blk = 4;               // the partition info block: logical U + 4
    u32 m_rba_third_blk[BB_SOCKETS] = {};  // the third lowest good block from the RBA start

private:
    // The map pages with their trailer.
    void WritePage(u32 k, int s, bbm::ByteWriter& main) override;
    // Byte 515 of a built map page.
    void PageBuilt(u32 k, int s, bbm::SwapArea swapped) override;
};
