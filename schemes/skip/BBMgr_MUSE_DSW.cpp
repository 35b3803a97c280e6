#include "BBMgr_MUSE_DSW.h"

namespace {
const char* const kFile = "..\\BBMgr_MUSE_DSW.cpp";
}  // namespace

const bbm::ThreeZoneFormat kBBMgr_MUSE_DSW = {kFile, 1663, false};

BB_SCHEME_REGISTRY_ROW("MUSE_DSW", 0x1f, kFile, BBMgr_MUSE_DSW::Construct)
