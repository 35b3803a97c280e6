// "Spare Pool Scheme" through the scheme harness: the layouts with the step over the pool and
// the replacements upward from its first block, the replaced-block mark in page 2 of every block
// at or above the pool start in both byte orders of the host's option 8 (every page of every
// socket against the image and marks computed here), the Part's worked cases, a pool left short
// by its own bad blocks, the settings that refuse the scheme, the read place, debug lines and
// destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_Spare_Pool.h"
#include "ImiRef.h"
#include "SchemeTestUtil.h"
#include "schemes_replacement/RbaRef.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using imiref::BadSet;
using imiref::Bytes;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_Spare_Pool.cpp";

struct Areas {
    std::uint32_t pool, pool_blocks, uba;
};

// The layout computed here: user block L on UBA start + L, stepped over the pool; a listed block
// on the next good pool block upward.
struct RefLayout {
    Areas a;
    std::uint32_t Block(const BadSet& bad, std::uint32_t l) const {
        const std::uint32_t b = rbaref::UserBlock(a.uba, a.pool, a.pool_blocks, l);
        if (!bad.count(b)) return b;
        const std::vector<std::uint32_t> r = rbaref::UpwardReplacements(bad, a.pool, a.pool + a.pool_blocks);
        return r[static_cast<std::size_t>(std::distance(bad.begin(), bad.find(b)))];
    }
};

struct Rig {
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad, std::uint32_t image_blocks,
        int option, bool accept = true)
        : h(g) {
        h.host().set_param("RBA area: Start block", a.pool);
        h.host().set_param("RBA area: Number of blocks", a.pool_blocks);
        h.host().set_param("UBA area: Start block", a.uba);
        h.host().set_option(OPT_HW_BYTE_SWAP, option);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(3, image_blocks);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x44);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

}  // namespace

// The Part's cases: the pool at 3900 (196 blocks) with bad block 10 in socket 0 (logical 10 on
// 3900 there, its page 2 marked 0A 00 00 00 or 00 0A 00 00) and bad blocks 10, 11 and 3900
// (3901, 3902, 3903); the pool at 100 (10 blocks) from UBA 0 (logical 99 on 99, 100 on 110,
// every block from 100 on marked in every socket); the UBA right after the pool (every block
// marked). Every page each socket received against the image, marked where the block lies at or
// above the pool start; the shared checker over the program pass.
TEST(SparePool, LayoutsAndMarks) {
    struct Case {
        const char* what;
        std::uint32_t blocks;
        Areas a;
        std::vector<BadSet> bad;
        int option;
        std::uint32_t u;
    };
    const Case cases[] = {
        {"pool at 3900, option 0", 4096, {3900, 196, 0}, {{10}, {10, 11, 3900}, {}, {}}, 0, 3900},
        {"pool at 3900, option 1", 4096, {3900, 196, 0}, {{10}, {10, 11, 3900}, {}, {}}, 1, 3900},
        {"pool at 100", 256, {100, 10, 0}, {{}, {}, {50, 150}, {7, 103}}, 1, 246},
        {"UBA right after the pool", 256, {100, 10, 110}, {{120}, {}, {101}, {}}, 0, 146},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Geometry g = SmallDevice(c.blocks, 80, 3);
        Rig r(g, c.a, c.bad, c.u < 250 ? c.u : 16, c.option);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_EQ(r.m->m_max_bad_blocks, c.a.pool_blocks);
        EXPECT_EQ(r.m->NumBlocksProgGet(), c.u);
        EXPECT_EQ(r.m->NumBlocksReadGet(), c.u);
        ASSERT_TRUE(r.h.program());
        ASSERT_EQ(r.h.translation().size(), c.u);
        const RefLayout ref = {c.a};
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            for (std::uint32_t l = 0; l < c.u; ++l) {
                const std::uint32_t b = ref.Block(c.bad[s], l);
                ASSERT_EQ(r.h.translation()[l][s], b) << l;
                for (std::uint32_t p = 0; p < 3; ++p) {
                    Bytes want = harness::ImagePageBytes(r.h, l, p);
                    if (p == 2 && b >= c.a.pool) want = imiref::Marked(want, 512, l, c.option != 0);
                    ASSERT_EQ(harness::Written(r.h, s, b, p), want) << "logical " << l << " page " << p;
                }
            }
        }
        harness::ExpectPlacementSound(r.h);
    }
    // The worked values.
    const RefLayout at3900 = {{3900, 196, 0}};
    EXPECT_EQ(at3900.Block({10}, 10), 3900u);
    EXPECT_EQ(rbaref::UpwardReplacements({10, 11, 3900}, 3900, 4096),
              (std::vector<std::uint32_t>{3901, 3902, 3903}));
    const Bytes plain(528, 0xFF);
    EXPECT_EQ(imiref::Slice(imiref::Marked(plain, 512, 10, false), 512, 4),
              (Bytes{0x0A, 0x00, 0x00, 0x00}));
    EXPECT_EQ(imiref::Slice(imiref::Marked(plain, 512, 10, true), 512, 4),
              (Bytes{0x00, 0x0A, 0x00, 0x00}));
    const RefLayout at100 = {{100, 10, 0}};
    EXPECT_EQ(at100.Block({}, 99), 99u);
    EXPECT_EQ(at100.Block({}, 100), 110u);
}

// Bad blocks of the pool itself leave it short: the format's rule would hand 206 and 207 the
// blocks 110 and 111, the homes of logical 100 and 101. The socket fails instead, and with a
// host that refuses the failure those two get no block.
TEST(SparePool, PoolLeftShortByItsOwnBadBlocks) {
    BadSet bad = {100, 101};
    for (std::uint32_t b = 200; b <= 207; ++b) bad.insert(b);
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        Rig r(SmallDevice(256, 80, 3), {100, 10, 0}, {bad, {}, {}, {}}, 246, 0, accept);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Reserved block array too small, need:10 blocks on DUT1 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        if (!accept) {
            EXPECT_EQ(r.h.device(0).unplaced, (std::vector<std::uint32_t>{196, 197}));
            EXPECT_EQ(r.h.translation()[195][0], 109u);
            EXPECT_EQ(r.h.translation()[100][0], 110u);
            EXPECT_EQ(r.h.translation()[101][0], 111u);
            EXPECT_TRUE(r.h.device(0).rewritten.empty());
        }
    }
}

// Settings and devices that refuse the scheme: each failing check raises its own error in order,
// then the scheme counts no blocks and fails every active socket after each power-up.
TEST(SparePool, RefusedSetUps) {
    const char* const kStart = "RBA area: Start block";
    const char* const kSize = "RBA area: Number of blocks";
    const char* const kUba = "UBA area: Start block";
    struct Case {
        const char* what;
        std::uint32_t pages;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;  // error 553 unless it says 552
    };
    const Case cases[] = {
        {"no pool size", 3, {{kStart, 100}, {kUba, 0}}, {"Missing parameter: RBA area: Number of blocks"}},
        {"no pool start", 3, {{kSize, 10}, {kUba, 0}},
         {"Missing parameter: RBA area: Start block", "UBA start block is in RBA area."}},
        {"no UBA start", 3, {{kStart, 100}, {kSize, 10}}, {"Missing parameter: UBA area: Start block"}},
        {"the UBA one block below the pool end", 3, {{kStart, 100}, {kSize, 10}, {kUba, 109}},
         {"UBA start block is in RBA area."}},
        {"the UBA and the pool past the device", 3, {{kStart, 250}, {kSize, 10}, {kUba, 300}},
         {"UBA area exceeds device size.", "RBA area exceeds device size."}},
        {"no page 2", 2, {{kStart, 100}, {kSize, 10}, {kUba, 0}},
         {"552 Generated page 2 needs 3 pages per block, device has 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SmallDevice(256, 80, c.pages));
        for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(0x44), nullptr);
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
}

// The lines of Initialize, the read place of a marked page (the image page's own), the debug
// lines of a mark, and the destruction.
TEST(SparePool, LinesReadPlaceAndDestruction) {
    SchemeHarness h(SmallDevice(256, 80, 3));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    h.host().set_param("UBA area: Start block", 0);
    h.set_bad_blocks(1, {20});
    h.set_random_image(9, 30);
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x44);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=0",
                                           "Max user data size = 389664 bytes"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 4);  // the page copies, the lists
    h.power_up();
    const ImagePageInfo info = h.host().window_info(0, 256);
    ImagePageInfo copy = info;
    u8* dst = nullptr;
    m->PageDataGetRead(20, 2, dst, copy);
    EXPECT_EQ(dst, info.data_p + (20u * 3 + 2) * 528 - info.data_offset);
    h.plat().clear_debug();
    const harness::Delivery d = harness::Deliver(h, 20, 2);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    EXPECT_EQ(d.pages[1], imiref::Marked(harness::ImagePageBytes(h, 20, 2), 512, 20, false));
    EXPECT_EQ(d.pages[0], harness::ImagePageBytes(h, 20, 2));
    EXPECT_EQ(h.plat().lines(), (Texts{"A block flag has been written to block 14",
                                       "para: m_page_size=200  m_dev_word_size=1 BMP_size=210",
                                       "Num1=14   Num2=0"}));
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_Spare_Pool: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
