// The root of the Qualcomm family and its four aliases: their registry rows, the plain skip
// rule they all apply, their counts and their destructor chains.
#include <gtest/gtest.h>

#include "BBMgr_Qualcomm.h"
#include "PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

struct Row {
    u32 id;
    const char* name;
    const char* file;
};
const Row kRows[] = {
    {0x6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm.cpp"},
    {0x24, "Qualcomm MSM6100 V2 style", "..\\BBMgr_Qualcomm_V2.cpp"},
    {0x37, "Qualcomm MSM6280", "..\\BBMgr_Qualcomm6280.cpp"},
    {0x55, "Qualcomm MSM6250", "..\\BBMgr_Qualcomm6250.cpp"},
    {0x55, "Qualcomm MSM6250", "..\\BBMgr_Qualcomm6550.cpp"},
};

// The skip rule from block 0, stated independently: logical L on the (L + 1)-th good block.
u32 RefSkip(const std::set<u32>& bad, u32 logical, u32 blocks) {
    u32 good = 0;
    for (u32 b = 0; b < blocks; ++b) {
        if (bad.count(b)) continue;
        if (good++ == logical) return b;
    }
    return BB_NO_BLOCK;
}

}  // namespace

// The five rows are registered in this order, with their names and files; 0x55 is held by
// two of them and the registry's first-match rule picks BBMgr_Qualcomm6250.
TEST(Qualcomm, RegistryRows) {
    std::vector<std::string> files;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BB_SCHEME_ROW row;
        ASSERT_TRUE(BadBlockMgr::BBSchemeRowGet(i, &row));
        for (const Row& r : kRows) {
            if (std::string(row.file) != r.file) continue;
            EXPECT_EQ(row.id, r.id) << r.file;
            EXPECT_STREQ(row.name, r.name);
            files.push_back(row.file);
        }
    }
    std::vector<std::string> want;
    for (const Row& r : kRows) want.push_back(r.file);
    EXPECT_EQ(files, want);

    SchemeHarness h(Small(64));
    ASSERT_NE(h.construct_by_id(0x55), nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm6250*>(h.scheme()), nullptr);
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = Qualcomm MSM6250"));
}

// Every row maps the same image identically on the same bad-block pattern: the skip rule from
// block 0 per socket, min(image, device - limit) blocks programmed and read.
TEST(Qualcomm, FiveRowsMapAlike) {
    const std::set<u32> bad[4] = {{0, 5}, {3, 4, 63}, {}, {10, 11, 12, 13, 14, 15}};
    std::vector<std::vector<std::array<u32, 4>>> maps;
    const BB_SCHEME_CTR_FN ctrs[] = {BBMgr_Qualcomm::Construct, BBMgr_Qualcomm_V2::Construct,
                                     BBMgr_Qualcomm6280::Construct, BBMgr_Qualcomm6250::Construct,
                                     BBMgr_Qualcomm6550::Construct};
    for (BB_SCHEME_CTR_FN ctr : ctrs) {
        harness::Geometry g = Small(64, 8);
        g.image_blocks = 40;
        SchemeHarness h(g);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
        BadBlockMgr* m = h.construct(ctr);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->NumBlocksProgGet(), 40u);
        EXPECT_EQ(m->NumBlocksReadGet(), 40u);
        h.power_up();
        // Socket index 0 has block 0 bad: failed by the framework's check ("Skt4").
        EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{1u});
        EXPECT_TRUE(Logged(h.host(), "Block 0 is bad on Skt4"));
        h.program();
        for (unsigned s = 1; s < 4; ++s)
            for (u32 l = 0; l < 40; ++l) {
                ASSERT_EQ(h.translation()[l][s], RefSkip(bad[s], l, 64)) << s << " " << l;
                ExpectHolds(h, s, RefSkip(bad[s], l, 64), l);
            }
        ExpectPlacementSound(h);
        maps.push_back(h.translation());
        EXPECT_TRUE(h.host().errors().empty());
    }
    for (const auto& m : maps) EXPECT_EQ(m, maps[0]);
}

// The device minus the bad-block limit bounds the count; a limit above the device size
// leaves the image's count (unsigned).
TEST(Qualcomm, Counts) {
    struct Case {
        u32 image, max, want;
    } cases[] = {{64, 8, 56}, {30, 8, 30}, {64, 100, 64}};
    for (const Case& c : cases) {
        harness::Geometry g = Small(64, c.max);
        g.image_blocks = c.image;
        SchemeHarness h(g);
        BadBlockMgr* m = h.construct_by_id(0x6);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->NumBlocksProgGet(), c.want);
        EXPECT_EQ(m->NumBlocksReadGet(), c.want);
    }
}

TEST(Qualcomm, DestructorChains) {
    struct Case {
        BB_SCHEME_CTR_FN ctr;
        std::vector<std::string> lines;
    } cases[] = {
        {BBMgr_Qualcomm::Construct,
         {"BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        {BBMgr_Qualcomm_V2::Construct,
         {"BBMgr_Qualcomm_V2: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}},
        {BBMgr_Qualcomm6280::Construct,
         {"BBMgr_Qualcomm6280: dtor", "BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor",
          "BadBlockMgr: dtor"}},
        {BBMgr_Qualcomm6250::Construct,
         {"BBMgr_Qualcomm6250: dtor", "BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor",
          "BadBlockMgr: dtor"}},
        {BBMgr_Qualcomm6550::Construct,
         {"BBMgr_Qualcomm6550: dtor", "BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor",
          "BadBlockMgr: dtor"}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(Small(64));
        ASSERT_NE(h.construct(c.ctr), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(DestroyLines(h), c.lines);
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// No settings of their own: a construction and Initialize ask only the framework's.
TEST(Qualcomm, NoSettingsOfTheirOwn) {
    SchemeHarness h(Small(64));
    BadBlockMgr* m = h.construct(BBMgr_Qualcomm::Construct);
    ASSERT_TRUE(h.initialize());
    for (const std::string& n : h.host().params_asked())
        EXPECT_TRUE(n == "Required good block area: Start block" ||
                    n == "Required good block area: Number of blocks" || n == "Spare area")
            << n;
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
}
