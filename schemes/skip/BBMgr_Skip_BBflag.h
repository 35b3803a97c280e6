// "Skip with Specail Bad Block flag": the plain skip rule of the whole device, with the power-up
// scan testing spare units 4 and 5 through a special mark record of its own instead of the factory
// mark.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_Skip_BBFlag : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the record (once per object): on an 8-bit device
    // spare bytes 4 and 5 (codes 3, 3), on a 16-bit device spare words 4 and 5 whole (1, 1).
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // The record, once built.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_BBFlag() override;

    // Appended: the skip rule from a start block on every socket; past the device end:
    // error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    bbm::SpecialMarkRecord m_SpecialBBmark;
    bbm::SchemeRefusal m_refusal;
};
