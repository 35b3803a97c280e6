// "Samsung GBBM2" with 32-bit word swap (unique ID 0x22): the GBBM2 control-block layout
// (bbm::GbbmScheme, as 0x21: settings, checks, replacements, translation) for a target that
// reads its control blocks as 32-bit words of the other byte order. Three control blocks per
// socket: UPCB#1 and UPCB#2 on the two lowest good blocks from the RBA start (logical blocks U
// and U + 1), the LPCB on the device's highest good block (U + 2). Their pages, in every page
// size (no composition: a large page holds its control page in its first 512 bytes):
//
//     UPCB#1  pages 0, 1 the "ULOCKPCH" header (naming UPCB#2); 4 to 7 the unlocked area's
//             replacement table; every other page blank
//     UPCB#2  blank
//     LPCB    pages 0, 1 the "LOCKPCHD" header (naming the LPCB); 2, 3 the image's pages of
//             logical block U + 2 (one buffer for all sockets); 4 to 7 the locked area's table;
//             every other page blank
//
// Every generated page is served from a fresh copy in the socket's own page buffer with the
// four bytes of each 32-bit word reversed (SwapPageBuff); a blank page is that buffer filled
// with 0xFF. The spare bytes of 512-word pages, on either bus width, are FF FF FF FE FF FF FF
// FF, the inverted EccGen3 of the page's bytes 0 to 511 at spare bytes 8 to 10, then 0xFF;
// 1024- and 2048-word pages carry the large-page bytes. On a 16-bit device without the host's
// byte swap the pages have their 16-bit words exchanged when they are built, so each word
// b0 b1 b2 b3 reaches the device as b2 b3 b0 b1.
//
// Initialize puts every block from U to the device's last into the erase selection before the
// three control blocks join the program and erase selections; one commit. The settings are those
// of 0x21.
#pragma once
#include "GbbmScheme.h"

// Its file, layout and pages.
extern const bbm::GbbmFormat kGbbm2DwSwapFormat;

class BBMgr_GBBM2_DWSwap : public bbm::GbbmScheme<kGbbm2DwSwapFormat>, private bbm::PagePatch {
public:
    BBMgr_GBBM2_DWSwap(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                       u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_DWSwap() override;

    void Initialize() override;

    // The four bytes of every 32-bit word of the page (main and spare area, m_page_buf_size
    // bytes) reversed, in place.
    void SwapPageBuff(u8* page);

    // The control blocks of socket s (m_UPCB1_blk, m_UPCB2_blk and m_LPCB_blk).
    u32 Upcb1Blk(int s) const { return m_pcb_blk.At(0, s); }
    u32 Upcb2Blk(int s) const { return m_pcb_blk.At(1, s); }
    u32 LpcbBlk(int s) const { return m_pcb_blk.At(2, s); }

    // Settings the scheme requires without using their values.
    static constexpr const char* m_OS_startblk_str = "OS: Start block";
    static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";

private:
    // A generated page copied for a socket: swapped.
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override;
};
