#include "BBMgr_None.h"

#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_None.cpp";
}

BB_SCHEME_REGISTRY_ROW("None", 0x0, kFile, BBMgr_None::Construct)

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                       u32 max_bad_blocks, u32 page_size, u32 spare_size,
                       FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                       u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                       u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                  spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                  die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    // Mark position 1 is the large-page factory mark, at word 48 of a 2048-word page.
    u32 offset = 0;
    if (m_flashapi_p->ParamValueGet("Bad Block Marker Offset", &offset) && offset == 1) {
        if (m_page_size == 2048)
            m_bb_mark_offset = 48;
        else
            m_flashapi_p->ErrorRaise(ERR_SETTING, 108, kFile,
                                     "Invalid setting for \"BB Marker Offset\"");
    }
}

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_None>(params);
}

BBMgr_None::~BBMgr_None() { plat::DebugPrintf("BBMgr_None: dtor\n"); }

// Block for block on every socket; a logical block beyond the device has no block.
void BBMgr_None::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = logical < m_dev_blocks ? logical : BB_NO_BLOCK;
}

u32 BBMgr_None::NumBlocksProgGet() {
    return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
}

u32 BBMgr_None::NumBlocksReadGet() { return m_image_blocks; }

// Bad blocks fail no socket.
bool BBMgr_None::BadBlocksReadNotify() { return false; }
