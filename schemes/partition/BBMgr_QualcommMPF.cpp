#include "BBMgr_QualcommMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommMPF.cpp";
}  // namespace

const bbm::QmpPartitionFormat kQualcommMPFFormat = bbm::QmpFormat(kFile, "BBMgr_QualcommMPF");

BB_SCHEME_REGISTRY_ROW("Qualcomm Multiple Partition style", 0x1a, kFile,
                       BBMgr_QualcommMPF::Construct)
