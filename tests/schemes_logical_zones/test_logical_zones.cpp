// The three thousand-logical-block zone schemes ("1000 Logical Block Skip", its 2.0 and the
// program side of "OKI DATA") against the zone table stated in the tests: homes and counts,
// bad blocks pushing homes up inside their zone, the zone budgets and their lines, a socket
// whose refused failure leaves blocks without room, a device without a whole zone, the end of
// a device cut inside a zone, the mark-offset setting and the destructor lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LogicalZoneTestUtil.h"

using harness::SchemeHarness;
using namespace lztest;
using zonetest::Device;
using zonetest::Errors;
using zonetest::Reports;
using zonetest::SchemeLines;

namespace {

const char* const kTooSmall =
    "Device does not contain the correct number of blocks for this method";

std::string BudgetLine(unsigned dut, std::uint32_t zone, std::uint32_t count) {
    char t[80];
    std::snprintf(t, sizeof t, "Too many bad blocks in DUT%u (Zone %u: %u blks)", dut,
                  static_cast<unsigned>(zone), static_cast<unsigned>(count));
    return t;
}

// `count` bad blocks from block 100 of zone z.
std::set<std::uint32_t> BadInZone(std::uint32_t z, std::uint32_t count) {
    std::set<std::uint32_t> v;
    for (std::uint32_t i = 0; i < count; ++i) v.insert(1024 * z + 100 + i);
    return v;
}

}  // namespace

// No bad blocks: the counts, every logical block on its home on all four sockets (the Part's
// homes at zone edges among them), the verify after programming clean; a smaller image is
// counted whole.
TEST(LogicalZones, HomesAndCounts) {
    struct Home {
        std::uint32_t id, logical, home;
    };
    const Home homes[] = {{0x15, 1000, 1000}, {0x15, 1001, 1024}, {0x15, 2000, 2023},
                          {0x15, 2001, 2048}, {0x15, 4000, 4071}, {0x36, 999, 999},
                          {0x36, 1000, 1024}, {0x36, 3999, 4071}, {0x6a, 1000, 1000},
                          {0x6a, 1001, 1024}};
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        // One harness at a time: they share the module's pool.
        {
            SchemeHarness h(Device());
            h.set_random_image(k.id, 4096);
            BadBlockMgr* m = MakeQuiet(h, k.id);
            ASSERT_NE(m, nullptr);
            const std::uint32_t count = k.zone0_1001 ? 4001 : 4000;
            EXPECT_EQ(m->NumBlocksProgGet(), count);
            // OKI reads every good block of the read socket's device.
            EXPECT_EQ(m->NumBlocksReadGet(), k.id == 0x6a ? 4096u : count);
            ASSERT_FALSE(h.power_up());
            h.program();
            ASSERT_EQ(h.translation().size(), count);
            for (std::uint32_t l = 0; l < count; ++l)
                for (unsigned s = 0; s < 4; ++s)
                    ASSERT_EQ(h.translation()[l][s], RefHome(l, k.zone0_1001)) << "logical " << l;
            for (const Home& e : homes) {
                if (e.id != k.id) continue;
                EXPECT_EQ(h.translation()[e.logical][0], e.home) << "logical " << e.logical;
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, 0, e.home, e.logical));
            }
            harness::ExpectPlacementSound(h);
            h.verify(sim::OPCODE_VERIFY_AFTER_PROGRAM);
            EXPECT_TRUE(h.verify_faults().empty()) << h.verify_faults()[0];
            EXPECT_EQ(h.verify_compared(), 4 * count);
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_TRUE(h.host().miscompares().empty());
        }
        harness::Geometry g = Device();
        g.image_blocks = 3000;
        SchemeHarness small(g);
        BadBlockMgr* m2 = zonetest::Make(small, k.id);
        ASSERT_NE(m2, nullptr);
        EXPECT_EQ(m2->NumBlocksProgGet(), 3000u);
        EXPECT_EQ(m2->NumBlocksReadGet(), 3000u);
    }
}

// Bad blocks within the budgets, each socket its own: at a zone start, at the top of zone 0,
// a run at the start of zone 2, spread over zone 3 and in its spares. Every logical block
// lands on the good block of its zone the reference gives; the Part's example: logical 1001
// (zone 0 of 1001 blocks) goes to 1026 with 1024 and 1025 bad, to 1024 elsewhere.
TEST(LogicalZones, BadBlocksPushHomesUpInsideTheirZone) {
    std::vector<std::set<std::uint32_t>> bad(4);
    bad[0] = {1024, 1025};
    bad[1] = BadInZone(2, 20);
    bad[1].insert({999, 1000, 2047, 3000});
    bad[2] = {5, 6, 7, 1023, 4071, 4072, 4095};
    for (std::uint32_t i = 0; i < 22; ++i) bad[3].insert(3072 + 45 * i);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device());
        h.set_random_image(k.id + 1, 4096);
        zonetest::SetBad(h, bad);
        ASSERT_NE(MakeQuiet(h, k.id), nullptr);
        ASSERT_FALSE(h.power_up());
        h.program();
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, k, bad));
        if (k.zone0_1001) {
            EXPECT_EQ(h.translation()[1001][0], 1026u);
            for (unsigned s = 1; s < 4; ++s) EXPECT_EQ(h.translation()[1001][s], 1024u);
        }
        for (std::uint32_t l = 0; l < h.translation().size(); l += 97)
            for (unsigned s = 0; s < 4; ++s)
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, h.translation()[l][s], l));
        h.verify(sim::OPCODE_VERIFY_AFTER_PROGRAM);
        EXPECT_TRUE(h.verify_faults().empty()) << h.verify_faults()[0];
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(SchemeLines(h.host()).empty());
        EXPECT_TRUE(h.host().miscompares().empty());
    }
}

// The budget of each zone after the scan: within it nothing happens; one more bad block
// fails the socket with the zone's line (DUT number, zone, count), and the socket's later
// zones are not checked (30 more bad blocks in zone 3 give no second line). A host that
// refuses the failure makes the notification true.
TEST(LogicalZones, ZoneBudgets) {
    struct Row {
        std::uint32_t id, zone, count;
        bool fails;
    };
    const Row rows[] = {
        {0x15, 2, 22, false}, {0x15, 2, 23, true},  {0x15, 0, 23, true}, {0x36, 0, 24, false},
        {0x36, 0, 25, true},  {0x36, 1, 24, false}, {0x36, 1, 25, true}, {0x6a, 0, 23, false},
        {0x6a, 0, 24, true},  {0x6a, 2, 24, false}, {0x6a, 2, 25, true}, {0x6a, 3, 25, true},
    };
    for (const Row& r : rows) {
        for (bool accept : {true, false}) {
            SCOPED_TRACE("ID " + std::to_string(r.id) + " zone " + std::to_string(r.zone) +
                         " count " + std::to_string(r.count) + (accept ? "" : " refused"));
            SchemeHarness h(Device());
            std::set<std::uint32_t> bad = BadInZone(r.zone, r.count);
            if (r.fails && r.zone < 3) {
                const std::set<std::uint32_t> more = BadInZone(3, 30);
                bad.insert(more.begin(), more.end());
            }
            zonetest::SetBad(h, {{}, bad});
            h.host().set_miscompare_answer(accept);
            ASSERT_NE(MakeQuiet(h, r.id), nullptr);
            EXPECT_EQ(h.power_up(), r.fails && !accept);
            if (r.fails) {
                EXPECT_EQ(SchemeLines(h.host()),
                          (std::vector<std::string>{BudgetLine(2, r.zone, r.count)}));
                EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{2}));
            } else {
                EXPECT_TRUE(SchemeLines(h.host()).empty());
                EXPECT_TRUE(h.host().miscompares().empty());
            }
            EXPECT_TRUE(h.host().errors().empty());
        }
    }
}

// A socket with more bad blocks in zone 1 than its spares whose failure the host refused: the
// zone's last logical blocks get no block there (error 40 without text for each) instead of
// the homes of zone 2's first logical blocks; no block holds two logical blocks and the other
// sockets are placed as usual.
TEST(LogicalZones, RefusedFailureLeavesNoBlockPastTheZone) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device());
        h.set_random_image(k.id + 2, 4096);
        std::set<std::uint32_t> bad;
        for (std::uint32_t b = 1024; b < 1050; ++b) bad.insert(b);
        const std::vector<std::set<std::uint32_t>> sockets = {{}, bad};
        zonetest::SetBad(h, sockets);
        h.host().set_miscompare_answer(false);
        ASSERT_NE(MakeQuiet(h, k.id), nullptr);
        EXPECT_TRUE(h.power_up());
        h.host().clear_errors();
        h.program();
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, k, sockets));
        // The last two logical blocks of zone 1.
        const std::uint32_t last = k.zone0_1001 ? 2000 : 1999;
        EXPECT_EQ(h.translation()[last - 1][1], BB_NO_BLOCK);
        EXPECT_EQ(h.translation()[last][1], BB_NO_BLOCK);
        EXPECT_EQ(h.translation()[last - 2][1], 2047u);
        ASSERT_EQ(h.host().errors().size(), 2u);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.file, k.file);
            EXPECT_EQ(e.text, "");
        }
    }
}

// A device of 1000 blocks holds no zone: error 553 from Initialize, and the scheme refuses it:
// no block is counted and every socket fails after the scan. 1024 blocks make one zone.
TEST(LogicalZones, DeviceWithoutAWholeZone) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        {
            SchemeHarness h(Device(1000));
            BadBlockMgr* m = zonetest::Make(h, k.construct);
            ASSERT_NE(m, nullptr);
            ASSERT_EQ(h.host().errors().size(), 1u);
            EXPECT_EQ(h.host().errors()[0].code, 553u);
            EXPECT_EQ(h.host().errors()[0].text, kTooSmall);
            EXPECT_EQ(h.host().errors()[0].file, k.file);
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            EXPECT_EQ(m->NumBlocksReadGet(), 0u);
            h.power_up();
            std::vector<std::string> want;
            for (int skt = 4; skt >= 1; --skt)
                want.push_back(std::string(kTooSmall) + " on Skt" + std::to_string(skt));
            EXPECT_EQ(SchemeLines(h.host()), want);
            EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
            h.program();
            EXPECT_TRUE(h.translation().empty());
        }
        SchemeHarness one(Device(1024));
        BadBlockMgr* m1 = zonetest::Make(one, k.construct);
        ASSERT_NE(m1, nullptr);
        EXPECT_TRUE(one.host().errors().empty());
        EXPECT_EQ(m1->NumBlocksProgGet(), k.zone0_1001 ? 1001u : 1000u);
    }
}

// A device of 1500 blocks: one whole zone and a zone cut short by the device end, with no
// spares. A bad block there pushes the last logical block past the end: no block on that
// socket and one error 40 without text from the scheme's file; the other sockets keep it.
TEST(LogicalZones, CutZoneEndsAtTheDeviceEnd) {
    for (const Kind& k : {kKinds[0], kKinds[1]}) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device(1500));
        zonetest::SetBad(h, {{1400}});
        BadBlockMgr* m = MakeQuiet(h, k.id);
        ASSERT_NE(m, nullptr);
        const std::uint32_t count = RefCount(1500, 1500, k.zone0_1001);
        EXPECT_EQ(m->NumBlocksProgGet(), count);
        ASSERT_FALSE(h.power_up());
        h.program();
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, k, {{1400}}));
        EXPECT_EQ(h.translation()[count - 1][0], BB_NO_BLOCK);
        EXPECT_EQ(h.translation()[count - 1][1], 1499u);
        EXPECT_EQ(h.translation()[count - 2][0], 1499u);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].file, k.file);
        EXPECT_EQ(h.host().errors()[0].text, "");
    }
}

// "Bad Block Marker Offset" (first scheme only): 1 on pages of 2048 words selects offset 53;
// 1 on other pages raises 553 and keeps the offset; other values and an absent setting keep it.
TEST(LogicalZones, MarkOffsetSetting) {
    struct Row {
        std::uint32_t id;
        bool large;
        bool present;
        std::uint32_t value;
        std::uint32_t offset;
        bool error;
    };
    const Row rows[] = {
        {0x15, true, true, 1, 53, false}, {0x15, false, true, 1, 0, true},
        {0x15, true, true, 2, 0, false},  {0x15, true, false, 0, 0, false},
        {0x36, true, true, 1, 0, false},  {0x6a, true, true, 1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("ID " + std::to_string(r.id) + (r.large ? " large" : " small") + " value " +
                     std::to_string(r.value));
        SchemeHarness h(r.large ? harness::Geometry::LargePage(4096) : Device());
        if (r.present) h.host().set_param("Bad Block Marker Offset", r.value);
        BadBlockMgr* m = h.construct_by_id(r.id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetBadBlockMarkOffset(), r.offset);
        if (r.error) {
            EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<std::uint32_t, std::string>>{
                                            {553, "Invalid setting for \"BB Marker Offset\""}}));
            EXPECT_EQ(h.host().errors()[0].file, "..\\BBMgr_1000_Logical_Block_Skip.cpp");
        } else {
            EXPECT_TRUE(h.host().errors().empty());
        }
    }
}

// Each destructor prints its class's line, then the framework's; OKI's buffers go back.
TEST(LogicalZones, DestructorLines) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        SchemeHarness h(Device());
        ASSERT_NE(MakeQuiet(h, k.id), nullptr);
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{k.dtor, "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}
