#include "BBMgr_Skip.h"

#include "GoodBlockWalk.h"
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

// Every socket's miss is raised, active or not.
void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    bbm::SkipAllSockets(*this, logical, start, m_dev_blocks, phys, bbm::CHECK_ALL_SOCKETS,
                        {kFile, 209});
}

u32 BBMgr_Skip::NumBlocksProgGet() { return bbm::SkipReserveCount(*this); }

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
