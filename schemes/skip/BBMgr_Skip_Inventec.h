// "Skip_Inventec": the plain skip rule of the whole device, with blocks 0 to 9 required good on
// every socket. For large-page devices (64 spare words per page); the algorithm also marks the
// factory bad blocks of every page at the first Program after a power-up under this scheme.
#pragma once
#include "RequiredGoodSkip.h"

extern const bbm::RequiredGoodSkipFormat kSkipInventec;
using BBMgr_Skip_Inventec = bbm::RequiredGoodSkip<kSkipInventec>;
