// "Skip with Partition style": the SMP partition skip over up to 28 partitions with bounds in
// pages ("SMP Partition Number", "SMP Partition n Start", "End", "Length"). Every partition's
// tail (the blocks after its data) and every block before, between and after the partitions
// leave the program selection, with one commit. The 64-entry special mark record of "Special
// BB Mark Valid", "Bad Block Marker Offset" and "Bad Block Mark Masks", on every page size.
#pragma once
#include "SmpPartitionSkip.h"

extern const bbm::SmpPartitionFormat kSkipMPFFormat;
using BBMgr_SkipMPF = bbm::SmpPartitionSkip<kSkipMPFFormat, 28>;
