#include "BBMgr_AtmelMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_AtmelMPF.cpp";
}  // namespace

const bbm::QmpPartitionFormat kAtmelMPFFormat = {
    {kFile, nullptr, bbm::QMP_LINE_MAP_MEMORY, bbm::QMP_LINE_RECORD, bbm::QMP_LINE_MAP,
     bbm::MARK_PAGES_ALL},
    "BBMgr_AtmelMPF",
    {"QMP Partition %d", 1},
    {true, true}};

BB_SCHEME_REGISTRY_ROW("Multiple Partition Skip style", 0x9f, kFile, BBMgr_AtmelMPF::Construct)
