// "Skip Bad Blocks for MLC": the plain skip rule of the whole device; pages 2 to 5, 126 and 127
// of logical block 0 are left unprogrammed.
#pragma once
#include "PageSetSkip.h"

extern const bbm::PageSetSkipFormat kSkipMlc;
using BBMgr_Skip_MLC = bbm::PageSetSkip<kSkipMlc>;
