// "JCH 2500 Series" through the scheme harness: the fixed three parts with bad blocks in each,
// the spares of part 2 (12 and 13), the reserve out of the selection, the blocks from 2048 on
// (left out while blank, every socket failed when they hold data), a host that refuses a
// failure, and the refusals.
#include <gtest/gtest.h>

#include "BBMgr_JCH_Skip.h"
#include "FixedTestUtil.h"

using namespace fixedtest;
using fixedref::JchHome;

namespace {

const char* const kFile = "..\\BBMgr_JCH_Skip.cpp";
const u32 kId = 0x6e;

std::set<u32> Join(std::set<u32> a, const std::set<u32>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

}  // namespace

TEST(Jch, RowCountsAndDestructor) {
    harness::ExpectRegistryRow(kId, "JCH 2500 Series", kFile);
    SchemeHarness h(Device(2100));
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = Make(h, kId);
    EXPECT_EQ(m->NumBlocksProgGet(), 2100u);
    EXPECT_EQ(m->NumBlocksReadGet(), 2100u);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_JCH_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
}

// Bad blocks where the layout takes them: none; block 100 (logical 100 on 101, 2019 on 2020);
// twelve in part 2, at its ends too (2019 on 2031); bad blocks in the reserve and above 2048.
// Every socket passes, each logical block on the block computed here, the reserve out of the
// program selection with one commit, the blocks from 2048 on without a block.
TEST(Jch, LayoutsWithBadBlocks) {
    const std::vector<std::set<u32>> bad = {
        {}, {100}, Join(Join({21, 22, 500}, harness::BadRun(1000, 8)), {2030}), {2020, 2025, 2031, 2048, 2099}};
    SchemeHarness h(Device(2100));
    h.set_random_image(7, 2048);
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
    Make(h, kId);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(SchemeLines(h).empty());

    std::vector<sim::BlockSelectChange> want;
    for (u32 b = 2020; b <= 2031; ++b) want.push_back({BLOCK_SELECT_PROG, b, false});
    const auto& changes = h.host().block_select_changes();
    ASSERT_EQ(changes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(changes[i].kind, want[i].kind);
        EXPECT_EQ(changes[i].block, want[i].block);
        EXPECT_EQ(changes[i].selected, want[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);

    ASSERT_TRUE(h.program());
    ExpectLayout(h, [&](unsigned s, u32 l) {
        return l >= 2020 && l <= 2031 ? BB_NO_BLOCK : JchHome(bad[s], l);
    });
    // The format's examples.
    EXPECT_EQ(h.translation()[2019][0], 2019u);
    EXPECT_EQ(h.translation()[100][1], 101u);
    EXPECT_EQ(h.translation()[2019][1], 2020u);
    EXPECT_EQ(h.translation()[2019][2], 2031u);
    for (u32 l = 2048; l < 2100; ++l) EXPECT_EQ(h.translation()[l][3], BB_NO_BLOCK) << l;
    EXPECT_TRUE(h.host().errors().empty());
}

// The checks of the parts, all sockets at once: a bad block of part 3 (the format's example:
// 2040 on socket 0), two of part 1, thirteen in part 2, block 0. Each line names DUT s + 1 and
// each report carries data 0; the framework's own check comes first. A host that accepts them
// has the sockets out; one that refuses them gets the notification's refusal, and the refused
// sockets get no block at all.
TEST(Jch, PartChecks) {
    const std::vector<std::set<u32>> bad = {{2040}, {3, 7}, Join(harness::BadRun(21, 12), {2031}), {0}};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(Device(2100));
        h.set_random_image(3, 2048);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
        Make(h, kId);
        h.host().set_miscompare_answer(accept);
        EXPECT_EQ(h.power_up(), !accept);
        EXPECT_EQ(SchemeLines(h),
                  (std::vector<std::string>{
                      "Block 0 is bad on Skt1", "Bad Block in Part3 on DUT1",
                      "Bad Block in Part1 on DUT2", "Bad Block in Part1 on DUT2",
                      "too many bad blocks in part2, there is 13 bad blocks on DUT3 \n",
                      "Bad Block in Part1 on DUT4"}));
        EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{
                                         {8, 1}, {1, 0}, {2, 0}, {2, 0}, {4, 0}, {8, 0}}));
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.active_at_program(), accept ? 0u : 0xFu);
        for (u32 l = 0; l < 2100 && !accept; ++l)
            for (unsigned s = 0; s < 4; ++s)
                ASSERT_EQ(h.translation()[l][s], BB_NO_BLOCK) << "socket " << s << " logical " << l;
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
    }
}

// A host that refuses the failure of one socket: the others keep their maps and their data.
TEST(Jch, RefusedSocketLeavesOthersMapped) {
    SchemeHarness h(Device(2100));
    h.set_random_image(9, 2048);
    h.set_bad_blocks(0, {5});
    h.set_bad_blocks(2, {300, 301});
    Make(h, kId);
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    ASSERT_TRUE(h.program());
    const std::vector<std::set<u32>> bad = {{5}, {}, {300, 301}, {}};
    ExpectLayout(h, [&](unsigned s, u32 l) {
        return s == 0 || (l >= 2020 && l <= 2031) ? BB_NO_BLOCK : JchHome(bad[s], l);
    });
    EXPECT_TRUE(h.device(0).pages.empty());
}

// Logical blocks from 2048 on have no block. Blank, or not selected by the host, they lose
// nothing; holding data, every active socket fails at power-up with the framework's text and
// the blocks the image needs, and the host's answer is the notification's.
TEST(Jch, ImageBeyondTheLayout) {
    struct Case {
        const char* what;
        std::vector<u32> data;  // image blocks holding data
        bool deselect_2090;     // the host leaves block 2090 out of the job
        bool accept;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> fail2091 = {"To many bad blocks on Skt4, need:2091 blocks",
                                               "To many bad blocks on Skt3, need:2091 blocks",
                                               "To many bad blocks on Skt2, need:2091 blocks"};
    const Case cases[] = {
        {"blank", {0, 1, 2047}, false, true, none},
        {"data at 2090", {0, 2050, 2090}, false, true, fail2091},
        {"data at 2090, refused", {0, 2090}, false, false, fail2091},
        {"data at 2090, not selected", {0, 2090}, true, true, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(2100));
        h.set_present(3, false);
        SetImageBlocks(h, c.data);
        Make(h, kId);
        if (c.deselect_2090) h.host().set_selected(BLOCK_SELECT_PROG, 2090, false);
        h.host().set_miscompare_answer(c.accept);
        EXPECT_EQ(h.power_up(), !c.lines.empty() && !c.accept);
        EXPECT_EQ(SchemeLines(h), c.lines);
        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 3; ++s) {
            const bool out = !c.lines.empty() && c.accept;
            EXPECT_EQ(h.active_at_program() & (1u << s), out ? 0u : 1u << s);
            if (out) continue;
            for (u32 l = 2048; l < 2100; ++l) EXPECT_EQ(h.translation()[l][s], BB_NO_BLOCK);
            // A refused socket gets no block at all.
            EXPECT_EQ(h.translation()[0][s], c.lines.empty() ? 0u : BB_NO_BLOCK);
        }
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// A device smaller than the layout, no memory for a map, an image larger than the device:
// refused, the job programs nothing and every socket fails.
TEST(Jch, Refusals) {
    Geometry big_image = Device(2100);
    big_image.image_blocks = 2101;
    fixedtest::ExpectRefusal(kId, Device(2047), 0, 552, kFile,
                             "Fixed layout needs 2048 blocks, device has 2047");
    fixedtest::ExpectRefusal(kId, Device(2100), 1, 553, kFile, "memory not available");
    fixedtest::ExpectRefusal(kId, Device(2100), 4, 553, kFile, "memory not available");
    fixedtest::ExpectRefusal(kId, big_image, 0, 553, kFile, "Image blks exceed device blks");
}
