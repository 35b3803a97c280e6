// "Pantech Algirhtm4": logical block 0 stays on block 0 and every further logical block is
// placed with the skip rule counted from block 1; blocks 0 and 1 must be good. No blocks are
// held back as a reserve.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"

class BBMgr_Pantech_S4 : public BadBlockMgr {
public:
    BBMgr_Pantech_S4(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                     u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                     u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                     u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; an image larger than the device refuses the scheme.
    void Initialize() override;
    // Logical 0 -> block 0; logical L >= 1 -> the L-th good block counted from block 1. A
    // socket whose target lies past the device end gets no block (no error: whether that
    // loses image data is settled after the power-up scan).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_dev_blocks, m_image_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks, then blocks 0 and 1 must be good, then every socket must have
    // room for the image's blocks.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Pantech_S4() override;

    bbm::SchemeRefusal m_refusal;
};
