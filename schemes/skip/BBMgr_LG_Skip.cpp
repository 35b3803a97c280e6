#include "BBMgr_LG_Skip.h"

namespace {
const char* const kFile = "..\\BBMgr_LG_Skip.cpp";
}  // namespace

const bbm::ThreeZoneFormat kBBMgr_LG_Skip = {kFile, 1279, true};

BB_SCHEME_REGISTRY_ROW("Skip with 4 area", 0x25, kFile, BBMgr_LG_Skip::Construct)
