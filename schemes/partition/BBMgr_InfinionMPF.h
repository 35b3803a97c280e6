// "Infinion Multiple Partitions style": the QMP partition skip on the settings "IMP Partition n
// Start", "End", "Length", with a 55-entry special mark record of its own that the scan uses
// only on pages of more than 512 main-area words.
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kInfinionMPFFormat;
using BBMgr_InfinionMPF = bbm::QmpPartitionSkip<kInfinionMPFFormat>;
