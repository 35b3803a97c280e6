// "Thales Navigation Skip": the plain skip rule of the whole device, in a class of its own
// beside BBMgr_Skip.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Thales_Nav_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Logical L goes to the block with L good blocks before it; past the device end: error 40
    // for that socket and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Thales_Nav_Skip() override;
};
