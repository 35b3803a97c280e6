// The skip scheme: each socket's image is shifted past that socket's bad blocks, so that
// logical block L lands on the (L+1)-th good block. Base of the skip scheme families, which
// keep its rule or call it with a start block of their own.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    BBMgr_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
               u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
               u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
               u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The skip rule from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks).
    u32 NumBlocksProgGet() override;
    // The virtual NumBlocksProgGet().
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;

    // Appended: the skip rule from a start block. Per socket, each listed bad block at or
    // after start that the target reaches or passes moves the target one block further. A
    // target at or beyond the device end, on any socket, raises error 40 and gives that
    // socket BB_NO_BLOCK.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);
};
