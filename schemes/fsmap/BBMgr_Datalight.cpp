#include "BBMgr_Datalight.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Datalight.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxPro111, bbm::FFX_PARITY_SET_ONLY,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_512, 0};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Datalight FlashFX Pro 1.11", 0xc, kFile, BBMgrDatalight::Construct)

BadBlockMgr* BBMgrDatalight::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrDatalight>(params);
}

BBMgrDatalight::~BBMgrDatalight() { plat::DebugPrintf("BBMgrDatalight: dtor\n"); }

const bbm::FfxFormat& BBMgrDatalight::FfxFormatGet() const { return kFormat; }
