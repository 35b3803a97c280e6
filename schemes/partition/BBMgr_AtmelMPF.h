// "Multiple Partition Skip style": the QMP partition skip exactly as "Qualcomm Multiple Partition
// style" has it (its settings, gap deselection and 64-entry special mark record).
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kAtmelMPFFormat;
using BBMgr_AtmelMPF = bbm::QmpPartitionSkip<kAtmelMPFFormat>;
