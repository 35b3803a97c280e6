// "Skip ArtistaNet II": seven fixed partitions from blocks 0, 16, 144, 304, 368, 528 and 912,
// on any page size and device size; the count stops the bad-block limit short of the device
// end.
#pragma once
#include "FixedPartitionSkip.h"

extern const bbm::FixedPartitionFormat kSkipArtistaNet;
using BBMgr_Skip_ArtistaNet = bbm::FixedPartitionSkip<kSkipArtistaNet>;
