// The second "Datalight FlashFX Pro 1.11" (BBMgrFFXSA): the FlashFX Pro 1.11 layout with the
// fixed-512 header profile and a special bad-block mark record for the power-up scan, the
// family's short record: spare units 0 and 5 tested together (codes 3, 0, 0, 0, 0, 3, 15 on an
// 8-bit device, 1, 0, 0, 0, 0, 1, 15 on a 16-bit device). The page buffers are 0xFF where the
// layout writes nothing.
#pragma once
#include "FfxPro111.h"
#include "SpecialMarkRecord.h"

class BBMgrFFXSA : public FfxPro111Scheme {
public:
    using FfxPro111Scheme::FfxPro111Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The family's Initialize with the record (once per object) before the last line. No
    // memory for the record: error 553 "memory not available" and the factory-mark test
    // applies.
    void Initialize() override;
    // The record, once built (never once the scheme is refused).
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgrFFXSA() override;

    bbm::SpecialMarkRecord m_SpecialBBmark_p;  // 18 bytes of host memory

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
};
