// "Skip Danube": three fixed partitions from blocks 0, 128 and 1088, on any page size and
// device size; the count is the whole device.
#pragma once
#include "FixedPartitionSkip.h"

extern const bbm::FixedPartitionFormat kSkipDanube;
using BBMgr_Skip_Danube = bbm::FixedPartitionSkip<kSkipDanube>;
