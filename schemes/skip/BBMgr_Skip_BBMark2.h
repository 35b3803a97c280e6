// "Skip with Specail Bad Block Mark2": the plain skip rule of the whole device, with the power-up
// scan testing spare units 0, 5 and the host's "Bad Block Marker Offset" through a special mark
// record of one entry per spare word.
#pragma once
#include "PlainSkipScheme.h"
#include "SpecialMarkRecord.h"

extern const bbm::PlainSkipFormat kSkipBBMark2;

// The plain skip skeleton (counts, notification, the appended translation) is PlainSkipScheme's.
class BBMgr_Skip_BBMark2 : public bbm::PlainSkipScheme<kSkipBBMark2> {
public:
    using PlainSkipScheme::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the record from the settings (once per object).
    void Initialize() override;
    // The framework's page, after which the scheme waits (1 ms on FPGA version 0xF110,
    // otherwise 6 ms); outside the programmed blocks or pages: error 40 and no page.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_Skip_BBMark2() override;

    bbm::SpecialMarkRecord m_SpecialBBmark;
};
