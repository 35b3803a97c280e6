// "Skip with Partition style" with a boot partition: the SMP partition skip over up to 16
// partitions with bounds in pages, where partition 1 holds copies of the image's first block.
// Its blocks but the last are selected, and each programmed one receives image block 0 (read
// into the host's work buffer at Initialize), placed on the socket's good blocks; with one
// block kept spare, a second bad block in the partition fails the socket. The tails of
// partitions 2 to N leave the program selection, with one commit; blocks outside the
// partitions keep the host's selection and have no block. No special mark record.
#pragma once
#include "SmpPartitionSkip.h"

extern const bbm::SmpPartitionFormat kSkipMPF_OMAPFormat;
using BBMgr_SkipMPF_OMAP = bbm::SmpPartitionSkip<kSkipMPF_OMAPFormat, 16>;
