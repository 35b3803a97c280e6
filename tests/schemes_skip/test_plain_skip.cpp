// The plain skip aliases: "Thales Navigation Skip", "Skip DWORD Swap" and the three rows that
// build a plain BBMgr_Skip, each placing every socket's image past that socket's bad blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "BBMgr_Skip.h"
#include "BBMgr_Skip_DWSwap.h"
#include "BBMgr_Thales_Nav_Skip.h"
#include "SkipTestUtil.h"

using harness::SchemeHarness;
using skiptest::RefSkip;
using harness::SmallDevice;

namespace {

const std::uint32_t kAliases[] = {0x17, 0x2c, 0x7d, 0x80, 0x82};

// Bad blocks where the rule matters: the Part's 3 and 4, a run at the start, a run in the
// middle with more at the device end, none.
const std::vector<std::vector<u32>> kBad = {{3, 4}, {1, 2, 3}, {20, 21, 22, 61, 62, 63}, {}};

}  // namespace

TEST(PlainSkipAliases, EachSocketSkipsItsOwnBadBlocks) {
    for (std::uint32_t id : kAliases) {
        SCOPED_TRACE(id);
        SchemeHarness h(SmallDevice(64, 6, 4));
        h.set_random_image(1, h.geometry().image_blocks);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, kBad[s]);
        BadBlockMgr* m = h.construct_by_id(id);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        // 6 blocks held back for bad blocks.
        EXPECT_EQ(m->NumBlocksProgGet(), 58u);
        EXPECT_EQ(m->NumBlocksReadGet(), 58u);
        ASSERT_TRUE(h.program());
        skiptest::ExpectPlacement(h, 58, [&](unsigned s, u32 l) {
            return RefSkip(kBad[s], l, 0, 64);
        });
        // The Part's case: logical 3 -> 5 on socket 0, 3 on the socket without bad blocks.
        EXPECT_EQ(h.translation()[3][0], 5u);
        EXPECT_EQ(h.translation()[3][3], 3u);
        EXPECT_TRUE(h.read(2));
        EXPECT_TRUE(h.read_faults().empty());
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Each row builds its own class (three of them a plain BBMgr_Skip), with its destructor
// chain and its mark offset: only "Skip DWORD Swap" moves the factory-mark test, to 6.
TEST(PlainSkipAliases, ClassesDestructorsAndMarkOffset) {
    struct Case {
        std::uint32_t id;
        const char* name;
        const std::type_info& type;
        std::uint32_t mark_offset;
        std::vector<std::string> dtor;
    } cases[] = {
        {0x17,
         "Thales Navigation Skip",
         typeid(BBMgr_Thales_Nav_Skip),
         0,
         {"BBMgr_Thales_Nav_Skip: dtor", "BadBlockMgr: dtor"}},
        {0x2c,
         "Skip DWORD Swap",
         typeid(BBMgr_Skip_DWSwap),
         6,
         {"BBMgr_Skip_DWSwap: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        {0x7d, "JFFS2 Skip", typeid(BBMgr_Skip), 0, {"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        {0x80, "Skip dm64xx", typeid(BBMgr_Skip), 0, {"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        {0x82,
         "Skip with Atmel Hamming",
         typeid(BBMgr_Skip),
         0,
         {"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SmallDevice(16, 2, 1));
        h.set_random_image(1, h.geometry().image_blocks);
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(typeid(*m) == c.type);
        EXPECT_EQ(h.host().event_log().back(), std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(m->GetBadBlockMarkOffset(), c.mark_offset);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(harness::DestroyLines(h), c.dtor);
    }
}

// Past the device end a socket gets no block and an error 40 without text, from the scheme's
// own file, on every socket concerned, active or not.
TEST(PlainSkipAliases, PastTheDeviceEnd) {
    struct Case {
        std::uint32_t id;
        const char* file;
    } cases[] = {{0x17, "..\\BBMgr_Thales_Nav_Skip.cpp"}, {0x2c, "..\\BBMgr_Skip.cpp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SchemeHarness h(SmallDevice(64, 6, 4));
        h.set_random_image(1, h.geometry().image_blocks);
        h.set_bad_blocks(0, {10, 11});
        h.set_bad_blocks(2, {40});
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_TRUE(h.initialize());
        h.power_up();
        h.set_present(0, false);
        u32 phys[4] = {};
        m->BlockNumTranslate(62, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK);
        EXPECT_EQ(phys[1], 62u);
        EXPECT_EQ(phys[2], 63u);
        EXPECT_EQ(phys[3], 62u);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 40, c.file, nullptr);
        h.host().clear_errors();
        m->BlockNumTranslate(63, phys);
        EXPECT_EQ(phys[2], BB_NO_BLOCK);
        EXPECT_EQ(h.host().errors().size(), 2u);
    }
}

// Block 0 bad: the framework fails the socket ("Skt4" for socket index 0); logical 0 would go
// to block 1 there.
TEST(PlainSkipAliases, BlockZeroBad) {
    SchemeHarness h(SmallDevice(64, 6, 4));
    h.set_random_image(1, h.geometry().image_blocks);
    h.set_bad_blocks(0, {0, 5});
    BadBlockMgr* m = h.construct_by_id(0x17);
    ASSERT_TRUE(h.initialize());
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(h.host().event_log().back(), "Block 0 is bad on Skt4");
    ASSERT_EQ(h.host().miscompares().size(), 1u);
    EXPECT_EQ(h.host().miscompares()[0].mask, 0x1);
    u32 phys[4] = {};
    m->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 1u);
    m->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[0], 6u);
    EXPECT_EQ(phys[1], 4u);
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.device(0).pages.empty());
    EXPECT_TRUE(harness::CheckPlacement(h.placement()).empty());
}
