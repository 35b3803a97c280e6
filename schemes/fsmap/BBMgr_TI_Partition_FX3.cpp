#include "BBMgr_TI_Partition_FX3.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_TI_Partition_FX3.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFileSystemArea, bbm::FFX_PARITY_CLEAR_FIRST,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
const bbm::TiLayout kLayout = {{{1, 88, 128, 85, 25}}, false, true, false, false};
}  // namespace

BB_SCHEME_REGISTRY_ROW("TI Partition with FlashFX 3.0", 0x5b, kFile, BBMgr_TI_Partition_FX3::Construct)

BadBlockMgr* BBMgr_TI_Partition_FX3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_TI_Partition_FX3>(params);
}

BBMgr_TI_Partition_FX3::~BBMgr_TI_Partition_FX3() {
    plat::DebugPrintf("BBMgr_TI_Partition_FX3: dtor\n");
}

const bbm::FfxFormat& BBMgr_TI_Partition_FX3::FfxFormatGet() const { return kFormat; }

const bbm::TiLayout& BBMgr_TI_Partition_FX3::TiLayoutGet() const { return kLayout; }
