// "Samsung GBBM2_UPCB" (0x1c) and "GBBM2 Endian Swapped PIA" (0x52) through the scheme harness:
// every page each socket receives against the layout and pages computed here from the formats
// (the twins' table headers, swaps and spare bytes, the 512-byte control spare on either bus,
// the 2048-byte pages on image pages with UPCB#2 naming UPCB#1), the LPCB's place in the image
// with its read-back and a window that does not hold the image's last block, the image pages
// fetched from outside the window, the refused geometries, counts, lines and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM2_PIA_ES.h"
#include "BBMgr_GBBM2_UPCB.h"
#include "SchemeTestUtil.h"
#include "schemes_gbbm2/Gbbm2Ref.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using Texts = std::vector<std::string>;

// What the twins differ in.
struct Twin {
    std::uint32_t id;
    const char* file;
    std::uint8_t unlocked_second;  // second byte of the unlocked table's header
    std::uint32_t fe_at;           // large-page spare byte that holds 0xFE
    bool swap_when_option_on;      // 0x52: main area only, with the option on
};
const Twin kUpcb = {0x1c, "..\\BBMgr_GBBM2_UPCB.cpp", 0xFC, 5, false};
const Twin kPiaEs = {0x52, "..\\BBMgr_GBBM2_PIA_ES.cpp", 0xFA, 4, true};

std::map<std::string, std::uint32_t> SettingsOf(const Areas& a, std::uint32_t location) {
    return {{"Unlocked area: Start block", a.unlocked}, {"RBA area: Number of blocks", a.rba_blocks},
            {"RBA area: Start block", a.rba},           {"UBA area: Start block", a.uba},
            {"OS: Start block", 7},                     {"OS: Number of blocks", 9},
            {"LPCB location in image file", location}};
}

struct Rig {
    Rig(const Twin& t, const Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        std::uint32_t location, int hw_swap, std::uint32_t window = 256)
        : twin(t), h(g), areas(a), bad(bad), location(location), hw(hw_swap) {
        for (const auto& s : SettingsOf(a, location)) h.host().set_param(s.first, s.second);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(52, g.image_blocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        h.set_window_blocks(window);
        m = h.construct_by_id(t.id);
        EXPECT_NE(m, nullptr);
        h.host().clear_event_log();
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.plat().clear_debug();
        EXPECT_FALSE(h.power_up());
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
    }
    BadSet Bad(unsigned s) const { return s < bad.size() ? bad[s] : BadSet{}; }
    gbbm2ref::SocketLayout Layout(unsigned s) const {
        return gbbm2ref::Place(areas, h.geometry().dev_blocks, Bad(s));
    }
    bool Wide() const { return h.geometry().data_width == 16; }
    bool Large() const { return h.geometry().main_bytes() == 2048; }
    // Whether the generated pages have their main area exchanged (the 16-bit pair swap).
    bool Swapped() const { return Wide() && (twin.swap_when_option_on ? hw != 0 : hw == 0); }

    // Page kind k of socket s as the format builds it.
    Bytes Kind(unsigned s, int k) const {
        const Geometry& g = h.geometry();
        const std::size_t bytes = g.page_bytes(), main = g.main_bytes();
        const gbbm2ref::SocketLayout l = Layout(s);
        Bytes p(bytes, 0xFF);
        if (k == 0) p = gbbm2ref::HeaderPage("ULOCKPCH", l.upcb2, bytes);
        if (k == 2) p = gbbm2ref::HeaderPage("LOCKPCHD", l.lpcb, bytes);
        if (k == 3) p = gbbm2ref::TablePage(Bad(s), l, areas.unlocked, areas.rba, areas.rba, bytes);
        if (k == 4) p = gbbm2ref::TablePage(Bad(s), l, 0, areas.unlocked, areas.rba, bytes);
        if (k == 3) p[1] = twin.unlocked_second;
        if (Large()) {
            p[main + twin.fe_at] = 0xFE;
        } else {
            // The 512-byte control spare bytes at the spare area's start, on either bus.
            Bytes small(p.begin(), p.begin() + 512);
            small.resize(528, 0xFF);
            gbbm2ref::Spare512(small, k, areas.rba, g.dev_blocks, g.pages_per_block);
            std::copy(small.begin() + 512, small.end(), p.begin() + static_cast<std::ptrdiff_t>(main));
        }
        if (Swapped()) {
            Bytes part(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(twin.swap_when_option_on ? main : bytes));
            gbbm2ref::Swap16(part);
            std::copy(part.begin(), part.end(), p.begin());
        }
        return p;
    }
    // The image block the LPCB's page 0 is composed on.
    std::uint32_t LpcbImage() const { return location == 1 || location == 2 ? h.geometry().dev_blocks - 1 : u + 2; }
    // Page `page` of control block k as socket s receives it.
    Bytes Served(unsigned s, std::uint32_t k, std::uint32_t page) const {
        const Bytes blank(h.geometry().page_bytes(), 0xFF);
        if (!Large()) {
            if (k == 1) return blank;
            if (page < 2) return Kind(s, k == 0 ? 0 : 2);
            if (page < 4) return k == 0 ? blank : harness::ImagePageBytes(h, u + 2, page);
            return Kind(s, k == 0 ? 3 : 4);
        }
        if (page == 1) return gbbm2ref::ComposeTable(Kind(s, k == 2 ? 4 : 3));
        if (page > 1) return blank;
        const std::uint32_t image = k == 2 ? LpcbImage() : u + k;
        Bytes p = gbbm2ref::ComposeOnImage(harness::ImagePageBytes(h, image, 0), Kind(s, k == 2 ? 2 : 0));
        if (k == 1) {
            const std::uint32_t u1 = Layout(s).upcb1;
            for (std::size_t at : {10u, 522u}) {
                p[at + (Swapped() ? 1 : 0)] = static_cast<std::uint8_t>(u1);
                p[at + (Swapped() ? 0 : 1)] = static_cast<std::uint8_t>(u1 >> 8);
            }
        }
        return p;
    }
    // The program pass against the layout and the pages.
    void ExpectJob() {
        const Geometry& g = h.geometry();
        ASSERT_TRUE(h.program());
        ASSERT_EQ(h.translation().size(), u + 3);
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const gbbm2ref::SocketLayout l = Layout(s);
            for (std::uint32_t lb = 0; lb < u + 3; ++lb) {
                const std::uint32_t want = gbbm2ref::Block(areas, u, Bad(s), l, lb);
                ASSERT_EQ(h.translation()[lb][s], want) << "logical " << lb;
                if (lb < u) {
                    ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, lb));
                    continue;
                }
                for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                    ASSERT_EQ(harness::Written(h, s, want, p), Served(s, lb - u, p))
                        << "control block " << lb - u << " page " << p;
            }
        }
        harness::ExpectPlacementSound(h);
    }
    Twin twin;
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    std::uint32_t location;
    int hw;
    BadBlockMgr* m = nullptr;
    std::uint32_t u = 0;
};

Geometry Wide1024() {
    Geometry g = Geometry::Wide16(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    return g;
}
Geometry Narrow2048() {
    Geometry g = Geometry::LargePage(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    return g;
}
Geometry Wide512() {
    Geometry g = SmallDevice(64, 40, 8);
    g.data_width = 16;
    return g;
}

const Areas kAreas = {54, 10, 0, 13};
const std::vector<BadSet> kBad = {{5, 20}, {54, 63}, {}, {2, 30, 56}};

}  // namespace

// The twins on every geometry they serve, with the host's byte swap off and on: layouts, the
// tables' headers, the 512-byte control spare with its ECC on both buses, the large-page
// spare byte, the exchanges (0x1c the whole page without the host's swap, 0x52 the main area
// with it), the 2048-byte pages on the image pages of U, U + 1 and U + 2 with UPCB#2's header
// naming UPCB#1, and 0x52's debug lines.
TEST(Gbbm2UpcbScheme, TwinsOnEveryGeometry) {
    struct Case {
        const char* what;
        Geometry g;
    };
    const Case geometries[] = {
        {"512 + 16 bytes", SmallDevice(64, 40, 8)},
        {"512 words on 16 bits", Wide512()},
        {"1024 words on 16 bits", Wide1024()},
        {"2048 bytes on 8 bits", Narrow2048()},
    };
    for (const Twin* t : {&kUpcb, &kPiaEs}) {
        for (const Case& c : geometries) {
            if (t == &kPiaEs && c.g.page_words == 2048) continue;  // refused below
            for (int hw : {0, 1}) {
                SCOPED_TRACE(std::string(t->file) + ", " + c.what + ", OPT_HW_BYTE_SWAP " + std::to_string(hw));
                Rig r(*t, c.g, kAreas, kBad, 0, hw);
                ASSERT_NO_FATAL_FAILURE(r.ExpectJob());
                EXPECT_TRUE(r.h.host().errors().empty());
                // 0x52: "nAltPCB=%x" twice per UPCB header built, the exchanged bytes after each
                // exchanged page.
                Texts want;
                if (t == &kPiaEs)
                    for (unsigned s = 0; s < 4; ++s) {
                        char line[32];
                        std::snprintf(line, sizeof line, "nAltPCB=%x", static_cast<unsigned>(r.Layout(s).upcb2));
                        want.insert(want.end(), 2, line);
                        if (r.Swapped())
                            want.insert(want.end(), 5, "Number of table is " + std::to_string(c.g.main_bytes()));
                    }
                Texts lines = r.h.plat().lines();
                lines.erase(std::remove_if(lines.begin(), lines.end(),
                                           [](const std::string& l) {
                                               return l.compare(0, 7, "nAltPCB") != 0 && l.compare(0, 6, "Number") != 0;
                                           }),
                            lines.end());
                EXPECT_EQ(lines, want);
            }
        }
    }
    // The Parts' bytes on a 16-bit bus, 0x52 with the host's swap on: the header's main area
    // exchanged, its spare not; the unlocked table FA FE 00 01.
    Rig r(kPiaEs, Wide512(), kAreas, {{}}, 0, 1);
    const harness::Delivery header = harness::Deliver(r.h, r.u, 0);
    const harness::Delivery table = harness::Deliver(r.h, r.u, 4);
    EXPECT_EQ(Bytes(header.pages[0].begin(), header.pages[0].begin() + 8),
              (Bytes{0x4C, 0x55, 0x43, 0x4F, 0x50, 0x4B, 0x48, 0x43}));
    EXPECT_EQ(Bytes(header.pages[0].begin() + 1024, header.pages[0].begin() + 1028), (Bytes{0xB0, 0x01, 0x00, 0xFE}));
    EXPECT_EQ(Bytes(table.pages[0].begin(), table.pages[0].begin() + 4), (Bytes{0xFA, 0xFE, 0x00, 0x01}));
}

// "LPCB location in image file" with a window of four blocks, which never holds the image's
// last block together with logical block U + 2: its event-log line; where the LPCB's page 0
// comes from on 2048-byte pages (fetched from the host when the window does not hold it) and
// that the 512-byte pages 2 and 3 still come from U + 2; and the read-back of all U + 3 blocks:
// with location 1 the LPCB goes to the image's last block only when the window holds it
// (error 40 and nothing stored otherwise), with 2 to U + 2 as with 0.
TEST(Gbbm2UpcbScheme, LpcbLocations) {
    struct Case {
        std::uint32_t location;
        const char* line;
        std::uint32_t window;
    };
    const Case cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2", 4},
        {1, "m_LPCB_Location=1, Last block of device image", 4},
        {1, "m_LPCB_Location=1, Last block of device image", 64},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 4},
        {3, "Error: m_LPCB_Location = 3 is larger than 2", 4},
    };
    for (const Geometry& g : {Wide1024(), SmallDevice(64, 40, 8)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE("location " + std::to_string(c.location) + ", window " + std::to_string(c.window) +
                         ", " + std::to_string(g.page_bytes()) + "-byte pages");
            Rig r(kUpcb, g, kAreas, kBad, c.location, 1, c.window);
            const Texts log = harness::SchemeLines(r.h);
            EXPECT_EQ(std::count(log.begin(), log.end(), std::string(c.line)), 1);
            const Bytes last = Bytes(r.h.image().end() - static_cast<std::ptrdiff_t>(g.block_bytes()), r.h.image().end());
            const std::uint64_t reads = r.h.host().count(sim::HostOp::ImageRead);
            ASSERT_NO_FATAL_FAILURE(r.ExpectJob());
            EXPECT_TRUE(r.h.host().errors().empty());
            const bool fetched = r.Large() && (c.location == 1 || c.location == 2) && c.window < 64;
            EXPECT_EQ(r.h.host().count(sim::HostOp::ImageRead) - reads, fetched ? 1u : 0u);

            // The read-back: every control block of socket 0 into the image, the LPCB where the
            // location says.
            ASSERT_EQ(r.m->NumBlocksReadGet(), r.u + 3);
            const Bytes before = r.h.image();
            r.h.read(0);
            EXPECT_TRUE(r.h.read_faults().empty());
            const gbbm2ref::SocketLayout l = r.Layout(0);
            const bool to_last = c.location == 1;
            for (std::uint32_t k = 0; k < 3; ++k) {
                const std::uint32_t image = k == 2 && to_last ? g.dev_blocks - 1 : r.u + k;
                const bool stored = !(k == 2 && to_last && c.window < 64);
                for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                    const Bytes got = harness::ImagePageBytes(r.h, image, p);
                    const Bytes want = stored ? harness::Written(r.h, 0, k == 0 ? l.upcb1 : k == 1 ? l.upcb2 : l.lpcb, p)
                                              : Bytes(before.begin() + static_cast<std::ptrdiff_t>((image * g.pages_per_block + p) * g.page_bytes()),
                                                      before.begin() + static_cast<std::ptrdiff_t>((image * g.pages_per_block + p + 1) * g.page_bytes()));
                    ASSERT_EQ(got, want) << "control block " << k << " page " << p;
                }
            }
            if (to_last && c.window < 64) {
                EXPECT_EQ(r.h.host().errors().size(), g.pages_per_block);
                for (std::size_t i = 0; i < r.h.host().errors().size(); ++i)
                    skiptest::ExpectError(r.h.host(), i, 40, kUpcb.file, nullptr);
            } else {
                EXPECT_TRUE(r.h.host().errors().empty());
            }
            if (!to_last) {
                EXPECT_EQ(Bytes(r.h.image().end() - static_cast<std::ptrdiff_t>(g.block_bytes()), r.h.image().end()), last);
            }
        }
    }
}

// PageDataGetExtra and the read-back of location 1 against a window of their own (a heap block
// of two blocks' bytes, so that the sanitizers see any byte outside it): pages inside it are
// served from it, pages before and past it fetched, pages outside the image and past a block
// refused with error 40; a read-back into the last block outside the window gets no destination.
TEST(Gbbm2UpcbScheme, PagesOutsideTheWindow) {
    Rig r(kUpcb, Wide1024(), kAreas, {}, 1, 1);
    const Geometry& g = r.h.geometry();
    auto* s = static_cast<BBMgr_GBBM2_UPCB*>(r.m);
    const std::uint32_t first = 20;
    std::vector<std::uint8_t> window(r.h.image().begin() + static_cast<std::ptrdiff_t>(first * g.block_bytes()),
                                     r.h.image().begin() + static_cast<std::ptrdiff_t>((first + 2) * g.block_bytes()));
    ImagePageInfo info{};
    info.start_block = first;
    info.num_blocks = 2;
    info.data_offset = first * g.block_bytes();
    info.data_p = window.data();
    info.data_last_p = window.data() + window.size() - 1;
    struct Case {
        std::uint32_t block, page;
        bool served, inside;
    };
    const Case cases[] = {
        {20, 0, true, true}, {21, 7, true, true}, {19, 7, true, false}, {22, 0, true, false},
        {63, 3, true, false}, {64, 0, false, false}, {5, 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
        r.h.host().clear_errors();
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {};
        const int result = s->PageDataGetExtra(c.block, c.page, mode, bufs, info);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        if (!c.served) {
            EXPECT_NE(result, 0);
            for (u8* b : bufs) EXPECT_EQ(b, nullptr);
            ASSERT_EQ(r.h.host().errors().size(), 1u);
            skiptest::ExpectError(r.h.host(), 0, 40, kUpcb.file, nullptr);
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_NE(bufs[0], nullptr);
        for (u8* b : bufs) EXPECT_EQ(b, bufs[0]);
        const bool in = bufs[0] >= window.data() && bufs[0] < window.data() + window.size();
        EXPECT_EQ(in, c.inside);
        EXPECT_EQ(Bytes(bufs[0], bufs[0] + g.page_bytes()), harness::ImagePageBytes(r.h, c.block, c.page));
        EXPECT_TRUE(r.h.host().errors().empty());
    }
    // The read-back of the LPCB: no destination outside the window, error 40.
    r.h.host().clear_errors();
    u8* dst = window.data();
    s->PageDataGetRead(r.u + 2, 0, dst, info);
    EXPECT_EQ(dst, nullptr);
    skiptest::ExpectError(r.h.host(), 0, 40, kUpcb.file, nullptr);
    // The LPCB's page 0 composed on the fetched page, with the window untouched.
    const std::vector<std::uint8_t> kept = window;
    const harness::Delivery d = harness::Deliver(r.h, r.u + 2, 0, info);
    EXPECT_EQ(d.pages[0], r.Served(0, 2, 0));
    EXPECT_EQ(window, kept);
}

// Geometries without a 2048-byte main area for the compositions are refused in Initialize
// (error 552, no block counted, every active socket failed after each power-up); 0x52 raises
// "Under development." for each control page of 2048-word pages; a missing location setting
// refuses the scheme.
TEST(Gbbm2UpcbScheme, RefusedAndUnservedGeometries) {
    Geometry wide8 = SmallDevice(64, 40, 8);
    wide8.page_words = 1024;
    wide8.spare_words = 32;
    Geometry wide2048 = Wide1024();
    wide2048.page_words = 2048;
    wide2048.spare_words = 64;
    struct Case {
        const Twin* t;
        Geometry g;
        const char* text;
        bool drop_location;
    };
    const Case cases[] = {
        {&kUpcb, wide8, "Composed control page needs a 2048-byte main area, device has 1024", false},
        {&kPiaEs, wide8, "Composed control page needs a 2048-byte main area, device has 1024", false},
        {&kUpcb, wide2048, "Composed control page needs a 2048-byte main area, device has 4096", false},
        {&kUpcb, Wide1024(), "Missing parameter: LPCB location in image file", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        for (const auto& s : SettingsOf(kAreas, 1))
            if (!c.drop_location || s.first != "LPCB location in image file") h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(c.t->id), nullptr);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, c.drop_location ? 553 : 552, c.t->file, c.text);
        skiptest::ExpectRefused(h, c.text);
    }
    // 0x52 on 2048-word pages: the pages are built, none is served.
    SchemeHarness h(Narrow2048());
    for (const auto& s : SettingsOf(kAreas, 0)) h.host().set_param(s.first, s.second);
    ASSERT_NE(h.construct_by_id(0x52), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    const std::uint32_t u = gbbm2ref::UserBlocks(kAreas, 64);
    for (std::uint32_t k = 0; k < 3; ++k) {
        h.host().clear_errors();
        const harness::Delivery d = harness::Deliver(h, u + k, 0);
        for (bool n : d.null) EXPECT_TRUE(n);
        skiptest::ExpectError(h.host(), 0, 552, kPiaEs.file, "Under development.");
    }
}

// The rows, the lines of Initialize, the counts (U + 3 programmed and read back), the selection
// (nothing added, one commit), the page lengths and the destruction lines.
TEST(Gbbm2UpcbScheme, RowsCountsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x1c, "Samsung GBBM2_UPCB", kUpcb.file);
    harness::ExpectRegistryRow(0x52, "GBBM2 Endian Swapped PIA", kPiaEs.file);
    for (const Twin* t : {&kUpcb, &kPiaEs}) {
        SCOPED_TRACE(t->file);
        SchemeHarness h(SmallDevice(64, 40, 8));
        for (const auto& s : SettingsOf(kAreas, 2)) h.host().set_param(s.first, s.second);
        const std::size_t heap = h.rig.os.live_heap_blocks();
        BadBlockMgr* m = h.construct_by_id(t->id);
        ASSERT_NE(m, nullptr);
        h.host().clear_event_log();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(h.host().event_log(),
                  (Texts{"m_usRBAStartNo=54, m_usRBABlkAmount=10", "m_usUBAStartNo=0", "m_UnlockedAreaStartBlk=13",
                         "m_LPCB_Location=2, Last block of device image (DLL handle)"}));
        EXPECT_EQ(m->m_max_bad_blocks, 7u);
        EXPECT_EQ(m->NumBlocksProgGet(), 57u);
        EXPECT_EQ(m->NumBlocksReadGet(), 57u);
        EXPECT_EQ(m->NumWordsProgPerPageGet(0, 0), 528u);
        EXPECT_EQ(m->NumWordsReadPerPageGet(56, 0), 528u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().commits(), 1u);
        const std::string dtor = t == &kUpcb ? "BBMgr_GBBM2_UPCB: dtor" : "BBMgr_GBBM2_PIA_ES: dtor";
        EXPECT_EQ(harness::DestroyLines(h), (Texts{dtor, "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    }
}
