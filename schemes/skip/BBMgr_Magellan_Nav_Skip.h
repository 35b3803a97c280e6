// "Magellan Navigation large blocks": the plain skip rule of the whole device, with the
// power-up scan testing spare byte 5 alone through a 64-entry special mark record; 8-bit
// devices only.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_Magellan_Nav_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The record first (once per object), then the framework's Initialize.
    void Initialize() override;
    // The skip rule from block 0 on every socket; past the device end: error 40 for that
    // socket and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    // Gives the record back to the host.
    ~BBMgr_Magellan_Nav_Skip() override;

    bbm::SpecialMarkRecord m_SpecialBBmark;
    bbm::SchemeRefusal m_refusal;
};
