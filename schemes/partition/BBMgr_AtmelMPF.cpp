#include "BBMgr_AtmelMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_AtmelMPF.cpp";
}  // namespace

const bbm::QmpPartitionFormat kAtmelMPFFormat = bbm::QmpFormat(kFile, "BBMgr_AtmelMPF");

BB_SCHEME_REGISTRY_ROW("Multiple Partition Skip style", 0x9f, kFile, BBMgr_AtmelMPF::Construct)
