// "MobileBase MB3000 Series BBM" through the scheme harness on 2048 + 64-byte pages: the skip map
// and the pairs from the top with the worked cases, the whole table page against one computed
// here (also on the 16-bit bus, still little-endian), 127 and 128 pairs with the error raised
// once after every socket (a returning and a throwing host), image blocks reaching the blocks the
// table hands out, this build's small-page device refused, lines and destruction.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BBMgr_MB3000_MP_BT.h"
#include "RelocRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using relocref::Bytes;
using relocref::Pairs;
using BadSet = std::set<std::uint32_t>;

const char* const kTooManyPairs = "Too many bad block !!!, abnormal flash, have to format\r\n";

Geometry Large(std::uint32_t blocks, std::uint32_t image, std::uint32_t max_bad, bool wide = false) {
    Geometry g = wide ? Geometry::Wide16(blocks) : Geometry::LargePage(blocks);
    g.image_blocks = image;
    g.max_bad_blocks = max_bad;
    return g;
}

// Pairs: each listed block, ascending, with the highest block not yet given out that is not
// listed.
Pairs RefPairs(const BadSet& bad, std::uint32_t n_dev) {
    Pairs p;
    std::uint32_t c = n_dev;
    for (std::uint32_t b : bad) {
        do {
            --c;
        } while (bad.count(c));
        p.push_back({b, c});
    }
    return p;
}

// The whole table page: 0xFF, the table (always little-endian), the ECC in the 8-bit order.
Bytes RefTablePage(const Geometry& g, const Pairs& pairs) {
    Bytes page(g.page_bytes(), 0xFF);
    const Bytes t = relocref::NrTable(pairs, false);
    std::copy(t.begin(), t.end(), page.begin());
    relocref::PutPageEcc(page, 2048, 1);
    return page;
}

struct Rig {
    Rig(const Geometry& g, const std::vector<BadSet>& bad, std::uint32_t data_blocks) : h(g) {
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(5, data_blocks);
        m = h.construct_by_id(0x7e);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

}  // namespace

TEST(Mb3000, RegistryRowSelectionAndLines) {
    harness::ExpectRegistryRow(0x7e, "MobileBase MB3000 Series BBM", "..\\BBMgr_MB3000_MP_BT.cpp");
    Rig r(Large(64, 64, 8), {}, 64);
    EXPECT_TRUE(r.h.host().errors().empty());
    ASSERT_EQ(r.h.host().block_select_changes().size(), 1u);
    EXPECT_EQ(r.h.host().block_select_changes()[0].block, 0u);
    EXPECT_TRUE(r.h.host().block_select_changes()[0].selected);
    EXPECT_EQ(r.h.host().commits(), 1u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 56u);
    EXPECT_EQ(r.h.plat().lines().back(), "Initialize Function Out");
    r.h.plat().clear_debug();
    EXPECT_FALSE(r.h.power_up());
    EXPECT_EQ(r.h.plat().lines(),
              (std::vector<std::string>{"(unsigned short)SwapEndian(i) = 0", "NumReloc = 0",
                                        "(unsigned short)SwapEndian(i) = 0", "NumReloc = 0",
                                        "(unsigned short)SwapEndian(i) = 0", "NumReloc = 0",
                                        "(unsigned short)SwapEndian(i) = 0", "NumReloc = 0"}));
    EXPECT_EQ(harness::DestroyLines(r.h),
              (std::vector<std::string>{"BBMgr_SkipBBTable: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// N = 4096: no bad blocks (identity), 5 and 6, 5 and 4095 (the top block passed over and listed
// with its own replacement). Page 63 of block 0 is the table page, every other page the image's;
// the 16-bit bus writes the same little-endian table.
TEST(Mb3000, WorkedMapsAndTablePage) {
    struct Case {
        BadSet bad;
        Pairs pairs;
        std::vector<std::uint32_t> map;  // logical 0..6
        bool wide;
    };
    const Case cases[] = {
        {{}, {}, {0, 1, 2, 3, 4, 5, 6}, false},
        {{5, 6}, {{5, 4095}, {6, 4094}}, {0, 1, 2, 3, 4, 7, 8}, false},
        {{5, 4095}, {{5, 4094}, {4095, 4093}}, {0, 1, 2, 3, 4, 6, 7}, false},
        {{5, 6}, {{5, 4095}, {6, 4094}}, {0, 1, 2, 3, 4, 7, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pairs.size()) + (c.wide ? " wide" : ""));
        Rig r(Large(4096, 8, 80, c.wide), {c.bad, c.bad, c.bad, c.bad}, 8);
        EXPECT_FALSE(r.h.power_up());
        EXPECT_EQ(RefPairs(c.bad, 4096), c.pairs);
        ASSERT_TRUE(r.h.program());
        EXPECT_TRUE(r.h.host().errors().empty());
        const Geometry& g = r.h.geometry();
        for (unsigned s = 0; s < 4; ++s) {
            for (std::uint32_t l = 0; l < 7; ++l) ASSERT_EQ(r.h.translation()[l][s], c.map[l]);
            EXPECT_EQ(harness::Written(r.h, s, 0, 63), RefTablePage(g, c.pairs));
            for (std::uint32_t p = 0; p < 63; ++p)
                ASSERT_EQ(harness::Written(r.h, s, 0, p), harness::ImagePageBytes(r.h, 0, p));
        }
        harness::ExpectPlacementSound(r.h);
    }
}

// 127 pairs fill the table to byte 511; 128 fail that socket before a pair is written (its table
// page is not programmed) and raise the error once, after every other socket has its table, on a
// host that returns from the error and on one that ends the operation in it.
TEST(Mb3000, PairRoom) {
    BadSet b127, b128;
    for (std::uint32_t b = 1; b <= 127; ++b) b127.insert(2 * b);
    b128 = b127;
    b128.insert(300);
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SCOPED_TRACE(mode == sim::SimHost::ErrorMode::Throw ? "throw" : "return");
        Rig r(Large(1024, 4, 200), {b127, b128, {}, b127}, 4);
        r.h.host().set_error_mode(mode);
        r.h.host().clear_event_log();
        r.h.power_up();
        ASSERT_EQ(r.h.host().errors().size(), 1u);
        EXPECT_EQ(r.h.host().errors()[0].code, 553u);
        EXPECT_EQ(r.h.host().errors()[0].text, kTooManyPairs);
        EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{2}));
        EXPECT_EQ(harness::SchemeLines(r.h),
                  (std::vector<std::string>{"Reserved block array too small, need:128 blocks on DUT3 \n"}));
        const harness::Delivery d = harness::Deliver(r.h, 0, 63);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        EXPECT_TRUE(d.null[1]);
        const Geometry& g = r.h.geometry();
        EXPECT_EQ(d.pages[0], RefTablePage(g, RefPairs(b127, 1024)));
        EXPECT_EQ(d.pages[2], RefTablePage(g, {}));
        EXPECT_EQ(d.pages[3], RefTablePage(g, RefPairs(b127, 1024)));
    }
}

// N = 64, 20 blocks held back (44 image blocks), 12 bad blocks on socket 1: the replacements take
// the top 12 good blocks, so logical 40 to 43 would reach them. Blank, they are left out on that
// socket; holding data, the socket fails at power-up. Socket 0 (no bad blocks) places everything.
TEST(Mb3000, ImageReachingTheReplacements) {
    BadSet bad;
    for (std::uint32_t b = 10; b < 22; ++b) bad.insert(b);
    struct Case {
        std::uint32_t data_blocks;
        bool fails;
    };
    for (const Case c : {Case{40, false}, Case{44, true}}) {
        SCOPED_TRACE(c.data_blocks);
        Rig r(Large(64, 64, 20), {{}, bad}, c.data_blocks);
        r.h.set_present(2, false);
        r.h.set_present(3, false);
        r.h.host().clear_event_log();
        EXPECT_FALSE(r.h.power_up());
        EXPECT_EQ(harness::ReportMasks(r.h.host()), c.fails ? std::vector<unsigned>{2} : std::vector<unsigned>{});
        ASSERT_TRUE(r.h.program());
        EXPECT_TRUE(r.h.host().errors().empty());
        ASSERT_EQ(r.h.translation().size(), 44u);
        if (c.fails) continue;
        for (std::uint32_t l = 0; l < 44; ++l) {
            EXPECT_EQ(r.h.translation()[l][0], l);
            EXPECT_EQ(r.h.translation()[l][1], l < 10 ? l : l < 40 ? l + 12 : BB_NO_BLOCK) << l;
        }
        harness::ExpectPlacementSound(r.h);
    }
}

TEST(Mb3000, SmallPageRefused) {
    const char* reason =
        "MobileBase MB3000 Series BBM needs pages of 2048 + 64 bytes and 64 pages per block or more";
    for (const Geometry& g : {harness::SmallDevice(64, 8, 32), Large(64, 64, 8, false)}) {
        Geometry geo = g;
        if (geo.page_words == 2048) geo.pages_per_block = 32;
        SchemeHarness h(geo);
        ASSERT_NE(h.construct_by_id(0x7e), nullptr);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 552u);
        EXPECT_EQ(h.host().errors()[0].text, reason);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().live_blocks(), 0u);
        skiptest::ExpectRefused(h, reason);
    }
}
