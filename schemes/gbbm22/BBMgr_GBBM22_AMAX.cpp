#include "BBMgr_GBBM22_SMDImageFormat.h"

namespace {
const char* const kFile = "..\\BBMgr_GBBM22_AMAX.cpp";
}

const bbm::GbbmFormat kGbbm22AmaxFormat = gbbm22::SmdFormat(kFile);

BB_SCHEME_REGISTRY_ROW("AMAX GBBM v2.2", 0x70, kFile, BBMgr_GBBM22_AMAX::Construct)

BBMgr_GBBM22_AMAX::BBMgr_GBBM22_AMAX(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                     u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                     FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                     u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                     u32 max_avail_bytes, u32 bb_mark_offset)
    : SmdScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_GBBM22_AMAX::ctor\n");
}

BadBlockMgr* BBMgr_GBBM22_AMAX::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM22_AMAX>(params);
}

BBMgr_GBBM22_AMAX::~BBMgr_GBBM22_AMAX() { plat::DebugPrintf("BBMgr_GBBM22_AMAX: dtor\n"); }

// Every pass that programs the image from its first page rebuilds the control pages before
// anything is served; the rebuild's result is not looked at.
int BBMgr_GBBM22_AMAX::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                   ImagePageInfo& info) {
    if (block == 0 && page == 0 && !m_refusal.Refused()) PCBBufferGenerate();
    return SmdScheme::PageDataGet(block, page, mode, bufs, info);
}
