// "1Blk Skip and FFX": the FlashFX Pro 1.11 layout moved up by one block: logical block L goes
// to block L + 1, so block 0 is never programmed from the image. Fixed-512 header profile; the
// page buffers are 0xFF where the layout writes nothing. With an image as large as the device
// the last user block lands on the pool's first block: the replacements then stay above it.
#pragma once
#include "FfxPro111.h"

class BBMgr_FFX_Custom : public FfxPro111Scheme {
public:
    using FfxPro111Scheme::FfxPro111Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_FFX_Custom() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
};
