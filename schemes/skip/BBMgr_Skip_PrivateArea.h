// "Skip Bad Blocks within PrivateArea": the plain skip rule of the whole device, programming
// and reading at most the first "Blocks of Private Area" logical blocks. For large-page
// devices (64 spare words per page).
#pragma once
#include "PlainSkipScheme.h"

extern const bbm::PlainSkipFormat kSkipPrivateArea;

// The notification and the appended translation are PlainSkipScheme's.
class BBMgr_Skip_PRA : public bbm::PlainSkipScheme<kSkipPrivateArea> {
public:
    using PlainSkipScheme::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the geometry check and the private area's size.
    void Initialize() override;
    // min(m_image_blocks, m_private_blocks) (and so for reading); none once refused.
    u32 NumBlocksProgGet() override;
    ~BBMgr_Skip_PRA() override;

    // Blocks of the private area.
    u32 m_private_blocks = 33;
};
