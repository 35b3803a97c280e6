#include "BBMgr_Thales_Nav_Skip.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Thales_Nav_Skip.cpp";
}

BB_SCHEME_REGISTRY_ROW("Thales Navigation Skip", 0x17, kFile, BBMgr_Thales_Nav_Skip::Construct)

BadBlockMgr* BBMgr_Thales_Nav_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Thales_Nav_Skip>(params);
}

BBMgr_Thales_Nav_Skip::~BBMgr_Thales_Nav_Skip() {
    plat::DebugPrintf("BBMgr_Thales_Nav_Skip: dtor\n");
}

// Initialize, PageDataGet and NewImageDataNotify are the framework's.

void BBMgr_Thales_Nav_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    bbm::SkipAllSockets(*this, logical, phys, bbm::CHECK_ALL_SOCKETS, {kFile, __LINE__});
}

u32 BBMgr_Thales_Nav_Skip::NumBlocksProgGet() { return bbm::SkipReserveCount(*this); }

u32 BBMgr_Thales_Nav_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }
