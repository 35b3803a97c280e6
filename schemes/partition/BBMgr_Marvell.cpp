#include "BBMgr_Marvell.h"

namespace {
const char* const kFile = "..\\BBMgr_Marvell.cpp";
}  // namespace

// No tail after slot 16, no commit.
const bbm::QmpPartitionFormat kMarvellFormat = {
    {kFile, &bbm::kPartitionMarkRecord, bbm::QMP_LINE_MAP_MEMORY, bbm::QMP_LINE_RECORD,
     bbm::QMP_LINE_MAP, bbm::MARK_PAGES_ALL},
    "BBMgr_Marvell",
    {"QMP Partition %d", 1},
    {false, false}};

BB_SCHEME_REGISTRY_ROW("Marvell File System", 0x69, kFile, BBMgr_Marvell::Construct)
