#include "BBMgr_TI_XL_FFX3.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_TI_XL_FFX3.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFileSystemArea, bbm::FFX_PARITY_CLEAR_FIRST,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
const bbm::TiLayout kLayout = {{{0, 53, 165, 52, 56}}, false, true, true, true};
}  // namespace

BB_SCHEME_REGISTRY_ROW("TI X-Loader and FFX3.0", 0x8d, kFile, BBMgr_TI_XL_FFX3::Construct)

BadBlockMgr* BBMgr_TI_XL_FFX3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_TI_XL_FFX3>(params);
}

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() { plat::DebugPrintf("BBMgr_TI_XL_FFX3: dtor\n"); }

const bbm::FfxFormat& BBMgr_TI_XL_FFX3::FfxFormatGet() const { return kFormat; }

const bbm::TiLayout& BBMgr_TI_XL_FFX3::TiLayoutGet() const { return kLayout; }
