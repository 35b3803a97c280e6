#include "BBMgr_Qualcomm.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm.cpp";
}

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6100 style", 0x6, kFile, BBMgr_Qualcomm::Construct)

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm>(params);
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { plat::DebugPrintf("BBMgr_Qualcomm: dtor\n"); }
