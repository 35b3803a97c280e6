// "Samsung GBBM2" for a target of the other 32-bit word order (0x22) through the scheme harness:
// every page of every control block on 512-word pages of both buses (the host's byte swap off
// and on), 1024- and 2048-word pages, against the pages computed here; the format's byte
// examples; serving a page twice; the erase selection up to the device end; refused set-ups in
// both error modes; counts, row and destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM2_DWSwap.h"
#include "DwSwapRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Settings = std::map<std::string, std::uint32_t>;

const char* const kFile = "..\\BBMgr_GBBM2_DWSwap.cpp";
const Areas kAreas = {54, 10, 0, 13};

Settings SettingsOf(const Areas& a) {
    return {{"Unlocked area: Start block", a.unlocked}, {"RBA area: Number of blocks", a.rba_blocks},
            {"RBA area: Start block", a.rba},           {"UBA area: Start block", a.uba},
            {"OS: Start block", 7},                     {"OS: Number of blocks", 9}};
}

dwswapref::Form FormOf(const Geometry& g) {
    return {g.main_bytes(), g.page_bytes(), g.page_words == 512, g.data_width == 16};
}

Geometry Device(std::uint32_t words, std::uint32_t spare, std::uint8_t width, std::uint32_t ppb) {
    Geometry g = harness::SmallDevice(64, 8, ppb);
    g.page_words = words;
    g.spare_words = spare;
    g.data_width = width;
    return g;
}

struct Rig {
    Rig(const Geometry& g, const std::vector<BadSet>& bad, int hw_swap = 0) : h(g), bad(bad) {
        for (const auto& s : SettingsOf(kAreas)) h.host().set_param(s.first, s.second);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(22, g.image_blocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        m = h.construct_by_id(0x22);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().errors().empty());
        u = gbbm2ref::UserBlocks(kAreas, g.image_blocks);
    }
    BBMgr_GBBM2_DWSwap* scheme() { return static_cast<BBMgr_GBBM2_DWSwap*>(m); }
    SchemeHarness h;
    std::vector<BadSet> bad;
    BadBlockMgr* m = nullptr;
    std::uint32_t u = 0;
};

const std::vector<BadSet> kBad = {{5, 20}, {54, 63}, {}, {2, 30, 56}};

}  // namespace

// Every geometry: each socket's blocks by the GBBM2 layout, every page of its control blocks as
// computed here (pages 8 and up blank on 64-page blocks), the user blocks as the image has them.
TEST(Gbbm2DwSwapScheme, EveryPageOfEveryGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        int option;
    };
    const Case cases[] = {
        {"8-bit, 512 words, 64 pages", Device(512, 16, 8, 64), 0},
        {"16-bit, 512 words, host swap off", Device(512, 16, 16, 16), 0},
        {"16-bit, 512 words, host swap on", Device(512, 16, 16, 16), 1},
        {"16-bit, 1024 words", Device(1024, 32, 16, 16), 0},
        {"8-bit, 1024 words (no composition, so the pages fit)", Device(1024, 32, 8, 16), 0},
        {"8-bit, 2048 words", Device(2048, 64, 8, 16), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, kBad, c.option);
        ASSERT_TRUE(r.h.program());
        ASSERT_EQ(r.h.translation().size(), r.u + 3);
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const gbbm2ref::SocketLayout l = gbbm2ref::Place(kAreas, 64, r.bad[s]);
            EXPECT_EQ(r.scheme()->Upcb1Blk(static_cast<int>(s)), l.upcb1);
            EXPECT_EQ(r.scheme()->Upcb2Blk(static_cast<int>(s)), l.upcb2);
            EXPECT_EQ(r.scheme()->LpcbBlk(static_cast<int>(s)), l.lpcb);
            for (std::uint32_t lb = 0; lb < r.u + 3; ++lb) {
                const std::uint32_t want = gbbm2ref::Block(kAreas, r.u, r.bad[s], l, lb);
                ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
                if (lb < r.u) {
                    ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                    continue;
                }
                for (std::uint32_t p = 0; p < c.g.pages_per_block; ++p)
                    ASSERT_EQ(harness::Written(r.h, s, want, p),
                              dwswapref::Served(FormOf(c.g), lb - r.u, p, kAreas, r.bad[s], l, c.option != 0,
                                                harness::ImagePageBytes(r.h, r.u + 2, p)))
                        << "control block " << lb - r.u << " page " << p;
            }
        }
        harness::ExpectPlacementSound(r.h);
    }
}

// The format's examples, byte for byte: on an 8-bit device the "ULOCKPCH" page begins
// 43 4F 4C 55 48 43 50 4B and holds UPCB#2 high byte first, then 00 01; a table page begins
// 00 01 FC FE; the spare reads FE FF FF FF FF FF FF FF FF E2 E1 E0 FF FF FF FF (E the inverted
// ECC of the unswapped page). On a 16-bit device with the host's swap off each word b0 b1 b2 b3
// arrives as b2 b3 b0 b1. Served twice, a page is the same (each served from a fresh copy), one
// buffer per socket; blank pages come from the socket's own buffer.
TEST(Gbbm2DwSwapScheme, TheFormatsBytes) {
    {
        Rig r(Device(512, 16, 8, 64), {{54}, {}, {}, {}});
        const harness::Delivery header = harness::Deliver(r.h, r.u, 0);
        ASSERT_EQ(header.mode, DATA_MODE_SET);
        // Socket 0: UPCB#1 on 55, UPCB#2 on 56; socket 1: 54 and 55.
        EXPECT_EQ(Bytes(header.pages[0].begin(), header.pages[0].begin() + 12),
                  (Bytes{0x43, 0x4F, 0x4C, 0x55, 0x48, 0x43, 0x50, 0x4B, 0x00, 56, 0x00, 0x01}));
        EXPECT_EQ(header.pages[1][9], 55);
        Bytes page(header.pages[0].begin(), header.pages[0].begin() + 512);
        page = dwswapref::Reverse32(page);  // as generated
        std::uint8_t e[3];
        rbaref::Ecc3(page.data(), true, e);
        EXPECT_EQ(Bytes(header.pages[0].begin() + 512, header.pages[0].end()),
                  (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, e[2], e[1], e[0], 0xFF, 0xFF, 0xFF, 0xFF}));
        for (std::uint32_t k : {0u, 2u}) {
            const harness::Delivery table = harness::Deliver(r.h, r.u + k, 5);
            EXPECT_EQ(Bytes(table.pages[2].begin(), table.pages[2].begin() + 8),
                      (Bytes{0x00, 0x01, 0xFC, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}));
        }
        // A header page and a blank page: each socket's own buffer.
        u8* first[4];
        for (int i = 0; i < 2; ++i) {
            u8* bufs[4] = {};
            DATA_MODE_E mode = DATA_MODE_GANG;
            ImagePageInfo info = r.h.host().window_info(0, 64);
            ASSERT_EQ(r.m->PageDataGet(r.u + 2, i ? 8 : 1, mode, bufs, info), 0);
            EXPECT_EQ(mode, DATA_MODE_SET);
            for (int s = 0; s < 4; ++s) {
                EXPECT_EQ(bufs[s], r.scheme()->m_page_buf_p.Buffer(static_cast<u32>(s)));
                if (i == 0) first[s] = bufs[s];
            }
        }
        EXPECT_EQ(harness::Deliver(r.h, r.u + 2, 1).pages, harness::Deliver(r.h, r.u + 2, 1).pages);
        EXPECT_EQ(Bytes(first[3], first[3] + 8), (Bytes{'K', 'C', 'O', 'L', 'D', 'H', 'C', 'P'}));
        for (std::uint32_t p : {2u, 8u, 63u}) {
            const harness::Delivery blank = harness::Deliver(r.h, r.u, p);
            EXPECT_EQ(blank.mode, DATA_MODE_SET);
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(blank.pages[s], Bytes(528, 0xFF)) << p;
        }
        const harness::Delivery image = harness::Deliver(r.h, r.u + 2, 3);
        EXPECT_EQ(image.mode, DATA_MODE_GANG);
        EXPECT_EQ(image.pages[0], harness::ImagePageBytes(r.h, r.u + 2, 3));
    }
    // One harness at a time.
    Rig wide(Device(512, 16, 16, 16), {{}}, 0);
    const harness::Delivery w = harness::Deliver(wide.h, wide.u, 0);
    EXPECT_EQ(Bytes(w.pages[0].begin(), w.pages[0].begin() + 12),
              (Bytes{'O', 'C', 'U', 'L', 'C', 'H', 'K', 'P', 55, 0x00, 0x01, 0x00}));
}

// Initialize: the lines and limit of the GBBM2 layout; the erase selection of every block from
// U to the device's last one, then the program and erase selections of the control blocks, one
// commit; the counts; the row under the same name as 0x21; error 40 past the control blocks and
// a block's pages; the destruction.
TEST(Gbbm2DwSwapScheme, SelectionCountsRowAndDestruction) {
    harness::ExpectRegistryRow(0x22, "Samsung GBBM2", kFile);
    harness::ExpectRegistryRow(0x21, "Samsung GBBM2", "..\\BBMgr_GBBM2.cpp");
    for (std::uint32_t uba : {0u, 4u}) {
        SCOPED_TRACE("UBA from " + std::to_string(uba));
        SchemeHarness h(harness::SmallDevice(64, 8, 8));
        for (const auto& s : SettingsOf({54, 10, uba, 13})) h.host().set_param(s.first, s.second);
        const std::size_t heap = h.rig.os.live_heap_blocks();
        BadBlockMgr* m = h.construct_by_id(0x22);
        h.host().clear_event_log();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(h.host().event_log(),
                  (Texts{"m_usRBAStartNo=54, m_usRBABlkAmount=10", "m_usUBAStartNo=" + std::to_string(uba),
                         "m_UnlockedAreaStartBlk=13"}));
        const std::uint32_t u = 54 - uba;
        EXPECT_EQ(m->m_max_bad_blocks, 7u);
        EXPECT_EQ(m->NumBlocksProgGet(), u + 3);
        EXPECT_EQ(m->NumBlocksReadGet(), u);
        std::vector<std::pair<BLOCK_SELECT_E, std::uint32_t>> want;
        for (std::uint32_t b = u; b < 64; ++b) want.push_back({BLOCK_SELECT_ERASE, b});
        for (std::uint32_t b = u; b < u + 3; ++b) {
            want.push_back({BLOCK_SELECT_PROG, b});
            want.push_back({BLOCK_SELECT_ERASE, b});
        }
        std::vector<std::pair<BLOCK_SELECT_E, std::uint32_t>> got;
        for (const auto& c : h.host().block_select_changes()) {
            EXPECT_TRUE(c.selected);
            got.push_back({c.kind, c.block});
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(h.host().commits(), 1u);
        h.power_up();
        for (const std::pair<u32, u32>& lp : {std::make_pair(u + 3, 0u), std::make_pair(u + 2, 8u)}) {
            const harness::Delivery d = harness::Deliver(h, lp.first, lp.second);
            EXPECT_NE(d.result, 0);
            for (bool n : d.null) EXPECT_TRUE(n);
        }
        ASSERT_EQ(h.host().errors().size(), 2u);
        skiptest::ExpectError(h.host(), 1, 40, kFile, nullptr);
        EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM2_DWSwap: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    }
}

// Set-ups that refuse the scheme, as in 0x21: an RBA of two blocks, a failed layout check, a
// required setting missing; with a host that returns from errors and one that ends Initialize in
// the first. A refused scheme selects nothing, counts no block and fails every socket.
TEST(Gbbm2DwSwapScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Settings settings;
        Texts errors;
    };
    const Settings good = SettingsOf(kAreas);
    auto with = [&](const char* name, std::uint32_t v) {
        Settings m = good;
        m[name] = v;
        return m;
    };
    Settings noOs = good;
    noOs.erase("OS: Number of blocks");
    const Case cases[] = {
        {"an RBA of two blocks", [&] {
             Settings m = with("RBA area: Number of blocks", 2);
             m["RBA area: Start block"] = 62;
             return m;
         }(),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"the UBA in the RBA", with("UBA area: Start block", 60),
         {"UBA start block is in RBA area.", "Start of second partition is below UBA start"}},
        {"no OS size", noOs, {"Missing parameter: OS: Number of blocks"}},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(harness::SmallDevice(64, 8, 8));
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_error_mode(mode);
            ASSERT_NE(h.construct_by_id(0x22), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised);
            for (std::size_t i = 0; i < raised; ++i) skiptest::ExpectError(h.host(), i, 553, kFile, c.errors[i].c_str());
            EXPECT_TRUE(h.host().block_select_changes().empty());
            EXPECT_EQ(h.host().commits(), 0u);
            skiptest::ExpectRefused(h, c.errors[0]);
        }
    }
}
