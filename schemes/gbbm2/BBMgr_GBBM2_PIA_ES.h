// "GBBM2 Endian Swapped PIA": the twin of "Samsung GBBM2_UPCB" (bbm::ImageLpcbScheme) that
// prepares its pages for a host whose hardware byte swap is on. The same layout, settings,
// read-back and pages, except:
//
//   the unlocked area's table begins FE FA 01 00 (the locked area's FE FC 01 00)
//   on a 16-bit device whose host swaps bytes (OPT_HW_BYTE_SWAP non-zero) the main area of
//   every generated page has the bytes of its 16-bit words exchanged (the debug line "Number
//   of table is %d\n" with the bytes after each), UPCB#2's block field with it; without the
//   host's swap nothing is exchanged
//   the large-page spare bytes are FF FF FF FF FE FF FF FF (0xFE at byte 4)
//   only 1024-word pages are composed; 2048-word pages raise error 552 "Under development."
//   for each control page asked
//   the debug line "nAltPCB=%x\n" with the socket's UPCB#2 block, twice, at each UPCB header
//   built
#pragma once
#include "GbbmImageLpcb.h"

extern const bbm::GbbmFormat kGbbm2PiaEsFormat;
extern const bbm::ImageLpcbTwin kGbbm2PiaEsTwin;

class BBMgr_GBBM2_PIA_ES : public bbm::ImageLpcbScheme<kGbbm2PiaEsFormat, kGbbm2PiaEsTwin> {
public:
    using ImageLpcbScheme::ImageLpcbScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM2_PIA_ES() override;
};
