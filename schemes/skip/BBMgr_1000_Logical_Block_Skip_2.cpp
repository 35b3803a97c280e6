#include "BBMgr_1000_Logical_Block_Skip_2.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_1000_Logical_Block_Skip_2.cpp";
}  // namespace

// A zone may hold as many bad blocks as it has spares.
const bbm::LogicalZoneFormat kBBMgr_2_1000_LogBlock_Skip = {kFile, bbm::ZONES_1000, 24, 24};

BB_SCHEME_REGISTRY_ROW("1000 Logical Block Skip 2.0", 0x36, kFile,
                       BBMgr_2_1000_LogBlock_Skip::Construct)

BadBlockMgr* BBMgr_2_1000_LogBlock_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_2_1000_LogBlock_Skip>(params);
}

BBMgr_2_1000_LogBlock_Skip::~BBMgr_2_1000_LogBlock_Skip() {
    plat::DebugPrintf("BBMgr_2_1000_LogBlock_Skip: dtor\n");
}

void BBMgr_2_1000_LogBlock_Skip::Initialize() {
    SetZones();
    CheckZones();
    BadBlockMgr::Initialize();
}
