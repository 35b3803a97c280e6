#include "BBMgr_Skip_RGB.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_RGB.cpp";
}

const bbm::RequiredGoodSkipFormat kSkipRgb = {"BBMgr_Skip_RGB", kFile, true, 0, 0};

BB_SCHEME_REGISTRY_ROW("Skip with Required Good Blocks", 0x5e, kFile, BBMgr_Skip_RGB::Construct)
