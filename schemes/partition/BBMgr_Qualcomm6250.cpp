#include "BBMgr_Qualcomm.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6250.cpp";
}

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6250", 0x55, kFile, BBMgr_Qualcomm6250::Construct)

BadBlockMgr* BBMgr_Qualcomm6250::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6250>(params);
}

BBMgr_Qualcomm6250::~BBMgr_Qualcomm6250() { plat::DebugPrintf("BBMgr_Qualcomm6250: dtor\n"); }
