#include "BBMgr_1000_Logical_Block_Skip.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_1000_Logical_Block_Skip.cpp";

const char* const kSetMarkOffset = "Bad Block Marker Offset";
// The factory-mark offset the setting's value 1 selects, and the page it fits.
const u32 kMarkOffset = 53;
const u32 kMarkOffsetPageWords = 2048;
}  // namespace

// A zone may hold 22 bad blocks, one or two fewer than its spares.
const bbm::LogicalZoneFormat kBBMgr_1000_Logical_Block_Skip = {kFile, bbm::ZONE0_1001, 22, 22};

BB_SCHEME_REGISTRY_ROW("1000 Logical Block Skip", 0x15, kFile,
                       BBMgr_1000_Logical_Block_Skip::Construct)

BBMgr_1000_Logical_Block_Skip::BBMgr_1000_Logical_Block_Skip(
    u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks, u32 page_size,
    u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
    u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
    u32 bb_mark_offset)
    : LogicalZoneScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                        spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                        die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    SetZones();
    u32 v = 0;
    if (!m_flashapi_p || !m_flashapi_p->ParamValueGet(kSetMarkOffset, &v) || v != 1) return;
    if (m_page_size == kMarkOffsetPageWords) {
        m_bb_mark_offset = kMarkOffset;
        return;
    }
    char text[64];
    bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
               bbm::InvalidSettingText(text, sizeof text, "BB Marker Offset"));
}

BadBlockMgr* BBMgr_1000_Logical_Block_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_1000_Logical_Block_Skip>(params);
}

BBMgr_1000_Logical_Block_Skip::~BBMgr_1000_Logical_Block_Skip() {
    plat::DebugPrintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
}

void BBMgr_1000_Logical_Block_Skip::Initialize() {
    CheckZones();
    BadBlockMgr::Initialize();
}
