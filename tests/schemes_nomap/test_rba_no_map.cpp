// "RBA No Map style" through the scheme harness: the replacements of the two passes against
// the rule computed here (data blocks from the device top downward, the rest upward from P,
// one block on per list entry), windows of one block and of the whole image, blocks the host
// does not program, the runs meeting, socket independence, and the shared placement checker.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Blocks = std::vector<std::uint32_t>;
using Map = std::map<std::uint32_t, std::uint32_t>;

const std::uint32_t kId = 0x19;

// This build's device with a limit of 96: P = 4000.
Geometry Device4000() {
    Geometry g = Geometry::SmallPage();
    g.max_bad_blocks = 96;
    return g;
}

// An image whose blocks all hold data except `blank` (all 0xFF).
std::vector<std::uint8_t> ImageWithBlank(const Geometry& g, const std::set<std::uint32_t>& blank) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(g.image_blocks) * g.block_bytes(), 0xFF);
    for (std::uint32_t b = 0; b < g.image_blocks; ++b) {
        if (blank.count(b)) continue;
        // One non-erased byte per page is data enough; vary it with the block.
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            img[(static_cast<std::size_t>(b) * g.pages_per_block + p) * g.page_bytes()] =
                static_cast<std::uint8_t>(b);
    }
    return img;
}

// The rule, computed here from the Part's description for one socket: first pass down from N
// for listed blocks below P, programmed, not blank; second pass from P, the cursor raised by
// one for each entry after the first and past listed blocks for the unassigned ones.
Map Expected(const std::set<std::uint32_t>& bad, std::uint32_t p, std::uint32_t n,
             const std::set<std::uint32_t>& blank, const std::set<std::uint32_t>& unselected) {
    Map m;
    std::uint32_t down = n;
    for (std::uint32_t b : bad) {
        if (b >= p || blank.count(b) || unselected.count(b)) continue;
        do --down;
        while (bad.count(down));
        m[b] = down;
    }
    std::uint32_t c = p;
    std::size_t j = 0;
    for (std::uint32_t b : bad) {
        if (j++ > 0) ++c;
        if (m.count(b)) continue;
        while (bad.count(c)) ++c;
        m[b] = c;
    }
    return m;
}

struct Case {
    const char* name;
    Blocks bad;
    std::set<std::uint32_t> blank;
    std::set<std::uint32_t> unselected;
    Map want;  // from the worked examples
};

// Translation of socket s for each listed block.
Map Replacements(SchemeHarness& h, unsigned s, const std::set<std::uint32_t>& bad) {
    Map m;
    for (std::uint32_t b : bad) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(b, phys);
        m[b] = phys[s];
    }
    return m;
}

}  // namespace

TEST(RbaNoMap, ReplacementsOfBothPasses) {
    harness::ExpectRegistryRow(kId, "RBA No Map style", "..\\BBMgr_RBA_No_Map.cpp");
    const Case cases[] = {
        {"one data block", {10}, {}, {}, {{10, 4095}}},
        {"two data blocks", {10, 20}, {}, {}, {{10, 4095}, {20, 4094}}},
        {"4095 listed too", {10, 20, 4095}, {}, {}, {{10, 4094}, {20, 4093}, {4095, 4002}}},
        {"a blank image block", {10, 30}, {30}, {}, {{10, 4095}, {30, 4001}}},
        {"outside the program job", {10, 20}, {}, {10}, {{10, 4000}, {20, 4095}}},
        {"at P and above", {10, 4000, 4001}, {}, {}, {{10, 4095}, {4000, 4002}, {4001, 4003}}},
        {"a listed block on the upward run", {30, 4001}, {30}, {}, {{30, 4000}, {4001, 4002}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::set<std::uint32_t> bad(c.bad.begin(), c.bad.end());
        EXPECT_EQ(Expected(bad, 4000, 4096, c.blank, c.unselected), c.want);
        SchemeHarness h(Device4000());
        h.set_image(ImageWithBlank(h.geometry(), c.blank));
        for (std::uint32_t b : c.unselected) h.host().set_selected(BLOCK_SELECT_PROG, b, false);
        h.set_bad_blocks(2, c.bad);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 4000u);
        EXPECT_EQ(h.scheme()->NumBlocksReadGet(), 4000u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(Replacements(h, 2, bad), c.want);
        // The other sockets have no bad blocks: identity.
        u32 phys[4];
        h.scheme()->BlockNumTranslate(c.bad[0], phys);
        EXPECT_EQ(phys[0], c.bad[0]);
        EXPECT_EQ(phys[3], c.bad[0]);
        EXPECT_TRUE(harness::ReportMasks(h.host()).empty());
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Windows of one block and of the whole image give the same replacements; each socket's
// replacements follow its own list only; the program pass is sound by the shared checker.
TEST(RbaNoMap, WindowsAndSocketsAreIndependent) {
    Geometry g = harness::SmallDevice(256, 16, 4);  // P = 240
    const std::set<std::uint32_t> blank = {7, 100};
    const std::set<std::uint32_t> bad[4] = {{3, 7, 50, 239, 255}, {}, {100, 254}, {0 + 1, 2, 245}};
    std::vector<Map> got[2];
    const std::uint32_t windows[2] = {1, 256};
    for (int w = 0; w < 2; ++w) {
        SCOPED_TRACE(windows[w]);
        SchemeHarness h(g);
        h.set_window_blocks(windows[w]);
        h.set_image(ImageWithBlank(g, blank));
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, Blocks(bad[s].begin(), bad[s].end()));
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        for (unsigned s = 0; s < 4; ++s) {
            got[w].push_back(Replacements(h, s, bad[s]));
            EXPECT_EQ(got[w][s], Expected(bad[s], 240, 256, blank, {})) << "socket " << s;
        }
        // The window is back at block 0.
        ImagePageInfo info{};
        h.host().ImageWindowGet(&info);
        EXPECT_EQ(info.start_block, 0u);
        ASSERT_TRUE(h.program());
        harness::ExpectPlacementSound(h);
        EXPECT_TRUE(h.verify(10));
        EXPECT_TRUE(h.verify_faults().empty());
    }
    EXPECT_EQ(got[0], got[1]);
}

// The runs meet: on a reserve of four blocks, two data blocks take 63 and 62 from the top and
// the blank block's candidate (P + 2 = 62) falls on them. The socket fails and the block gets
// no block; the literal rule would hand out 62 twice. Another socket with room is unaffected.
TEST(RbaNoMap, RunsThatMeetFailTheSocket) {
    const Geometry g = harness::SmallDevice(64, 4, 2);  // P = 60
    u32 phys[4];
    {
        SchemeHarness h(g);
        h.set_image(ImageWithBlank(g, {5}));
        h.set_bad_blocks(0, {1, 2, 5});
        h.set_bad_blocks(1, {1, 5});
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{1u});
        EXPECT_EQ(
            harness::SchemeLines(h),
            (std::vector<std::string>{"Bad blocking scheme = RBA No Map style",
                                      "Reserved block array too small, need:3 blocks on DUT1 \n"}));
        h.scheme()->BlockNumTranslate(5, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK);
        EXPECT_EQ(phys[1], 61u);  // 1 took 63; P + 1 = 61
        h.scheme()->BlockNumTranslate(2, phys);
        EXPECT_EQ(phys[0], 62u);
    }
    // A run that would leave the device: 10 takes 60, 11 passes the listed 61 and 62 to 63,
    // and 61's candidate would be 64.
    SchemeHarness h2(g);
    h2.set_image(ImageWithBlank(g, {10, 11}));
    h2.set_bad_blocks(3, {10, 11, 61, 62});
    ASSERT_NE(h2.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h2.initialize());
    EXPECT_FALSE(h2.power_up());
    EXPECT_EQ(harness::ReportMasks(h2.host()), std::vector<unsigned>{8u});
    h2.scheme()->BlockNumTranslate(10, phys);
    EXPECT_EQ(phys[3], 60u);
    h2.scheme()->BlockNumTranslate(11, phys);
    EXPECT_EQ(phys[3], 63u);
    h2.scheme()->BlockNumTranslate(61, phys);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);
}

TEST(RbaNoMap, NoBadBlocksIsTheIdentityAndDestroyLines) {
    SchemeHarness h(harness::SmallDevice(64, 4, 2));
    h.set_random_image(1, 64);
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    for (std::uint32_t l = 0; l < 60; ++l)
        for (unsigned s = 0; s < 4; ++s) ASSERT_EQ(h.translation()[l][s], l);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgrRBA_No_Map: dtor", "BadBlockMgr: dtor"}));
}
