// "P10 RBA style" through the scheme harness: the map pages and layouts of the format's cases
// through a program pass against pages and a layout computed here, the RBA's first three blocks
// bad, the room of the main area, the spare ECC of large pages against EccGen3 computed bit by
// bit (2048 + 64 bytes, a 1024-byte main area, a 16-bit bus), the mark record with and without
// host memory, the selection without a commit, the refusals, counts, lines and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_RBA_BMI.h"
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
using Reports = std::vector<std::pair<unsigned, unsigned>>;
using zoned::Areas;
using zoned::P10Page;

const char* const kFile = "..\\BBMgr_RBA_BMI.cpp";

std::vector<std::uint32_t> Replacements(const Areas& a, const BadSet& bad) {
    return rbaref::UpwardReplacements(bad, a.rba + 3, a.rba + a.rba_blocks);
}

}  // namespace

// The RBA at 100 (10 blocks), UBA from 0, 256 blocks: no bad block; bad 7 (entry 07 00 67 00,
// count 02 00); RBA start + 2 bad; the map block bad, its page going to its replacement. The
// sockets failed with data 0 still get their pages; the others are programmed and checked block
// by block.
TEST(RbaBmiScheme, MapPagesAndLayouts) {
    const Areas a = {100, 10, 0};
    const std::vector<BadSet> bad = {{}, {7}, {102}, {5, 100}};
    zoned::Rig r(0x43, SmallDevice(256, 80, 4), a, bad, 16);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(harness::SchemeLines(r.h), (Texts{"blocks for map table or OS are bad on DUT3",
                                                "blocks for map table or OS are bad on DUT4"}));
    EXPECT_EQ(harness::Reports(r.h.host()), (Reports{{4, 0}, {8, 0}}));
    const harness::Delivery d = harness::Deliver(r.h, 246, 0);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) {
        ASSERT_FALSE(d.null[s]);
        EXPECT_EQ(d.pages[s], P10Page(bad[s], Replacements(a, bad[s]), 512, 16, false)) << s;
    }
    EXPECT_EQ(Bytes(d.pages[0].begin(), d.pages[0].begin() + 5), (Bytes{0xFE, 0xFD, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(d.pages[1].begin(), d.pages[1].begin() + 9),
              (Bytes{0xFE, 0xFD, 0x02, 0x00, 0x07, 0x00, 0x67, 0x00, 0xFF}));
    EXPECT_EQ(Bytes(d.pages[0].begin() + 512, d.pages[0].end()), Bytes(16, 0xFF));
    // The map block of DUT 4 goes to its replacement 104 (5 took 103).
    u32 phys[4];
    r.m->BlockNumTranslate(246, phys);
    EXPECT_EQ(phys[3], 104u);
    EXPECT_EQ(phys[2], 100u);

    ASSERT_TRUE(r.h.program());
    EXPECT_EQ(r.h.active_at_program(), 0x3);
    ASSERT_EQ(r.h.translation().size(), 247u);
    for (unsigned s = 0; s < 2; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t> repl = Replacements(a, bad[s]);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[s]) to[b] = repl[j++];
        for (std::uint32_t l = 0; l < 246; ++l) {
            std::uint32_t b = rbaref::UserBlock(0, 100, 10, l);
            if (to.count(b)) b = to[b];
            ASSERT_EQ(r.h.translation()[l][s], b) << "logical " << l;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, b, l));
        }
        ASSERT_EQ(r.h.translation()[246][s], 100u);
        for (std::uint32_t p = 0; p < 4; ++p)
            EXPECT_EQ(harness::Written(r.h, s, 100, p),
                      p == 0 ? P10Page(bad[s], repl, 512, 16, false) : Bytes(528, 0xFF));
        // Nothing on the two reserved blocks.
        EXPECT_EQ(r.h.device(s).page(101, 0), nullptr);
        EXPECT_EQ(r.h.device(s).page(102, 0), nullptr);
    }
    harness::ExpectPlacementSound(r.h);
}

// The main area holds 127 entries on a 512-byte page; a socket with 128 fails before anything
// is written ("Map table is too small ...", data 1) and gets no page. A reserve its own bad
// blocks leave short fails with "Reserved block array too small ...": the blocks left without
// a replacement get no block, with a host that refuses the failure as well.
TEST(RbaBmiScheme, RoomOfThePageAndOfTheReserve) {
    BadSet b127, b128;
    for (std::uint32_t b = 1; b <= 128; ++b) (b <= 127 ? b127 : b128).insert(b);
    b128.insert(b127.begin(), b127.end());
    {
        const Areas a = {300, 150, 0};
        zoned::Rig r(0x43, SmallDevice(512, 150, 2), a, {b127, b128, {}, {}}, 16);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 128 blocks on DUT2 \n"});
        EXPECT_EQ(harness::Reports(r.h.host()), (Reports{{2, 1}}));
        const harness::Delivery d = harness::Deliver(r.h, 362, 0);
        EXPECT_TRUE(d.null[1]);
        ASSERT_FALSE(d.null[0]);
        EXPECT_EQ(d.pages[0], P10Page(b127, Replacements(a, b127), 512, 16, false));
        EXPECT_NE(d.pages[0][511], 0xFF);  // the last entry ends on byte 511
    }
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        const Areas a = {100, 10, 0};
        // 103 to 106 bad in the reserve: 5, 6 and 103 take 107 to 109; nothing is left for 104,
        // 105, 106 and 200 (the home of logical 190).
        zoned::Rig r(0x43, SmallDevice(256, 80, 2), a, {{5, 6, 103, 104, 105, 106, 200}, {}, {}, {}}, 16, accept);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Reserved block array too small, need:7 blocks on DUT1 \n"});
        const std::vector<u32> want = {107, 108, 109, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK};
        for (u32 j = 0; j < 7; ++j) EXPECT_EQ(r.m->m_bad_blk_list_p[0][j].replacement, want[j]) << j;
        EXPECT_TRUE(harness::Deliver(r.h, 246, 0).null[0]);
        ASSERT_TRUE(r.h.program());
        if (!accept) {
            EXPECT_EQ(r.h.device(0).unplaced, (std::vector<std::uint32_t>{190}));
        }
        harness::ExpectPlacementSound(r.h);
    }
}

// The P10 spare ECC: on a main area above 512 words, spare bytes 8 + 3k to 10 + 3k hold the
// inverted EccGen3 of each 512-byte chunk inside the main area (four on 2048 bytes, two on
// 1024), 0xFF elsewhere; an all-0xFF chunk gives FF FF FF. 240 bad blocks spread the entries
// over the first two chunks.
TEST(RbaBmiScheme, SpareEccOfLargePages) {
    Geometry large = Geometry::LargePage(1024);
    Geometry kilo = Geometry::LargePage(1024);
    kilo.page_words = 1024;
    kilo.spare_words = 32;
    const Geometry wide = Geometry::Wide16(1024);
    struct Case {
        const char* what;
        Geometry g;
        unsigned chunks;
    };
    const Case cases[] = {{"2048 + 64 bytes", large, 4}, {"1024 + 32 bytes", kilo, 2}, {"16-bit bus", wide, 4}};
    BadSet bad;
    for (std::uint32_t b = 1; b <= 240; ++b) bad.insert(b * 2);
    const Areas a = {600, 400, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = c.g;
        g.max_bad_blocks = 300;
        zoned::Rig r(0x43, g, a, {bad, {}, {}, {}}, 16);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const harness::Delivery d = harness::Deliver(r.h, 624, 0);
        ASSERT_FALSE(d.null[0]);
        const std::size_t main = g.main_bytes(), spare = g.page_bytes() - main;
        EXPECT_EQ(d.pages[0], P10Page(bad, Replacements(a, bad), main, spare, true));
        EXPECT_EQ(d.pages[1], P10Page({}, {}, main, spare, true));
        // The spare bytes by their place: 0 to 7 and past the ECCs 0xFF.
        const Bytes sp(d.pages[0].begin() + main, d.pages[0].end());
        EXPECT_EQ(Bytes(sp.begin(), sp.begin() + 8), Bytes(8, 0xFF));
        EXPECT_EQ(Bytes(sp.begin() + 8 + 3 * c.chunks, sp.end()), Bytes(spare - 8 - 3 * c.chunks, 0xFF));
        EXPECT_NE(Bytes(sp.begin() + 8, sp.begin() + 11), Bytes(3, 0xFF));
        if (c.chunks == 4) {
            EXPECT_EQ(Bytes(sp.begin() + 14, sp.begin() + 20), Bytes(6, 0xFF));
        }
    }
}

// The mark record: 3 0 0 0 0 3 15 on an 8-bit bus, 1 0 0 0 0 1 15 on a 16-bit bus. Without host
// memory for it: error 553 "memory not available", no record (the factory-mark test applies),
// and the scheme goes on.
TEST(RbaBmiScheme, MarkRecord) {
    const Areas a = {100, 10, 0};
    for (std::uint8_t width : {8, 16}) {
        SCOPED_TRACE(width);
        zoned::Rig r(0x43, harness::SmallDeviceOfWidth(256, 80, 2, width), a, {}, 16);
        ASSERT_TRUE(r.m->HasSpecialBBmark());
        const u16* c = r.m->GetSpecialBBmark();
        ASSERT_NE(c, nullptr);
        const u16 m = width == 16 ? 1 : 3;
        EXPECT_EQ(std::vector<u16>(c, c + 7), (std::vector<u16>{m, 0, 0, 0, 0, m, 15}));
    }
    // The record is the last host memory Initialize takes.
    auto set_up = [](SchemeHarness& h) {
        h.host().set_param("RBA area: Start block", 100);
        h.host().set_param("RBA area: Number of blocks", 10);
        h.host().set_param("UBA area: Start block", 0);
        h.ensure_image();
        EXPECT_NE(h.construct_by_id(0x43), nullptr);
    };
    std::uint64_t calls = 0;
    {
        SchemeHarness probe(SmallDevice(256, 80, 2));
        set_up(probe);
        probe.initialize();
        calls = probe.host().alloc_calls();
    }
    SchemeHarness h(SmallDevice(256, 80, 2));
    set_up(h);
    h.host().set_memalloc_fail_at(calls);
    BadBlockMgr* m = h.scheme();
    h.initialize();
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 553, kFile, "memory not available");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(m->NumBlocksProgGet(), 247u);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
}

// The registry row; the map block joins the program selection and no commit follows; the
// counts, the lines of Initialize, a request past the map block, and the destruction.
TEST(RbaBmiScheme, SelectionCountsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x43, "P10 RBA style", kFile);
    SchemeHarness h(SmallDevice(256, 80, 2));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    h.host().set_param("UBA area: Start block", 120);
    h.ensure_image();
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x43);
    h.host().clear_event_log();
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.host().event_log(),
              (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=120",
                     "Max user data size = 143616 bytes"}));  // 528 bytes x 2 pages x 136 blocks
    const Texts debug = h.plat().lines();
    EXPECT_NE(std::find(debug.begin(), debug.end(), "m_dev_word_size == 1"), debug.end());
    ASSERT_EQ(h.host().block_select_changes().size(), 1u);
    const sim::BlockSelectChange& ch = h.host().block_select_changes()[0];
    EXPECT_EQ(ch.kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(ch.block, 136u);
    EXPECT_TRUE(ch.selected);
    EXPECT_EQ(h.host().commits(), 0u);
    EXPECT_EQ(m->NumBlocksProgGet(), 137u);
    EXPECT_EQ(m->NumBlocksReadGet(), 136u);
    EXPECT_EQ(m->m_max_bad_blocks, 80u);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 5 + 4);  // the map pages, the blank page, the lists
    EXPECT_FALSE(h.power_up());
    u32 phys[4];
    m->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 120u);
    m->BlockNumTranslate(138, phys);  // RBA start + 2
    EXPECT_EQ(phys[0], 102u);

    h.host().clear_errors();
    const harness::Delivery d = harness::Deliver(h, 137, 0);
    EXPECT_NE(d.result, 0);
    for (bool n : d.null) EXPECT_TRUE(n);
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    m->BlockNumTranslate(139, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 1, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_RBA_BMI: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    EXPECT_EQ(h.host().live_blocks(), 0u);
}

// Settings that refuse the scheme: each failing check raises its error in order; then no
// record, no selection, no blocks, and every active socket fails after each power-up.
TEST(RbaBmiScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;
    };
    const Case cases[] = {
        {"an RBA of two blocks",
         {{"RBA area: Start block", 200}, {"RBA area: Number of blocks", 2}, {"UBA area: Start block", 0}},
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"no RBA start",
         {{"RBA area: Number of blocks", 10}, {"UBA area: Start block", 5}},
         {"Missing parameter: RBA area: Start block", "UBA start block is in RBA area."}},
        {"the UBA past the device",
         {{"RBA area: Start block", 200}, {"RBA area: Number of blocks", 10}, {"UBA area: Start block", 256}},
         {"UBA area exceeds device size."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SmallDevice(256, 80, 2));
        for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(0x43), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i)
            skiptest::ExpectError(h.host(), i, 553, kFile, c.errors[i].c_str());
        EXPECT_TRUE(h.host().block_select_changes().empty());
        skiptest::ExpectRefused(h, c.errors[0]);
    }
}
