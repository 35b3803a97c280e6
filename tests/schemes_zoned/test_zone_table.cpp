// The zone table and the failures the zoned schemes share: rows and their checks, the zone,
// padding and data of a block, the padding deselection, the budgets counted entry by entry,
// the skip bounded by the zone, and the translation-time socket failure.
#include <gtest/gtest.h>

#include <vector>

#include "BareScheme.h"
#include "ZoneTable.h"
#include "ZonedTestUtil.h"

using harness::SchemeHarness;
using namespace zonetest;

namespace {

BAD_BLK_ENTRY Entry(u32 b) { return BAD_BLK_ENTRY{b, 0}; }

}  // namespace

TEST(ZoneTable, RowsAndLookups) {
    bbm::ZoneRows<5> t;
    struct Add {
        u32 start, end, length;
        bool ok;
    } adds[] = {
        {0, 0, 1, true},    {1, 13, 10, true},
        {13, 20, 1, false},                      // starts on the last row's last block
        {30, 20, 1, false},                      // ends before it starts
        {14, 20, 8, false},                      // more data blocks than blocks
        {14, 20, 7, true},                       // no padding
        {30, 39, 0, true},                       // all padding
        {40, 40, 1, true},  {41, 41, 1, false},  // the table is full
    };
    for (const Add& a : adds)
        EXPECT_EQ(t.Add(a.start, a.end, a.length), a.ok) << a.start << "-" << a.end;
    ASSERT_EQ(t.Count(), 5u);
    EXPECT_EQ(t.Rows().count, 5u);
    EXPECT_EQ(t.Rows().size[1], 13u);
    EXPECT_EQ(t.PaddingStart(1), 11u);
    EXPECT_EQ(t.Spares(1), 3u);
    EXPECT_EQ(t.Spares(2), 0u);
    EXPECT_EQ(t.Budget(1), bbm::ZONE_NO_BUDGET);

    struct Look {
        u32 block, zone;
        bool padding;
    } looks[] = {{0, 0, false}, {1, 1, false},  {10, 1, false}, {11, 1, true},
                 {13, 1, true}, {14, 2, false}, {20, 2, false}, {21, bbm::ZONE_NONE, false},
                 {30, 3, true}, {39, 3, true},  {40, 4, false}, {41, bbm::ZONE_NONE, false}};
    for (const Look& l : looks) {
        EXPECT_EQ(t.ZoneOf(l.block), l.zone) << l.block;
        EXPECT_EQ(t.IsPadding(l.block), l.padding) << l.block;
        EXPECT_EQ(t.IsData(l.block), l.zone != bbm::ZONE_NONE && !l.padding) << l.block;
    }
}

// Whole zones while they fit, then one cut-short zone that is all data.
TEST(ZoneTable, UniformZones) {
    struct Case {
        u32 end;
        std::vector<Zone> rows;
    } cases[] = {
        {4096, {{1024, 2047, 1000}, {2048, 3071, 1000}, {3072, 4095, 1000}}},
        {2500, {{1024, 2047, 1000}, {2048, 2499, 452}}},
        {1024, {}},
    };
    for (const Case& c : cases) {
        bbm::ZoneRows<8> t;
        ASSERT_TRUE(t.AddZones(1024, c.end, 1024, 1000)) << c.end;
        ASSERT_EQ(t.Count(), c.rows.size()) << c.end;
        for (u32 z = 0; z < t.Count(); ++z) {
            EXPECT_EQ(t.Start(z), c.rows[z].first);
            EXPECT_EQ(t.End(z), c.rows[z].last);
            EXPECT_EQ(t.Length(z), c.rows[z].data);
        }
    }
    bbm::ZoneRows<2> small;
    EXPECT_FALSE(small.AddZones(0, 4096, 1024, 1000));
    EXPECT_FALSE(small.AddZones(0, 4096, 1024, 1025));
}

// The padding of every zone out of the program selection, ascending, then one commit; zones
// without padding add nothing.
TEST(ZoneTable, DeselectionTraced) {
    bbm::ZoneRows<4> t;
    t.Add(0, 0, 1);
    t.Add(1, 13, 10);
    t.Add(14, 20, 7);
    t.Add(21, 40, 15);
    TraceHost th;
    t.DeselectPadding(&th);
    EXPECT_EQ(th.trace, DeselectTrace({11, 12, 13, 36, 37, 38, 39, 40}));
    EXPECT_EQ(th.commits(), 1u);
    for (u32 b = 0; b <= 41; ++b)
        EXPECT_EQ(th.selected(BLOCK_SELECT_PROG, b),
                  !((b >= 11 && b <= 13) || (b >= 36 && b <= 40)));
}

// The entry at which a zone first goes over its budget, in list order.
TEST(ZoneTable, FirstOverBudget) {
    bbm::ZoneRows<3> t;
    t.Add(0, 0, 1);  // no budget
    t.Add(1, 13, 10, 3);
    t.Add(14, 40, 25, 2);
    struct Case {
        std::vector<u32> list;
        u32 first;
    } cases[] = {
        {{}, 0},
        {{0}, 1},                   // no budget for zone 0
        {{2, 3, 4}, 3},             // at the budget
        {{2, 3, 4, 5}, 3},          // the fourth in zone 1
        {{2, 3, 4, 5, 20, 21}, 3},  // later entries change nothing
        {{2, 15, 16, 17, 30}, 3},   // the third in zone 2
        {{15, 16, 50, 60}, 4},      // outside every zone: not counted
    };
    for (const Case& c : cases) {
        std::vector<BAD_BLK_ENTRY> e;
        for (u32 b : c.list) e.push_back(Entry(b));
        const bbm::GoodBlockWalk w(e.data(), static_cast<u32>(e.size()));
        EXPECT_EQ(t.FirstOverBudget(w), c.first) << ::testing::PrintToString(c.list);
    }
}

// The skip inside a zone counts only the zone's bad blocks and never leaves it.
TEST(ZoneTable, SkipStaysInsideItsZone) {
    SchemeHarness h(Device(64, 8));
    const std::vector<std::set<u32>> bad = {{2, 3}, {2, 3, 4, 5}, {10, 11, 19}, {9, 12}};
    SetBad(h, bad);
    BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
    ASSERT_TRUE(h.initialize());
    ASSERT_FALSE(h.power_up());
    bbm::ZoneRows<2> t;
    t.Add(0, 9, 7);
    t.Add(10, 19, 7);
    const std::vector<Zone> zones = {{0, 9, 7}, {10, 19, 7}};
    for (u32 l = 0; l < 20; ++l) {
        u32 phys[4] = {1, 1, 1, 1};
        const u8 missing = t.Skip(*m, t.ZoneOf(l), l, phys);
        for (unsigned s = 0; s < 4; ++s) {
            const u32 want = Home(zones, bad[s], l);
            EXPECT_EQ(phys[s], want) << "socket " << s << " logical " << l;
            EXPECT_EQ((missing >> s) & 1u, want == BB_NO_BLOCK ? 1u : 0u);
        }
    }
    u32 phys[4] = {1, 1, 1, 1};
    EXPECT_EQ(t.Skip(*m, bbm::ZONE_NONE, 30, phys), 0xF);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    EXPECT_TRUE(h.host().errors().empty());
}

// A data block without a block in its zone fails the sockets the host still has active, with
// data 0; error 40 follows only for the refused ones, after every report.
TEST(ZoneTable, TranslationTimeFailure) {
    struct Case {
        bool accept;
        bool throw_errors;
        std::vector<std::pair<unsigned, unsigned>> reports;
        std::vector<std::pair<u32, std::string>> errors;
    } cases[] = {
        {true, false, {{1, 0}, {4, 0}}, {}},
        {false, false, {{1, 0}, {4, 0}}, {{40, "too many bad block"}, {40, "too many bad block"}}},
        {false, true, {{1, 0}, {4, 0}}, {{40, "too many bad block"}}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(Device(64, 8));
        h.set_present(1, false);
        BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(c.accept);
        if (c.throw_errors) h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
        h.host().clear_event_log();
        u8 refused = 0;
        h.host().call([&] { refused = bbm::FailUnplacedSockets(*m, 42, 0x7, {"file", 7}); });
        EXPECT_EQ(Reports(h.host()), c.reports);
        EXPECT_EQ(h.host().event_log(),
                  (std::vector<std::string>{"translated error blk = 42, skt = 0 \n",
                                            "translated error blk = 42, skt = 2 \n"}));
        EXPECT_EQ(Errors(h.host()), c.errors);
        if (!c.throw_errors) {
            EXPECT_EQ(refused, c.accept ? 0 : 0x5);
        }
    }
}
