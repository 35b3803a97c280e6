// "Skip with Partition style" without boot handling: the SMP partition skip over up to 16
// partitions with bounds in pages. The tails of partitions 2 to N leave the program selection,
// with one commit; partition 1's tail and the blocks outside the partitions keep the host's
// selection (outside blocks have no block). No special mark record.
#pragma once
#include "SmpPartitionSkip.h"

extern const bbm::SmpPartitionFormat kSkipMPF_No_OMAPFormat;
using BBMgr_SkipMPF_No_OMAP = bbm::SmpPartitionSkip<kSkipMPF_No_OMAPFormat, 16>;
