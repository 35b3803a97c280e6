#include "BBMgr_Skip_MLC2.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_MLC2.cpp";
const u32 kPages[] = {4, 5, 6, 7, 8, 9, 126, 127};
}  // namespace

const bbm::PageSetSkipFormat kSkipMlc2 = {"BBMgr_Skip_MLC2", kFile, {0, kPages, 8}};

BB_SCHEME_REGISTRY_ROW("Skip bad blocks MLC2", 0x8a, kFile, BBMgr_Skip_MLC2::Construct)
