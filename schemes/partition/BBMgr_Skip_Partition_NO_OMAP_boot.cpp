#include "BBMgr_Skip_Partition_NO_OMAP_boot.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp";
}  // namespace

const bbm::SmpPartitionFormat kSkipMPF_No_OMAPFormat =
    bbm::SmpFormat(kFile, "BBMgr_SkipMPF_No_OMAP", false, false);

BB_SCHEME_REGISTRY_ROW("Skip with Partition style", 0x95, kFile,
                       BBMgr_SkipMPF_No_OMAP::Construct)
