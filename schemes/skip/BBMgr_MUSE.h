// "MUSE": the three-zone skip with zone 2 from block 14 to 1535 (padding 1486
// to 1535) and zone 3 from 1536; a socket over a zone budget is reported again for every
// further listed bad block.
#pragma once
#include "ThreeZoneSkip.h"

extern const bbm::ThreeZoneFormat kBBMgr_MUSE;
using BBMgr_MUSE = bbm::ThreeZoneSkip<kBBMgr_MUSE>;
