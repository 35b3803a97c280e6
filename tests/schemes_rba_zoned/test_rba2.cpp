// "Samsung RBA2 style" through the scheme harness: the format's worked cases on 4096 blocks, the
// two zones through a program pass against a layout computed here (the skip as ranks of good
// blocks), a user block the skip pushes onto the map block (left out when blank, the socket
// failed when it holds data, with a host that accepts the failure and one that refuses it), the
// map block bad, the page check, the refusals, counts, lines and destruction.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_RBA2.h"
#include "SchemeTestUtil.h"
#include "ZonedRig.h"
#include "schemes_replacement/RbaRef.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using rbaref::BadSet;
using rbaref::Bytes;
using Texts = std::vector<std::string>;
using zoned::Areas;

const char* const kFile = "..\\BBMgr_RBA2.cpp";
const std::uint32_t kNone = 0xFFFFFFFFu;

// The layout computed here from the format's rules.
struct RefLayout {
    Areas a;
    std::uint32_t u, dev;
    // Boot-zone bad blocks (0 to 18) on the next good blocks from RBA start + 3.
    std::map<std::uint32_t, std::uint32_t> BootReplacements(const BadSet& bad) const {
        BadSet boot;
        for (std::uint32_t b : bad)
            if (b <= 18) boot.insert(b);
        std::uint32_t next = a.rba + 3;
        std::map<std::uint32_t, std::uint32_t> m;
        for (std::uint32_t b : boot) {
            while (next < a.rba + a.rba_blocks && bad.count(next)) ++next;
            m[b] = next < a.rba + a.rba_blocks ? next++ : kNone;
        }
        return m;
    }
    // Logical block l: the user block stepped over the RBA; in the boot zone its replacement
    // when bad, above it the k-th good block counted from 19 (k = block - 19); none where that
    // reaches the RBA from below it or the device end. U is the map block, RBA start.
    std::uint32_t Block(const BadSet& bad, std::uint32_t l) const {
        if (l == u) return bad.count(a.rba) ? kNone : a.rba;
        const std::uint32_t b = rbaref::UserBlock(a.uba, a.rba, a.rba_blocks, l);
        if (b <= 18) return bad.count(b) ? BootReplacements(bad).at(b) : b;
        std::uint32_t k = b - 19, t = 19;
        for (;; ++t) {
            if (t >= dev) return kNone;
            if (bad.count(t)) continue;
            if (k-- == 0) break;
        }
        return b < a.rba && t >= a.rba ? kNone : t;
    }
};

// The map page: FE FD 01 00, the boot zone's pairs 16-bit little-endian, 0xFF, and EccGen3
// inverted of bytes 0 to 511 at page size - 8.
Bytes MapPage(const std::map<std::uint32_t, std::uint32_t>& pairs, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    const std::uint8_t head[] = {0xFE, 0xFD, 0x01, 0x00};
    std::copy(head, head + 4, p.begin());
    std::size_t at = 4;
    for (const auto& e : pairs) {
        for (std::uint32_t v : {e.first, e.second}) {
            p[at++] = static_cast<std::uint8_t>(v);
            p[at++] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    rbaref::Ecc3(p.data(), true, &p[page_bytes - 8]);
    return p;
}

}  // namespace

// The format's cases, RBA at 4000 on 4096 blocks, UBA from 0: bad 5 alone, bad 5 and 300, bad
// 300 and 301, one socket per case; no data in the image (the blocks the skip pushes past 3999
// are left out).
TEST(Rba2Scheme, WorkedCases) {
    const Areas a = {4000, 96, 0};
    const std::vector<BadSet> bad = {{5}, {5, 300}, {300, 301}, {}};
    zoned::Rig r(0x26, SmallDevice(4096, 93, 2), a, bad, 0);
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    const RefLayout ref = {a, 4000, 4096};
    struct Move {
        int s;
        std::uint32_t l, want;
    };
    const Move moves[] = {{0, 5, 4003}, {1, 5, 4003}, {0, 4, 4}, {0, 6, 6},     {1, 299, 299},
                          {1, 300, 301}, {1, 301, 302}, {2, 299, 299}, {2, 300, 302}, {3, 300, 300},
                          {0, 4000, 4000}, {2, 3998, kNone}, {2, 3997, 3999}, {1, 3998, 3999}, {1, 3999, kNone}};
    for (const Move& m : moves) {
        EXPECT_EQ(r.Translate(m.l, m.s), m.want) << "socket " << m.s << " logical " << m.l;
        EXPECT_EQ(ref.Block(bad[m.s], m.l), m.want) << "reference, socket " << m.s << " logical " << m.l;
    }
    for (unsigned s = 0; s < 4; ++s) {
        const harness::Delivery d = harness::Deliver(r.h, 4000, 0);
        ASSERT_FALSE(d.null[s]);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        EXPECT_EQ(d.pages[s], MapPage(ref.BootReplacements(bad[s]), 528)) << "socket " << s;
    }
    const Bytes p0 = harness::Deliver(r.h, 4000, 0).pages[0];
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 9), (Bytes{0xFE, 0xFD, 0x01, 0x00, 0x05, 0x00, 0xA3, 0x0F, 0xFF}));
    // The other pages of the map block are blank.
    const harness::Delivery d1 = harness::Deliver(r.h, 4000, 1);
    EXPECT_EQ(d1.mode, DATA_MODE_GANG);
    EXPECT_EQ(d1.pages[0], Bytes(528, 0xFF));
}

// Both zones through a program pass on 256 blocks with the RBA at 236 (20 blocks): every socket's
// blocks against the layout computed here. With the image's data on 230 blocks the user blocks
// the skip pushes onto the RBA are blank and left out; with data on every user block a socket
// where that happens fails at power-up, and with a host that refuses the failure those blocks
// still get no block (the map page stays on the map block alone).
TEST(Rba2Scheme, ZonesThroughAProgramPass) {
    const Areas a = {236, 20, 0};
    struct Case {
        const char* what;
        std::vector<BadSet> bad;
        std::uint32_t data_blocks;
        bool accept;
        std::vector<std::pair<unsigned, unsigned>> reports;  // mask, data
        Texts lines;
    };
    const Case cases[] = {
        {"blank blocks pushed onto the RBA",
         {{5, 18, 19, 40}, {}, {3, 236}, {100, 239, 240}},
         230,
         true,
         {{4, 0}},
         {"Blocks for map table are bad on DUT3"}},
        {"data pushed onto the map block",
         {{50}, {7, 8, 237}, {}, {18, 19}},
         236,
         true,
         {{1, 1}, {8, 1}},
         {"Reserved block array too small, need:1 blocks on DUT1 \n",
          "Reserved block array too small, need:2 blocks on DUT4 \n"}},
        {"data pushed onto the map block, the host refusing",
         {{50}, {7, 8, 237}, {}, {18, 19}},
         236,
         false,
         {{1, 1}, {8, 1}},
         {"Reserved block array too small, need:1 blocks on DUT1 \n",
          "Reserved block array too small, need:2 blocks on DUT4 \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zoned::Rig r(0x26, SmallDevice(256, 17, 4), a, c.bad, c.data_blocks, c.accept);
        EXPECT_EQ(r.refused, !c.accept);
        EXPECT_EQ(harness::Reports(r.h.host()), c.reports);
        EXPECT_EQ(harness::SchemeLines(r.h), c.lines);
        ASSERT_TRUE(r.h.program());
        const RefLayout ref = {a, 236, 256};
        ASSERT_EQ(r.h.translation().size(), 237u);
        for (unsigned s = 0; s < 4; ++s) {
            if (!(r.h.active_at_program() & (1u << s))) continue;
            SCOPED_TRACE("socket " + std::to_string(s));
            std::vector<std::uint32_t> unplaced;
            for (std::uint32_t l = 0; l < 236; ++l) {
                const std::uint32_t want = ref.Block(c.bad[s], l);
                ASSERT_EQ(r.h.translation()[l][s], want) << "logical " << l;
                if (want == kNone) {
                    unplaced.push_back(l);
                    continue;
                }
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, l));
            }
            EXPECT_EQ(r.h.device(s).unplaced, unplaced);
            const std::uint32_t map = ref.Block(c.bad[s], 236);
            ASSERT_EQ(r.h.translation()[236][s], map);
            if (map == kNone) continue;
            for (std::uint32_t p = 0; p < 4; ++p)
                EXPECT_EQ(harness::Written(r.h, s, map, p),
                          p == 0 ? MapPage(ref.BootReplacements(c.bad[s]), 528) : Bytes(528, 0xFF))
                    << "page " << p;
        }
        harness::ExpectPlacementSound(r.h);
    }
    // The layouts the cases rest on: 19 and 40 move logical 234 and 235 of socket 0 onto 236 and
    // 237; the boot zone's 5 and 18 take the reserve's first good blocks; a bad reserved block
    // (237) is no reserve block, so 7 and 8 take 239 and 240.
    const RefLayout ref = {a, 236, 256};
    EXPECT_EQ(ref.Block({5, 18, 19, 40}, 233), 235u);
    EXPECT_EQ(ref.Block({5, 18, 19, 40}, 234), kNone);
    EXPECT_EQ(ref.BootReplacements({5, 18, 19, 40, 239}), (std::map<std::uint32_t, std::uint32_t>{{5, 240}, {18, 241}}));
    EXPECT_EQ(ref.BootReplacements({7, 8, 237}), (std::map<std::uint32_t, std::uint32_t>{{7, 239}, {8, 240}}));
}

// More than 127 listed bad blocks fail the socket with the format's text, and no map page is
// built for it.
TEST(Rba2Scheme, MapTableTooSmall) {
    BadSet many;
    for (std::uint32_t b = 20; b < 148; ++b) many.insert(b);
    zoned::Rig r(0x26, SmallDevice(512, 157, 2), {352, 160, 0}, {{}, many, {}, {}}, 0);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 128 blocks on DUT2 \n"});
    EXPECT_EQ(harness::Reports(r.h.host()), (std::vector<std::pair<unsigned, unsigned>>{{2, 1}}));
    const harness::Delivery d = harness::Deliver(r.h, 352, 0);
    EXPECT_TRUE(d.null[1]);
    EXPECT_FALSE(d.null[0]);
}

// Settings and pages that refuse the scheme: each failing check raises its error in order, then
// the scheme counts no blocks and fails every active socket after each power-up.
TEST(Rba2Scheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;  // error 553 unless the text starts with "552 "
    };
    const Geometry small = SmallDevice(256, 80, 2);
    Geometry shortPage = small;
    shortPage.page_words = 256;
    shortPage.spare_words = 8;
    const std::map<std::string, std::uint32_t> good = {
        {"RBA area: Start block", 200}, {"RBA area: Number of blocks", 10}, {"UBA area: Start block", 0}};
    auto with = [&](const char* name, std::uint32_t v) {
        auto m = good;
        m[name] = v;
        return m;
    };
    auto without = [&](const char* name) {
        auto m = good;
        m.erase(name);
        return m;
    };
    const Case cases[] = {
        {"an RBA of two blocks", small, with("RBA area: Number of blocks", 2),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"no UBA start", small, without("UBA area: Start block"), {"Missing parameter: UBA area: Start block"}},
        {"UBA in the RBA and the RBA past the device", small,
         {{"RBA area: Start block", 250}, {"RBA area: Number of blocks", 10}, {"UBA area: Start block", 252}},
         {"RBA area exceeds device size.", "UBA start block is in RBA area."}},
        {"a page too small for the map's ECC", shortPage, good,
         {"552 RBA2 map page and its ECC do not fit a page of 264 bytes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(0x26), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            const bool is552 = c.errors[i].compare(0, 4, "552 ") == 0;
            skiptest::ExpectError(h.host(), i, is552 ? 552 : 553, kFile,
                                  c.errors[i].c_str() + (is552 ? 4 : 0));
        }
        const std::string& first = c.errors[0];
        skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
    }
}

// The registry row, the counts, the event-log lines of Initialize, a request past the map
// block, and the destruction.
TEST(Rba2Scheme, CountsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x26, "Samsung RBA2 style", kFile);
    SchemeHarness h(SmallDevice(256, 80, 2));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    h.host().set_param("UBA area: Start block", 0);
    h.ensure_image();
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x26);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log(),
              (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=0",
                     "Max user data size = 259776 bytes"}));  // 528 bytes x 2 pages x 246 blocks
    EXPECT_EQ(m->NumBlocksProgGet(), 247u);
    EXPECT_EQ(m->NumBlocksReadGet(), 246u);
    EXPECT_EQ(m->m_max_bad_blocks, 7u);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 5 + 4);  // the map pages, the blank page, the lists
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(m->NumWordsProgPerPageGet(246, 0), 528u);
    EXPECT_EQ(m->NumWordsReadPerPageGet(3, 0), 528u);

    h.host().clear_errors();
    const harness::Delivery d = harness::Deliver(h, 247, 0);
    EXPECT_NE(d.result, 0);
    for (bool n : d.null) EXPECT_TRUE(n);
    skiptest::ExpectError(h.host(), 0, 32, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
    u32 phys[4];
    m->BlockNumTranslate(247, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 1, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgrRBA2: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
