// "Skip with Specail Bad Block Mark": the plain skip rule of the whole device, with the power-up
// scan testing spare units 0, 5 and the host's "Bad Block Marker Offset" through a 32-entry special
// mark record.
#pragma once
#include "PlainSkipScheme.h"
#include "SpecialMarkRecord.h"

extern const bbm::PlainSkipFormat kSkipBBMark;

// The plain skip skeleton (counts, notification, the appended translation) is PlainSkipScheme's.
class BBMgr_Skip_BBMark : public bbm::PlainSkipScheme<kSkipBBMark> {
public:
    using PlainSkipScheme::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the record from the settings (once per object).
    void Initialize() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_BBMark() override;

    bbm::SpecialMarkRecord m_SpecialBBmark;
};
