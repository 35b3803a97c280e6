// "Samsung GBBM2_1": the PIA form of the GBBM2 layout (bbm::XsrGbbmScheme) with four control
// blocks per socket: UPCB#1 and UPCB#2 on the two lowest good blocks from the RBA start (logical
// blocks U and U + 1), the LPCB on the device's highest good block (U + 3) and LPCB2 on the next
// good block below it (U + 2). The bad blocks of the locked area are replaced from below LPCB2
// downward. The partition table page carries the version 0x00011100; the "LOCKPCHD" header
// names RBA start + RBA blocks - 2 on every socket, whatever blocks its LPCBs occupy. No page of
// the control blocks comes from the image. Their pages:
//
//   8-bit bus, 512-byte pages, one buffer per socket:
//     UPCB#1  pages 0, 1 the "ULOCKPCH" header (naming UPCB#2); 2, 3 blank; 4 to the last the
//             unlocked area's replacement table (FE FC 01 00 ...)
//     UPCB#2  blank
//     LPCB2   pages 0, 1 the "LOCKPCHD" header; 2, 3 the partition table page; 4 to the last
//             the locked area's table (FE FC 00 00 ...)
//     LPCB    one blank page for all sockets
//   16-bit bus, 512-word pages: each generated page doubled (its 512 bytes in both halves of the
//   main area, its spare area as generated):
//     UPCB#1  page 0 the header; 1 blank; 2 to 7 the unlocked table; 8 to the last one blank
//             page for all sockets
//     UPCB#2  blank
//     LPCB2   one blank page for all sockets
//     LPCB    page 0 the header; 1 the partition table; 2 to 7 the locked table; 8 to the last
//             one blank page for all sockets
//   1024-word pages of a 16-bit bus (2048 + 64 bytes), composed of the 512-byte pages:
//     UPCB#1  page 0 the header composed, 1 the unlocked table composed, the rest blank
//     UPCB#2  blank
//     LPCB2   one blank page for all sockets
//     LPCB    page 0 the header in sectors and spare groups 0, 1 and the partition table in
//             sectors and groups 2, 3; page 1 the locked table composed; the rest blank
//   2048-word pages: the pages are generated, and every control page asked raises error 552
//   "Under development." and gets none; 256 words and other sizes as "Samsung GBBM2".
//
// The spare bytes: the 512-byte control spare bytes with their ECC on 8-bit 512-word pages
// (none on the partition table page), 0xFE at spare bytes 5 and 21 on 512- and 1024-word pages
// of a 16-bit bus, the large-page bytes on 2048-word pages; on a 16-bit device without the
// host's byte swap every generated page has the bytes of its 16-bit words exchanged. An 8-bit
// bus with 1024-word pages has no room for the composed pages: the scheme refuses it.
//
// The settings are those of "Samsung GBBM2 PIA For File", with "RBA area: Number of blocks" at
// least 4 (the limit is the RBA size - 4).
#pragma once
#include "XsrGbbmScheme.h"

// Its file, layout and pages.
extern const bbm::GbbmFormat kGbbm2_1Format;

class BBMgr_GBBM2_1 : public bbm::XsrGbbmScheme<kGbbm2_1Format, bbm::XSR_VERSION_GBBM2_1> {
public:
    BBMgr_GBBM2_1(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                  u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                  u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                  u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_1() override;

    // The control blocks of socket s (m_UPCB1_blk, m_UPCB2_blk, m_LPCB2_blk and m_LPCB_blk).
    u32 Upcb1Blk(int s) const { return m_pcb_blk.At(0, s); }
    u32 Upcb2Blk(int s) const { return m_pcb_blk.At(1, s); }
    u32 Lpcb2Blk(int s) const { return m_pcb_blk.At(2, s); }
    u32 LpcbBlk(int s) const { return m_pcb_blk.At(3, s); }
};
