// "Monahans BBM" through the scheme harness on 2048 + 64-byte pages (and the 16-bit bus): the
// replacements from the top of the pool with the format's worked cases, a whole program pass with
// every socket's table page against one computed here, a pool of exactly n and of n - 1 blocks and
// one left short by its own bad blocks, the ECC and force settings, the settings that refuse the
// scheme, this build's small-page device refused, lines and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Monahans.h"
#include "RelocRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using relocref::Bytes;
using relocref::Pairs;
using BadSet = std::set<std::uint32_t>;

const char* const kTooMany = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";

// The r-th good block counted down from the top of the device for the r-th listed block (rank
// order), for a pool that has the good blocks.
Pairs RefPairs(const BadSet& bad, std::uint32_t n_dev, std::uint32_t r) {
    Pairs p;
    std::uint32_t c = n_dev;
    for (std::uint32_t b : bad) {
        do {
            --c;
        } while (c >= n_dev - r && bad.count(c) && c > 0);
        p.push_back({b, c});
    }
    return p;
}

std::string TooMany(std::size_t n, unsigned s, std::uint32_t r) {
    char buf[128];
    std::snprintf(buf, sizeof buf, kTooMany, static_cast<int>(n), static_cast<int>(4 - s),
                  static_cast<int>(r));
    return buf;
}

Geometry Large(std::uint32_t blocks, std::uint32_t image, bool wide = false) {
    Geometry g = wide ? Geometry::Wide16(blocks) : Geometry::LargePage(blocks);
    g.image_blocks = image;
    g.max_bad_blocks = 40;
    return g;
}

struct Rig {
    explicit Rig(const Geometry& g, const std::vector<BadSet>& bad = {},
                 const std::map<std::string, std::uint32_t>& params = {{"MON: Number of Reserved blocks", 16}})
        : h(g) {
        for (const auto& p : params) h.host().set_param(p.first, p.second);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(11, g.image_blocks);
        m = h.construct_by_id(0x6c);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
    }
    BBMgr_Monahans* mon() { return static_cast<BBMgr_Monahans*>(m); }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

// The table page as programmed: the image page with the table area (and, with ECC, the ECC).
Bytes RefTablePage(const SchemeHarness& h, const Pairs& pairs, std::uint32_t r, bool ecc) {
    const Geometry& g = h.geometry();
    const bool wide = g.data_width == 16;
    Bytes page = harness::ImagePageBytes(h, 0, g.pages_per_block - 1);
    const Bytes t = relocref::NrTable(pairs, wide);
    std::fill(page.begin(), page.begin() + 4 + 4 * r, 0xFF);
    std::copy(t.begin(), t.end(), page.begin());
    if (ecc) relocref::PutPageEcc(page, g.main_bytes(), wide ? 2 : 1);
    return page;
}

}  // namespace

TEST(Monahans, RegistryRowAndLines) {
    harness::ExpectRegistryRow(0x6c, "Monahans BBM", "..\\BBMgr_Monahans.cpp");
    Rig r(Large(64, 64), {}, {{"MON: Number of Reserved blocks", 8}, {"Spare area", 2}});
    EXPECT_TRUE(r.h.host().errors().empty());
    const std::vector<std::string> want = {"BBMgr_Monahans::Initialize () m_dev_word_size = #1Byte",
                                           "Number of Reserved blocks=#8", "Need to Update ECC field"};
    for (const std::string& l : want)
        EXPECT_NE(std::find(r.h.plat().lines().begin(), r.h.plat().lines().end(), l),
                  r.h.plat().lines().end())
            << l;
    // The pool leaves the program selection, one commit.
    std::vector<std::uint32_t> out;
    for (const sim::BlockSelectChange& c : r.h.host().block_select_changes()) {
        EXPECT_EQ(c.kind, BLOCK_SELECT_PROG);
        EXPECT_FALSE(c.selected);
        out.push_back(c.block);
    }
    EXPECT_EQ(out, (std::vector<std::uint32_t>{56, 57, 58, 59, 60, 61, 62, 63}));
    EXPECT_EQ(r.h.host().commits(), 1u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 56u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 56u);
    EXPECT_EQ(harness::DestroyLines(r.h), (std::vector<std::string>{"BBMgr_Monahans: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// The worked cases on N = 4096, R = 16: the pairs, the translation, the table page's bytes.
TEST(Monahans, WorkedReplacements) {
    struct Case {
        BadSet bad;
        Pairs pairs;
    };
    const Case cases[] = {
        {{5, 100}, {{5, 4095}, {100, 4094}}},
        {{5, 4095}, {{5, 4094}, {4095, 4093}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pairs.size());
        Rig r(Large(4096, 8), {c.bad, c.bad, c.bad, c.bad});
        EXPECT_FALSE(r.h.power_up());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_EQ(RefPairs(c.bad, 4096, 16), c.pairs);
        for (const auto& p : c.pairs) {
            if (p.first >= 4096 - 16) continue;
            u32 phys[4];
            r.m->BlockNumTranslate(p.first, phys);
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], p.second);
        }
        u32 phys[4];
        r.m->BlockNumTranslate(7, phys);
        EXPECT_EQ(phys[2], 7u);
        const harness::Delivery d = harness::Deliver(r.h, 0, 63);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], RefTablePage(r.h, c.pairs, 16, false));
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// A whole program pass on 64 blocks, R = 4, with ECC: socket 0 with a bad pool block (listed with
// its replacement), socket 1 n = R, socket 2 n = R + 1 (failed), socket 3 a pool left short by
// its own bad blocks (failed). The failed sockets keep their own blocks (a listed one gets none), raise no error 40
// and get no table page. Both a host that accepts the failures and one that refuses them.
TEST(Monahans, ProgramPassWithPoolLimits) {
    const std::uint32_t n_dev = 64, r = 4;
    const std::vector<BadSet> bad = {{7, 62}, {3, 9, 20, 33}, {1, 2, 3, 4, 5}, {7, 10, 61, 62}};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        Rig rig(Large(n_dev, n_dev), bad, {{"MON: Number of Reserved blocks", r}, {"Spare area", 4}});
        rig.h.host().set_miscompare_answer(accept);
        rig.h.host().clear_event_log();
        EXPECT_EQ(rig.h.power_up(), !accept);
        EXPECT_EQ(harness::ReportMasks(rig.h.host()), (std::vector<unsigned>{4, 8}));
        EXPECT_EQ(harness::SchemeLines(rig.h),
                  (std::vector<std::string>{TooMany(5, 2, r), TooMany(4, 3, r)}));
        ASSERT_TRUE(rig.h.program());
        EXPECT_TRUE(rig.h.host().errors().empty());
        ASSERT_EQ(rig.h.translation().size(), n_dev - r);
        for (unsigned s = 0; s < 4; ++s) {
            if (!(rig.h.active_at_program() & (1u << s))) continue;
            SCOPED_TRACE(s);
            const bool failed = s >= 2;
            const Pairs pairs = RefPairs(bad[s], n_dev, r);
            std::map<std::uint32_t, std::uint32_t> repl(pairs.begin(), pairs.end());
            for (std::uint32_t l = 0; l < n_dev - r; ++l) {
                std::uint32_t want = l;
                if (bad[s].count(l)) want = failed ? BB_NO_BLOCK : repl[l];
                ASSERT_EQ(rig.h.translation()[l][s], want) << l;
            }
            const Bytes table = harness::Written(rig.h, s, 0, 63);
            if (failed) {
                EXPECT_TRUE(table.empty());
                continue;
            }
            EXPECT_EQ(table, RefTablePage(rig.h, pairs, r, true));
        }
        harness::ExpectPlacementSound(rig.h);
    }
}

// "Spare area" and the force setting: the table page's spare bytes 40 to 63 keep the image's or
// hold the ECC of the page as programmed; pages 40 to 62 of block 0 left erased with force 1,
// pages 0 to 39 always the image's. On the 8- and the 16-bit bus.
TEST(Monahans, EccAndForcedErasedPages) {
    struct Case {
        bool wide;
        int spare;  // -1: not set
        int force;
        bool ecc;
    };
    const Case cases[] = {
        {false, -1, 0, false}, {false, 1, 1, false}, {false, 2, 0, true},
        {false, 4, 1, true},   {true, 4, 0, true},   {true, 1, 1, false},
    };
    const BadSet bad = {2, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wide) + " spare " + std::to_string(c.spare) + " force " +
                     std::to_string(c.force));
        std::map<std::string, std::uint32_t> params = {{"MON: Number of Reserved blocks", 6},
                                                       {"MON: Force filling FF to reserved bad block tables",
                                                        static_cast<std::uint32_t>(c.force)}};
        if (c.spare >= 0) params["Spare area"] = static_cast<std::uint32_t>(c.spare);
        Rig rig(Large(32, 4, c.wide), {bad, bad}, params);
        rig.h.set_present(2, false);
        rig.h.set_present(3, false);
        EXPECT_EQ(rig.mon()->m_update_ecc, c.ecc);
        EXPECT_FALSE(rig.h.power_up());
        ASSERT_TRUE(rig.h.program());
        for (unsigned s = 0; s < 2; ++s) {
            for (std::uint32_t p = 0; p < 63; ++p) {
                const Bytes w = harness::Written(rig.h, s, 0, p);
                if (c.force == 1 && p >= 40)
                    EXPECT_TRUE(w.empty()) << p;
                else
                    EXPECT_EQ(w, harness::ImagePageBytes(rig.h, 0, p)) << p;
            }
            EXPECT_EQ(harness::Written(rig.h, s, 0, 63),
                      RefTablePage(rig.h, RefPairs(bad, 32, 6), 6, c.ecc));
        }
        harness::ExpectPlacementSound(rig.h);
    }
}

// The pool's size: missing (error, 16 blocks), 510 accepted on a 2048-byte main area, 511 and
// more than the device refused; this build's small-page device refused. A refused scheme
// programs nothing and passes no socket.
TEST(Monahans, SettingsAndGeometry) {
    {
        Rig r(Large(64, 64), {}, {});
        ASSERT_EQ(r.h.host().errors().size(), 1u);
        EXPECT_EQ(r.h.host().errors()[0].code, 553u);
        EXPECT_EQ(r.h.host().errors()[0].text, "Missed Special Feature 'MON: Number of Reserved blocks'");
        EXPECT_EQ(r.m->NumBlocksProgGet(), 48u);
    }
    {
        Rig r(Large(1024, 4), {}, {{"MON: Number of Reserved blocks", 510}});
        EXPECT_TRUE(r.h.host().errors().empty());
        EXPECT_EQ(r.m->NumBlocksProgGet(), 4u);
        EXPECT_FALSE(r.h.power_up());
        const harness::Delivery d = harness::Deliver(r.h, 0, 63);
        EXPECT_EQ(d.pages[0], RefTablePage(r.h, {}, 510, false));
    }
    struct Refused {
        const char* what;
        Geometry g;
        std::uint32_t r;
        const char* text;
        const char* reason;
    };
    const Refused cases[] = {
        {"511", Large(1024, 4), 511, "No Enough space for the BB table\n", "No Enough space for the BB table"},
        {"over the device", Large(64, 4), 65, "the value of 'MON: Number of Reserved blocks' is over range!",
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"small page", harness::SmallDevice(64, 8, 32), 16, "Only Large page devices supportted by this BBM now",
         "Only Large page devices supportted by this BBM now"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, {}, {{"MON: Number of Reserved blocks", c.r}});
        ASSERT_EQ(r.h.host().errors().size(), 1u);
        EXPECT_EQ(r.h.host().errors()[0].code, 553u);
        EXPECT_EQ(r.h.host().errors()[0].text, c.text);
        EXPECT_TRUE(r.h.host().block_select_changes().empty());
        EXPECT_EQ(r.h.host().live_blocks(), 0u);
        skiptest::ExpectRefused(r.h, c.reason);
    }
    // No host memory: refused with the scheme's text, nothing kept.
    SchemeHarness h(Large(64, 4));
    h.host().set_param("MON: Number of Reserved blocks", 4);
    h.host().set_memalloc_fail_at(1, true);
    ASSERT_NE(h.construct_by_id(0x6c), nullptr);
    h.initialize();
    ASSERT_FALSE(h.host().errors().empty());
    EXPECT_EQ(h.host().errors().back().text, "No Enough memory allocated\n");
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
}
