// "Samsung GBBM2": the base form of the GBBM2 control-block layout (bbm::GbbmScheme). Three
// control blocks per socket: UPCB#1 and UPCB#2 on the two lowest good blocks from the RBA start
// (logical blocks U and U + 1), the LPCB on the device's highest good block (U + 2). Their pages:
//
//   512-word pages (512 + 16 bytes on an 8-bit bus, 1024 + 32 on a 16-bit bus), one buffer per
//   socket unless it comes from the image:
//     UPCB#1  pages 0, 1 the "ULOCKPCH" header (naming UPCB#2); 2, 3 blank; 4 to the last the
//             unlocked area's replacement table
//     UPCB#2  blank
//     LPCB    pages 0, 1 the "LOCKPCHD" header (naming the LPCB); 2, 3 the image's pages of
//             logical block U + 2; 4 to the last the locked area's table
//   1024-word pages of a 16-bit bus (2048 + 64 bytes), composed of the 512-byte pages:
//     UPCB#1  page 0 the header composed, 1 the table composed, the rest blank
//     UPCB#2  blank
//     LPCB    page 0 the image page of U + 2 with the header in sectors and spare groups 0 and 1,
//             1 the locked table composed, the rest blank
//   2048-word and other pages: error 552 for every control page asked, and no page for it.
//
// The spare bytes: the 512-byte control spare bytes with their ECC on 8-bit 512-word pages,
// none on 16-bit ones, the large-page bytes on 1024- and 2048-word pages; on a 16-bit device
// without the host's byte swap every generated page has the bytes of its 16-bit words
// exchanged. An 8-bit bus with 1024-word pages has no room for the composed pages: the scheme
// refuses it.
//
// The settings are "Unlocked area: Start block" (preset 13), "RBA area: Number of blocks" (at
// least 3: the limit is the RBA size - 3), "RBA area: Start block", "UBA area: Start block" and
// the required but unused "OS: Start block" and "OS: Number of blocks".
#pragma once
#include "GbbmScheme.h"

// Its file, layout and pages.
extern const bbm::GbbmFormat kGbbm2Format;

class BBMgr_GBBM2 : public bbm::GbbmScheme<kGbbm2Format> {
public:
    using GbbmScheme::GbbmScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2() override;

    // The control blocks of socket s: the Parts' m_UPCB1_blk, m_UPCB2_blk and m_LPCB_blk.
    u32 Upcb1Blk(int s) const { return m_pcb_blk.At(0, s); }
    u32 Upcb2Blk(int s) const { return m_pcb_blk.At(1, s); }
    u32 LpcbBlk(int s) const { return m_pcb_blk.At(2, s); }

    // Settings the scheme requires without using their values.
    static constexpr const char* m_OS_startblk_str = "OS: Start block";
    static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";
};
