#include "BBMgr_Skip_Partition.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_Partition.cpp";
}  // namespace

const bbm::SmpPartitionFormat kSkipMPFFormat = bbm::SmpFormat(kFile, "BBMgr_SkipMPF");

BB_SCHEME_REGISTRY_ROW("Skip with Partition style", 0x42, kFile, BBMgr_SkipMPF::Construct)
