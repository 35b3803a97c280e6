// "Imi RBA" through the scheme harness: the layouts with their replacements from the RBA's top
// block down and the "RN" table pages against pages computed here (the spare image bit by bit
// from its definition), the Part's worked bytes of the empty table, an RBA larger than the
// table, an RBA left short by its own bad blocks, the settings that refuse the scheme, the
// counts, lines and destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_IMI_RBA.h"
#include "ImiRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using imiref::BadSet;
using imiref::Bytes;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_IMI_RBA.cpp";

// The scheme through the registry with these settings and bad blocks, a random image over
// `image_blocks` blocks, initialised and powered up.
struct Rig {
    Rig(const Geometry& g, std::uint32_t rba_top, std::uint32_t rba_blocks,
        const std::vector<BadSet>& bad, std::uint32_t image_blocks, bool accept = true)
        : h(g) {
        h.host().set_param("RBA area: Start block", rba_top);
        h.host().set_param("RBA area: Number of blocks", rba_blocks);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(11, image_blocks);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x28);
        EXPECT_NE(m, nullptr);
        init = h.initialize();
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool init = false;
    bool refused = false;
};

// Socket s's block of logical block l: l, or its replacement from the top down.
std::uint32_t RefBlock(const BadSet& bad, std::uint32_t top, std::uint32_t blocks, std::uint32_t l) {
    if (!bad.count(l)) return l;
    const std::vector<std::uint32_t> r = imiref::DownwardReplacements(bad, top, top + 1 - blocks);
    return r[static_cast<std::size_t>(std::distance(bad.begin(), bad.find(l)))];
}

}  // namespace

// The Part's worked bytes of an empty table on a 512 + 16-byte page, against the reference too.
TEST(ImiRba, EmptyTableBytes) {
    const Bytes spare = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0xAA, 0xAD, 0x01, 0xEA, 0x00, 0x00, 0xFF, 0xFF};
    Bytes want(528, 0xFF);
    want[0] = 0x52;
    want[1] = 0x4E;
    want[2] = want[3] = 0x00;
    std::copy(spare.begin(), spare.end(), want.begin() + 512);
    EXPECT_EQ(imiref::RnPage({}, {}, 528), want);

    Rig r(SmallDevice(256, 80, 2), 255, 10, {{}, {}, {}, {}}, 8);
    const harness::Delivery d = harness::Deliver(r.h, 0, 1);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], want) << "socket " << s;
    // The reference's streams against the Part's single-bit examples of the packing.
    Bytes one(512, 0x00);
    one[0] = 0x02;  // word 0 bit 1: a[0] = 0x01
    EXPECT_EQ(imiref::Slice(imiref::SpareImage(one.data()), 8, 6),
              (Bytes{0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00}));
    one[0] = 0x01;  // word 0 bit 0: b[0] = 0x01
    EXPECT_EQ(imiref::Slice(imiref::SpareImage(one.data()), 8, 6),
              (Bytes{0x55, 0x55, 0x00, 0x15, 0x00, 0x00}));
}

// The worked cases on this build's 4096 blocks with the RBA's top at 4095: one bad block 5
// (entry 00 05 0F FF), bad blocks 4094 and 4095 (4093 and 4092), no bad block, block 0 bad (the
// framework fails the socket, so the table always lies on a good block), then a mix; every
// socket's table page and layout against the reference, the shared checker over the program
// pass.
TEST(ImiRba, LayoutsAndTablePages) {
    struct Case {
        const char* what;
        std::uint32_t top, blocks;
        std::vector<BadSet> bad;
    };
    const Case cases[] = {
        {"the worked cases", 4095, 10, {{5}, {4094, 4095}, {}, {0, 9}}},
        {"bad blocks in and below the RBA", 4095, 10, {{1, 4090, 4093}, {4086, 4087}, {77, 4000, 4001}, {3}}},
    };
    const Geometry g = SmallDevice(4096, 80, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(g, c.top, c.blocks, c.bad, 6);
        ASSERT_TRUE(r.init);
        const std::uint32_t u = 4096 - c.blocks;
        EXPECT_EQ(r.m->NumBlocksProgGet(), u);
        EXPECT_EQ(r.m->NumBlocksReadGet(), u);
        const bool zero_bad = c.bad[3].count(0) != 0;
        EXPECT_EQ(harness::ReportMasks(r.h.host()), zero_bad ? std::vector<unsigned>{8} : std::vector<unsigned>{});
        if (zero_bad) {
            EXPECT_EQ(harness::SchemeLines(r.h).back(), "Block 0 is bad on Skt1");
        }
        const harness::Delivery d = harness::Deliver(r.h, 0, 1);
        for (unsigned s = 0; s < 4; ++s) {
            const std::vector<std::uint32_t> repl =
                imiref::DownwardReplacements(c.bad[s], c.top, c.top + 1 - c.blocks);
            EXPECT_EQ(d.pages[s], imiref::RnPage(c.bad[s], repl, 528)) << "socket " << s;
        }
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.active_at_program(), zero_bad ? 0x7 : 0xF);
        ASSERT_EQ(r.h.translation().size(), u);
        for (unsigned s = 0; s < 4; ++s) {
            if (!(r.h.active_at_program() & (1u << s))) continue;
            SCOPED_TRACE("socket " + std::to_string(s));
            for (std::uint32_t l = 0; l < u; ++l)
                ASSERT_EQ(r.h.translation()[l][s], RefBlock(c.bad[s], c.top, c.blocks, l)) << l;
            // Block 0's last page is the table, its other page the image's.
            EXPECT_EQ(harness::Written(r.h, s, 0, 1), d.pages[s]);
            EXPECT_EQ(harness::Written(r.h, s, 0, 0), harness::ImagePageBytes(r.h, 0, 0));
        }
        harness::ExpectPlacementSound(r.h);
    }
    // The worked entries: 00 05 0F FF; 4094 and 4095 replaced by 4093 and 4092.
    EXPECT_EQ(imiref::DownwardReplacements({5}, 4095, 4086), std::vector<std::uint32_t>{4095});
    EXPECT_EQ(imiref::DownwardReplacements({4094, 4095}, 4095, 4086),
              (std::vector<std::uint32_t>{4093, 4092}));
    EXPECT_EQ(imiref::Slice(imiref::RnPage({5}, {4095}, 528), 0, 8),
              (Bytes{0x52, 0x4E, 0x00, 0x01, 0x00, 0x05, 0x0F, 0xFF}));
}

// An RBA of 127 blocks: Initialize raises "RBA area exceeds max bmi entry." and goes on; after
// the scan every socket fails with "RBA blocks amount is too big\n". A socket with more entries
// than the table's 126 gets no table page (nothing written past it); one with fewer gets its
// table all the same.
TEST(ImiRba, RbaLargerThanTheTable) {
    BadSet many;
    for (std::uint32_t b = 1; b <= 127; ++b) many.insert(b);
    const BadSet few = {7, 8, 9};
    Geometry g = SmallDevice(4096, 80, 2);
    Rig r(g, 4095, 127, {many, few, {}, {}}, 4);
    ASSERT_TRUE(r.init);
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    skiptest::ExpectError(r.h.host(), 0, 553, kFile, "RBA area exceeds max bmi entry.");
    EXPECT_EQ(r.m->m_max_bad_blocks, 127u);
    EXPECT_EQ(harness::SchemeLines(r.h),
              (Texts(4, "RBA blocks amount is too big\n")));
    EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    const harness::Delivery d = harness::Deliver(r.h, 0, 1);
    EXPECT_TRUE(d.null[0]);
    EXPECT_EQ(d.pages[1], imiref::RnPage(few, {4095, 4094, 4093}, 528));
    EXPECT_EQ(d.pages[2], imiref::RnPage({}, {}, 528));
}

// Bad blocks of the RBA itself leave it short of the entries after them: the format's rule
// would hand out blocks below the RBA, the homes of image blocks, and name them in the table.
// The socket fails and gets no table; with a host that refuses the failure its image blocks keep
// their places and replacements, and the table page stays unwritten.
TEST(ImiRba, RbaLeftShortByItsOwnBadBlocks) {
    const std::vector<BadSet> bad = {{10, 20, 4094, 4095}, {6}, {}, {}};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        Rig r(SmallDevice(4096, 80, 2), 4095, 4, bad, 40, accept);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Reserved block array too small, need:4 blocks on DUT1 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
        // 10 and 20 take 4093 and 4092; nothing is left for 4094 and 4095 (4091 is an image
        // block's home).
        const std::vector<u32> want = {4093, 4092, BB_NO_BLOCK, BB_NO_BLOCK};
        for (u32 j = 0; j < 4; ++j) EXPECT_EQ(r.m->m_bad_blk_list_p[0][j].replacement, want[j]);
        const harness::Delivery d = harness::Deliver(r.h, 0, 1);
        EXPECT_TRUE(d.null[0]);
        EXPECT_EQ(d.pages[1], imiref::RnPage({6}, {4095}, 528));
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        if (!accept) {
            EXPECT_TRUE(r.h.device(0).unplaced.empty());
            EXPECT_EQ(r.h.translation()[10][0], 4093u);
            EXPECT_EQ(r.h.translation()[4091][0], 4091u);
            EXPECT_EQ(harness::Written(r.h, 0, 0, 1), harness::PageBytes());
            EXPECT_EQ(harness::Written(r.h, 0, 0, 0), harness::ImagePageBytes(r.h, 0, 0));
        }
    }
}

// Settings and pages that refuse the scheme: each failing check raises its own error in order,
// then the scheme counts no blocks and fails every active socket after each power-up.
TEST(ImiRba, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;  // in order, error 553 unless it says 552
    };
    const Geometry small = SmallDevice(256, 80, 2);
    Geometry shortPage = small;
    shortPage.page_words = 256;
    shortPage.spare_words = 8;
    Geometry bigImage = small;
    bigImage.image_blocks = 257;
    const char* const kStart = "RBA area: Start block";
    const char* const kSize = "RBA area: Number of blocks";
    const std::string badStart = "Invalid setting for \"RBA area: Start block\"";
    const Case cases[] = {
        {"no RBA size", small, {{kStart, 255}}, {"Missing parameter: RBA area: Number of blocks"}},
        {"no RBA start", small, {{kSize, 10}},
         {"Missing parameter: RBA area: Start block", "UBA start block is in RBA area."}},
        {"the RBA at block 0", small, {{kStart, 0}, {kSize, 1}}, {"UBA start block is in RBA area."}},
        {"an RBA reaching below block 0", small, {{kStart, 5}, {kSize, 10}}, {badStart}},
        {"an RBA over the image's blocks", small, {{kStart, 250}, {kSize, 10}}, {badStart}},
        {"an RBA past the device end", small, {{kStart, 256}, {kSize, 1}}, {badStart}},
        {"an image larger than the device and an RBA of 127", bigImage, {{kStart, 255}, {kSize, 127}},
         {"Image blks exceed device blks", "RBA area exceeds max bmi entry."}},
        {"a page too small for the table", shortPage, {{kStart, 255}, {kSize, 10}},
         {"552 RN table page needs 528 bytes, device has 264"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(0x28), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            const std::string& t = c.errors[i];
            const bool is552 = t.compare(0, 4, "552 ") == 0;
            skiptest::ExpectError(h.host(), i, is552 ? 552 : 553, kFile, is552 ? t.c_str() + 4 : t.c_str());
        }
        const std::string& first = c.errors[0];
        skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
    }
    // A host that ends Initialize in the first error: refused all the same.
    SchemeHarness h(small);
    h.host().set_param(kStart, 5);
    h.host().set_param(kSize, 10);
    h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    ASSERT_NE(h.construct_by_id(0x28), nullptr);
    EXPECT_FALSE(h.initialize());
    skiptest::ExpectRefused(h, badStart);
}

// The lines of Initialize, the image against the user blocks, the top block at the image's last
// block with the image one block short of the device, and the destruction.
TEST(ImiRba, CountsLinesAndDestruction) {
    Geometry g = SmallDevice(256, 80, 2);
    g.image_blocks = 255;
    SchemeHarness h(g);
    h.host().set_param("RBA area: Start block", 254);  // RBA 245..254, user blocks 0..244
    h.host().set_param("RBA area: Number of blocks", 10);
    h.set_image(Bytes(528u * 2 * 245 + 1, 0x00));  // one byte more than the user blocks hold
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x28);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=254, m_usRBABlkAmount=10", "m_usUBAStartNo=0",
                                           "Max user data size = 258720 bytes"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 41u);
    EXPECT_EQ(m->NumBlocksProgGet(), 245u);
    EXPECT_EQ(m->NumWordsProgPerPageGet(0, 1), 528u);
    EXPECT_EQ(m->NumWordsReadPerPageGet(3, 0), 528u);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 4);  // the table pages, the lists
    h.power_up();
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgrImiRBA: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
