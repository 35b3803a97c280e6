#include "BBMgr_Skip.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip.cpp";
}

BB_SCHEME_REGISTRY_ROW("Skip Bad Blocks", 0x1, kFile, BBMgr_Skip::Construct)

BBMgr_Skip::BBMgr_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                       u32 max_bad_blocks, u32 page_size, u32 spare_size,
                       FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                       u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                       u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                  spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                  die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {}

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip>(params);
}

BBMgr_Skip::~BBMgr_Skip() { plat::DebugPrintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* phys) { BlockNumTranslate(logical, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    SkipTranslate(logical, phys, start, true, 209, kFile);
}

// Unsigned: a limit above the device size leaves m_image_blocks.
u32 BBMgr_Skip::NumBlocksProgGet() {
    u32 room = m_dev_blocks - m_max_bad_blocks;
    return m_image_blocks < room ? m_image_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
