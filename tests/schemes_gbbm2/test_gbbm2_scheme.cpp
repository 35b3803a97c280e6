// "Samsung GBBM2" through the scheme harness: the layouts of the format's edge cases (a bad RBA
// start, a bad last block, a bad RBA block between two replacements, a bad block below the UBA
// start, an RBA of three blocks) with every page each socket receives against the layout and
// pages computed here; 127 and 128 listed bad blocks with a host that accepts and one that
// refuses; 16-bit 512-word pages and the 1024-word compositions with the host's byte swap off
// and on; page sizes without control pages; an RBA that runs out; the settings and set-ups that
// refuse the scheme in both error modes; counts, lines, selection and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM2.h"
#include "Gbbm2Ref.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using gbbm2ref::Form;
using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using Texts = std::vector<std::string>;
using Settings = std::map<std::string, std::uint32_t>;

const char* const kFile = "..\\BBMgr_GBBM2.cpp";

Settings SettingsOf(const Areas& a) {
    return {{"Unlocked area: Start block", a.unlocked}, {"RBA area: Number of blocks", a.rba_blocks},
            {"RBA area: Start block", a.rba},           {"UBA area: Start block", a.uba},
            {"OS: Start block", 7},                     {"OS: Number of blocks", 9}};
}

Form FormOf(const Geometry& g) {
    if (g.page_words == 1024) return Form::Large16;
    return g.data_width == 16 ? Form::Small16 : Form::Small8;
}

// The scheme through the registry with these areas and bad blocks, an image of random data over
// the whole device, initialised and powered up.
struct Rig {
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad, bool accept = true,
        int hw_swap = 0)
        : h(g), areas(a), bad(bad) {
        for (const auto& s : SettingsOf(a)) h.host().set_param(s.first, s.second);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(21, g.image_blocks);
        h.host().set_miscompare_answer(accept);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        m = h.construct_by_id(0x21);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
    }
    BBMgr_GBBM2* gbbm() { return static_cast<BBMgr_GBBM2*>(m); }
    gbbm2ref::SocketLayout Layout(unsigned s) const {
        return gbbm2ref::Place(areas, h.geometry().dev_blocks, s < bad.size() ? bad[s] : BadSet{});
    }
    gbbm2ref::GeneratedPages Pages(unsigned s, bool hw_swap = false) const {
        const Geometry& g = h.geometry();
        return gbbm2ref::Generate(FormOf(g), areas, g.dev_blocks, g.pages_per_block,
                                  s < bad.size() ? bad[s] : BadSet{}, Layout(s), hw_swap);
    }
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    BadBlockMgr* m = nullptr;
    bool refused = false;
    std::uint32_t u = 0;
};

// Every logical block of every socket that takes part on the block the layout gives, with the
// image's data or the control pages; the shared checker over all; but the sockets in `skip`.
void ExpectJob(Rig& r, bool hw_swap = false, unsigned skip = 0) {
    const Geometry& g = r.h.geometry();
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), r.u + 3);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(r.h.active_at_program() & (1u << s)) || (skip & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        const BadSet bad = s < r.bad.size() ? r.bad[s] : BadSet{};
        const gbbm2ref::SocketLayout l = r.Layout(s);
        const gbbm2ref::GeneratedPages pages = r.Pages(s, hw_swap);
        for (std::uint32_t lb = 0; lb < r.u + 3; ++lb) {
            const std::uint32_t want = gbbm2ref::Block(r.areas, r.u, bad, l, lb);
            ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
            if (lb < r.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                continue;
            }
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                ASSERT_EQ(harness::Written(r.h, s, want, p),
                          gbbm2ref::ServedPage(FormOf(g), pages, lb - r.u, p,
                                               harness::ImagePageBytes(r.h, r.u + 2, p)))
                    << "control block " << lb - r.u << " page " << p;
        }
    }
    harness::ExpectPlacementSound(r.h);
}

const Geometry kSmall = SmallDevice(256, 80, 8);

}  // namespace

// The format's edge cases, each socket a case of its own: no bad blocks (tables of their
// header alone), a bad RBA start (UPCB#1 and #2 one block up, the block its own replacement, in
// no table), a bad last block (the LPCB one down, the first locked replacement below it), two
// unlocked bad blocks with a bad RBA block between their replacements, bad blocks below the
// UBA start (in the locked table), a whole-device image (U = RBA start - UBA start), and an RBA
// of three blocks on a device without bad blocks.
TEST(Gbbm2Scheme, LayoutsAndPagesOfTheEdgeCases) {
    struct Case {
        const char* what;
        Areas a;
        std::vector<BadSet> bad;
        std::uint32_t u;
    };
    const Case cases[] = {
        {"UBA from 0", {236, 20, 0, 13}, {{}, {236, 255, 5, 20}, {20, 30, 239}, {1, 12, 13, 100, 240, 254}}, 236},
        {"UBA from 4", {236, 20, 4, 13}, {{2, 100}, {3, 13, 237, 255}, {236, 237, 238}, {4, 235}}, 232},
        {"an RBA of three blocks", {253, 3, 0, 13}, {{}, {}, {}, {}}, 253},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(kSmall, c.a, c.bad);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.u, c.u);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_TRUE(r.h.host().errors().empty());
        for (unsigned s = 0; s < 4; ++s) {
            const gbbm2ref::SocketLayout l = r.Layout(s);
            EXPECT_FALSE(l.overflow);
            EXPECT_EQ(r.gbbm()->Upcb1Blk(static_cast<int>(s)), l.upcb1) << s;
            EXPECT_EQ(r.gbbm()->Upcb2Blk(static_cast<int>(s)), l.upcb2) << s;
            EXPECT_EQ(r.gbbm()->LpcbBlk(static_cast<int>(s)), l.lpcb) << s;
            for (u32 j = 0; j < r.m->m_bad_blk_listed[s]; ++j)
                EXPECT_EQ(r.m->m_bad_blk_list_p[s][j].replacement,
                          l.repl.at(r.m->m_bad_blk_list_p[s][j].block));
        }
        ExpectJob(r);
    }
    // The format's own statements of these cases, on the layout computed here.
    const Areas a = {236, 20, 0, 13};
    const gbbm2ref::SocketLayout none = gbbm2ref::Place(a, 256, {});
    EXPECT_EQ(std::vector<u32>({none.upcb1, none.upcb2, none.lpcb}), std::vector<u32>({236, 237, 255}));
    const gbbm2ref::SocketLayout s1 = gbbm2ref::Place(a, 256, {236, 255, 5, 20});
    EXPECT_EQ(std::vector<u32>({s1.upcb1, s1.upcb2, s1.lpcb}), std::vector<u32>({237, 238, 254}));
    EXPECT_EQ(s1.repl.at(5), 253u);  // the next good block below the LPCB
    EXPECT_EQ(s1.repl.at(20), 239u);
    EXPECT_EQ(s1.repl.at(236), 236u);
    EXPECT_EQ(gbbm2ref::Place(a, 256, {20, 30, 239}).repl.at(30), 240u);  // 239 skipped
    const gbbm2ref::SocketLayout three = gbbm2ref::Place({253, 3, 0, 13}, 256, {});
    EXPECT_EQ(std::vector<u32>({three.upcb1, three.upcb2, three.lpcb}), std::vector<u32>({253, 254, 255}));
    // The pages of a socket without bad blocks: the tables hold their header alone.
    Rig r(kSmall, a, {{}});
    const harness::Delivery unlocked = harness::Deliver(r.h, 236, 4);
    const harness::Delivery locked = harness::Deliver(r.h, 238, 7);
    EXPECT_EQ(unlocked.mode, DATA_MODE_SET);
    for (const harness::Delivery* d : {&unlocked, &locked}) {
        EXPECT_EQ(Bytes(d->pages[0].begin(), d->pages[0].begin() + 6), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(d->pages[0].begin() + 4, d->pages[0].begin() + 512), Bytes(508, 0xFF));
    }
    // The locked table's spare has no address: FE FF FF, then the ECC at spare bytes 3 to 5.
    std::uint8_t ecc[3];
    rbaref::Ecc3(locked.pages[0].data(), false, ecc);
    EXPECT_EQ(Bytes(locked.pages[0].begin() + 512, locked.pages[0].end()),
              (Bytes{0xFE, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The header's spare: the page address of the RBA's first page (236 x 8 = 0x0760).
    const harness::Delivery header = harness::Deliver(r.h, 236, 0);
    EXPECT_EQ(Bytes(header.pages[2].begin() + 512, header.pages[2].begin() + 516), (Bytes{0x60, 0x07, 0x00, 0xFE}));
    // The partition table page is built, never served, and carries no spare bytes: all 0xFF.
    for (u32 s = 0; s < 4; ++s) {
        const u8* p = r.gbbm()->m_pcb_buf_p.Buffer(4 + s);
        EXPECT_EQ(Bytes(p, p + 528), Bytes(528, 0xFF)) << s;
    }
}

// Every scan builds the pages again from refilled buffers: after a second power-up with other
// bad blocks, no entry, header field or replacement of the first scan is left.
TEST(Gbbm2Scheme, ASecondScanReplacesTheFirst) {
    const Areas a = {236, 20, 0, 13};
    Rig r(kSmall, a, {{1, 2, 20, 21, 22, 236}, {255, 30}, {}, {5}});
    r.bad = {{7}, {}, {13, 14, 237}, {5}};
    for (unsigned s = 0; s < 4; ++s)
        r.h.set_bad_blocks(s, std::vector<std::uint32_t>(r.bad[s].begin(), r.bad[s].end()));
    EXPECT_FALSE(r.h.power_up());
    ExpectJob(r);
}

// 127 listed bad blocks fit the tables (split between them by area, or all in one ending on
// byte 511); 128 fail the socket with the line of the format and leave its control pages out.
// With a host that refuses that failure the notification answers true; the other sockets are
// built all the same.
TEST(Gbbm2Scheme, TablesOf127And128Entries) {
    const Areas a = {300, 212, 0, 13};
    BadSet split, one, over;
    for (u32 b = 1; b <= 127; ++b) split.insert(b);
    for (u32 b = 13; b < 140; ++b) one.insert(b);
    over = split;
    over.insert(128);
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        Rig r(SmallDevice(512, 80, 8), a, {split, over, one, {}}, accept);
        EXPECT_EQ(r.m->m_max_bad_blocks, 209u);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 128 blocks on DUT2 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
        for (u32 k : {0u, 2u})
            for (u32 p : {0u, 4u}) EXPECT_TRUE(harness::Deliver(r.h, r.u + k, p).null[1]) << k << "/" << p;
        const harness::Delivery d = harness::Deliver(r.h, r.u, 4);
        EXPECT_NE(d.pages[2][511], 0xFF);  // 127 entries end on byte 511
        EXPECT_EQ(d.pages[2][512 + 3], 0xFE);
        EXPECT_TRUE(r.h.host().errors().empty());
        ExpectJob(r, false, 0x2);
    }
}

// A 16-bit bus with 512-word pages: the 512-byte pages in the first half of the 1024-byte main
// area, no spare bytes; with the host's byte swap off every 16-bit word exchanged (the
// signature reads 4C 55 43 4F 50 4B 48 43, a table FC FE 00 01), with it on as the format lists
// them. The option is asked once per generated page.
TEST(Gbbm2Scheme, SixteenBit512WordPages) {
    Geometry g = kSmall;
    g.data_width = 16;
    const Areas a = {236, 20, 0, 13};
    const std::vector<BadSet> bad = {{5, 20}, {236}, {}, {255, 100}};
    struct Case {
        int option;
        Bytes header, table;
    };
    const Case cases[] = {
        {0, {0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43}, {0xFC, 0xFE, 0x00, 0x01}},
        {1, {0x55, 0x4C, 0x4F, 0x43, 0x4B, 0x50, 0x43, 0x48}, {0xFE, 0xFC, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("OPT_HW_BYTE_SWAP " + std::to_string(c.option));
        Rig r(g, a, bad, true, c.option);
        const harness::Delivery header = harness::Deliver(r.h, r.u, 0);
        const harness::Delivery table = harness::Deliver(r.h, r.u, 4);
        ASSERT_EQ(header.pages[0].size(), 1056u);
        EXPECT_EQ(Bytes(header.pages[0].begin(), header.pages[0].begin() + 8), c.header);
        EXPECT_EQ(Bytes(table.pages[0].begin(), table.pages[0].begin() + 4), c.table);
        EXPECT_EQ(Bytes(header.pages[0].begin() + 1024, header.pages[0].end()), Bytes(32, 0xFF));
        EXPECT_EQ(r.m->NumWordsProgPerPageGet(r.u, 0), 528u);
        ExpectJob(r, c.option != 0);
    }
    // Five generated pages per socket, one question each.
    SchemeHarness h(g);
    for (const auto& s : SettingsOf(a)) h.host().set_param(s.first, s.second);
    ASSERT_NE(h.construct_by_id(0x21), nullptr);
    ASSERT_TRUE(h.initialize());
    const std::uint64_t before = h.host().count(sim::HostOp::OptionGet);
    h.power_up();
    EXPECT_EQ(h.host().count(sim::HostOp::OptionGet) - before, 20u);
}

// 1024-word pages of a 16-bit bus: the control pages composed into 2048-byte pages (the header
// twice with its spare bytes twice, the table twice with its header at the start of sectors 2
// and 3 and its spare bytes in all four groups, the LPCB header over the image's page), from
// buffers exchanged when the host's byte swap is off.
TEST(Gbbm2Scheme, CompositionsOf1024WordPages) {
    Geometry g = Geometry::Wide16(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    const Areas a = {54, 10, 0, 13};
    const std::vector<BadSet> bad = {{5, 20}, {54, 63}, {}, {2, 30, 56}};
    for (int option : {0, 1}) {
        SCOPED_TRACE("OPT_HW_BYTE_SWAP " + std::to_string(option));
        Rig r(g, a, bad, true, option);
        const harness::Delivery d = harness::Deliver(r.h, r.u + 2, 0);
        ASSERT_EQ(d.pages[0].size(), 2112u);
        // Sectors 2 and 3 and the groups after the first two are the image's own.
        const Bytes image = harness::ImagePageBytes(r.h, r.u + 2, 0);
        EXPECT_EQ(Bytes(d.pages[0].begin() + 1024, d.pages[0].begin() + 2048), Bytes(image.begin() + 1024, image.begin() + 2048));
        EXPECT_EQ(Bytes(d.pages[0].begin() + 2080, d.pages[0].end()), Bytes(image.begin() + 2080, image.end()));
        const Bytes sig = option ? Bytes{'L', 'O', 'C', 'K'} : Bytes{'O', 'L', 'K', 'C'};
        EXPECT_EQ(Bytes(d.pages[0].begin() + 512, d.pages[0].begin() + 516), sig);
        ExpectJob(r, option != 0);
    }
}

// Page sizes without control pages: error 552 ("Under development." for 2048 and 256 words, the
// debug line and "Not defined spare area." for others) and no page for the control blocks; the
// image's pages are served as usual.
TEST(Gbbm2Scheme, PageSizesWithoutControlPages) {
    struct Case {
        std::uint32_t words, spare;
        Texts at_power_up;  // errors of the generation
        const char* served;  // error of a control page asked
        const char* debug;
    };
    const Case cases[] = {
        {2048, 64, {}, "Under development.", nullptr},
        {256, 8, {"Under development."}, "Under development.", nullptr},
        {4096, 128, {"Not defined spare area."}, "Not defined spare area.", "m_page_size = 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.words) + " words");
        Geometry g = SmallDevice(64, 80, 8);
        g.page_words = c.words;
        g.spare_words = c.spare;
        SchemeHarness h(g);
        for (const auto& s : SettingsOf({54, 10, 0, 13})) h.host().set_param(s.first, s.second);
        h.set_bad_blocks(0, {3, 54});
        h.set_random_image(1, 64);
        ASSERT_NE(h.construct_by_id(0x21), nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_TRUE(h.host().errors().empty());
        h.plat().clear_debug();
        EXPECT_FALSE(h.power_up());
        ASSERT_EQ(h.host().errors().size(), c.at_power_up.size());
        for (std::size_t i = 0; i < c.at_power_up.size(); ++i)
            skiptest::ExpectError(h.host(), i, 552, kFile, c.at_power_up[i].c_str());
        const Texts lines = h.plat().lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("m_page_size = 4096")), c.debug ? 1 : 0);
        h.host().clear_errors();
        for (u32 k = 0; k < 3; ++k) {
            const harness::Delivery d = harness::Deliver(h, 54 + k, 0);
            EXPECT_NE(d.result, 0);
            for (bool n : d.null) EXPECT_TRUE(n);
        }
        ASSERT_EQ(h.host().errors().size(), 3u);
        skiptest::ExpectError(h.host(), 0, 552, kFile, c.served);
        EXPECT_FALSE(harness::Deliver(h, 53, 0).null[0]);
    }
}

// An RBA that runs out (here by a bad-block limit raised past what the RBA holds, which the
// scheme's own limit never allows): the socket fails with the family's reserve line, its
// blocks without a replacement get no block and its pages are not built; the other sockets
// are built; "RBA table overflow" follows once, after all sockets, also when two ran out and
// when the host ends the operation in it.
TEST(Gbbm2Scheme, AnRbaThatRunsOut) {
    const Areas a = {246, 10, 0, 13};
    const BadSet full = {1, 2, 3, 4, 20, 21, 22, 23};
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        for (bool accept : {true, false}) {
            SCOPED_TRACE(std::string(accept ? "accepts" : "refuses") +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(kSmall);
            for (const auto& s : SettingsOf(a)) h.host().set_param(s.first, s.second);
            const std::vector<BadSet> bad = {full, {5}, full, {}};
            for (unsigned s = 0; s < 4; ++s)
                h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
            h.set_random_image(3, 256);
            h.host().set_miscompare_answer(accept);
            h.host().set_error_mode(mode);
            BadBlockMgr* m = h.construct_by_id(0x21);
            ASSERT_TRUE(h.initialize());
            EXPECT_EQ(m->m_max_bad_blocks, 7u);
            m->m_max_bad_blocks = 100;  // the lists still hold 8
            h.host().clear_event_log();
            h.power_up();
            EXPECT_EQ(harness::SchemeLines(h),
                      (Texts{"Reserved block array too small, need:8 blocks on DUT1 \n",
                             "Reserved block array too small, need:8 blocks on DUT3 \n"}));
            EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 4}));
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, 552, kFile, "RBA table overflow");
            // 23 is the one block left without a replacement.
            EXPECT_EQ(m->m_bad_blk_list_p[0][7].replacement, BB_NO_BLOCK);
            u32 phys[4];
            m->BlockNumTranslate(23, phys);
            EXPECT_EQ(phys[0], BB_NO_BLOCK);
            EXPECT_EQ(phys[1], 23u);
            const harness::Delivery d = harness::Deliver(h, 246, 0);
            EXPECT_TRUE(d.null[0]);
            EXPECT_TRUE(d.null[2]);
            EXPECT_FALSE(d.null[1]);
            EXPECT_FALSE(d.null[3]);
        }
    }
}

// A socket whose failure by the framework's checks the host refused gets no block and no pages;
// the other sockets are laid out from this scan.
TEST(Gbbm2Scheme, SocketTheHostWouldNotFail) {
    Rig r(kSmall, {236, 20, 0, 13}, {{5}, {0, 7}, {}, {240}}, false);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Block 0 is bad on Skt3"});
    ASSERT_TRUE(r.h.program());
    for (std::uint32_t l = 0; l < r.u + 3; ++l) EXPECT_EQ(r.h.translation()[l][1], BB_NO_BLOCK);
    EXPECT_TRUE(r.h.device(1).pages.empty());
    ExpectJob(r, false, 0x2);
}

// Settings and set-ups that refuse the scheme: each raises its own error in order (an RBA of
// two blocks among them, the lists still sized by the constructed limit), then the scheme
// counts no blocks and fails every active socket after each power-up; with a host that ends
// Initialize in the first error as well.
TEST(Gbbm2Scheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        Settings settings;
        Texts errors;  // in order, error 553 unless it says 552
        bool no_heap = false;
    };
    const Settings good = SettingsOf({236, 20, 0, 13});
    auto without = [&](const char* name) {
        Settings m = good;
        m.erase(name);
        return m;
    };
    auto with = [&](std::vector<std::pair<const char*, std::uint32_t>> v) {
        Settings m = good;
        for (const auto& e : v) m[e.first] = e.second;
        return m;
    };
    Geometry bigImage = kSmall;
    bigImage.image_blocks = 257;
    Geometry tinyImage = kSmall;
    tinyImage.image_blocks = 50;
    Geometry wide8 = kSmall;
    wide8.page_words = 1024;
    wide8.spare_words = 32;
    const Case cases[] = {
        {"an RBA of two blocks", kSmall, with({{"RBA area: Number of blocks", 2}, {"RBA area: Start block", 254}}),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"no RBA size", kSmall, without("RBA area: Number of blocks"),
         {"Missing parameter: RBA area: Number of blocks", "RBA area is not at the end of the device"}},
        {"no OS start", kSmall, without("OS: Start block"), {"Missing parameter: OS: Start block"}},
        {"no OS size", kSmall, without("OS: Number of blocks"), {"Missing parameter: OS: Number of blocks"}},
        {"no unlocked start, its preset too high", kSmall, [&] {
             Settings m = with({{"RBA area: Start block", 10}, {"RBA area: Number of blocks", 246}});
             m.erase("Unlocked area: Start block");
             return m;
         }(),
         {"Missing parameter: Unlocked area: Start block", "Start of second partition overlaps with RBA area"}},
        {"every check", bigImage,
         with({{"UBA area: Start block", 300}, {"RBA area: Start block", 250}, {"Unlocked area: Start block", 3}}),
         {"Image blks exceed device blks", "UBA area exceeds device size.", "RBA area exceeds device size.",
          "RBA area is not at the end of the device", "Start of second partition is below UBA start"}},
        {"UBA in the RBA and the second partition in it", kSmall,
         with({{"UBA area: Start block", 240}, {"Unlocked area: Start block", 245}}),
         {"UBA start block is in RBA area.", "Start of second partition overlaps with RBA area"}},
        {"an image smaller than the UBA and the RBA", tinyImage,
         with({{"UBA area: Start block", 40}, {"Unlocked area: Start block", 45}}),
         {"Invalid setting for \"UBA area: Start block\""}},
        {"1024-word pages on an 8-bit bus", wide8, good,
         {"552 Composed control page needs a 2048-byte main area, device has 1024"}},
        {"blocks of four pages", SmallDevice(256, 80, 4), good,
         {"552 Generated page 4 needs 5 pages per block, device has 4"}},
        {"no heap for the buffers", kSmall, good, {"memory not available"}, true},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_error_mode(mode);
            for (unsigned s = 0; s < 3; ++s) h.set_bad_blocks(s, {3, 40, 41, 42, 43, 44, 45, 250});
            // The framework's four lists come first from the heap, then the scheme's buffers.
            if (c.no_heap) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 6);
            const std::size_t heap = h.rig.os.live_heap_blocks();
            ASSERT_NE(h.construct_by_id(0x21), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised) << h.host().errors()[0].text;
            for (std::size_t i = 0; i < raised; ++i) {
                const std::string& t = c.errors[i];
                const bool is552 = t.compare(0, 4, "552 ") == 0;
                skiptest::ExpectError(h.host(), i, is552 ? 552 : 553, kFile, is552 ? t.c_str() + 4 : t.c_str());
            }
            EXPECT_LT(h.scheme()->m_max_bad_blocks, 256u);
            const std::string& first = c.errors[0];
            skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
            EXPECT_EQ(h.host().commits(), 0u);
            h.destroy();
            EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        }
    }
    // A missing unlocked start leaves the preset 13.
    SchemeHarness h(kSmall);
    for (const auto& s : without("Unlocked area: Start block")) h.host().set_param(s.first, s.second);
    BadBlockMgr* m = h.construct_by_id(0x21);
    h.initialize();
    EXPECT_EQ(static_cast<BBMgr_GBBM2*>(m)->m_UnlockedAreaStartBlk, 13u);
    EXPECT_EQ(h.host().event_log().back(), "m_UnlockedAreaStartBlk=13");
}

// The lines of Initialize, the counts, the selection of the three control blocks, the page
// lengths, requests past the control blocks and their pages, the registry row and the
// destruction.
TEST(Gbbm2Scheme, CountsLinesSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x21, "Samsung GBBM2", kFile);
    SchemeHarness h(kSmall);
    for (const auto& s : SettingsOf({236, 20, 0, 13})) h.host().set_param(s.first, s.second);
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x21);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=236, m_usRBABlkAmount=20", "m_usUBAStartNo=0",
                                           "m_UnlockedAreaStartBlk=13"}));
    EXPECT_EQ(m->m_max_bad_blocks, 17u);
    EXPECT_EQ(m->NumBlocksProgGet(), 239u);
    EXPECT_EQ(m->NumBlocksReadGet(), 236u);
    EXPECT_EQ(m->NumWordsProgPerPageGet(0, 0), 528u);
    EXPECT_EQ(m->NumWordsReadPerPageGet(237, 0), 528u);
    EXPECT_EQ(static_cast<BBMgr_GBBM2*>(m)->m_bus_width, 8u);
    const auto& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(ch[i].kind, i % 2 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, 236u + i / 2);
        EXPECT_TRUE(ch[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 20 + 1 + 4);  // lists, set, blank, composition

    // Before any scan the control blocks have no block.
    u32 phys[4];
    m->BlockNumTranslate(237, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    h.power_up();
    m->BlockNumTranslate(235, phys);
    EXPECT_EQ(phys[0], 235u);
    m->BlockNumTranslate(238, phys);
    EXPECT_EQ(phys[3], 255u);
    EXPECT_TRUE(h.host().errors().empty());
    // Past the control blocks, or past a block's pages: error 40 without text, no block or page.
    m->BlockNumTranslate(239, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    for (const std::pair<u32, u32>& lp : {std::make_pair(239u, 0u), std::make_pair(238u, 8u)}) {
        const harness::Delivery d = harness::Deliver(h, lp.first, lp.second);
        EXPECT_NE(d.result, 0);
        for (bool n : d.null) EXPECT_TRUE(n);
    }
    ASSERT_EQ(h.host().errors().size(), 3u);
    skiptest::ExpectError(h.host(), 2, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM2: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
