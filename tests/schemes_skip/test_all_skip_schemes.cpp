// What every scheme of this family shares, row by row: its registry row, a clean Initialize
// with its settings, the framework's checks after the power-up scan (too many bad blocks,
// block 0, the required-good area), the skip placement on the sockets that pass, and all host
// memory back after destruction.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "SkipTestUtil.h"

using harness::SchemeHarness;
using skiptest::RefSkip;

namespace {

struct Row {
    std::uint32_t id;
    const char* name;
    u32 first_skip;  // logical blocks from 1 on are counted from this block (0: from 0)
};

const Row kRows[] = {
    {0x17, "Thales Navigation Skip", 0},
    {0x2c, "Skip DWORD Swap", 0},
    {0x3c, "Skip with Specail Bad Block Mark", 0},
    {0x47, "Skip with Specail Bad Block flag", 0},
    {0x49, "CMCS Skip Bad Blocks", 0},
    {0x50, "Centrality Skip", 0},
    {0x53, "Pantech Algirhtm4", 1},
    {0x62, "Skip Bad Blocks for MLC", 0},
    {0x6b, "Skip Bad Blocks within PrivateArea", 0},
    {0x6d, "Centrality Skip", 0},
    {0x7d, "JFFS2 Skip", 0},
    {0x80, "Skip dm64xx", 0},
    {0x82, "Skip with Atmel Hamming", 0},
    {0x8a, "Skip bad blocks MLC2", 0},
    {0x90, "Skip with Specail Bad Block Mark2", 0},
    {0x96, "Magellan Navigation large blocks", 0},
};

}  // namespace

TEST(AllSkipSchemes, FrameworkChecksPlacementAndMemory) {
    // A large-page device (the private-area scheme serves no other) of 64 blocks, 6 allowed.
    // Socket 0: one bad block too many; 1: block 0; 2: a bad block in the required-good area
    // [20, 24); 3: bad blocks in runs and at the device end.
    const std::vector<std::vector<u32>> bad = {
        {30, 31, 32, 33, 34, 35, 36}, {0, 40}, {22}, {12, 13, 44, 45, 46, 63}};
    const std::vector<std::string> framework = {"To many bad blocks on Skt4, need:8 blocks",
                                                "Block 0 is bad on Skt3",
                                                "Bad block in Required good block area on Skt2"};
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        SchemeHarness h(skiptest::SmallLarge(64, 6));
        h.set_random_image(r.id, 40);
        h.host().set_param("Required good block area: Start block", 20);
        h.host().set_param("Required good block area: Number of blocks", 4);
        h.host().set_param("Bad Block Marker Offset", 7);
        h.host().set_param("Blocks of Private Area", 50);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
        const std::size_t live = h.host().live_blocks();
        BadBlockMgr* m = h.construct_by_id(r.id);
        ASSERT_NE(m, nullptr);
        BB_SCHEME_ROW row{};
        bool listed = false;
        for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i)
            if (BadBlockMgr::BBSchemeRowGet(i, &row) && row.id == r.id) {
                listed = true;
                break;
            }
        ASSERT_TRUE(listed);
        EXPECT_STREQ(row.name, r.name);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty())
            << h.host().errors()[0].file << " " << h.host().errors()[0].text;
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());

        // The framework's three lines come first, in socket order; the schemes with rules of
        // their own report after them.
        const std::vector<std::string>& log = h.host().event_log();
        std::vector<std::string> lines;
        for (const std::string& l : log)
            if (l.compare(0, 3, "Skt") != 0 || l.find("bad blocks=") == std::string::npos)
                lines.push_back(l);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3), framework);
        EXPECT_EQ(h.host().miscompares().size(), lines.size());
        EXPECT_EQ(h.host().active_mask(), 0x8);

        ASSERT_TRUE(h.program());
        const u32 count = m->NumBlocksProgGet();
        EXPECT_EQ(count, r.id == 0x53 ? 64u : r.id == 0x6b ? 50u : 58u);
        const std::set<u32> bad3(bad[3].begin(), bad[3].end());
        skiptest::ExpectPlacement(h, count, [&](unsigned, u32 l) {
            if (r.first_skip && l == 0) return 0u;
            return RefSkip(bad3, l, r.first_skip, 64);
        });
        EXPECT_TRUE(h.host().errors().empty());
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
        EXPECT_TRUE(h.host().faults().empty());
    }
}
