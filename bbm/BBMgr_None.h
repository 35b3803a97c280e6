// The scheme without bad-block handling: the image goes block for block onto the same
// physical blocks of every socket. The generic algorithm still never programs image data onto
// a block its power-up scan found bad: such a socket is failed instead.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
               u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
               u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
               u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(u32 logical, u32* phys) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
