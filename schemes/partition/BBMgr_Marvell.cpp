/*
 * Supplies the format constant that turns the shared QMP partition skip into this scheme and
 * enters its Construct in the registry.
 */
#include "BBMgr_Marvell.h"

namespace {
const char* const kFile = "..\\BBMgr_Marvell.cpp";
}  // namespace

// No tail after slot 16, no commit.
const bbm::QmpPartitionFormat kMarvellFormat =
    bbm::QmpFormat(kFile, "BBMgr_Marvell", &bbm::kPartitionMarkRecord, "QMP Partition %d",
                   bbm::MARK_PAGES_ALL, {false, false});

BB_SCHEME_REGISTRY_ROW("Marvell File System", 0x69, kFile, BBMgr_Marvell::Construct)
