// The three-zone skip schemes ("MUSE", "MUSE_DSW", "Skip with 4 area"), each against the
// zone table of its Part: rows and counts, the padding deselection, the layout with bad
// blocks at zone starts, in padding and in runs, the budget reports (repeated or once), block
// 0, the translation of padding and of a block over its zone, and a device too small.
#include <gtest/gtest.h>

#include "BBMgr_LG_Skip.h"
#include "BBMgr_MUSE.h"
#include "BBMgr_MUSE_DSW.h"
#include "ZonedTestUtil.h"

using harness::SchemeHarness;
using namespace zonetest;

namespace {

// The limits a scheme of class T sets after a scan.
template <class T>
std::vector<u32> Limits(BadBlockMgr* m) {
    const T* z = static_cast<const T*>(m);
    return {z->m_zone1_limit, z->m_zone2_limit, z->m_zone3_limit};
}

struct Kind {
    u32 id;
    const char* name;
    const char* file;
    BB_SCHEME_CTR_FN construct;
    u32 pad2_first, pad2_last;  // zone 2's padding as the Part's table gives it
    bool once;                  // a budget failure reported once per socket
    std::vector<u32> (*limits)(BadBlockMgr*);
};
const Kind kKinds[] = {
    {0x23, "MUSE", "..\\BBMgr_MUSE.cpp", BBMgr_MUSE::Construct, 1486, 1535, false,
     Limits<BBMgr_MUSE>},
    {0x1f, "MUSE_DSW", "..\\BBMgr_MUSE_DSW.cpp", BBMgr_MUSE_DSW::Construct, 1614, 1663, false,
     Limits<BBMgr_MUSE_DSW>},
    {0x25, "Skip with 4 area", "..\\BBMgr_LG_Skip.cpp", BBMgr_LG_Skip::Construct, 1230, 1279, true,
     Limits<BBMgr_LG_Skip>},
};

// The Part's zones on a device of n blocks.
std::vector<Zone> Zones(const Kind& k, u32 n) {
    const u32 z3 = k.pad2_last + 1;
    return {
        {0, 0, 1}, {1, 13, 10}, {14, k.pad2_last, k.pad2_first - 14}, {z3, n - 1, n - 150 - z3}};
}

const char* const kBudgetLine = "too many bad block in paartition 2 of socket %d \n";

std::string BudgetLine(unsigned s) {
    char t[80];
    std::snprintf(t, sizeof t, kBudgetLine, 4 - static_cast<int>(s));
    return t;
}

BadBlockMgr* Make(SchemeHarness& h, const Kind& k) { return zonetest::Make(h, k.id); }

}  // namespace

// No bad blocks: the row, the counts, the padding deselected in ascending order with one
// commit, the limits, every data block on itself and no padding block asked for; no
// destructor line of the scheme's own.
TEST(ThreeZone, RowsSelectionAndPlainLayout) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device());
        h.set_random_image(k.id, 40);
        BadBlockMgr* m = Make(h, k);
        EXPECT_TRUE(Logged(h.host(), std::string("Bad blocking scheme = ") + k.name));
        EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
        EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
        ASSERT_FALSE(h.power_up());
        h.program();
        ExpectZoneLayout(h, Zones(k, 4096), {});
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.host().miscompares().empty());
        EXPECT_EQ(harness::DestroyLines(h), (std::vector<std::string>{"BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();

        TraceHost th;
        SchemeHarness h2(Device());
        BadBlockMgr* t = MakeTraced(h2, th, k.construct);
        t->NewDevicesNotify();
        EXPECT_FALSE(t->BadBlocksReadNotify());
        std::vector<u32> pad = {11, 12, 13};
        for (u32 b = k.pad2_first; b <= k.pad2_last; ++b) pad.push_back(b);
        for (u32 b = 4096 - 150; b < 4096; ++b) pad.push_back(b);
        EXPECT_EQ(th.trace, DeselectTrace(pad));
        EXPECT_EQ(PaddingBlocks(Zones(k, 4096)), pad);
        EXPECT_EQ(k.limits(t), (std::vector<u32>{11, k.pad2_first, 4096 - 150}));
        EXPECT_TRUE(th.errors().empty());
        t->DeleteObj();
    }
}

// Bad blocks at the zone starts (socket 0), in padding (1), in runs (2), and zone 1 exactly at
// its budget of 3 (3: logical 1 on 1, 2 on 5, 10 on 13): every socket passes and each data
// block lands on the good block of its zone that the layout computed here gives.
TEST(ThreeZone, BadBlocksAtZoneStartsInPaddingAndRuns) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const u32 z3 = k.pad2_last + 1;
        std::vector<std::set<u32>> bad = {
            {1, 14, z3}, {11, 12, k.pad2_last - 10, 4090}, {}, {2, 3, 4}};
        for (u32 b = 20; b < 30; ++b) bad[2].insert(b);
        for (u32 b = z3; b < z3 + 20; ++b) bad[2].insert(b);
        SchemeHarness h(Device());
        h.set_random_image(k.id, 4096);
        SetBad(h, bad);
        Make(h, k);
        ASSERT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        h.program();
        EXPECT_EQ(h.translation()[1][3], 1u);
        EXPECT_EQ(h.translation()[2][3], 5u);
        EXPECT_EQ(h.translation()[10][3], 13u);
        ExpectZoneLayout(h, Zones(k, 4096), bad);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Budget failures: a fourth bad block in zone 1 (socket 1); 51 in zone 2 with 55 listed
// (socket 0: the line for the 51st zone-2 entry and every later one, or once); every zone
// exactly at its budget passes (socket 2).
TEST(ThreeZone, BudgetReports) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        std::vector<std::set<u32>> bad(3);
        for (u32 b = 100; b <= 150; ++b) bad[0].insert(b);
        for (u32 b = 2000; b < 2004; ++b) bad[0].insert(b);
        bad[1] = {2, 3, 4, 5};
        bad[2] = {1, 2, 3};
        for (u32 b = 0; b < 50; ++b) bad[2].insert(20 + b);
        for (u32 b = 0; b < 150; ++b) bad[2].insert(k.pad2_last + 1 + b);
        SchemeHarness h(Device(4096, 210));
        SetBad(h, bad);
        Make(h, k);
        ASSERT_FALSE(h.power_up());
        const unsigned zone2 = k.once ? 1 : 5;
        std::vector<std::string> lines;
        for (const std::string& l : h.host().event_log())
            if (l.find("paartition") != std::string::npos) lines.push_back(l);
        std::vector<std::string> want(zone2, BudgetLine(0));
        want.push_back(BudgetLine(1));
        EXPECT_EQ(lines, want);
        std::vector<std::pair<unsigned, unsigned>> reports(zone2, {1, 1});
        reports.push_back({2, 1});
        EXPECT_EQ(Reports(h.host()), reports);
        EXPECT_EQ(h.host().active_mask(), 0xC);
    }
}

// Block 0 bad: the framework's line, then the scheme's with the DUT number and data 0.
TEST(ThreeZone, BlockZero) {
    SchemeHarness h(Device());
    SetBad(h, {{0, 7}});
    Make(h, kKinds[0]);
    h.host().clear_event_log();
    ASSERT_FALSE(h.power_up());
    ExpectBlockZeroLines(h);
}

// A padding block asked for directly: the padding line and error 40 for each socket, the
// block left as it is.
TEST(ThreeZone, PaddingTranslation) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device());
        BadBlockMgr* m = Make(h, k);
        for (u32 l : {11u, k.pad2_first, 4095u}) {
            h.host().clear_event_log();
            h.host().clear_errors();
            u32 phys[4] = {0, 0, 0, 0};
            h.host().call([&] { m->BlockNumTranslate(l, phys); });
            for (u32 p : phys) EXPECT_EQ(p, l);
            const std::string line = "A bad block (unused) padding sector is being translated. " +
                                     std::to_string(l) + " \n";
            EXPECT_EQ(h.host().event_log(), std::vector<std::string>(4, line));
            ASSERT_EQ(h.host().errors().size(), 4u);
            for (const sim::RaisedError& e : h.host().errors()) {
                EXPECT_EQ(e.code, 40u);
                EXPECT_EQ(e.text, "too many bad block");
                EXPECT_EQ(e.file, k.file);
            }
        }
    }
}

// A socket over a zone budget whose failure the host refuses stays in the job: its blocks
// pushed past the zone get no block (never the zone's last block, which may hold data) and
// error 40; with the failure accepted the socket is out and nothing is raised.
TEST(ThreeZone, OverBudgetSocketGetsNoBlock) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(Device());
        SetBad(h, {{}, {2, 3, 4, 5}});
        BadBlockMgr* m = Make(h, kKinds[0]);
        h.host().set_miscompare_answer(accept);
        EXPECT_EQ(h.power_up(), !accept);
        u32 phys[4];
        h.host().call([&] { m->BlockNumTranslate(10, phys); });
        EXPECT_EQ(phys[0], 10u);
        EXPECT_EQ(phys[1], BB_NO_BLOCK);
        u32 nine[4];
        h.host().call([&] { m->BlockNumTranslate(9, nine); });
        EXPECT_EQ(nine[1], 13u);
        const std::vector<std::pair<u32, std::string>> want =
            accept ? std::vector<std::pair<u32, std::string>>{}
                   : std::vector<std::pair<u32, std::string>>{{40, "too many bad block"}};
        EXPECT_EQ(Errors(h.host()), want);
    }
}

// A device whose zone 3 would hold no data block refuses the scheme with 552: no blocks to
// walk, every active socket failed after the scan; one block more is served.
TEST(ThreeZone, DeviceTooSmall) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        const u32 needed = k.pad2_last + 1 + 150 + 1;
        for (u32 n : {needed - 1, needed}) {
            SchemeHarness h(Device(n));
            BadBlockMgr* m = Make(h, k);
            const bool refused = n < needed;
            EXPECT_EQ(m->NumBlocksProgGet(), refused ? 0u : n);
            h.host().clear_event_log();
            ASSERT_FALSE(h.power_up());
            if (!refused) {
                EXPECT_TRUE(h.host().errors().empty());
                continue;
            }
            const std::string reason = "Zone layout needs " + std::to_string(needed) +
                                       " blocks, device has " + std::to_string(n);
            ASSERT_EQ(h.host().errors().size(), 1u);
            EXPECT_EQ(h.host().errors()[0].code, 552u);
            EXPECT_EQ(h.host().errors()[0].text, reason);
            EXPECT_EQ(h.host().errors()[0].file, k.file);
            EXPECT_EQ(CountLogged(h.host(), reason + " on Skt4"), 1u);
            EXPECT_EQ(CountLogged(h.host(), reason + " on Skt1"), 1u);
            EXPECT_EQ(h.host().active_mask(), 0u);
        }
    }
}
