// "Skip bad blocks MLC2": the plain skip rule of the whole device; pages 4 to 9, 126 and 127 of
// logical block 0 are left unprogrammed.
#pragma once
#include "PageSetSkip.h"

extern const bbm::PageSetSkipFormat kSkipMlc2;
using BBMgr_Skip_MLC2 = bbm::PageSetSkip<kSkipMlc2>;
