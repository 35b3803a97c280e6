// "Marvell File System": the QMP partition skip with the short special mark record of "Generic
// Multiple Partition" (spare units 0 and 5), used on every page size. Its gap deselection
// leaves the blocks after the data of a used slot 16 selected and commits nothing.
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kMarvellFormat;
using BBMgr_Marvell = bbm::QmpPartitionSkip<kMarvellFormat>;
