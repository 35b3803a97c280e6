// "Skip DWORD Swap": the plain skip of BBMgr_Skip, built with the factory-mark position at
// spare offset 6 (its construction function passes 6 as the bad-block-mark offset). Nothing
// is swapped.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_Skip_DWSwap : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void NewImageDataNotify() override;
    ~BBMgr_Skip_DWSwap() override;
};
