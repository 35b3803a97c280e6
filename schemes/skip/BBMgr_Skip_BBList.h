// "Skip with BB list": the skip rule of the whole device; logical block 0 tells the target how
// many bad blocks the device has and which they are, per socket: page 0 is the image's page 0
// with byte 41 = the listed count (low 8 bits), page 1 the listed bad blocks as 16-bit numbers,
// most significant byte first, 0xFF after them (spare area included).
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kSkipBBL;

class BBMgr_Skip_BBL : public bbm::TableSkip<kSkipBBL> {
public:
    BBMgr_Skip_BBL(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                   u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                   u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                   u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; the list of m_max_bad_blocks entries must fit a page's main
    // area; a list page per socket (once per object).
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // Its own checks of the page against the image and the window; block 0 pages 0 and 1 per
    // socket, any other page the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Skip_BBL() override;

    // Appended: the skip rule counting only the listed bad blocks at or above `start`; past
    // the device end: error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    bbm::PageBuffers m_header;  // per socket: page 0, from the first request of that page on
    bbm::PageBuffers m_list;    // per socket: page 1
};
