#include "BBMgr_QualcommMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommMPF.cpp";
}  // namespace

const bbm::QmpPartitionFormat kQualcommMPFFormat = {
    {kFile, nullptr, bbm::QMP_LINE_MAP_MEMORY, bbm::QMP_LINE_RECORD, bbm::QMP_LINE_MAP,
     bbm::MARK_PAGES_ALL},
    "BBMgr_QualcommMPF",
    {"QMP Partition %d", 1},
    {true, true}};

BB_SCHEME_REGISTRY_ROW("Qualcomm Multiple Partition style", 0x1a, kFile,
                       BBMgr_QualcommMPF::Construct)
