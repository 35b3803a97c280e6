// "MUSE_DSW": the three-zone skip with zone 2 from block 14 to 1663 (padding
// 1614 to 1663) and zone 3 from 1664; a socket over a zone budget is reported again for every
// further listed bad block.
#pragma once
#include "ThreeZoneSkip.h"

extern const bbm::ThreeZoneFormat kBBMgr_MUSE_DSW;
using BBMgr_MUSE_DSW = bbm::ThreeZoneSkip<kBBMgr_MUSE_DSW>;
