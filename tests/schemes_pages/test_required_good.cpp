// The skip schemes that refuse bad blocks in a required-good range: "Skip with Required Good
// Blocks" (range from the two settings) and "Skip_Inventec" (blocks 0 to 9). A bad block in the
// range fails its socket the moment the scan reports it, at the block's address, and is not
// listed; others are listed. Large-page devices only: this build's device is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "PagesTestUtil.h"
#include "RefSkip.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

using harness::Geometry;
using harness::SchemeHarness;

namespace {

const char* const kRgbStart = "Required good block area: Start block";
const char* const kRgbCount = "Required good block area: Number of blocks";
const char* const kLargeOnly = "Only Large page devices supportted by this BBM now";

// A large-page device (2048 + 64 bytes, 64 pages), 4 bad blocks allowed.
Geometry Large(std::uint32_t blocks = 32) {
    Geometry g = Geometry::LargePage(blocks);
    g.max_bad_blocks = 4;
    return g;
}

std::vector<std::string> Lines(SchemeHarness& h, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : h.plat().lines())
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

}  // namespace

// Inventec, sockets 0 and 2 reporting block 7 (mask 0x5): each socket is reported with
// operation 6 and address 0x7000 (block 7, page 0), data 0, and the block is listed nowhere;
// block 10 on socket 1 is listed and moves logical 10 to 11. The listing shows, per socket, the
// blocks reported outside the range.
TEST(RequiredGood, InventecFailsSocketsAtTheBlockInTheRange) {
    SchemeHarness h(Large());
    h.set_random_image(3, 32);
    h.set_bad_blocks(0, {7});
    h.set_bad_blocks(1, {10});
    h.set_bad_blocks(2, {7});
    BadBlockMgr* m = h.construct_by_id(0x58);
    ASSERT_NE(m, nullptr);
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.plat().lines().front(), "BBMgr_PalmMP::Initialize ()");
    EXPECT_TRUE(h.host().errors().empty());
    h.host().clear_event_log();
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());

    ASSERT_EQ(h.host().miscompares().size(), 2u);
    const u8 masks[] = {0x1, 0x4};
    for (unsigned i = 0; i < 2; ++i) {
        const sim::MisCompareReport& r = h.host().miscompares()[i];
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.mask, masks[i]);
        EXPECT_EQ(r.address, 0x7000u);
        EXPECT_EQ(r.data, 0u);
    }
    const std::string line =
        "BBMgr_Skip_Inventec::ReportBadBlock() ERROR:  badblk#7 found within the block#0~#9 is "
        "not allowed";
    EXPECT_EQ(Lines(h, "BBMgr_Skip_Inventec::"), (std::vector<std::string>{line, line}));
    EXPECT_EQ(m->m_bad_blk_listed[0], 0u);
    EXPECT_EQ(m->m_bad_blk_listed[2], 0u);
    EXPECT_EQ(m->m_bad_blk_listed[1], 1u);
    EXPECT_EQ(m->m_bad_blk_found[0], 0u);
    EXPECT_EQ(m->m_bad_blk_found[1], 1u);
    // No event-log line of the scheme's own; the listing of socket 1 holds block 10.
    for (const std::string& l : h.host().event_log()) EXPECT_EQ(l.find("ReportBadBlock"), std::string::npos);
    EXPECT_NE(std::find(h.host().event_log().begin(), h.host().event_log().end(),
                        "Skt3 bad blocks= < 1> 10,"),
              h.host().event_log().end());
    EXPECT_EQ(h.host().active_mask(), 0xA);

    ASSERT_TRUE(h.program());
    EXPECT_EQ(m->NumBlocksProgGet(), 28u);
    EXPECT_EQ(h.translation()[10][1], 11u);
    EXPECT_EQ(h.translation()[10][3], 10u);
    const std::vector<std::vector<u32>> listed = {{}, {10}, {}, {}};
    skiptest::ExpectPlacement(h, 28, [&](unsigned s, u32 l) {
        return harness::RefSkip(listed[s], l, 0, 32);
    });
    EXPECT_TRUE(h.host().errors().empty());
}

// The range from the settings: [20, 24) takes 20 and 23 but not 19 or 24; start 100 with count
// 0 takes nothing. A bad block 0 inside the range [0, 10) is never listed, so the framework's
// "Block 0 is bad" check never sees it: the socket was failed at the report. Outside the range
// the framework's checks still run (one bad block too many).
TEST(RequiredGood, RangeFromTheSettings) {
    struct Case {
        const char* what;
        u32 start, count;
        std::vector<u32> bad;         // socket 0
        std::vector<u32> in_range;    // reported at their address
        std::vector<std::string> log; // the framework's lines
    } cases[] = {
        {"range 20..23", 20, 4, {19, 20, 23, 24}, {20, 23}, {}},
        {"empty range", 100, 0, {0, 5, 127}, {}, {"Block 0 is bad on Skt4"}},
        {"block 0 in the range", 0, 10, {0, 9, 10}, {0, 9}, {}},
        {"too many outside", 0, 2, {1, 3, 4, 5, 6, 7}, {1}, {"To many bad blocks on Skt4, need:6 blocks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Large(128));
        h.set_bad_blocks(0, c.bad);
        h.host().set_param(kRgbStart, c.start);
        h.host().set_param(kRgbCount, c.count);
        BadBlockMgr* m = h.construct_by_id(0x5e);
        ASSERT_NE(m, nullptr);
        h.plat().clear_debug();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(Lines(h, ""),
                  (std::vector<std::string>{
                      "BBMgr_PalmMP::Initialize ()",
                      "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled",
                      "RequiredGood Block start=#" + std::to_string(c.start) +
                          ", Number of Required good block=#" + std::to_string(c.count)}));
        h.host().clear_event_log();
        h.plat().clear_debug();
        h.host().set_miscompare_answer(true);
        h.power_up();
        std::vector<u32> reported;
        for (const sim::MisCompareReport& r : h.host().miscompares())
            if (r.data == 0) reported.push_back(r.address >> 12);
        EXPECT_EQ(reported, c.in_range);
        std::vector<std::string> lines;
        for (u32 b : c.in_range)
            lines.push_back("BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#" + std::to_string(b) +
                            " found within the block#" + std::to_string(c.start) + "~#" +
                            std::to_string(c.start + c.count - 1) + " is not allowed");
        EXPECT_EQ(Lines(h, "BBMgr_Skip_RGB::"), lines);
        std::vector<std::string> framework;
        for (const std::string& l : h.host().event_log())
            if (l.find("bad blocks=") == std::string::npos) framework.push_back(l);
        EXPECT_EQ(framework, c.log);
        const u32 listed = static_cast<u32>(c.bad.size() - c.in_range.size());
        EXPECT_EQ(m->m_bad_blk_found[0], listed);
    }
}

// A host that refuses a failure: the report returns 1 (the algorithm then reports no further
// bad block of the scan), after both sockets of the mask were reported.
TEST(RequiredGood, RefusedFailureReturnsOne) {
    SchemeHarness h(Large());
    BadBlockMgr* m = h.construct_by_id(0x58);
    ASSERT_TRUE(h.initialize());
    h.host().set_miscompare_answer(false);
    int r = -1;
    ASSERT_TRUE(h.host().call([&] { r = m->ReportBadBlock(0x5, 3); }));
    EXPECT_EQ(r, 1);
    ASSERT_EQ(h.host().miscompares().size(), 2u);
    EXPECT_EQ(h.host().miscompares()[1].address, 0x3000u);
    // Outside the range: listed, nothing reported.
    ASSERT_TRUE(h.host().call([&] { r = m->ReportBadBlock(0x5, 12); }));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(h.host().miscompares().size(), 2u);
    EXPECT_EQ(m->m_bad_blk_listed[2], 1u);

    // Through a power-up: the first refused report ends the reporting.
    h.set_bad_blocks(1, {2, 11});
    h.host().clear_miscompares();
    h.power_up();
    EXPECT_EQ(h.host().miscompares().size(), 1u);
    EXPECT_EQ(m->m_bad_blk_found[1], 0u);
}

// A report before Initialize: error 32 from the scheme's file, nothing reported or listed.
// Missing range settings: each raises its own error and leaves its member 0.
TEST(RequiredGood, ReportBeforeInitializeAndMissingSettings) {
    SchemeHarness h(Large());
    BadBlockMgr* m = h.construct_by_id(0x5e);
    int r = -1;
    ASSERT_TRUE(h.host().call([&] { r = m->ReportBadBlock(0x1, 0); }));
    EXPECT_EQ(r, 0);
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 32, "..\\BBMgr_Skip_RGB.cpp", "not intialized");
    EXPECT_TRUE(h.host().miscompares().empty());

    h.host().clear_errors();
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 2u);
    skiptest::ExpectError(h.host(), 0, 553, "..\\BBMgr_Skip_RGB.cpp",
                          "Missed Special Feature 'Required good block area: Start block'");
    skiptest::ExpectError(h.host(), 1, 553, "..\\BBMgr_Skip_RGB.cpp",
                          "Missed Special Feature 'Required good block area: Number of blocks'");
    EXPECT_EQ(Lines(h, "RequiredGood"),
              (std::vector<std::string>{
                  "RequiredGood Block start=#0, Number of Required good block=#0"}));
    // No range: block 0 is listed and the framework fails the socket.
    h.set_bad_blocks(0, {0});
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(m->m_bad_blk_listed[0], 1u);
    EXPECT_EQ(h.host().event_log().back(), "Block 0 is bad on Skt4");
}

// On this build's device (16 spare bytes) and on a 16-bit device of 32 spare words, both
// schemes raise their own error and are refused: nothing to program, every active socket fails
// after the power-up. The range no longer applies: a block in it is listed, not reported.
TEST(RequiredGood, OtherGeometriesAreRefused) {
    struct Case {
        std::uint32_t id;
        const char* file;
        Geometry g;
    } cases[] = {
        {0x58, "..\\BBMgr_Skip_Inventec.cpp", harness::SmallDevice(16, 2, 2)},
        {0x5e, "..\\BBMgr_Skip_RGB.cpp", harness::SmallDevice(16, 2, 2)},
        {0x58, "..\\BBMgr_Skip_Inventec.cpp", Geometry::Wide16(16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SchemeHarness h(c.g);
        h.set_random_image(1, 4);
        h.host().set_param(kRgbStart, 0);
        h.host().set_param(kRgbCount, 10);
        h.set_bad_blocks(1, {5});
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, c.file, kLargeOnly);
        EXPECT_EQ(m->m_initialized, 1);
        skiptest::ExpectRefused(h, kLargeOnly);
        EXPECT_EQ(m->m_bad_blk_listed[1], 1u);
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{
                      std::string(c.id == 0x58 ? "BBMgr_Skip_Inventec" : "BBMgr_Skip_RGB") + ": dtor",
                      "BadBlockMgr: dtor"}));
    }
}
