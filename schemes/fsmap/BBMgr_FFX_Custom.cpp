#include "BBMgr_FFX_Custom.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_FFX_Custom.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFixed512, bbm::FFX_PARITY_SET_ONLY,
                                bbm::FFX_FILL_ERASED, bbm::FFX_SPARE_AFTER_MAIN, 1};
}  // namespace

BB_SCHEME_REGISTRY_ROW("1Blk Skip and FFX", 0x64, kFile, BBMgr_FFX_Custom::Construct)

BadBlockMgr* BBMgr_FFX_Custom::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_FFX_Custom>(params);
}

BBMgr_FFX_Custom::~BBMgr_FFX_Custom() { plat::DebugPrintf("BBMgr_FFX_Custom: dtor\n"); }

const bbm::FfxFormat& BBMgr_FFX_Custom::FfxFormatGet() const { return kFormat; }
