// "Pantech Algirhtm4" (block 0 fixed, skip from block 1, blocks 0 and 1 required good, no
// reserve), "CMCS Skip Bad Blocks" (blocks 0 to 11 required good) and "Skip Bad Blocks within
// PrivateArea" (at most the private area's blocks, large-page devices).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BBMgr_CMCS_Skip.h"
#include "BBMgr_Pantech_S4.h"
#include "BBMgr_Skip_PrivateArea.h"
#include "SkipTestUtil.h"

using harness::Geometry;
using harness::SchemeHarness;
using skiptest::RefSkip;
using harness::SmallDevice;
using skiptest::SmallLarge;

namespace {

const char* const kPantechFile = "..\\BBMgr_Pantech_S4.cpp";
const char* const kCmcsFile = "..\\BBMgr_CMCS_Skip.cpp";
const char* const kPraFile = "..\\BBMgr_Skip_PrivateArea.cpp";
const char* const kPrivate = "Blocks of Private Area";

// The Pantech layout: logical 0 on block 0, logical L >= 1 on the L-th good block counted
// from block 1.
u32 PantechRef(const std::vector<u32>& bad, u32 l, u32 blocks) {
    if (l == 0) return 0;
    return RefSkip(bad, l, 1, blocks);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

// ------------------------------------------------------------------ Pantech Algirhtm4

TEST(PantechS4, NoBadBlocksAndNoReserve) {
    SchemeHarness h(SmallDevice(32, 3, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.plat().clear_debug();
    BadBlockMgr* m = h.construct_by_id(0x53);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Contains(h.plat().lines(), "BBMgr_Pantech_S4: ctor "));
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(Contains(h.plat().lines(), "Initialize "));
    // The whole device: nothing is held back.
    EXPECT_EQ(m->NumBlocksProgGet(), 32u);
    EXPECT_EQ(m->NumBlocksReadGet(), 32u);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(Contains(h.plat().lines(), "BadBlocksReadNotify "));
    ASSERT_TRUE(h.program());
    skiptest::ExpectPlacement(h, 32, [](unsigned, u32 l) { return l; });
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Pantech_S4: dtor", "BadBlockMgr: dtor"}));
}

// Bad blocks 2 and 3 on socket 1: logical 1 -> 1, 2 -> 4, 3 -> 5 there; the last two logical
// blocks have no block on that socket. With an image that ends before them nothing is lost:
// they are left out on that socket and the socket passes.
TEST(PantechS4, SkipFromBlockOneAndBlankTail) {
    const std::vector<std::vector<u32>> bad = {{}, {2, 3}, {30, 31}, {}};
    SchemeHarness h(SmallDevice(32, 3, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.set_random_image(7, 20);  // image data in logical blocks 0..19, 0xFF after
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
    BadBlockMgr* m = h.construct_by_id(0x53);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.active_at_program(), 0xF);
    skiptest::ExpectPlacement(h, 32, [&](unsigned s, u32 l) { return PantechRef(bad[s], l, 32); });
    EXPECT_EQ(h.translation()[1][1], 1u);
    EXPECT_EQ(h.translation()[2][1], 4u);
    EXPECT_EQ(h.translation()[3][1], 5u);
    EXPECT_EQ(h.translation()[3][0], 3u);
    EXPECT_EQ(h.device(1).unplaced, (std::vector<u32>{30, 31}));
    EXPECT_EQ(h.device(2).unplaced, (std::vector<u32>{30, 31}));
    // No error for the blocks without a block: that was settled at power-up.
    EXPECT_TRUE(h.host().errors().empty());
    u32 phys[4] = {};
    m->BlockNumTranslate(31, phys);
    EXPECT_EQ(phys[1], BB_NO_BLOCK);
    EXPECT_EQ(phys[0], 31u);
    EXPECT_TRUE(h.host().errors().empty());
}

// An image that fills the device needs every logical block: a socket whose bad blocks past
// block 1 leave its last logical blocks without a block has no room and fails at power-up,
// before anything is programmed; the others go on.
TEST(PantechS4, NoRoomForTheImageFailsTheSocketAtPowerUp) {
    SchemeHarness h(SmallDevice(32, 3, 2));
    h.set_random_image(5, 32);  // image data in every block
    h.set_bad_blocks(1, {2, 3});
    h.set_bad_blocks(3, {1});
    ASSERT_NE(h.construct_by_id(0x53), nullptr);
    ASSERT_TRUE(h.initialize());
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    const auto& log = h.host().event_log();
    // Socket 3 fails for its boot area (and leaves the room check); socket 1 for room: the
    // image's 32 blocks and its two bad blocks need 34 blocks.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "BOOT_BLOCK or DMSS is bad in socket 1 \n");
    EXPECT_EQ(log[log.size() - 1], "To many bad blocks on Skt3, need:34 blocks");
    ASSERT_EQ(h.host().miscompares().size(), 2u);
    EXPECT_EQ(h.host().miscompares()[0].mask, 0x8);
    EXPECT_EQ(h.host().miscompares()[1].mask, 0x2);
    for (const auto& r : h.host().miscompares()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.active_at_program(), 0x5);
    EXPECT_TRUE(h.device(1).pages.empty());
    skiptest::ExpectPlacement(h, 32, [](unsigned, u32 l) { return l; });
}

// Blocks the host does not program are not needed: deselected tail blocks leave the socket
// room.
TEST(PantechS4, DeselectedTailIsNotNeeded) {
    SchemeHarness h(SmallDevice(32, 3, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.set_bad_blocks(0, {10, 11});
    h.host().select_range(BLOCK_SELECT_PROG, 0, 30);
    ASSERT_NE(h.construct_by_id(0x53), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(harness::CheckPlacement(h.placement()).empty());
    EXPECT_EQ(h.translation()[29][0], 31u);
    EXPECT_TRUE(h.device(0).unplaced.empty());
}

// Block 1 bad on socket index 0: one boot line (socket number 4) and one report; logical 1
// would go to block 2. Block 0 bad: the framework's line first, then the boot line; both bad:
// the framework's line and two boot lines.
TEST(PantechS4, BootBlocksMustBeGood) {
    struct Case {
        std::vector<u32> bad;
        std::vector<std::string> lines;
    } cases[] = {
        {{1}, {"BOOT_BLOCK or DMSS is bad in socket 4 \n"}},
        {{0}, {"Block 0 is bad on Skt4", "BOOT_BLOCK or DMSS is bad in socket 4 \n"}},
        {{0, 1},
         {"Block 0 is bad on Skt4", "BOOT_BLOCK or DMSS is bad in socket 4 \n",
          "BOOT_BLOCK or DMSS is bad in socket 4 \n"}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.set_random_image(3, 8);
        h.set_bad_blocks(0, c.bad);
        BadBlockMgr* m = h.construct_by_id(0x53);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        const auto& log = h.host().event_log();
        ASSERT_GE(log.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - c.lines.size(), log.end()), c.lines);
        EXPECT_EQ(h.host().miscompares().size(), c.lines.size());
        for (const auto& r : h.host().miscompares()) EXPECT_EQ(r.mask, 0x1);
        u32 phys[4] = {};
        m->BlockNumTranslate(1, phys);
        EXPECT_EQ(phys[0], c.bad.back() == 1 ? 2u : 1u);
    }
}

// A refused failure makes the notification true, after every socket is handled: a socket the
// framework's checks failed (refused) does not keep the boot check from the others, and a
// refused boot report does not keep it from the sockets after it.
TEST(PantechS4, HostRefusesTheFailure) {
    {
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, 8);  // room on every socket
        h.set_bad_blocks(2, {0});
        h.set_bad_blocks(1, {1});
        ASSERT_NE(h.construct_by_id(0x53), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        h.host().clear_event_log();
        EXPECT_TRUE(h.power_up());
        const std::vector<std::string>& log = h.host().event_log();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
                  (std::vector<std::string>{"Block 0 is bad on Skt2",
                                            "BOOT_BLOCK or DMSS is bad in socket 3 \n",
                                            "BOOT_BLOCK or DMSS is bad in socket 2 \n"}));
        ASSERT_EQ(h.host().miscompares().size(), 3u);
        EXPECT_EQ(h.host().miscompares()[0].mask, 0x4);
        EXPECT_EQ(h.host().miscompares()[1].mask, 0x2);
        EXPECT_EQ(h.host().miscompares()[2].mask, 0x4);
    }
    {
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.set_random_image(3, 8);
        h.set_bad_blocks(2, {1});
        h.set_bad_blocks(3, {1});
        ASSERT_NE(h.construct_by_id(0x53), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        EXPECT_TRUE(h.power_up());
        ASSERT_EQ(h.host().miscompares().size(), 2u);
        EXPECT_EQ(h.host().miscompares()[0].mask, 0x4);
        EXPECT_EQ(h.host().miscompares()[1].mask, 0x8);
    }
}

// An image larger than the device: the scheme's error, and the scheme refused.
TEST(PantechS4, ImageLargerThanTheDevice) {
    {
        Geometry g = SmallDevice(32, 3, 2);
        g.image_blocks = 33;
        SchemeHarness h(g);
        BadBlockMgr* m = h.construct_by_id(0x53);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kPantechFile, "Image blks exceed device blks");
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_miscompares();
        h.power_up();
        EXPECT_EQ(h.host().event_log().back(), "Image blks exceed device blks on Skt1");
        EXPECT_EQ(h.host().miscompares().size(), 4u);
    }
    // Exactly the device's blocks: accepted.
    SchemeHarness h(SmallDevice(32, 3, 2));
    BadBlockMgr* m = h.construct_by_id(0x53);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 32u);
}

// ------------------------------------------------------------------ CMCS Skip Bad Blocks

TEST(CmcsSkip, FirstTwelveBlocksRequiredGood) {
    struct Case {
        std::vector<std::vector<u32>> bad;
        std::vector<std::string> lines;  // the scheme's lines, in order
        std::vector<u8> masks;           // all reports, in order
    } cases[] = {
        // Bad blocks 11 and 40 on socket index 3: socket number 1.
        {{{}, {}, {}, {11, 40}},
         {"Too many bad blocks found in the first 12 Blocks on the Socket 1\n"},
         {0x8}},
        // Block 12 is outside the area.
        {{{12}, {}, {}, {}}, {}, {}},
        // A bad block 5 on every socket: four lines, in socket order.
        {{{5}, {5}, {5}, {5}},
         {"Too many bad blocks found in the first 12 Blocks on the Socket 4\n",
          "Too many bad blocks found in the first 12 Blocks on the Socket 3\n",
          "Too many bad blocks found in the first 12 Blocks on the Socket 2\n",
          "Too many bad blocks found in the first 12 Blocks on the Socket 1\n"},
         {0x1, 0x2, 0x4, 0x8}},
        // Block 0 bad: the framework reports the socket, and so does the scheme.
        {{{}, {0, 30}, {}, {}},
         {"Block 0 is bad on Skt3",
          "Too many bad blocks found in the first 12 Blocks on the Socket 3\n"},
         {0x2, 0x2}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, c.bad[s]);
        BadBlockMgr* m = h.construct_by_id(0x49);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        const auto& log = h.host().event_log();
        ASSERT_GE(log.size(), c.lines.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - c.lines.size(), log.end()), c.lines);
        std::vector<u8> masks;
        for (const auto& r : h.host().miscompares()) masks.push_back(r.mask);
        EXPECT_EQ(masks, c.masks);
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(h.program());
        EXPECT_EQ(m->NumBlocksProgGet(), 58u);
        skiptest::ExpectPlacement(h, 58, [&](unsigned s, u32 l) {
            return RefSkip(c.bad[s], l, 0, 64);
        });
    }
    // The Part's two translations.
    SchemeHarness h(SmallDevice(64, 6, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.set_bad_blocks(3, {11, 40});
    h.set_bad_blocks(0, {12});
    BadBlockMgr* m = h.construct_by_id(0x49);
    ASSERT_TRUE(h.initialize());
    h.power_up();
    u32 phys[4] = {};
    m->BlockNumTranslate(11, phys);
    EXPECT_EQ(phys[3], 12u);
    m->BlockNumTranslate(12, phys);
    EXPECT_EQ(phys[0], 13u);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_CMCS_Skip: dtor", "BadBlockMgr: dtor"}));
}

// A refused report raises "Failing device" once, after every socket is handled; the
// notification answers the framework's result.
TEST(CmcsSkip, RefusedReportsRaiseOnceAfterAllSockets) {
    {
        SchemeHarness h(SmallDevice(64, 6, 2));
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {3});
        ASSERT_NE(h.construct_by_id(0x49), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(h.host().miscompares().size(), 4u);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kCmcsFile, "Failing device");
    }
    {
        // The framework's refusal decides the result; the scheme's checks still run.
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_bad_blocks(1, {0});
        ASSERT_NE(h.construct_by_id(0x49), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        EXPECT_TRUE(h.power_up());
        EXPECT_EQ(h.host().miscompares().size(), 2u);
        EXPECT_EQ(h.host().errors().size(), 1u);
    }
    {
        // In a host that ends the operation at the error, every socket was reported before.
        SchemeHarness h(SmallDevice(64, 6, 2));
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {3});
        ASSERT_NE(h.construct_by_id(0x49), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
        h.power_up();
        EXPECT_EQ(h.host().miscompares().size(), 4u);
        EXPECT_EQ(h.host().errors().size(), 1u);
    }
}

// ------------------------------------------------------------------ Skip within PrivateArea

TEST(SkipPrivateArea, ProgramsAtMostThePrivateArea) {
    struct Case {
        u32 image_blocks;
        bool set;
        u32 setting;
        u32 count;
    } cases[] = {
        {64, true, 40, 40},
        {20, true, 40, 20},
        {64, true, 58, 58},
        {64, true, 0, 0},
    };
    const std::vector<std::vector<u32>> bad = {{2}, {}, {30, 31, 32}, {0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Geometry g = SmallLarge(64, 6);
        g.image_blocks = c.image_blocks;
        SchemeHarness h(g);
        h.set_random_image(1, h.geometry().image_blocks);
        if (c.set) h.host().set_param(kPrivate, c.setting);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
        BadBlockMgr* m = h.construct_by_id(0x6b);
        ASSERT_NE(m, nullptr);
        h.plat().clear_debug();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(Contains(h.plat().lines(), "BBMgr_Skip_PRA::Initialize ()"));
        EXPECT_TRUE(
            Contains(h.plat().lines(), "Blocks of Private Area=#" + std::to_string(c.setting)));
        EXPECT_EQ(m->NumBlocksProgGet(), c.count);
        EXPECT_EQ(m->NumBlocksReadGet(), c.count);
        h.power_up();
        ASSERT_TRUE(h.program());
        skiptest::ExpectPlacement(h, c.count, [&](unsigned s, u32 l) {
            return RefSkip(bad[s], l, 0, 64);
        });
        // Image blocks past the private area reach no device.
        for (unsigned s = 0; s < 4; ++s)
            for (const auto& p : h.device(s).pages) EXPECT_LT(p.second.logical, c.count);
    }
}

TEST(SkipPrivateArea, MissingSettingKeeps33) {
    SchemeHarness h(SmallLarge(64, 6));
    h.set_random_image(1, h.geometry().image_blocks);
    BadBlockMgr* m = h.construct_by_id(0x6b);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 553, kPraFile,
                          "Missed Special Feature 'Blocks of Private Area'");
    EXPECT_EQ(m->NumBlocksProgGet(), 33u);
    auto* p = dynamic_cast<BBMgr_Skip_PRA*>(m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_private_blocks, 33u);
    h.power_up();
    ASSERT_TRUE(h.program());
    skiptest::ExpectPlacement(h, 33, [](unsigned, u32 l) { return l; });
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Skip_PRA: dtor", "BadBlockMgr: dtor"}));
}

// Refusals: an area that bad blocks could push past the device end, a device that is not a
// large-page one; every check raises its own error, the first reason names the sockets.
TEST(SkipPrivateArea, Refusals) {
    {
        // 4096 blocks and a limit of 80: at most 4016.
        Geometry g = SmallLarge(4096, 80);
        g.image_blocks = 8;
        g.pages_per_block = 1;
        SchemeHarness h(g);
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kPrivate, 4020);
        BadBlockMgr* m = h.construct_by_id(0x6b);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kPraFile,
                              "the value of 'Blocks of Private Area' is over range!");
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_event_log();
        h.power_up();
        EXPECT_EQ(h.host().event_log().back(),
                  "the value of 'Blocks of Private Area' is over range! on Skt1");
    }
    {
        Geometry g = SmallLarge(4096, 80);
        g.image_blocks = 8;
        g.pages_per_block = 1;
        SchemeHarness h(g);
        h.host().set_param(kPrivate, 4016);
        BadBlockMgr* m = h.construct_by_id(0x6b);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 8u);
    }
    {
        // This build's small-page device: both errors, in order.
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kPrivate, 60);
        BadBlockMgr* m = h.construct_by_id(0x6b);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 2u);
        skiptest::ExpectError(h.host(), 0, 553, kPraFile,
                              "Only Large page devices supportted by this BBM now");
        skiptest::ExpectError(h.host(), 1, 553, kPraFile,
                              "the value of 'Blocks of Private Area' is over range!");
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_event_log();
        h.host().clear_miscompares();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(h.host().miscompares().size(), 4u);
        EXPECT_EQ(h.host().event_log().back(),
                  "Only Large page devices supportted by this BBM now on Skt1");
        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
    }
}
