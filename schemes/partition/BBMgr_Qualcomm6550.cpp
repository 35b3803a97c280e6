#include "BBMgr_Qualcomm.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6550.cpp";
}

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6250", 0x55, kFile, BBMgr_Qualcomm6550::Construct)

BadBlockMgr* BBMgr_Qualcomm6550::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6550>(params);
}

BBMgr_Qualcomm6550::~BBMgr_Qualcomm6550() { plat::DebugPrintf("BBMgr_Qualcomm6550: dtor\n"); }
