#include "BBMgr_Qualcomm.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm_V2.cpp";
}

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6100 V2 style", 0x24, kFile, BBMgr_Qualcomm_V2::Construct)

BadBlockMgr* BBMgr_Qualcomm_V2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm_V2>(params);
}

void BBMgr_Qualcomm_V2::NewImageDataNotify() {}

BBMgr_Qualcomm_V2::~BBMgr_Qualcomm_V2() { plat::DebugPrintf("BBMgr_Qualcomm_V2: dtor\n"); }
