// "Qualcomm Multiple Partition style": the QMP partition skip ("QMP Partition n Start", "End",
// "Length"), with the 64-entry special mark record of "Special BB Mark Valid", "Bad Block
// Marker Offset" and "Bad Block Mark Masks", used on every page size.
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kQualcommMPFFormat;
using BBMgr_QualcommMPF = bbm::QmpPartitionSkip<kQualcommMPFFormat>;
