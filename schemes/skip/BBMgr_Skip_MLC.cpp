#include "BBMgr_Skip_MLC.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_MLC.cpp";
const u32 kPages[] = {2, 3, 4, 5, 126, 127};
}  // namespace

const bbm::PageSetSkipFormat kSkipMlc = {"BBMgr_Skip_MLC", kFile, {0, kPages, 6}};

BB_SCHEME_REGISTRY_ROW("Skip Bad Blocks for MLC", 0x62, kFile, BBMgr_Skip_MLC::Construct)
