#include "BBMgr_Qualcomm.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6280.cpp";
}

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6280", 0x37, kFile, BBMgr_Qualcomm6280::Construct)

BadBlockMgr* BBMgr_Qualcomm6280::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6280>(params);
}

BBMgr_Qualcomm6280::~BBMgr_Qualcomm6280() { plat::DebugPrintf("BBMgr_Qualcomm6280: dtor\n"); }
