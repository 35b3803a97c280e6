// "PAN No Map style" through the scheme harness: the managed area by page and block size, the
// reserve handed out from its top past listed blocks, the selection changes without a commit,
// the socket with more listed blocks than the reserve, the device that no table row fits
// (with a host that ends the construction), and the shared placement checker.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Blocks = std::vector<std::uint32_t>;

const std::uint32_t kId = 0x7f;

Geometry Pages(std::uint32_t words, std::uint32_t ppb, std::uint32_t blocks) {
    Geometry g = harness::SmallDevice(blocks, 80, ppb);
    g.page_words = words;
    g.spare_words = words / 32;
    g.image_blocks = blocks;
    return g;
}

}  // namespace

// The table's rows and the count of image blocks walked: min(image, A - R).
TEST(PanNoMap, ManagedAreaByGeometry) {
    harness::ExpectRegistryRow(kId, "PAN No Map style", "..\\BBMgr_PAN_No_Map.cpp");
    struct Row {
        Geometry g;
        std::uint32_t user;  // A - R
    };
    const Row rows[] = {
        {Geometry::SmallPage(), 992},  // 1024 - 32
        {Pages(2048, 64, 1024), 480},  // 512 - 32
        {Pages(4096, 64, 512), 240},   // 256 - 16
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.g.page_words);
        SchemeHarness h(r.g);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), r.user);
        EXPECT_EQ(h.scheme()->NumBlocksReadGet(), r.user);
        EXPECT_TRUE(h.host().errors().empty());
    }
    // A smaller image walks its own blocks only.
    Geometry g = Geometry::SmallPage();
    g.image_blocks = 40;
    SchemeHarness h(g);
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 40u);
}

// Blocks A - R .. N - 1 leave the program selection, one call each, ascending, and no commit.
TEST(PanNoMap, SelectionWithoutCommit) {
    SchemeHarness h;
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    const std::vector<sim::BlockSelectChange>& c = h.host().block_select_changes();
    ASSERT_EQ(c.size(), 4096u - 992u);
    for (std::size_t i = 0; i < c.size(); ++i) {
        ASSERT_EQ(c[i].kind, BLOCK_SELECT_PROG);
        ASSERT_EQ(c[i].block, 992u + i);
        ASSERT_FALSE(c[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 0u);
    EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 991));
    EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 992));
}

// The replacements of the worked examples, each socket on its own list; the program pass
// is sound.
TEST(PanNoMap, ReplacementsFromTheReserveTop) {
    Geometry g = Geometry::SmallPage();
    g.image_blocks = 1024;
    SchemeHarness h(g);
    h.set_random_image(3, 8);
    const Blocks bad[4] = {{5}, {5, 6}, {5, 1023}, {5, 2000, 4095}};
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    const std::map<std::uint32_t, std::array<std::uint32_t, 4>> want = {
        {5, {1023, 1023, 1022, 1023}},
        {6, {6, 1022, 6, 6}},
        {7, {7, 7, 7, 7}},
        {991, {991, 991, 991, 991}},
    };
    for (const auto& w : want) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(w.first, phys);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(phys[s], w.second[s]) << w.first << " socket " << s;
    }
    EXPECT_TRUE(harness::ReportMasks(h.host()).empty());
    ASSERT_TRUE(h.program());
    harness::ExpectPlacementSound(h);
    harness::ExpectHolds(h, 2, 1022, 5);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgrPAN_No_Map: dtor", "BadBlockMgr: dtor"}));
}

// 33 listed blocks against a reserve of 32: the socket fails with its line; with all of them
// in the user area the reserve runs out too and error 40 follows once, after every socket.
// Listed blocks outside the managed area count as well.
TEST(PanNoMap, MoreListedBlocksThanTheReserve) {
    SchemeHarness h;
    h.set_random_image(4, 8);
    harness::SetAllBad(
        h, {harness::BadRun(100, 33), harness::BadRun(2000, 33), {}, harness::BadRun(100, 33)});
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 8u}));
    EXPECT_EQ(harness::SchemeLines(h),
              (std::vector<std::string>{"Bad blocking scheme = PAN No Map style",
                                        "Too many bad blocks in SKT4 (33 bad blks)",
                                        "Too many bad blocks in SKT3 (33 bad blks)",
                                        "Too many bad blocks in SKT1 (33 bad blks)"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 40u);
    EXPECT_EQ(h.host().errors()[0].text, "Too many bad blocks in Device");
    // The 33rd block of the run found no reserve block; the 32nd took the last one.
    u32 phys[4];
    h.scheme()->BlockNumTranslate(132, phys);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    h.scheme()->BlockNumTranslate(131, phys);
    EXPECT_EQ(phys[0], 992u);
    EXPECT_EQ(phys[1], 131u);
}

// A device smaller than its managed area would hold the reserve past its end: refused.
TEST(PanNoMap, DeviceSmallerThanTheManagedArea) {
    SchemeHarness h(harness::SmallDevice(128, 8, 32));
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 552u);
    EXPECT_EQ(h.host().errors()[0].text, "Managed area needs 1024 blocks, device has 128");
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
}

// 1024-word pages fit no row: error 40 at construction, nothing walked, every active socket
// failed after the scan. A host that ends the construction inside that error gets the pool
// block back.
TEST(PanNoMap, DeviceNotInTable) {
    {
        SchemeHarness h(harness::Geometry::Wide16(1024));
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].text, "Device with these parameters is not found in table");
        EXPECT_EQ(h.host().alloc_calls(), 0u);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
    }
    {
        SchemeHarness h(harness::Geometry::Wide16(1024));
        const u32 before = LM_Phapi::AlignedBufCount();
        h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
        EXPECT_EQ(h.construct_by_id(kId), nullptr);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);
        EXPECT_EQ(h.host().live_blocks(), 0u);
    }
}

// No memory for the maps: 553 "memory not available" and the scheme refused.
TEST(PanNoMap, MapsRefused) {
    SchemeHarness h;
    h.host().set_memalloc_fail_at(2);
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].text, "memory not available");
    EXPECT_EQ(h.host().live_blocks(), 0u);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
}
