// "Sam GBBM with DWORD swap": the "Samsung GBBM" scheme whose map page, once built with its
// ECC, has every 32-bit group of the whole buffer (main and spare area) stored with its four
// bytes reversed. The page then starts 00 01 FD FE, each entry reads replacement high, low,
// bad block high, low, and on a 512 + 16-byte page the ECC bytes 0, 1, 2 lie at 517, 516, 523.
#pragma once
#include "BBMgr_SAM_GBBM.h"

class BBMgr_Sam_GBBM_DWSwap : public BBMgr_Sam_GBBM {
public:
    using BBMgr_Sam_GBBM::BBMgr_Sam_GBBM;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    ~BBMgr_Sam_GBBM_DWSwap() override;

    // The map pages of "Samsung GBBM", then each built copy reversed in 32-bit groups.
    bool BMPBufferGenerate() override;
};
