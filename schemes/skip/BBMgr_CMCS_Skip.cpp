#include "BBMgr_CMCS_Skip.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_CMCS_Skip.cpp";
const char* const kTextFirstBlocksBad =
    "Too many bad blocks found in the first 12 Blocks on the Socket %d\n";
const char* const kTextFailingDevice = "Failing device";
// Blocks 0 .. kGoodBlocks - 1 must be good.
const u32 kGoodBlocks = 12;
}  // namespace

BB_SCHEME_REGISTRY_ROW("CMCS Skip Bad Blocks", 0x49, kFile, BBMgr_CMCS_Skip::Construct)

BadBlockMgr* BBMgr_CMCS_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_CMCS_Skip>(params);
}

BBMgr_CMCS_Skip::~BBMgr_CMCS_Skip() { plat::DebugPrintf("BBMgr_CMCS_Skip: dtor\n"); }

// Initialize is the framework's.

void BBMgr_CMCS_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    bbm::SkipAllSockets(*this, logical, phys, bbm::CHECK_ALL_SOCKETS, {kFile, __LINE__});
}

u32 BBMgr_CMCS_Skip::NumBlocksProgGet() { return bbm::SkipReserveCount(*this); }

u32 BBMgr_CMCS_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_CMCS_Skip::BadBlocksReadNotify() {
    const bool result = BadBlockMgr::BadBlocksReadNotify();
    SetRegions();
    return result;
}

void BBMgr_CMCS_Skip::SetRegions() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        // The list is in ascending order: its first entry is the lowest bad block.
        if (walk.Listed() == 0 || walk.At(0) >= kGoodBlocks) continue;
        fail.FailSkt(s, kTextFirstBlocksBad);
    }
    // Raised once, after every socket is handled, so that a host ending the operation here
    // loses none of them.
    if (fail.AnyRefused())
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextFailingDevice);
}
