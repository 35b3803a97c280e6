#include "BBMgr_Skip_Partition_OMAP_boot.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_Partition_OMAP_boot.cpp";
}  // namespace

const bbm::SmpPartitionFormat kSkipMPF_OMAPFormat =
    bbm::SmpFormat(kFile, "BBMgr_SkipMPF_OMAP", false, true);

BB_SCHEME_REGISTRY_ROW("Skip with Partition style", 0x78, kFile, BBMgr_SkipMPF_OMAP::Construct)
