#include "BBMgr_Skip_MLC3.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_MLC3.cpp";
}  // namespace

const bbm::PlainSkipFormat kSkipMlc3 = {kFile};

BB_SCHEME_REGISTRY_ROW("Skip bad blocks MLC3", 0x8b, kFile, BBMgr_Skip_MLC3::Construct)

BadBlockMgr* BBMgr_Skip_MLC3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_MLC3>(params);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() { plat::DebugPrintf("BBMgr_Skip_MLC3: dtor\n"); }
