// The three-zone skip schemes: block 0 on its own, zone 1 (blocks 1 to 13), zone 2 (14 to its
// last block) and zone 3 (to the device end), each with a padding reserve at its top that is
// out of the host's program selection and a budget of bad blocks equal to that reserve.
// Logical block numbers equal physical ones; inside a zone a data block goes to the
// socket's next good block.
//
//   zone  blocks            data                 padding           budget
//   0     0                 0                    none              none (block 0 must be good)
//   1     1 - 13            1 - 10               11 - 13           3
//   2     14 - E            14 - E - 50          E - 49 - E        50
//   3     E + 1 - N - 1     E + 1 - N - 151      N - 150 - N - 1   150
//
// The schemes differ only in data: the last block E of zone 2, whether a socket over a
// budget is reported once or again for every further listed bad block, and the file their
// errors name. Each is a class of its own, made from one class template; none prints a
// destructor line of its own.
#pragma once
#include <cstdio>

#include "BBBlocks.h"
#include "ZonedSkip.h"

namespace bbm {

struct ThreeZoneFormat {
    const char* file;  // the scheme's errors
    u32 zone2_end;     // last block of zone 2
    bool report_once;  // a socket over a budget: one report (true) or one per further entry
};

// The line of a socket over a zone budget, the same for every zone.
constexpr const char* kTextZoneBudget = "too many bad block in paartition 2 of socket %d \n";

template <const ThreeZoneFormat& F>
class ThreeZoneSkip : public ZonedSkip {
public:
    enum : u32 {
        ZONE1_START = 1,
        ZONE1_END = 13,
        ZONE1_PADDING = 3,
        ZONE2_START = 14,
        ZONE2_PADDING = 50,
        ZONE3_PADDING = 150
    };

    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<ThreeZoneSkip>(params);
    }

    // The framework's Initialize, then the zones; a device without data blocks in zone 3
    // refuses the scheme.
    void Initialize() override {
        BadBlockMgr::Initialize();
        const u32 z3 = F.zone2_end + 1;
        if (!RequireBlocks(z3 + ZONE3_PADDING + 1, {F.file, __LINE__})) return;
        const u32 n = m_dev_blocks;
        m_zones.Clear();
        m_zones.Add(0, 0, 1);
        m_zones.Add(ZONE1_START, ZONE1_END, ZONE1_END - ZONE1_START + 1 - ZONE1_PADDING,
                    ZONE1_PADDING);
        m_zones.Add(ZONE2_START, F.zone2_end, F.zone2_end - ZONE2_START + 1 - ZONE2_PADDING,
                    ZONE2_PADDING);
        m_zones.Add(z3, n - 1, n - z3 - ZONE3_PADDING, ZONE3_PADDING);
    }

    // A padding block: for each socket the padding line and error 40 "too many bad block",
    // the block left as it is. A data block: the skip inside its zone; where that passes the
    // zone's last block the socket gets no block, and error 40 "too many bad block" if the
    // host still has it active.
    void BlockNumTranslate(u32 logical, u32* phys) override {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = logical;
        if (m_zones.IsPadding(logical)) {
            const ErrorSite site = {F.file, __LINE__};
            PaddingTranslated(*this, logical, &site);
            return;
        }
        const u8 missing = m_zones.Skip(*this, m_zones.ZoneOf(logical), logical, phys);
        RaiseUnplaced(*this, missing, {F.file, __LINE__}, kTextTooManyBadBlock);
    }

    // First padding blocks of zones 1 to 3, set after each scan.
    u32 m_zone1_limit = 0;
    u32 m_zone2_limit = 0;
    u32 m_zone3_limit = 0;

protected:
    void ScanLayout() override {
        m_zone1_limit = m_zones.PaddingStart(1);
        m_zone2_limit = m_zones.PaddingStart(2);
        m_zone3_limit = m_zones.PaddingStart(3);
    }

    // Per socket: block 0; more listed bad blocks than allowed (the socket's check ends
    // there); a zone over its budget, from the entry that first puts it over.
    bool CheckSockets() override {
        SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            FailMapTableBlock(*this, s, fail);
            const GoodBlockWalk w = GoodBlockWalk::Of(*this, s);
            if (w.Listed() > m_max_bad_blocks) {
                FailTooManyBad(fail, s, w.Listed());
                continue;
            }
            const u32 first = m_zones.FirstOverBudget(w);
            if (first >= w.Listed()) continue;
            const u32 reports = F.report_once ? 1 : w.Listed() - first;
            for (u32 i = 0; i < reports; ++i) fail.FailSkt(s, kTextZoneBudget);
        }
        return fail.AnyRefused();
    }
};

}  // namespace bbm
