// "1000 Logical Block Skip": zones of 1024 blocks, zone 0 carrying logical blocks 0 to 1000
// and every further zone the next 1000 (LogicalZones.h). A socket with more than 22 bad
// blocks in a zone fails after the power-up scan. The host setting "Bad Block Marker Offset"
// = 1 moves the factory-mark test to offset 53 on pages of 2048 words.
#pragma once
#include "LogicalZones.h"

extern const bbm::LogicalZoneFormat kBBMgr_1000_Logical_Block_Skip;

class BBMgr_1000_Logical_Block_Skip
    : public bbm::LogicalZoneScheme<kBBMgr_1000_Logical_Block_Skip> {
public:
    // The zones, then the setting "Bad Block Marker Offset".
    BBMgr_1000_Logical_Block_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                  u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                  FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                  u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                  u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Error 553 and refusal on a device without a whole zone; the framework's Initialize in
    // any case.
    void Initialize() override;
    ~BBMgr_1000_Logical_Block_Skip() override;
};
