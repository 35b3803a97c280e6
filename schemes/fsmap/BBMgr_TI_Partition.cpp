#include "BBMgr_TI_Partition.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_TI_Partition.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFixed512, bbm::FFX_PARITY_CLEAR_FIRST,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_SIZE_AFTER_512, 0};
const bbm::TiLayout kLayout = {{{1, 88, 128, 85, 25}}, true, false, false, false};
}  // namespace

BB_SCHEME_REGISTRY_ROW("TI Partition", 0x46, kFile, BBMgr_TI_Partition::Construct)

BadBlockMgr* BBMgr_TI_Partition::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_TI_Partition>(params);
}

BBMgr_TI_Partition::~BBMgr_TI_Partition() { plat::DebugPrintf("BBMgr_TI_Partition: dtor\n"); }

const bbm::FfxFormat& BBMgr_TI_Partition::FfxFormatGet() const { return kFormat; }

const bbm::TiLayout& BBMgr_TI_Partition::TiLayoutGet() const { return kLayout; }
