// "Skip Bad Blocks within PrivateArea": the plain skip rule of the whole device, programming
// and reading at most the first "Blocks of Private Area" logical blocks. For large-page
// devices (64 spare words per page).
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"

class BBMgr_Skip_PRA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the geometry check and the private area's size.
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_private_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_PRA() override;

    // Appended: the skip rule from a start block on every socket; past the device end:
    // error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    // Blocks of the private area.
    u32 m_private_blocks = 33;
    bbm::SchemeRefusal m_refusal;
};
