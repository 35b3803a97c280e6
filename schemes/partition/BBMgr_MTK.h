// "MTK File Trans format": the MTK file-transfer layout of MtkCore as it stands, with the
// settings "MTK Partition n Start", "Size", "CodeFlag" and "MFlag" (n = 1 to 16). MFlag 1 on
// a code partition puts the "ENFB" marker into its record and a block table at its start;
// the FS partition's MFlag is its number of FS blocks.
#pragma once
#include "MtkCore.h"

// Its file and the lines of its errors.
extern const MtkFormat kMtkFormat;

class BBMgr_MTK : public MtkCore {
public:
    BBMgr_MTK(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
              u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
              u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
              u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK() override;
};
