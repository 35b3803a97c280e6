// The two basic schemes: None (block for block, bad blocks included) and Skip (each socket's
// image shifted past its bad blocks), directly and driven through the scheme harness.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BBMgr_None.h"
#include "BBMgr_Skip.h"
#include "BbmTestUtil.h"
#include "PlacementChecker.h"
#include "RefSkip.h"
#include "SchemeHarness.h"

using namespace bbmtest;
using harness::Geometry;
using harness::SchemeHarness;

namespace {

// Checks where the None and Skip schemes place logical blocks, from single BlockNumTranslate calls
// with hand-made bad-block lists up to whole program and read jobs. Tests that need a scheme alone
// build it with MakeSkip, then call Initialize, report bad blocks per socket mask and end with
// DeleteObj themselves. The others let the harness construct, initialize, power up and program, in
// that order, and then inspect the simulated devices, the event log and the raised errors. Skip's
// results are also held against RefSkip, a separate calculation of the same rule.
BBMgr_Skip* MakeSkip(SchemeHarness& h, std::uint32_t max = 80) {
    h.geometry();
    BB_SCHEME_PARAMS p = h.params();
    // Changes only this copy of the parameters, so the limit given here replaces the one from the
    // harness geometry.
    p.max_bad_blocks = max;
    BadBlockMgr* s = h.host().call([&] { return BBMgr_Skip::Construct(&p); },
                                   static_cast<BadBlockMgr*>(nullptr));
    return static_cast<BBMgr_Skip*>(s);
}

// A subclass that programs fewer blocks: the read count follows.
class ShortSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    u32 NumBlocksProgGet() override { return 17; }
};

}  // namespace

// ------------------------------------------------------------------ None

TEST(BasicNone, BlockForBlock) {
    Geometry g = Geometry::SmallPage();
    g.image_blocks = 5000;  // more image blocks than the device has
    SchemeHarness h(g);
    BadBlockMgr* s = h.construct_by_id(0x0);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(h.initialize());
    // Programming is limited to the 4096 blocks of the device, while the read count follows the
    // image even beyond it.
    EXPECT_EQ(s->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(s->NumBlocksReadGet(), 5000u);
    for (u32 l : {0u, 1u, 77u, 4095u}) {
        u32 phys[4] = {};
        s->BlockNumTranslate(l, phys);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], l);
    }
    // A logical block beyond the device has no block.
    u32 phys[4] = {};
    // 4096 is the first number past the device. It gives no block on all four sockets and, as the
    // last check shows, raises no error.
    s->BlockNumTranslate(4096, phys);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], BB_NO_BLOCK);
    EXPECT_TRUE(h.host().errors().empty());
}

// With an image smaller than the device both counts follow the image.
TEST(BasicNone, CountsWithASmallerImage) {
    Geometry g = Geometry::SmallPage();
    g.image_blocks = 100;
    SchemeHarness h(g);
    BadBlockMgr* s = h.construct(BBMgr_None::Construct);
    EXPECT_EQ(s->NumBlocksProgGet(), 100u);
    EXPECT_EQ(s->NumBlocksReadGet(), 100u);
}

// No socket fails because of its bad blocks, block 0 or the required-good area.
TEST(BasicNone, BadBlocksFailNoSocket) {
    Geometry g = Geometry::SmallPage();
    // Several grounds for a failure are present at once: five bad blocks against a limit of 2,
    // block 0 among them, and all five inside the required-good area of blocks 0 to 99.
    g.max_bad_blocks = 2;
    SchemeHarness h(g);
    h.host().set_param("Required good block area: Start block", 0);
    h.host().set_param("Required good block area: Number of blocks", 100);
    h.set_bad_blocks(0, {0, 1, 2, 3, 50});
    ASSERT_NE(h.construct_by_id(0x0), nullptr);
    ASSERT_TRUE(h.initialize());
    // Drops what construction and initialization may have logged, so the count below covers
    // power-up alone.
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    // Only the listing went to the event log.
    ASSERT_EQ(h.host().event_log().size(), 4u);
    // Skt4 is how the log names socket index 0, the one given the bad blocks. The total of 5 is
    // reported although only three are listed.
    EXPECT_EQ(h.host().event_log()[0], "Skt4 bad blocks= < 5> found(only  3 listed) 0, 1, 2,");
}

// Setting 1 moves the marker to offset 48, but only with 2048-word pages; with 512 or 1024 words
// it raises error 553 and the offset stays 0. Setting 0, setting 2 and a missing setting all leave
// 0 without an error.
TEST(BasicNone, MarkerOffsetSetting) {
    struct Case {
        std::uint32_t page_words;
        bool set;
        std::uint32_t value;
        std::uint32_t offset;
        bool error;
    } cases[] = {
        {2048, true, 1, 48, false}, {512, true, 1, 0, true},   {2048, true, 0, 0, false},
        {2048, true, 2, 0, false},  {2048, false, 0, 0, false}, {1024, true, 1, 0, true},
    };
    for (const Case& c : cases) {
        Geometry g = Geometry::LargePage(64);
        // Only the page size is replaced; the rest of the large-page geometry stays the same in
        // every case.
        g.page_words = c.page_words;
        SchemeHarness h(g);
        if (c.set) h.host().set_param("Bad Block Marker Offset", c.value);
        BadBlockMgr* s = h.construct(BBMgr_None::Construct);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetBadBlockMarkOffset(), c.offset);
        if (c.error)
            ExpectOneError(h.host(), 553, 108, kNoneFile, "Invalid setting for \"BB Marker Offset\"");
        else
            EXPECT_TRUE(h.host().errors().empty());
    }
}

TEST(BasicNone, DestructorChain) {
    SchemeHarness h;
    ASSERT_NE(h.construct_by_id(0x0), nullptr);
    ASSERT_TRUE(h.initialize());
    // Clears the earlier output so that the comparison sees the destructor lines alone, the
    // derived class before its base.
    h.plat().clear_debug();
    h.destroy();
    EXPECT_EQ(h.plat().lines(), (std::vector<std::string>{"BBMgr_None: dtor", "BadBlockMgr: dtor"}));
}

// Through the harness: with bad blocks, None puts image data onto them and the checker says
// so; nothing else is wrong.
TEST(BasicNone, HarnessShowsDataOnBadBlocks) {
    Geometry g = Geometry::SmallPage();
    g.dev_blocks = g.image_blocks = 64;
    SchemeHarness h(g);
    h.set_random_image(3, 64);
    h.set_bad_blocks(1, {5});
    ASSERT_NE(h.construct_by_id(0x0), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    // The job itself succeeds: None does not treat writing to a bad block as a failure, and only
    // the placement check below finds it.
    ASSERT_TRUE(h.program());
    std::vector<std::string> v = harness::CheckPlacement(h.placement());
    // None maps logical block 5 to physical block 5, so exactly this one finding is expected, and
    // for socket index 1 only.
    EXPECT_EQ(v, std::vector<std::string>{"socket index 1: bad block 5 holds image data of logical block(s) 5"});
}

// ------------------------------------------------------------------ Skip

TEST(BasicSkip, BlockCounts) {
    // The expected count is the smaller of the image size and the device size less the limit: 4096
    // - 80 = 4016, while an image of 1000 stays 1000. With a limit of 5000 the unsigned difference
    // wraps to 4294966392, so the image size of 4096 wins.
    struct Case {
        std::uint32_t image, dev, max, want;
    } cases[] = {
        {4096, 4096, 80, 4016}, {1000, 4096, 80, 1000}, {4016, 4096, 80, 4016},
        {4096, 4096, 4096, 0},  {4096, 4096, 5000, 4096},  // the limit above the device wraps
        {0, 4096, 80, 0},
    };
    for (const Case& c : cases) {
        Geometry g = Geometry::SmallPage();
        g.image_blocks = c.image;
        g.dev_blocks = c.dev;
        g.max_bad_blocks = c.max;
        SchemeHarness h(g);
        BadBlockMgr* s = h.construct(BBMgr_Skip::Construct);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->NumBlocksProgGet(), c.want) << c.image << "/" << c.dev << "/" << c.max;
        EXPECT_EQ(s->NumBlocksReadGet(), c.want);
    }
    SchemeHarness h;
    BB_SCHEME_PARAMS p = h.params();
    // Built straight from the harness parameters, not through the harness, so the test has to
    // delete it itself. The 17 shows that the read count is taken from the overridden
    // NumBlocksProgGet.
    BadBlockMgr* s = BBSchemeConstruct<ShortSkip>(&p);
    EXPECT_EQ(s->NumBlocksReadGet(), 17u);
    s->DeleteObj();
}

// Each bad block from the start up to the current target pushes the target on by one, and the new
// target is checked again. With 6, 7, 8 and 10 bad, logical 7 goes to 8, 9, 10 and then 11. With
// 6, 8, 10 and 12 bad, logical 6 stops at 7, because 8 lies beyond it.
TEST(BasicSkip, SkipRuleCases) {
    struct Case {
        const char* what;
        std::vector<u32> bad;
        u32 start, logical, want;
    } cases[] = {
        {"no bad blocks", {}, 0, 9, 9},
        {"before the bad run", {3, 4}, 0, 2, 2},
        {"onto the bad run", {3, 4}, 0, 3, 5},
        {"past the bad run", {3, 4}, 0, 4, 6},
        {"start 4: block 3 below the start", {3, 4}, 4, 3, 3},
        {"start 4: block 4 counts", {3, 4}, 4, 4, 5},
        {"block 0 bad", {0, 5}, 0, 0, 1},
        {"block 0 and 5 bad", {0, 5}, 0, 4, 6},
        {"bad blocks below the start never count", {1, 2}, 3, 3, 3},
        {"a good block between bad ones", {6, 8, 10, 12}, 0, 6, 7},
        {"a chain reached step by step", {6, 7, 8, 10}, 0, 7, 11},
        {"the device's last block", {100}, 0, 4094, 4095},
    };
    for (const Case& c : cases) {
        SchemeHarness h;
        BBMgr_Skip* s = MakeSkip(h);
        s->Initialize();
        // Mask 0x1 reports the block for socket index 0 only, which leaves socket index 1 as the
        // unshifted control.
        for (u32 b : c.bad) s->ReportBadBlock(0x1, b);
        u32 phys[4] = {};
        s->BlockNumTranslate(c.logical, phys, c.start);
        EXPECT_EQ(phys[0], c.want) << c.what;
        EXPECT_EQ(phys[1], c.logical) << c.what;  // no bad blocks on the other sockets
        // Leaving out the start argument must give the same answer as a start of 0.
        if (c.start == 0) {
            u32 two[4] = {};
            s->BlockNumTranslate(c.logical, two);
            EXPECT_EQ(two[0], c.want) << c.what;
        }
        EXPECT_TRUE(h.host().errors().empty()) << c.what;
        s->DeleteObj();
    }
}

// From block 0 the rule puts logical block L on the block with exactly L good blocks before
// it, socket by socket.
TEST(BasicSkip, SkipRuleAgainstGoodBlockCounting) {
    // The fixed seed gives the same bad blocks on every run.
    std::mt19937 rng(7);
    SchemeHarness h;
    BBMgr_Skip* s = MakeSkip(h);
    s->Initialize();
    std::vector<u32> bad[4];
    for (int k = 0; k < 4; ++k) {
        std::vector<u32> all;
        for (u32 b = 0; b < 4096; ++b)
            if (rng() % 60 == 0) all.push_back(b);
        // Cuts the list to the limit MakeSkip sets by default, keeping the lowest numbers. With at
        // most 80 bad blocks, all 4016 logical blocks fit on the device.
        all.resize(std::min<size_t>(all.size(), 80));
        bad[k] = all;
        for (u32 b : all) s->ReportBadBlock(static_cast<u16>(1u << k), b);
    }
    // Every thirteenth logical block is sampled, from 0 up to 4004.
    for (u32 l = 0; l < s->NumBlocksProgGet(); l += 13) {
        u32 phys[4] = {};
        s->BlockNumTranslate(l, phys);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(phys[k], harness::RefSkip(bad[k], l, 0, 4096)) << l << " on " << k;
    }
    EXPECT_TRUE(h.host().errors().empty());
    s->DeleteObj();
}

// A target pushed to the device end raises 40 from the scheme's file on every socket,
// active or not, and hands out no block there.
TEST(BasicSkip, DeviceEndOnAnInactiveSocket) {
    Geometry g = Geometry::SmallPage();
    g.dev_blocks = g.image_blocks = 8;
    // With 8 blocks and a limit of 3 the scheme offers logical blocks 0 to 4, which fit whatever
    // three blocks are bad. The test therefore asks for logical block 5 directly to reach the
    // device end.
    g.max_bad_blocks = 3;
    SchemeHarness h(g);
    h.set_present(3, false);
    BBMgr_Skip* s = MakeSkip(h, 3);
    s->Initialize();
    // Mask 0x8 is socket index 3, the one set as not present. Blocks 5, 6 and 7 push logical 5 to
    // 8, one past the last block.
    s->ReportBadBlock(0x8, 5);
    s->ReportBadBlock(0x8, 6);
    s->ReportBadBlock(0x8, 7);
    u32 phys[4] = {};
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 5u);
    EXPECT_EQ(phys[1], 5u);
    EXPECT_EQ(phys[2], 5u);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);
    ExpectOneError(h.host(), 40, 209, kSkipFile, nullptr);

    // Throw mode: every socket already has its answer when the host ends the operation.
    h.host().clear_errors();
    // In this mode the raised error ends the call, which then returns false, so the answers can
    // only have been stored before the error was raised.
    h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    // Filled with 1, a value that neither checked socket should return, so an entry left unwritten
    // would show.
    u32 phys2[4] = {1, 1, 1, 1};
    EXPECT_FALSE(h.host().call([&] { s->BlockNumTranslate(5, phys2); }));
    EXPECT_EQ(phys2[3], BB_NO_BLOCK);
    EXPECT_EQ(phys2[0], 5u);
    EXPECT_EQ(h.host().errors().size(), 1u);
    s->DeleteObj();
}

TEST(BasicSkip, DestructorChain) {
    SchemeHarness h;
    ASSERT_NE(h.construct_by_id(0x1), nullptr);
    ASSERT_TRUE(h.initialize());
    // Taken after initialization, so the difference of 4 below counts what destroying the scheme
    // releases.
    const std::size_t heap = h.rig.os.live_heap_blocks();
    h.plat().clear_debug();
    h.destroy();
    EXPECT_EQ(h.plat().lines(), (std::vector<std::string>{"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap - 4);
}

// Socket index 0 with bad blocks 0 and 5, socket index 1 with none: block 0 fails socket
// index 0 at power-up; the others are placed past their own bad blocks.
TEST(BasicSkip, BlockZeroBadFailsTheSocket) {
    // The two passes cover both host answers. If the miscompare is accepted, socket index 0 is
    // marked failed and power_up returns false; if it is refused, the socket is not marked and
    // power_up returns true.
    for (bool accept : {true, false}) {
        Geometry g = Geometry::SmallPage();
        g.dev_blocks = g.image_blocks = 64;
        g.max_bad_blocks = 4;
        SchemeHarness h(g);
        h.set_random_image(5, 64);
        h.host().set_miscompare_answer(accept);
        h.set_bad_blocks(0, {0, 5});
        h.set_bad_blocks(2, {7});
        BadBlockMgr* s = h.construct_by_id(0x1);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_EQ(h.power_up(), !accept);
        // Four lines as in the None test, followed by the one about block 0.
        ASSERT_EQ(h.host().event_log().size(), 5u);
        EXPECT_EQ(h.host().event_log()[4], "Block 0 is bad on Skt4");
        ASSERT_EQ(h.host().miscompares().size(), 1u);
        EXPECT_EQ(h.host().miscompares()[0].mask, 0x1);
        EXPECT_EQ(h.host().miscompares()[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(h.host().miscompares()[0].address, 0u);
        EXPECT_EQ(h.host().miscompares()[0].data, 1u);
        EXPECT_EQ(h.host().socket_failed(0), accept);

        // Translation goes on for socket index 0 whether or not it was failed. Logical 0 moves to
        // 1 past bad block 0; logical 4 becomes 5, which is bad too, and ends on 6.
        u32 phys[4] = {};
        s->BlockNumTranslate(0, phys);
        EXPECT_EQ(phys[0], 1u);
        EXPECT_EQ(phys[1], 0u);
        s->BlockNumTranslate(4, phys);
        EXPECT_EQ(phys[0], 6u);
        EXPECT_EQ(phys[1], 4u);
        EXPECT_EQ(phys[2], 4u);
        s->BlockNumTranslate(7, phys);
        EXPECT_EQ(phys[2], 8u);

        // Programming must succeed after either answer; what differs is whether socket index 0
        // receives pages.
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.device(0).pages.empty(), accept);  // a failed socket takes no part
        EXPECT_TRUE(harness::CheckPlacement(h.placement()).empty());
    }
}

// Through the harness on every geometry: four sockets with their own bad blocks; each
// physical block gets the pages of the logical block the independent count gives, bad
// blocks get nothing, and the read-back image equals the programmed one.
TEST(BasicSkip, WholeJobOnEveryGeometry) {
    const Geometry geometries[] = {Geometry::SmallPage(), Geometry::LargePage(128),
                                   Geometry::Wide16(128)};
    for (const Geometry& g0 : geometries) {
        Geometry g = g0;
        // Shortens the 4096-block geometry to 200 blocks, which still leaves room for the highest
        // fixed bad block, 113, and a separate last block.
        if (g.dev_blocks == 4096) g.dev_blocks = g.image_blocks = 200;
        // Equal to the longest list below, so socket index 2 uses up its whole limit.
        g.max_bad_blocks = 6;
        SCOPED_TRACE("page words " + std::to_string(g.page_words) + ", width " +
                     std::to_string(g.data_width));
        SchemeHarness h(g);
        h.set_window_blocks(37);
        h.set_random_image(11, g.image_blocks);
        // The lists cover a run near the start, no bad blocks, two separate runs, and the last
        // block alone. Block 0 is good on each socket, so power-up reports no miscompare. On
        // socket index 0, logical 0 stays on 0 and logical 1 moves to 4.
        const std::vector<u32> bad[4] = {{1, 2, 3}, {}, {100, 101, 110, 111, 112, 113}, {g.dev_blocks - 1}};
        for (int k = 0; k < 4; ++k) h.set_bad_blocks(k, bad[k]);
        BadBlockMgr* s = h.construct_by_id(0x1);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        // Six blocks are held back for the limit on all sockets, also on the one without bad
        // blocks: 200 image blocks give 194 programmed ones.
        const u32 count = g.image_blocks - 6;
        ASSERT_EQ(h.translation().size(), count);
        // A copy, because the read-back further down overwrites the host's image buffer.
        const std::vector<u8> image = h.image();
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(h.device(k).unplaced.empty());
            EXPECT_TRUE(h.device(k).rewritten.empty());
            for (u32 l = 0; l < count; ++l) {
                const u32 pb = harness::RefSkip(bad[k], l, 0, g.dev_blocks);
                ASSERT_EQ(h.translation()[l][k], pb);
                // Looks at every ninth page, starting with page 0.
                for (u32 p = 0; p < g.pages_per_block; p += 9) {
                    const harness::WrittenPage* w = h.device(k).page(pb, p);
                    ASSERT_NE(w, nullptr);
                    ASSERT_EQ(w->bytes.size(), g.page_bytes());
                    EXPECT_EQ(w->mode, DATA_MODE_GANG);
                    // The expected bytes are found by logical block, not by physical block: with
                    // 32 pages per block, page 9 of logical block 2 is image page 73.
                    ASSERT_TRUE(std::equal(w->bytes.begin(), w->bytes.end(),
                                           image.begin() + (static_cast<size_t>(l) * g.pages_per_block + p) * g.page_bytes()));
                }
            }
            // Only page 0 of each bad block is looked up here.
            for (u32 b : bad[k]) EXPECT_EQ(h.device(k).page(b, 0), nullptr);
        }
        EXPECT_TRUE(harness::CheckPlacement(h.placement()).empty());

        // Read socket index 2 back into a cleared buffer: the programmed blocks come back.
        std::vector<u8>& buf = h.host().image_buffer();
        // Zeroing the buffer keeps the image left over from programming from passing as data read
        // back.
        std::fill(buf.begin(), buf.end(), 0x00);
        ASSERT_TRUE(h.read(2));
        EXPECT_TRUE(h.read_faults().empty());
        const size_t programmed = static_cast<size_t>(count) * g.block_bytes();
        EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + programmed, image.begin()));
        // The blocks held back for the limit are not read, so the end of the buffer must still be
        // zero; with 200 blocks that is the last six.
        EXPECT_TRUE(std::all_of(buf.begin() + programmed, buf.end(), [](u8 v) { return v == 0; }));
    }
}
