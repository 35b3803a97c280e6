// "Samsung GBBM2_UPCB": the GBBM2 layout for images that carry the control blocks
// (bbm::ImageLpcbScheme), with "LPCB location in image file" for the LPCB's data. All U + 3
// logical blocks are programmed and read back. Its pages:
//
//   512-word pages, both bus widths: those of "Samsung GBBM2" (UPCB#2 blank, the LPCB's pages
//   2 and 3 from logical block U + 2), with the 512-byte control spare bytes and their ECC on
//   either bus
//   2048-byte main areas (1024 words on a 16-bit bus, 2048 on an 8-bit bus):
//     UPCB#1  page 0 the image page of U with the "ULOCKPCH" header (naming UPCB#2) in sectors
//             and spare groups 0, 1; page 1 the unlocked table composed; the rest blank
//     UPCB#2  the same on the image page of U + 1, its header naming UPCB#1
//     LPCB    page 0 the LPCB's image page (U + 2, or the image's last block for locations 1
//             and 2) with the "LOCKPCHD" header; page 1 the locked table composed; the rest blank
//
// Both tables begin FE FC 01 00; the large-page spare bytes are FF FF FF FF FF FE FF FF; on a
// 16-bit device without the host's byte swap every generated page has the bytes of its 16-bit
// words exchanged. An 8-bit bus with 1024-word pages and a 16-bit bus with 2048-word pages have
// no 2048-byte main area for the compositions: the scheme refuses them.
//
// The settings are those of "Samsung GBBM2" and "LPCB location in image file".
#pragma once
#include "GbbmImageLpcb.h"

extern const bbm::GbbmFormat kGbbm2UpcbFormat;
extern const bbm::ImageLpcbTwin kGbbm2UpcbTwin;

class BBMgr_GBBM2_UPCB : public bbm::ImageLpcbScheme<kGbbm2UpcbFormat, kGbbm2UpcbTwin> {
public:
    using ImageLpcbScheme::ImageLpcbScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_UPCB() override;
};
