// "Samsung GBBM2.2 For PIA DWSwap" through the scheme harness: every page of the six control
// blocks and of the user blocks on 512-word pages of both buses (the host's byte swap off and
// on) and on 2048-byte pages, against the layout and pages computed here; the format's byte
// examples (big-endian fields, the replacement entry, the partition table, the 16-bit swaps,
// the image pages' spare exchange per spare size, the read-back left as the device holds it);
// the four-byte ECC's worked values; the selection of the control blocks, counts and lines;
// refused set-ups in both error modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM2_RFS121_DWSwap.h"
#include "Dw22Ref.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using dw22ref::Areas;
using dw22ref::BadSet;
using dw22ref::Bytes;
using dw22ref::Partition;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Settings = std::map<std::string, std::uint32_t>;
using Mode = sim::SimHost::ErrorMode;

const char* const kFile = "..\\BBMgr_GBBM2_RFS121_DWSwap.cpp";
const Areas kAreas = {54, 10, 0, 13};
const std::vector<Partition> kParts = {{1, 0, 0, 100}, {2, 1, 100, 200}};

Settings AreaSettings(const Areas& a) {
    return {{"Unlocked area: Start block", a.unlocked},
            {"RBA area: Number of blocks", a.rba_blocks},
            {"RBA area: Start block", a.rba},
            {"UBA area: Start block", a.uba}};
}

Geometry Device(std::uint32_t blocks, std::uint32_t words, std::uint32_t spare, std::uint8_t width,
                std::uint32_t ppb) {
    Geometry g = harness::SmallDevice(blocks, 12, ppb);
    g.page_words = words;
    g.spare_words = spare;
    g.data_width = width;
    return g;
}

dw22ref::Form FormOf(const Geometry& g) {
    return {g.main_bytes(), g.page_bytes(), g.page_words == 512, g.data_width == 16};
}

struct Rig {
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad, const std::vector<Partition>& parts,
        int option = 0)
        : h(g), areas(a), bad(bad), option(option) {
        for (const auto& s : AreaSettings(a)) h.host().set_param(s.first, s.second);
        h.host().set_param("Partition Table Format start size", 0);
        for (unsigned n = 1; n <= parts.size(); ++n) {
            h.host().set_param(piaref::Setting(n, "ID"), parts[n - 1].id);
            h.host().set_param(piaref::Setting(n, "Attribute"), parts[n - 1].attribute);
            h.host().set_param(piaref::Setting(n, "Start"), parts[n - 1].start);
            h.host().set_param(piaref::Setting(n, "Length"), parts[n - 1].length);
        }
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(84, g.image_blocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, option);
        m = h.construct_by_id(0x84);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        // The list ends at the first partition not defined.
        EXPECT_EQ(h.host().errors().size(), 1u);
        h.host().clear_errors();
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().errors().empty());
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
        xsr = dw22ref::Xsr(parts, 512);
    }
    GBBM2_RFS121_DWSwap* scheme() { return static_cast<GBBM2_RFS121_DWSwap*>(m); }
    dw22ref::SocketLayout Layout(unsigned s) const {
        return dw22ref::Place(areas, h.geometry().dev_blocks, s < bad.size() ? bad[s] : BadSet{});
    }
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    int option;
    BadBlockMgr* m = nullptr;
    std::uint32_t u = 0;
    Bytes xsr;
};

}  // namespace

// Every geometry: each socket's blocks by the six-block layout, every page of its control blocks
// as computed here, its user blocks with the image's pages, spare bytes 4 and 5 of each spare
// group exchanged.
TEST(Gbbm22DwSwapScheme, EveryPageOfEveryGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        int option;
    };
    const Case cases[] = {
        {"8-bit, 512 words", Device(64, 512, 16, 8, 8), 0},
        {"16-bit, 512 words, host swap off", Device(64, 512, 16, 16, 8), 0},
        {"16-bit, 512 words, host swap on", Device(64, 512, 16, 16, 8), 1},
        {"16-bit, 1024 words, host swap off", Device(64, 1024, 32, 16, 8), 0},
        {"16-bit, 1024 words, host swap on", Device(64, 1024, 32, 16, 8), 1},
        {"8-bit, 2048 words", Device(64, 2048, 64, 8, 8), 0},
    };
    const std::vector<BadSet> bad = {{5, 20}, {54, 63}, {}, {2, 30, 55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, kAreas, bad, kParts, c.option);
        ASSERT_TRUE(r.h.program());
        ASSERT_EQ(r.h.translation().size(), r.u + 6);
        const dw22ref::Form f = FormOf(c.g);
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const dw22ref::SocketLayout l = r.Layout(s);
            const std::vector<Bytes> pages = dw22ref::Generate(f, kAreas, 64, c.g.pages_per_block, r.bad[s], l,
                                                               r.xsr, c.option);
            for (std::uint32_t lb = 0; lb < r.u + 6; ++lb) {
                const std::uint32_t want = dw22ref::Block(kAreas, r.u, r.bad[s], l, lb);
                ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
                for (std::uint32_t p = 0; p < c.g.pages_per_block; ++p) {
                    const Bytes expect =
                        lb < r.u ? dw22ref::ExchangedImage(harness::ImagePageBytes(r.h, lb, p), f.main)
                                 : dw22ref::Served(f, pages, lb - r.u, p);
                    ASSERT_EQ(harness::Written(r.h, s, want, p), expect) << "logical " << lb << " page " << p;
                }
            }
        }
        harness::ExpectPlacementSound(r.h);
    }
}

// The format's examples byte for byte: the header's 00 01 and the UPCB's alternate block high
// byte first; both tables FC FE 00 01, a bad block 0x0123 replaced by RBA start + 5 the entry
// 01 23 00 05; the partition table of one partition {1, 0, 0, 100}; on a 16-bit 512-word device
// the table header FE FC 01 00 with the host's swap off, FC FE 00 01 with it on, the spare's
// 0xFE at bytes 5 and 21 in both.
TEST(Gbbm22DwSwapScheme, TheFormatsBytes) {
    const Areas a = {500, 12, 0, 13};
    {
        Rig r(Device(512, 512, 16, 8, 8), a, {{20, 0x123, 3}}, {{1, 0, 0, 100}});
        const harness::Delivery header = harness::Deliver(r.h, r.u + 2, 0);
        ASSERT_EQ(header.mode, DATA_MODE_SET);
        EXPECT_EQ(Bytes(header.pages[0].begin(), header.pages[0].begin() + 20),
                  (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x00, 0x01, 0x01, 0xF7, 0, 0, 0, 0, 0, 0, 0, 0}));
        const harness::Delivery unlocked = harness::Deliver(r.h, r.u + 2, 4);
        EXPECT_EQ(Bytes(unlocked.pages[0].begin(), unlocked.pages[0].begin() + 16),
                  (Bytes{0xFC, 0xFE, 0x00, 0x01, 0x00, 0x14, 0x00, 0x04, 0x01, 0x23, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}));
        // Block 3 (locked) from the top: the next good block below the second LPCB (510).
        const harness::Delivery locked = harness::Deliver(r.h, r.u + 4, 4);
        EXPECT_EQ(Bytes(locked.pages[0].begin(), locked.pages[0].begin() + 12),
                  (Bytes{0xFC, 0xFE, 0x00, 0x01, 0x00, 0x03, 0x00, 0x09, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(locked.pages[1].begin(), locked.pages[1].begin() + 8),
                  (Bytes{0xFC, 0xFE, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
        const harness::Delivery lpcb = harness::Deliver(r.h, r.u + 4, 0);
        EXPECT_EQ(Bytes(lpcb.pages[0].begin() + 8, lpcb.pages[0].begin() + 12), (Bytes{0x00, 0x01, 0x01, 0xFF}));
        const harness::Delivery xsr = harness::Deliver(r.h, r.u + 4, 2);
        const Bytes& p = xsr.pages[1];
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}));
        EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 16), (Bytes{0x00, 0x01, 0x10, 0x00, 0x00, 0x00, 0x00, 0x01}));
        EXPECT_EQ(Bytes(p.begin() + 16, p.begin() + 32),
                  (Bytes{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x64}));
        EXPECT_EQ(Bytes(p.begin() + 32, p.end()), Bytes(528 - 32, 0xFF));
        // U and U + 1: one blank page for all sockets.
        for (std::uint32_t k : {0u, 1u}) {
            const harness::Delivery d = harness::Deliver(r.h, r.u + k, 3);
            EXPECT_EQ(d.mode, DATA_MODE_GANG);
            EXPECT_EQ(d.pages[0], Bytes(528, 0xFF));
        }
    }
    struct Wide {
        int option;
        Bytes table;
    };
    const Wide wide[] = {{0, {0xFE, 0xFC, 0x01, 0x00}}, {1, {0xFC, 0xFE, 0x00, 0x01}}};
    for (const Wide& w : wide) {
        SCOPED_TRACE("OPT_HW_BYTE_SWAP " + std::to_string(w.option));
        Rig r(Device(64, 512, 16, 16, 8), kAreas, {{}}, kParts, w.option);
        const harness::Delivery table = harness::Deliver(r.h, r.u + 2, 2);
        const Bytes& p = table.pages[0];
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), w.table);
        Bytes spare(32, 0xFF);
        spare[5] = spare[21] = 0xFE;
        EXPECT_EQ(Bytes(p.begin() + 1024, p.end()), spare);
    }
}

// Image pages: the copy in socket 0's page buffer with spare bytes 4 and 5 of the groups the
// spare area holds exchanged (four of a 2048-byte page, two of a 16-bit 512-word page, one of a
// 528-byte page, where nothing past byte 527 is touched); the first pointer names the copy, the
// others the image page, in gang mode; the image's page is left as it is. The read-back stores
// the device's bytes: the image read back differs from its source at those bytes.
TEST(Gbbm22DwSwapScheme, ImagePagesExchangeTheirSpareBytes) {
    struct Case {
        const char* what;
        Geometry g;
        std::vector<std::size_t> exchanged;  // spare bytes exchanged with the next
    };
    const Case cases[] = {
        {"2048-byte pages", Device(64, 2048, 64, 8, 8), {4, 20, 36, 52}},
        {"16-bit 512-word pages", Device(64, 512, 16, 16, 8), {4, 20}},
        {"528-byte pages", Device(64, 512, 16, 8, 8), {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, kAreas, {{}}, kParts);
        const Bytes image = harness::ImagePageBytes(r.h, 7, 3);
        u8* bufs[4] = {};
        DATA_MODE_E mode = DATA_MODE_SET;
        ImagePageInfo info = r.h.host().window_info(0, 64);
        ASSERT_EQ(r.m->PageDataGet(7, 3, mode, bufs, info), 0);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        EXPECT_EQ(bufs[0], r.scheme()->m_page_buf_p.Buffer(0));
        for (int s = 1; s < 4; ++s) EXPECT_EQ(Bytes(bufs[s], bufs[s] + image.size()), image);
        Bytes want = image;
        const std::size_t main = c.g.main_bytes();
        for (std::size_t at : c.exchanged) std::swap(want[main + at], want[main + at + 1]);
        EXPECT_EQ(Bytes(bufs[0], bufs[0] + image.size()), want);
        EXPECT_EQ(harness::ImagePageBytes(r.h, 7, 3), image);

        ASSERT_TRUE(r.h.program());
        ASSERT_TRUE(r.h.read(0));
        EXPECT_EQ(harness::ImagePageBytes(r.h, 7, 3), want);
    }
}

// The four-byte ECC of the format's worked values, and SwapWord.
TEST(Gbbm22DwSwapScheme, SpareEccAndSwapWord) {
    struct Case {
        const char* what;
        Bytes data;
        Bytes ecc;
    };
    Bytes one(512, 0), at300(512, 0), ramp(512);
    one[0] = 0x01;
    at300[300] = 0x40;
    for (int i = 0; i < 512; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    const Case cases[] = {
        {"zeros", Bytes(512, 0x00), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"ones", Bytes(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"byte 0 = 0x01", one, {0xAA, 0xAA, 0xAA, 0xA0}},
        {"byte 300 = 0x40", at300, {0x5A, 0xA6, 0x59, 0xA0}},
        {"0x00 to 0xFF twice", ramp, {0xFF, 0xFF, 0xFF, 0xF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(4, 0);
        GBBM2_RFS121_DWSwap::GetECC(c.data.data(), out.data());
        EXPECT_EQ(out, c.ecc);
    }
    EXPECT_EQ(GBBM2_RFS121_DWSwap::SwapWord(0x1234), 0x3412);
}

// Initialize: the bad-block limit RBA size - 6; the program and erase selections of the six
// control blocks, logical blocks U to U + 5, one commit (also with the UBA from block 4, where
// the RBA's block numbers are not those blocks); both counts U + 6; the debug lines of
// construction, placement, the UPCB header of a 1024-word device and destruction; the row.
TEST(Gbbm22DwSwapScheme, SelectionCountsLinesAndRow) {
    harness::ExpectRegistryRow(0x84, "Samsung GBBM2.2 For PIA DWSwap", kFile);
    for (std::uint32_t uba : {0u, 4u}) {
        SCOPED_TRACE("UBA from " + std::to_string(uba));
        const Areas a = {54, 10, uba, 13};
        SchemeHarness h(Device(64, 1024, 32, 16, 8));
        for (const auto& s : AreaSettings(a)) h.host().set_param(s.first, s.second);
        h.set_bad_blocks(0, {55, 62});
        const std::size_t heap = h.rig.os.live_heap_blocks();
        h.plat().clear_debug();
        BadBlockMgr* m = h.construct_by_id(0x84);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(h.plat().lines().front(), "GBBM2_RFS121_DWSwap::ctor");
        ASSERT_TRUE(h.initialize());
        const std::uint32_t u = 54 - uba;
        EXPECT_EQ(m->m_max_bad_blocks, 4u);
        EXPECT_EQ(m->NumBlocksProgGet(), u + 6);
        EXPECT_EQ(m->NumBlocksReadGet(), u + 6);
        std::vector<std::pair<BLOCK_SELECT_E, std::uint32_t>> want, got;
        for (std::uint32_t b = u; b < u + 6; ++b) {
            want.push_back({BLOCK_SELECT_PROG, b});
            want.push_back({BLOCK_SELECT_ERASE, b});
        }
        for (const auto& c : h.host().block_select_changes()) got.push_back({c.kind, c.block});
        EXPECT_EQ(got, want);
        EXPECT_EQ(h.host().commits(), 1u);

        h.plat().clear_debug();
        h.power_up();
        // Socket 0: 54, 56, 57, 58 up from the RBA start (55 bad), 63 and 61 (62 bad).
        const Texts lines = h.plat().lines();
        EXPECT_EQ(Texts(lines.end() - 4, lines.end()),
                  (Texts{" m_first_UPCB_blk[0] = 57 m_first_LPCB_blk[0] = 63",
                         " m_first_UPCB_blk[1] = 56 m_first_LPCB_blk[1] = 63",
                         " m_first_UPCB_blk[2] = 56 m_first_LPCB_blk[2] = 63",
                         " m_first_UPCB_blk[3] = 56 m_first_LPCB_blk[3] = 63"}));
        GBBM2_RFS121_DWSwap* d = static_cast<GBBM2_RFS121_DWSwap*>(m);
        EXPECT_EQ(d->SecondUpcbBlk(0), 58u);
        EXPECT_EQ(d->SecondLpcbBlk(0), 61u);
        // The header page of socket 0 as composed, with the host's swap off: 01 00 3A 00.
        h.plat().clear_debug();
        harness::Deliver(h, u + 2, 0);
        EXPECT_EQ(h.plat().lines(), Texts{"nAge =  1 0, nAltPCB = 3A 0"});
        h.plat().clear_debug();
        harness::Deliver(h, u + 4, 0);
        EXPECT_TRUE(h.plat().lines().empty());
        EXPECT_EQ(harness::DestroyLines(h), (Texts{"GBBM2_RFS121_DWSwap: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    }
}

// Set-ups that refuse the scheme: an RBA of five blocks, 1024-word pages on an 8-bit bus, a
// failed layout check; with a host that returns from errors and one that ends Initialize in the
// first. A refused scheme selects nothing, counts no block and fails every socket.
TEST(Gbbm22DwSwapScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        Settings settings;
        Texts errors;  // error 553 unless it says 552
    };
    const Settings good = AreaSettings(kAreas);
    Settings small = good;
    small["RBA area: Number of blocks"] = 5;
    small["RBA area: Start block"] = 59;
    Settings inRba = good;
    inRba["UBA area: Start block"] = 60;
    inRba["Unlocked area: Start block"] = 61;
    const Case cases[] = {
        {"an RBA of five blocks", Device(64, 512, 16, 8, 8), small,
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"1024-word pages on an 8-bit bus", Device(64, 1024, 32, 8, 8), good,
         {"552 Composed control page needs a 2048-byte main area, device has 1024"}},
        {"the UBA in the RBA", Device(64, 512, 16, 8, 8), inRba,
         {"UBA start block is in RBA area.", "Start of second partition overlaps with RBA area"}},
    };
    for (const Case& c : cases) {
        for (Mode mode : {Mode::Return, Mode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_param("Partition 1 ID", 1);
            h.host().set_param("Partition 1 Attribute", 0);
            h.host().set_param("Partition 1 Start", 0);
            h.host().set_param("Partition 1 Length", 10);
            h.host().set_param("Partition 2 ID", 2);
            ASSERT_NE(h.construct_by_id(0x84), nullptr);
            h.host().set_error_mode(mode);
            // The partition list ends at the missing "Partition 2 Attribute" in both modes.
            EXPECT_EQ(h.initialize(), mode == Mode::Return);
            const auto& errors = h.host().errors();
            ASSERT_GE(errors.size(), 2u);
            skiptest::ExpectError(h.host(), 0, 553, kFile, "Missing parameter: Partition 2 Attribute");
            const std::size_t raised = mode == Mode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(errors.size(), raised + 1);
            for (std::size_t i = 0; i < raised; ++i) {
                const std::string& t = c.errors[i];
                const bool is552 = t.compare(0, 4, "552 ") == 0;
                skiptest::ExpectError(h.host(), i + 1, is552 ? 552 : 553, kFile, is552 ? t.c_str() + 4 : t.c_str());
            }
            EXPECT_TRUE(h.host().block_select_changes().empty());
            EXPECT_EQ(h.host().commits(), 0u);
            const std::string& first = c.errors[0];
            skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
        }
    }
}
