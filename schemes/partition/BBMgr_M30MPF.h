// "M30 Multiple Partition style": the QMP partition skip on the settings "M30 Partition n
// Start", "End", "Length", with a 17-entry special mark record of its own (spare units 5, 14
// and 15 on either bus width), used on every page size.
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kM30MPFFormat;
using BBMgr_M30MPF = bbm::QmpPartitionSkip<kM30MPFFormat>;
