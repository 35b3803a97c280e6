// "Samsung GBBM": the layout, replacement rule and translation of the RBA scheme with the user
// area from block 0, and the map written in the GBBM map-page header:
//
//   0      FE FD 01 00
//   4 + 4j entry j: bad block, replacement, 16-bit little-endian each (every listed bad block,
//          no count)
//   then   0xFF, but the ECC: EccGen3 inverted (the bytes of EccGen_S) of bytes 0-511 at the
//          page's size - 10 (spare bytes 6, 7, 8 of a 512 + 16-byte page)
//
// Logical U is the map block (RBA start, or its replacement) with the map page on page 0 and
// 0xFF on the others; U + 1 (RBA start + 1) gets 0xFF pages only, yet counts as a map block in
// the "both map blocks bad" check. Both copies of the page are built per socket.
#pragma once
#include "BBMgr_RBA.h"

class BBMgr_Sam_GBBM : public BBMgrRBA {
public:
    using BBMgrRBA::BBMgrRBA;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // As the RBA scheme's, with the UBA at block 0 and not read, and the checks "Image blks
    // exceed device blks", "RBA area exceeds device size." and "UBA start block is in RBA
    // area." (an RBA from block 0).
    void Initialize() override;
    // Image pages below U; page 0 of U per socket; every other page of U and U + 1 blank.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Sam_GBBM() override;

    // Per socket the replacements and both copies of the GBBM map page.
    bool BMPBufferGenerate() override;

protected:
    // The form of this scheme's Initialize and map page.
    static const MapForm& Form();
};
