// "Skip PNX5100": seven fixed partitions whose starts depend on the page size (main-area
// words) and the device size; a device of another size is refused. The count is the whole
// device.
#pragma once
#include "FixedPartitionSkip.h"

extern const bbm::FixedPartitionFormat kSkipPNX5100;
using BBMgr_Skip_PNX5100 = bbm::FixedPartitionSkip<kSkipPNX5100>;
