// "Samsung RBA style" through the scheme harness: the layouts with their replacements and map
// pages against a layout and pages computed here, a bad map block, both map blocks bad, the
// step over the RBA, a reserve left short by its own bad blocks (with a host that accepts and
// one that refuses the failure), the room of the map page, a 16-bit bus, the settings that
// refuse the scheme, the counts, lines and destruction.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_RBA.h"
#include "RbaRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using rbaref::BadSet;
using rbaref::Bytes;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_RBA.cpp";

struct Areas {
    std::uint32_t rba, rba_blocks, uba;
};

// The layout computed here: the user blocks stepped over the RBA, the map blocks on the RBA's
// first two blocks, every listed block of a socket on the next good block from RBA start + 3.
struct RefLayout {
    Areas a;
    std::uint32_t u;
    std::map<std::uint32_t, std::uint32_t> Replacements(const BadSet& bad) const {
        const std::vector<std::uint32_t> r =
            rbaref::UpwardReplacements(bad, a.rba + 3, a.rba + a.rba_blocks);
        std::map<std::uint32_t, std::uint32_t> m;
        std::size_t j = 0;
        for (std::uint32_t b : bad) m[b] = r[j++];
        return m;
    }
    std::vector<std::uint32_t> ReplacementList(const BadSet& bad) const {
        std::vector<std::uint32_t> v;
        for (const auto& e : Replacements(bad)) v.push_back(e.second);
        return v;
    }
    std::uint32_t Block(const BadSet& bad, std::uint32_t l) const {
        const std::uint32_t b =
            l < u ? rbaref::UserBlock(a.uba, a.rba, a.rba_blocks, l) : a.rba + (l - u);
        return bad.count(b) ? Replacements(bad).at(b) : b;
    }
};

// The scheme through the registry on a harness with these settings and bad blocks, an image
// of random data over `image_blocks` blocks, initialised and powered up.
struct Rig {
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        std::uint32_t image_blocks, bool accept = true)
        : h(g) {
        h.host().set_param("RBA area: Start block", a.rba);
        h.host().set_param("RBA area: Number of blocks", a.rba_blocks);
        h.host().set_param("UBA area: Start block", a.uba);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(42, image_blocks);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x2);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    BBMgrRBA* rba() { return static_cast<BBMgrRBA*>(m); }
    // Page `page` of logical block `l` as the scheme serves it to socket s.
    const u8* Served(std::uint32_t l, std::uint32_t page, int s) {
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {};
        ImagePageInfo info = h.host().windows(256)[0];
        m->PageDataGet(l, page, mode, bufs, info);
        return mode == DATA_MODE_SET ? bufs[s] : bufs[0];
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Every logical block of every socket that takes part in the program pass on the block the
// layout gives, the map pages and the blank rest of the map blocks (but the sockets in `skip`);
// the shared checker over all.
void ExpectLayout(const SchemeHarness& h, const RefLayout& ref, const std::vector<BadSet>& bad,
                  unsigned skip = 0) {
    const Geometry& g = h.geometry();
    ASSERT_EQ(h.translation().size(), ref.u + 2);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s)) || (skip & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < ref.u + 2; ++l) {
            const std::uint32_t want = ref.Block(bad[s], l);
            ASSERT_EQ(h.translation()[l][s], want) << "logical " << l;
            if (l < ref.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
                continue;
            }
            const Bytes map = rbaref::RbaMapPage(bad[s], ref.ReplacementList(bad[s]), g.page_bytes());
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const harness::WrittenPage* w = h.device(s).page(want, p);
                ASSERT_NE(w, nullptr) << "map block " << want << " page " << p;
                EXPECT_EQ(w->bytes, p == 0 ? map : Bytes(g.page_bytes(), 0xFF))
                    << "map block " << want << " page " << p;
            }
        }
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace

// The UBA from block 0 with the RBA at 100 (10 blocks), and the UBA above the RBA: the
// replacements, the map pages of every socket, a bad map block replaced like any other block,
// both map blocks bad (failed with data 0, its pages built all the same).
TEST(RbaScheme, LayoutsAndMapPages) {
    struct Case {
        const char* what;
        Areas a;
        std::vector<BadSet> bad;
        std::uint32_t u;
    };
    const Case cases[] = {
        {"UBA from 0", {100, 10, 0}, {{}, {5, 103, 104, 200}, {100, 37}, {100, 101, 150}}, 246},
        {"UBA above the RBA", {100, 10, 120}, {{125}, {7, 102, 255}, {101}, {100, 101}}, 136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(SmallDevice(256, 80, 4), c.a, c.bad, c.u);
        EXPECT_FALSE(r.refused);
        const RefLayout ref = {c.a, c.u};
        // Socket 3 (DUT 4): both map blocks bad.
        EXPECT_EQ(r.h.host().event_log().back(), "Both blocks for map table are bad on DUT4");
        ASSERT_EQ(r.h.host().miscompares().size(), 1u);
        EXPECT_EQ(r.h.host().miscompares()[0].mask, 8u);
        EXPECT_EQ(r.h.host().miscompares()[0].data, 0u);
        EXPECT_EQ(r.h.host().miscompares()[0].address, 0u);
        for (std::uint32_t copy = 0; copy < 2; ++copy) {
            const u8* p = r.Served(c.u + copy, 0, 3);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Bytes(p, p + 528), rbaref::RbaMapPage(c.bad[3], ref.ReplacementList(c.bad[3]), 528));
        }
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.active_at_program(), 0x7);
        ExpectLayout(r.h, ref, c.bad);
        EXPECT_TRUE(r.h.host().errors().empty());
    }
    // The format's example: 5, 103, 104 and 200 get 105, 106, 107 and 108; the bad map block
    // 100 moves copy 0 to its replacement 103, copy 1 stays on 101.
    const RefLayout ref = {{100, 10, 0}, 246};
    EXPECT_EQ(ref.ReplacementList({5, 103, 104, 200}), (std::vector<std::uint32_t>{105, 106, 107, 108}));
    EXPECT_EQ(ref.Block({100}, 246), 103u);
    EXPECT_EQ(ref.Block({100}, 247), 101u);
    EXPECT_EQ(ref.Block({100, 37}, 246), 104u);  // 37 comes first in the list and takes 103
    EXPECT_EQ(ref.Block({}, 99), 99u);
    EXPECT_EQ(ref.Block({}, 100), 110u);
}

// Bad blocks of the reserve itself leave it short of the user bad blocks after them: the format's
// rule would hand out blocks past the RBA, which are the homes of other user blocks. The socket
// fails instead, its map is not built, and with a host that refuses the failure the user blocks
// without a replacement get no block rather than another block's place.
TEST(RbaScheme, ReserveLeftShortByItsOwnBadBlocks) {
    const Areas a = {100, 10, 0};
    const std::vector<BadSet> bad = {{103, 104, 105, 106, 200, 201, 202}, {5}, {}, {9, 107}};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        Rig r(SmallDevice(256, 80, 4), a, bad, 246, accept);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(r.h.host().event_log().back(), "Reserved block array too small, need:7 blocks on DUT1 \n");
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
        // 103..105 take 107..109; nothing is left for 106, 200, 201 and 202.
        const std::vector<u32> want = {107, 108, 109, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK};
        for (u32 j = 0; j < 7; ++j) EXPECT_EQ(r.m->m_bad_blk_list_p[0][j].replacement, want[j]);
        EXPECT_EQ(r.Served(246, 0, 0), nullptr);
        EXPECT_EQ(r.Served(247, 0, 0), nullptr);
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        const RefLayout ref = {a, 246};
        for (unsigned s = 1; s < 4; ++s)
            for (std::uint32_t l = 0; l < 248; ++l) ASSERT_EQ(r.h.translation()[l][s], ref.Block(bad[s], l));
        if (!accept) {
            // Logical 190 to 192 land on the bad 200 to 202: no block on socket 0; 100 and 101
            // keep their own homes 110 and 111.
            EXPECT_EQ(r.h.device(0).unplaced, (std::vector<std::uint32_t>{190, 191, 192}));
            EXPECT_EQ(r.h.translation()[100][0], 110u);
            EXPECT_EQ(r.h.translation()[101][0], 111u);
            EXPECT_EQ(r.h.device(0).page(100, 0), nullptr);  // no map page
            EXPECT_TRUE(r.h.device(0).rewritten.empty());
        }
    }
}

// 127 entries fill bytes 4 to 511 of the map page; a socket with 128 is failed and its pages
// are not built.
TEST(RbaScheme, MapPageRoom) {
    BadSet b127, b128;
    for (std::uint32_t b = 1; b <= 128; ++b) (b <= 127 ? b127 : b128).insert(b);
    b128.insert(b127.begin(), b127.end());
    const Areas a = {300, 150, 0};
    Rig r(SmallDevice(512, 80, 2), a, {b127, b128, {}, {}}, 8);
    EXPECT_EQ(r.rba()->m_max_bad_blocks, 147u);
    EXPECT_EQ(r.h.host().event_log().back(), "Map table is too small for 128 blocks on DUT2 \n");
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
    const RefLayout ref = {a, 362};
    const u8* p = r.Served(362, 0, 0);
    ASSERT_NE(p, nullptr);
    const Bytes want = rbaref::RbaMapPage(b127, ref.ReplacementList(b127), 528);
    EXPECT_EQ(Bytes(p, p + 528), want);
    EXPECT_NE(want[511], 0xFF);  // the last entry ends on byte 511
    EXPECT_EQ(r.Served(362, 0, 1), nullptr);
    EXPECT_EQ(r.Served(363, 0, 1), nullptr);
    // The socket's user blocks keep their replacements (the reserve held them all).
    EXPECT_EQ(r.m->m_bad_blk_list_p[1][127].replacement, 303u + 127);
}

// A 16-bit bus: the same bytes in the same order, no swap; main and spare words on the map
// blocks.
TEST(RbaScheme, SixteenBitBus) {
    Geometry g = SmallDevice(256, 80, 2);
    g.data_width = 16;
    const Areas a = {100, 10, 0};
    const BadSet bad = {5, 104};
    Rig r(g, a, {bad, {}, {}, {}}, 8);
    const u8* p = r.Served(246, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + 1056), rbaref::RbaMapPage(bad, {103, 105}, 1056));
    EXPECT_EQ(r.m->NumWordsProgPerPageGet(246, 0), 528u);
    EXPECT_EQ(r.m->NumWordsProgPerPageGet(3, 0), 528u);
    EXPECT_EQ(r.m->NumWordsReadPerPageGet(3, 0), 528u);
}

// Settings, pages and memory that refuse the scheme: each failing check raises its own error
// in order, then the scheme counts no blocks and fails every active socket after each
// power-up; with a host that ends Initialize in the first error as well.
TEST(RbaScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;  // in order, error 553 unless it says 552
        bool no_heap = false;
    };
    const Geometry small = SmallDevice(256, 80, 2);
    Geometry shortPage = small;
    shortPage.page_words = 256;
    shortPage.spare_words = 8;
    Geometry bigImage = small;
    bigImage.image_blocks = 257;
    Geometry tinyImage = small;
    tinyImage.image_blocks = 50;
    const std::map<std::string, std::uint32_t> good = {
        {"RBA area: Start block", 100}, {"RBA area: Number of blocks", 10}, {"UBA area: Start block", 0}};
    auto without = [&](const char* name) {
        auto m = good;
        m.erase(name);
        return m;
    };
    auto with = [&](const char* name, std::uint32_t v) {
        auto m = good;
        m[name] = v;
        return m;
    };
    const Case cases[] = {
        {"no RBA size", small, without("RBA area: Number of blocks"),
         {"Missing parameter: RBA area: Number of blocks"}},
        {"an RBA of two blocks", small, with("RBA area: Number of blocks", 2),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"no RBA start", small, without("RBA area: Start block"),
         {"Missing parameter: RBA area: Start block", "UBA start block is in RBA area."}},
        {"no UBA start", small, without("UBA area: Start block"),
         {"Missing parameter: UBA area: Start block"}},
        {"UBA past the device and the RBA past its end", small,
         {{"RBA area: Start block", 250}, {"RBA area: Number of blocks", 10}, {"UBA area: Start block", 300}},
         {"UBA area exceeds device size.", "RBA area exceeds device size."}},
        {"UBA in the RBA", small, with("UBA area: Start block", 109), {"UBA start block is in RBA area."}},
        {"image larger than the device", bigImage, good, {"Image blks exceed device blks"}},
        {"an image smaller than the UBA and the RBA", tinyImage, with("UBA area: Start block", 45),
         {"Invalid setting for \"UBA area: Start block\""}},
        {"a page too small for the map", shortPage, good,
         {"552 RBA map page and its ECC do not fit a page of 264 bytes"}},
        {"no heap for the buffers", small, good, {"memory not available"}, true},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_error_mode(mode);
            // The framework's four lists come first from the heap, then the scheme's buffers.
            if (c.no_heap) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 5);
            ASSERT_NE(h.construct_by_id(0x2), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised);
            for (std::size_t i = 0; i < raised; ++i) {
                const std::string& t = c.errors[i];
                const bool is552 = t.compare(0, 4, "552 ") == 0;
                skiptest::ExpectError(h.host(), i, is552 ? 552 : 553, kFile,
                                      is552 ? t.c_str() + 4 : t.c_str());
            }
            const std::string& first = c.errors[0];
            skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
        }
    }
}

// The counts, the event-log lines of Initialize, the image against the UBA, the UBA right after
// the RBA, a request past the map blocks, and the destruction.
TEST(RbaScheme, CountsLinesAndDestruction) {
    SchemeHarness h(SmallDevice(256, 80, 4));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    h.host().set_param("UBA area: Start block", 110);  // right after the RBA: accepted
    h.set_image(Bytes(528u * 4 * 146 + 1, 0x00));        // one byte more than the UBA holds
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x2);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log(),
              (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=110",
                     "Max user data size = 308352 bytes"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 41u);
    EXPECT_EQ(h.host().errors()[0].text,
              "User data image size exceeds maximum available size (308353 bytes provided, 308352 "
              "bytes max)");
    EXPECT_EQ(m->NumBlocksProgGet(), 148u);
    EXPECT_EQ(m->NumBlocksReadGet(), 146u);
    EXPECT_EQ(m->m_max_bad_blocks, 7u);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 9 + 4);  // the map pages, the blank page, the lists
    h.power_up();
    u32 phys[4];
    m->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[2], 110u);

    h.host().clear_errors();
    DATA_MODE_E mode;
    u8* bufs[4];
    ImagePageInfo info = h.host().windows(256)[0];
    EXPECT_NE(m->PageDataGet(148, 0, mode, bufs, info), 0);
    for (u8* b : bufs) EXPECT_EQ(b, nullptr);
    skiptest::ExpectError(h.host(), 0, 32, kFile, "assert failed: bmp_copy<2 && bmp_copy>=0");
    EXPECT_NE(m->PageDataGet(146, 4, mode, bufs, info), 0);
    skiptest::ExpectError(h.host(), 1, 40, kFile, nullptr);
    m->BlockNumTranslate(148, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 2, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgrRBA: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}

// A socket whose failure by the framework's checks the host refused gets no block and no map;
// the other sockets are laid out from this scan.
TEST(RbaScheme, SocketTheHostWouldNotFail) {
    const Areas a = {100, 10, 0};
    const std::vector<BadSet> bad = {{5}, {0, 7}, {}, {104}};
    Rig r(SmallDevice(256, 80, 4), a, bad, 246, false);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.h.host().event_log().back(), "Block 0 is bad on Skt3");
    ASSERT_TRUE(r.h.program());
    for (std::uint32_t l = 0; l < 248; ++l) EXPECT_EQ(r.h.translation()[l][1], BB_NO_BLOCK);
    EXPECT_TRUE(r.h.device(1).pages.empty());
    ExpectLayout(r.h, {a, 246}, bad, 0x2);
}
