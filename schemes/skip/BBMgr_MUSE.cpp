#include "BBMgr_MUSE.h"

namespace {
const char* const kFile = "..\\BBMgr_MUSE.cpp";
}  // namespace

const bbm::ThreeZoneFormat kBBMgr_MUSE = {kFile, 1535, false};

BB_SCHEME_REGISTRY_ROW("MUSE", 0x23, kFile, BBMgr_MUSE::Construct)
