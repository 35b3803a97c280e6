// "Skip with 4 area": the three-zone skip with zone 2 from block 14 to 1279
// (padding 1230 to 1279) and zone 3 from 1280; a socket over a zone budget is reported once.
#pragma once
#include "ThreeZoneSkip.h"

extern const bbm::ThreeZoneFormat kBBMgr_LG_Skip;
using BBMgr_LG_Skip = bbm::ThreeZoneSkip<kBBMgr_LG_Skip>;
