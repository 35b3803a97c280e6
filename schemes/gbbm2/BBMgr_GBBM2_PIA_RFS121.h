// "Samsung GBBM2.2 For PIA File": the PIA form of the GBBM2 layout (bbm::XsrGbbmScheme) in the
// GBBM 2.2 arrangement of six control blocks per socket, all of them programmed and read back:
//
//   U      m_reserved1_blk    the lowest good block from the RBA start     blank
//   U + 1  m_reserved2_blk    the next good block above it                 blank
//   U + 2  m_first_UPCB_blk   the third good block from the RBA start      the UPCB pages
//   U + 3  m_second_UPCB_blk  the fourth                                   blank
//   U + 4  m_first_LPCB_blk   the device's highest good block              the LPCB pages and
//                                                                          the partition table
//   U + 5  m_second_LPCB_blk  the next good block below it                 blank
//
// The locked area's bad blocks are replaced from below m_second_LPCB_blk downward, the unlocked
// area's from above m_second_UPCB_blk upward. The "ULOCKPCH" header names m_second_UPCB_blk,
// the "LOCKPCHD" header the block that carries it (m_first_LPCB_blk); both replacement tables
// begin FE FC 01 00; the partition table page carries the version 0x00011000. No page of the
// control blocks comes from the image. Their pages (U and U + 1 are one blank page for all
// sockets in every geometry; U + 3 and U + 5 blank):
//
//   8-bit bus, 512-byte pages, one buffer per socket:
//     U + 2  pages 0, 1 the "ULOCKPCH" header; 2, 3 blank; 4 to the last the unlocked table
//     U + 4  pages 0, 1 the "LOCKPCHD" header; 2, 3 the partition table; 4 to the last the
//            locked table
//   16-bit bus, 512-word pages: each generated page doubled:
//     U + 2  page 0 the header; 1 blank; 2, 3 the unlocked table; 4 to the last one blank page
//            for all sockets
//     U + 4  page 0 the header; 1 the partition table; 2, 3 the locked table; 4 to the last one
//            blank page for all sockets
//   2048-byte main areas (1024 words on a 16-bit bus, 2048 on an 8-bit bus), composed of the
//   512-byte pages:
//     U + 2  page 0 the header composed, 1 the unlocked table composed, the rest blank
//     U + 4  page 0 the header in sectors and spare groups 0, 1 and the partition table in
//            sectors and groups 2, 3; page 1 the locked table composed; the rest blank
//
// The spare bytes: the 512-byte control spare bytes with their ECC on 8-bit 512-word pages
// (none on the partition table page), 0xFE at spare bytes 5 and 21 on 16-bit 512-word pages,
// and on large pages FF FF FF FF FF FE FF FF followed by the four-byte GBBM 2.2 code (GetECC)
// of the page's first 512 bytes at spare bytes 8 to 11; on a 16-bit device without the host's
// byte swap every generated page, its code included, has the bytes of its 16-bit words
// exchanged. The composed pages need a main area of 2048 bytes: an 8-bit bus with 1024-word
// pages and a 16-bit bus with 2048-word pages are refused (error 552 in Initialize).
//
// The settings are those of "Samsung GBBM2 PIA For File", with "RBA area: Number of blocks" at
// least 6 (the limit is the RBA size - 6). The job selection takes the six logical control
// blocks U to U + 5, for program and erase, with one commit.
#pragma once
#include "XsrGbbmScheme.h"

// Its file, layout and pages.
extern const bbm::GbbmFormat kGbbm2PiaRfs121Format;

class BBMgr_GBBM2_PIA_RFS121 : public bbm::XsrGbbmScheme<kGbbm2PiaRfs121Format, bbm::XSR_VERSION> {
public:
    BBMgr_GBBM2_PIA_RFS121(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                           u32 max_bad_blocks, u32 page_size, u32 spare_size,
                           FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                           u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                           u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_PIA_RFS121() override;

    // The core's placement, then per socket the debug line " m_first_UPCB_blk[%d] = %d
    // m_first_LPCB_blk[%d] = %d\n".
    bool CalculateReplacementBlks() override;

    // The large-page spare bytes of page kind k into `spare`, which lies inside the page buffer
    // at `page` (m_page_buf_size bytes): FF FF FF FF FF FE FF FF, the four bytes of GetECC of
    // the page's bytes 0 to 511, then 0xFF, over the first 16 spare bytes (those the device's
    // spare area has). A kind above 4 writes "special_block = %d\n" to the debug port and
    // raises error 552 "Not a special block."; the bytes are written all the same. A spare
    // pointer outside the page writes nothing.
    void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char k);
    // The GBBM 2.2 spare code of the 512 bytes at data into out[0..3] (::GetECC).
    void GetECC(const unsigned char* data, unsigned char* out) const;

    // The control blocks of socket s, by the members' names.
    u32 Reserved1Blk(int s) const { return m_pcb_blk.At(0, s); }
    u32 Reserved2Blk(int s) const { return m_pcb_blk.At(1, s); }
    u32 FirstUpcbBlk(int s) const { return m_pcb_blk.At(2, s); }
    u32 SecondUpcbBlk(int s) const { return m_pcb_blk.At(3, s); }
    u32 FirstLpcbBlk(int s) const { return m_pcb_blk.At(4, s); }
    u32 SecondLpcbBlk(int s) const { return m_pcb_blk.At(5, s); }
};
