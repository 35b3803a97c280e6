// "Samsung GBBM2 PIA For File" through the scheme harness: every page of the control blocks per
// geometry (8-bit 512-byte pages, 16-bit 512-word pages doubled, 1024-word compositions, with
// the host's byte swap off and on) against the pages computed here; 2048-word pages generated
// but never served; the set-ups that refuse the scheme in both error modes; counts, lines,
// selection, the block-511 line and destruction.
#include <gtest/gtest.h>

#include <algorithm>

#include "PiaTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

using namespace piatest;

namespace {

const Geometry kSmall = harness::SmallDevice(256, 80, 8);
const std::vector<Partition> kParts = {{1, 0, 0, 100}, {2, 7, 100, 50}, {3, 9, 150, 86}};

Geometry Wide16Small() {
    Geometry g = Geometry::Wide16(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    return g;
}

Geometry Bus16(Geometry g) {
    g.data_width = 16;
    return g;
}

}  // namespace

// Every control page of every socket per geometry, then the format's own statements: the tables
// begin FE FC 01 00 (unlocked) and FE FC 00 00 (locked); on 8-bit 512-byte pages the LPCB's
// pages 2 and 3 are the partition table and its header names the LPCB's own block; on 16-bit
// 512-word pages LPCB page 1 is the partition table in both halves with 0xFE at spare bytes 5
// and 21 (4 and 20 exchanged), pages 4 and later one blank page for all sockets; on 1024-word
// pages LPCB page 0 pairs the header with the partition table.
TEST(Gbbm2PiaScheme, PagesPerGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::vector<BadSet> bad;
        int option;
    };
    const std::vector<BadSet> small = {{}, {236, 255, 5, 20}, {20, 30, 239}, {1, 12, 13, 100, 240, 254}};
    const std::vector<BadSet> wide = {{5, 20}, {54, 63}, {}, {2, 30, 56}};
    const Case cases[] = {
        {"8-bit 512", kSmall, {236, 20, 0, 13}, small, 0},
        {"16-bit 512 words, swap off", Bus16(kSmall), {236, 20, 0, 13}, small, 0},
        {"16-bit 512 words, swap on", Bus16(kSmall), {236, 20, 4, 13}, small, 1},
        {"1024 words, swap off", Wide16Small(), {54, 10, 0, 13}, wide, 0},
        {"1024 words, swap on", Wide16Small(), {54, 10, 0, 13}, wide, 1},
    };
    const Bytes xsr = piaref::XsrMain(kParts, 1, 512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, c.a, c.bad, kParts, c.option);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.init_errors, 1u);  // "Partition 4 ID"
        EXPECT_TRUE(r.h.host().errors().size() == 1);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        for (unsigned s = 0; s < 4; ++s) {
            EXPECT_EQ(r.pia()->Upcb1Blk(static_cast<int>(s)), r.Layout(s).upcb1);
            EXPECT_EQ(r.pia()->LpcbBlk(static_cast<int>(s)), r.Layout(s).lpcb);
        }
        const bool swapped = c.g.data_width == 16 && c.option == 0;
        auto word = [&](Bytes b) {  // bytes as a socket receives them
            if (swapped) gbbm2ref::Swap16(b);
            return b;
        };
        const Form form = FormOf(c.g);
        // The tables: UPCB#1 and LPCB page 4 (8-bit 512), 2 (16-bit 512 words) or 1 (1024 words).
        const std::uint32_t table_page = form == Form::Small8 ? 4 : form == Form::Small16 ? 2 : 1;
        for (std::uint32_t k : {0u, 2u}) {
            const harness::Delivery d = harness::Deliver(r.h, r.u + k, table_page);
            const std::uint8_t flag = k == 0 ? 0x01 : 0x00;
            for (unsigned s = 0; s < 4; ++s)
                EXPECT_EQ(Bytes(d.pages[s].begin(), d.pages[s].begin() + 4), word({0xFE, 0xFC, flag, 0x00}))
                    << k << "/" << s;
        }
        const harness::Delivery header = harness::Deliver(r.h, r.u + 2, 0);
        const std::uint32_t part_page = form == Form::Small8 ? 2 : form == Form::Small16 ? 1 : 0;
        const harness::Delivery part = harness::Deliver(r.h, r.u + 2, part_page);
        for (unsigned s = 0; s < 4; ++s) {
            const Bytes& p = part.pages[s];
            const std::uint32_t lpcb = r.Layout(s).lpcb;
            EXPECT_EQ(Bytes(header.pages[s].begin() + 8, header.pages[s].begin() + 12),
                      word({1, 0, static_cast<std::uint8_t>(lpcb), static_cast<std::uint8_t>(lpcb >> 8)}));
            switch (form) {
                case Form::Small8:
                    EXPECT_EQ(Bytes(p.begin(), p.begin() + 512), xsr);
                    EXPECT_EQ(harness::Deliver(r.h, r.u + 2, 3).pages[s], p);
                    EXPECT_EQ(Bytes(p.begin() + 512, p.end()), Bytes(16, 0xFF));
                    break;
                case Form::Small16: {
                    const Bytes half = word(xsr);
                    EXPECT_EQ(Bytes(p.begin(), p.begin() + 512), half);
                    EXPECT_EQ(Bytes(p.begin() + 512, p.begin() + 1024), half);
                    const unsigned fe = swapped ? 4 : 5;
                    for (unsigned i = 0; i < 32; ++i)
                        EXPECT_EQ(p[1024 + i], i == fe || i == fe + 16 ? 0xFE : 0xFF) << i;
                    if (swapped) {
                        EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{0x53, 0x58, 0x50, 0x52, 0x52, 0x41, 0x49, 0x54}));
                    }
                    break;
                }
                case Form::Large16:
                    EXPECT_EQ(Bytes(p.begin() + 1024, p.begin() + 1536), word(xsr));
                    EXPECT_EQ(Bytes(p.begin() + 1536, p.begin() + 2048), word(xsr));
                    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), word({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'}));
                    break;
            }
        }
        if (form == Form::Small16) {
            for (std::uint32_t k : {0u, 2u}) EXPECT_EQ(harness::Deliver(r.h, r.u + k, 4).mode, DATA_MODE_GANG);
        }
        ExpectJob(r, xsr, c.option != 0);
    }
}

// 2048-word pages: the power-up generation runs without an error, and every control page asked
// raises error 552 "Under development." and gets none; image pages are served.
TEST(Gbbm2PiaScheme, PagesOf2048WordsAreNotServed) {
    Geometry g = harness::SmallDevice(64, 80, 8);
    g.page_words = 2048;
    g.spare_words = 64;
    Rig r(g, {54, 10, 0, 13}, {{3, 54}}, kParts);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.h.host().errors().size(), 1u);  // "Partition 4 ID" at Initialize
    r.h.host().clear_errors();
    for (std::uint32_t k = 0; k < 3; ++k) {
        const harness::Delivery d = harness::Deliver(r.h, r.u + k, 0);
        EXPECT_NE(d.result, 0);
        for (bool n : d.null) EXPECT_TRUE(n);
        skiptest::ExpectError(r.h.host(), k, 552, kFile, "Under development.");
    }
    EXPECT_FALSE(harness::Deliver(r.h, r.u - 1, 0).null[0]);
    EXPECT_EQ(r.h.host().errors().size(), 3u);
}

// Set-ups that refuse the scheme, with a host that returns from ErrorRaise and one that ends
// Initialize in the first error: the partition list is read first all the same, the scheme
// counts no blocks and fails every active socket after each power-up, and nothing is left on
// the heap after destruction.
TEST(Gbbm2PiaScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        const char* drop;        // a setting removed
        std::uint32_t rba_size;  // "RBA area: Number of blocks"
        const char* error;       // the first error after the list's
        std::uint32_t code;
        bool no_heap;
    };
    Geometry wide8 = kSmall;
    wide8.page_words = 1024;
    wide8.spare_words = 32;
    const Case cases[] = {
        {"no unlocked start", kSmall, "Unlocked area: Start block", 20,
         "Missing parameter: Unlocked area: Start block", 553, false},
        {"an RBA of two blocks", kSmall, nullptr, 2, "Invalid setting for \"RBA area: Number of blocks\"", 553, false},
        {"1024-word pages on an 8-bit bus", wide8, nullptr, 20,
         "Composed control page needs a 2048-byte main area, device has 1024", 552, false},
        {"no heap for the entry table", kSmall, nullptr, 20, "memory not available", 553, true},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Return, Mode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            for (const auto& s : AreaSettings({256 - c.rba_size, c.rba_size, 0, 13})) h.host().set_param(s.first, s.second);
            if (c.drop) h.host().remove_param(c.drop);
            SetPartitions(h.host(), kParts);
            h.host().set_error_mode(mode);
            h.set_bad_blocks(0, {3, 250});
            // The lists, the page set, the blank page and the composition buffers, then the table.
            if (c.no_heap) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 30);
            const std::size_t heap = h.rig.os.live_heap_blocks();
            ASSERT_NE(h.construct_by_id(0x3f), nullptr);
            h.host().clear_event_log();
            EXPECT_EQ(h.initialize(), mode == Mode::Return);
            ASSERT_GE(h.host().errors().size(), 2u);
            skiptest::ExpectError(h.host(), 0, 553, kFile, "Missing parameter: Partition 4 ID");
            skiptest::ExpectError(h.host(), 1, c.code, kFile, c.error);
            EXPECT_EQ(h.host().event_log()[0], "Partition info number is 3 \n");
            EXPECT_EQ(static_cast<BBMgr_GBBM2_PIA*>(h.scheme())->m_partition_num, 3u);
            skiptest::ExpectRefused(h, c.error);
            EXPECT_EQ(h.host().commits(), 0u);
            h.destroy();
            EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        }
    }
}

// The lines of construction and Initialize (no "OS" setting asked, and none missing), the
// counts, the selection of the three control blocks, the page lengths, the heap it takes, the
// block-511 line, the registry row and the destruction.
TEST(Gbbm2PiaScheme, CountsLinesSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x3f, "Samsung GBBM2 PIA For File", kFile);
    SchemeHarness h(kSmall);
    for (const auto& s : AreaSettings({236, 20, 0, 13})) h.host().set_param(s.first, s.second);
    SetPartitions(h.host(), {kParts[0], kParts[1]});
    const std::size_t heap = h.rig.os.live_heap_blocks();
    h.plat().clear_debug();
    BadBlockMgr* m = h.construct_by_id(0x3f);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h.plat().lines(), Texts{"BBMgr_GBBM2_PIA::ctor"});
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 553, kFile, "Missing parameter: Partition 3 ID");
    EXPECT_EQ(h.host().event_log(),
              (Texts{"Partition info number is 2 \n",
                     "Last partition info = 2, ID =    2, Attribute =    7, Start =   64, m_Length =   32, \n",
                     "m_usRBAStartNo=236, m_usRBABlkAmount=20", "m_usUBAStartNo=0", "m_UnlockedAreaStartBlk=13"}));
    for (const std::string& n : h.host().params_asked()) EXPECT_NE(n.compare(0, 3, "OS:"), 0) << n;
    EXPECT_EQ(m->m_max_bad_blocks, 17u);
    EXPECT_EQ(m->NumBlocksProgGet(), 239u);
    EXPECT_EQ(m->NumBlocksReadGet(), 236u);
    EXPECT_EQ(m->NumWordsProgPerPageGet(237, 0), 528u);
    EXPECT_EQ(static_cast<BBMgr_GBBM2_PIA*>(m)->m_bus_width, 8u);
    const auto& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 6u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(ch[i].kind, i % 2 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, 236u + i / 2);
        EXPECT_TRUE(ch[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);
    // Lists, the page set, the blank page, the composition buffers and the entry table.
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 20 + 1 + 4 + 1);
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM2_PIA: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);

    // Control blocks at logical 510 to 512: a page of 511 writes the debug line with its index,
    // the others none.
    SchemeHarness b(harness::SmallDevice(520, 80, 8));
    for (const auto& s : AreaSettings({510, 10, 0, 13})) b.host().set_param(s.first, s.second);
    SetPartitions(b.host(), kParts);
    b.host().set_param("Partition Table Format start size", 0);
    ASSERT_NE(b.construct_by_id(0x3f), nullptr);
    ASSERT_TRUE(b.initialize());
    b.power_up();
    for (std::uint32_t l : {510u, 511u, 512u}) {
        b.plat().clear_debug();
        EXPECT_FALSE(harness::Deliver(b, l, 0).null[0]);
        EXPECT_EQ(b.plat().lines(), l == 511 ? Texts{"block_num = 511, blk_num = 1"} : Texts{}) << l;
    }
}
