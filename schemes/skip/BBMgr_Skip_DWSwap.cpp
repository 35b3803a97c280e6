#include "BBMgr_Skip_DWSwap.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_DWSwap.cpp";
// Spare offset of the factory mark this scheme asks the algorithm to test.
const u32 kMarkOffset = 6;
}  // namespace

BB_SCHEME_REGISTRY_ROW("Skip DWORD Swap", 0x2c, kFile, BBMgr_Skip_DWSwap::Construct)

BadBlockMgr* BBMgr_Skip_DWSwap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_DWSwap, kMarkOffset>(params);
}

void BBMgr_Skip_DWSwap::NewImageDataNotify() {}

BBMgr_Skip_DWSwap::~BBMgr_Skip_DWSwap() { plat::DebugPrintf("BBMgr_Skip_DWSwap: dtor\n"); }
