// "Datalight FlashFX Pro 1.11": the template of the FlashFX Pro 1.11 schemes, with the FlashFX
// Pro 1.11 header profile. The page buffers keep their fill of 0x50 + 2s + c (socket s, copy
// c) where the layout writes nothing; the spare bytes from byte 512 are 0xFF.
#pragma once
#include "FfxPro111.h"

class BBMgrDatalight : public FfxPro111Scheme {
public:
    using FfxPro111Scheme::FfxPro111Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrDatalight() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
};
