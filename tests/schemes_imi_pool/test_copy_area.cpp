// "Bad Block Copy Area style" through the scheme harness: the replacements upward from the RBA's
// first block in the Part's cases, translation only (the image pages unchanged), an RBA left
// short by its own bad blocks, the size check over the blocks the job programs, the settings that
// refuse the scheme, and the destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_Bad_Block_Copy_Area.h"
#include "SchemeTestUtil.h"
#include "schemes_replacement/RbaRef.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using rbaref::BadSet;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_Bad_Block_Copy_Area.cpp";

struct Rig {
    Rig(const Geometry& g, std::uint32_t rba, std::uint32_t rba_blocks, const std::vector<BadSet>& bad)
        : h(g) {
        h.host().set_param("RBA area: Start block", rba);
        h.host().set_param("RBA area: Number of blocks", rba_blocks);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(5, 12);
        m = h.construct_by_id(0x89);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

}  // namespace

// The RBA at 3000 with 100 blocks: bad blocks 5 and 3001 give 3000 and 3002; 5, 6 and 3000 give
// 3001, 3002 and 3003; no bad blocks, the identity; logical blocks 0 to 2999 only, each page the
// image's, the shared checker over the program pass.
TEST(CopyArea, ReplacementsFromTheRbaStart) {
    const std::vector<BadSet> bad = {{5, 3001}, {5, 6, 3000}, {}, {7, 2999}};
    Rig r(SmallDevice(4096, 80, 2), 3000, 100, bad);
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    EXPECT_EQ(r.m->m_max_bad_blocks, 99u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 3000u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 3000u);
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), 3000u);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t> repl = rbaref::UpwardReplacements(bad[s], 3000, 3100);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[s]) to[b] = repl[j++];
        for (std::uint32_t l = 0; l < 3000; ++l)
            ASSERT_EQ(r.h.translation()[l][s], bad[s].count(l) ? to.at(l) : l) << l;
        for (std::uint32_t l = 0; l < 12; ++l)
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, r.h.translation()[l][s], l));
    }
    EXPECT_EQ(r.h.translation()[5][0], 3000u);
    EXPECT_EQ(r.m->m_bad_blk_list_p[0][1].replacement, 3002u);
    EXPECT_EQ(r.h.translation()[5][1], 3001u);
    EXPECT_EQ(r.h.translation()[6][1], 3002u);
    EXPECT_EQ(r.m->m_bad_blk_list_p[1][2].replacement, 3003u);
    harness::ExpectPlacementSound(r.h);
}

// The RBA's own bad blocks leave it short of the entries after them: the socket fails (DUT
// number s + 1) instead of being handed blocks past the RBA's end; its user block keeps its
// replacement.
TEST(CopyArea, RbaLeftShort) {
    Rig r(SmallDevice(256, 80, 2), 100, 4, {{}, {5, 100, 101}, {}, {}});
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Reserved block array too small, need:3 blocks on DUT2 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
    EXPECT_EQ(r.m->m_bad_blk_list_p[1][0].replacement, 102u);
    EXPECT_EQ(r.m->m_bad_blk_list_p[1][1].replacement, 103u);
    EXPECT_EQ(r.m->m_bad_blk_list_p[1][2].replacement, BB_NO_BLOCK);
}

// The image against the blocks the job programs: the smaller of the RBA start and the image's
// blocks less the RBA's, so that an image reaching into the RBA is refused (error 41) rather
// than programmed without its tail.
TEST(CopyArea, ImageSizeAgainstTheBlocksBelowTheRba) {
    struct Case {
        std::uint32_t image_blocks, rba, rba_blocks, blocks;
    };
    const Case cases[] = {{256, 100, 10, 100}, {120, 100, 30, 90}, {256, 246, 10, 246}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rba);
        Geometry g = SmallDevice(256, 80, 2);
        g.image_blocks = c.image_blocks;
        const std::uint32_t most = 528u * 2 * c.blocks;
        for (std::uint32_t bytes : {most, most + 1}) {
            SchemeHarness h(g);
            h.host().set_param("RBA area: Start block", c.rba);
            h.host().set_param("RBA area: Number of blocks", c.rba_blocks);
            h.set_image(std::vector<std::uint8_t>(bytes, 0x00));
            ASSERT_NE(h.construct_by_id(0x89), nullptr);
            h.host().clear_event_log();
            ASSERT_TRUE(h.initialize());
            EXPECT_EQ(h.host().event_log().back(), "Max user data size = " + std::to_string(most) + " bytes");
            ASSERT_EQ(h.host().errors().size(), bytes > most ? 1u : 0u);
            if (bytes > most) {
                EXPECT_EQ(h.host().errors()[0].code, 41u);
            }
        }
    }
}

// Settings that refuse the scheme: an RBA of no blocks or without its setting before the lists
// are sized, a missing start, an RBA past the device, an image larger than the device.
TEST(CopyArea, RefusedSetUps) {
    const char* const kStart = "RBA area: Start block";
    const char* const kSize = "RBA area: Number of blocks";
    struct Case {
        const char* what;
        std::uint32_t image_blocks;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;
        std::uint32_t limit;  // the lists' limit: as constructed when the size is unusable
    };
    const Case cases[] = {
        {"an RBA of no blocks", 256, {{kStart, 100}, {kSize, 0}},
         {"Invalid setting for \"RBA area: Number of blocks\""}, 80},
        {"no RBA size", 256, {{kStart, 100}}, {"Missing parameter: RBA area: Number of blocks"}, 80},
        {"no RBA start", 256, {{kSize, 10}}, {"Missing parameter: RBA area: Start block"}, 9},
        {"an RBA past the device and an image larger than it", 257, {{kStart, 250}, {kSize, 10}},
         {"Image blks exceed device blks", "RBA area exceeds device size."}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = SmallDevice(256, 80, 2);
        g.image_blocks = c.image_blocks;
        SchemeHarness h(g);
        for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
        BadBlockMgr* m = h.construct_by_id(0x89);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            skiptest::ExpectError(h.host(), i, 553, kFile, c.errors[i].c_str());
        EXPECT_EQ(m->m_max_bad_blocks, c.limit);
        skiptest::ExpectRefused(h, c.errors[0]);
    }
}

TEST(CopyArea, Destruction) {
    SchemeHarness h(SmallDevice(256, 80, 2));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    ASSERT_NE(h.construct_by_id(0x89), nullptr);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log().front(), "m_usRBAStartNo=100, m_usRBABlkAmount=10");
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_Bad_Block_Copy_Area: dtor", "BadBlockMgr: dtor"}));
}
