// "Centrality Skip" (the second row of that name): the scheme of BBMgr_Centrality, with the same
// record, as a class of its own: the plain skip rule of the whole device, the power-up scan
// testing spare units 4 and 5 (8-bit: codes 3, 3; 16-bit: 3, 1) instead of the factory mark.
#pragma once
#include "FixedMarkSkip.h"

extern const bbm::FixedMarkSkipFormat kSamBspCustomSkip;
using BBMgr_SAM_BSPC = bbm::FixedMarkSkip<kSamBspCustomSkip>;
