// "Skip with Specail Bad Block Mark": the plain skip rule of the whole device, with the power-up
// scan testing spare units 0, 5 and the host's "Bad Block Marker Offset" through a 32-entry special
// mark record.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_Skip_BBMark : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the record from the settings (once per object).
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_BBMark() override;

    // Appended: the skip rule from a start block on every socket; past the device end:
    // error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    bbm::SpecialMarkRecord m_SpecialBBmark;
    bbm::SchemeRefusal m_refusal;
};
