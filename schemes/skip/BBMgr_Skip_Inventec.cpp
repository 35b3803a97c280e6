#include "BBMgr_Skip_Inventec.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_Inventec.cpp";
}

const bbm::RequiredGoodSkipFormat kSkipInventec = {"BBMgr_Skip_Inventec", kFile, false, 0, 10};

BB_SCHEME_REGISTRY_ROW("Skip_Inventec", 0x58, kFile, BBMgr_Skip_Inventec::Construct)
