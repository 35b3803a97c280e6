// Helpers of the thousand-logical-block zone tests: the three schemes as data, and their
// layout stated independently from the Parts' zone table.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "BBMgr_1000_Logical_Block_Skip.h"
#include "BBMgr_1000_Logical_Block_Skip_2.h"
#include "BBMgr_Oki_Data.h"
#include "RefSkip.h"
#include "schemes_zoned/ZonedTestUtil.h"

namespace lztest {

struct Kind {
    std::uint32_t id;
    const char* name;
    const char* dtor;  // the scheme's destructor line
    const char* file;
    BB_SCHEME_CTR_FN construct;
    bool zone0_1001;                // zone 0 holds logical 0 to 1000
    std::uint32_t budget0, budget;  // bad blocks zone 0 and the other zones may hold
};

const Kind kKinds[] = {
    {0x15, "1000 Logical Block Skip", "BBMgr_1000_Logical_Block_Skip: dtor",
     "..\\BBMgr_1000_Logical_Block_Skip.cpp", BBMgr_1000_Logical_Block_Skip::Construct, true, 22,
     22},
    {0x36, "1000 Logical Block Skip 2.0", "BBMgr_2_1000_LogBlock_Skip: dtor",
     "..\\BBMgr_1000_Logical_Block_Skip_2.cpp", BBMgr_2_1000_LogBlock_Skip::Construct, false, 24,
     24},
    {0x6a, "OKI DATA", "BBMgr_Oki_Data: dtor", "..\\BBMgr_Oki_Data.cpp", BBMgr_Oki_Data::Construct,
     true, 23, 24},
};

// Zone of logical block L, and its home, as the zone table gives them.
inline std::uint32_t RefZone(std::uint32_t l, bool zone0_1001) {
    if (zone0_1001) return l <= 1000 ? 0 : (l - 1) / 1000;
    return l / 1000;
}
inline std::uint32_t RefHome(std::uint32_t l, bool zone0_1001) {
    const std::uint32_t z = RefZone(l, zone0_1001);
    if (zone0_1001) return z == 0 ? l : l + 24 * z - 1;
    return l + 24 * z;
}

// The block L lands on: the (home - zone start + 1)-th good block of its zone; none past the
// zone or the device.
inline std::uint32_t RefPlace(const std::set<std::uint32_t>& bad, std::uint32_t l, bool zone0_1001,
                              std::uint32_t dev_blocks) {
    const std::uint32_t start = RefZone(l, zone0_1001) * 1024;
    const std::uint32_t end = start + 1024 < dev_blocks ? start + 1024 : dev_blocks;
    return harness::RefSkip(bad, RefHome(l, zone0_1001), start, end);
}

// Logical blocks a job programs: min(image, N - 24 x zones (+ 1)).
inline std::uint32_t RefCount(std::uint32_t image, std::uint32_t n, bool zone0_1001) {
    const std::uint32_t room = n - 24 * (n / 1024) + (zone0_1001 ? 1 : 0);
    return image < room ? image : room;
}

// The scheme through the registry, Initialize, and the event log cleared of the selection line.
inline BadBlockMgr* MakeQuiet(harness::SchemeHarness& h, std::uint32_t id) {
    BadBlockMgr* m = zonetest::Make(h, id);
    h.host().clear_event_log();
    return m;
}

// Every logical block of the program pass on every socket where the reference puts it (bad
// per socket index), and the shared checker.
inline void ExpectLayout(const harness::SchemeHarness& h, const Kind& k,
                         const std::vector<std::set<std::uint32_t>>& bad) {
    const std::uint32_t n = h.geometry().dev_blocks;
    for (unsigned s = 0; s < 4; ++s) {
        const std::set<std::uint32_t> none;
        const std::set<std::uint32_t>& sb = s < bad.size() ? bad[s] : none;
        for (std::uint32_t l = 0; l < h.translation().size(); ++l)
            ASSERT_EQ(h.translation()[l][s], RefPlace(sb, l, k.zone0_1001, n))
                << "socket " << s << " logical " << l;
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace lztest
