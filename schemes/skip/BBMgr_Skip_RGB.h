// "Skip with Required Good Blocks": the plain skip rule of the whole device, with the range of
// blocks that must be good on every socket from the settings "Required good block area: Start
// block" and "Required good block area: Number of blocks". For large-page devices (64 spare
// words per page).
#pragma once
#include "RequiredGoodSkip.h"

extern const bbm::RequiredGoodSkipFormat kSkipRgb;
using BBMgr_Skip_RGB = bbm::RequiredGoodSkip<kSkipRgb>;
