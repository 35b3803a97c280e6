// "Centrality Skip": the plain skip rule of the whole device, with the power-up scan testing spare
// units 4 and 5 through a special mark record of its own instead of the factory mark: on an
// 8-bit device spare bytes 4 and 5 (codes 3, 3), on a 16-bit device the low byte of spare word 4
// and the whole word 5 (3, 1).
#pragma once
#include "FixedMarkSkip.h"

extern const bbm::FixedMarkSkipFormat kCentralitySkip;
using BBMgr_Centrality = bbm::FixedMarkSkip<kCentralitySkip>;
