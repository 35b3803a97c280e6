// "Samsung GBBM2_1" through the scheme harness: every page of the four control blocks per
// geometry (8-bit 512-byte pages with the LPCB's pages in LPCB2, 16-bit 512-word pages with the
// tables on pages 2 to 7, 1024-word compositions, the host's byte swap off and on) against the
// pages computed here; the placement of LPCB and LPCB2 around bad blocks at the top; the bound
// of the control blocks; 2048-word pages never served; the refused set-ups; counts, lines,
// selection and destruction.
#include <gtest/gtest.h>

#include "BBMgr_GBBM2_1.h"
#include "CbTestUtil.h"

using namespace cbtest;

namespace {

const Scheme kScheme = Scheme::Gbbm2_1;
const char* const kFile = "..\\BBMgr_GBBM2_1.cpp";
const Geometry kSmall = harness::SmallDevice(256, 80, 16);
const Areas kAreas = {236, 20, 0, 13};

BBMgr_GBBM2_1* Of(BadBlockMgr* m) { return static_cast<BBMgr_GBBM2_1*>(m); }

}  // namespace

// Every control page of every socket per geometry, then what the format states outright: the
// "LOCKPCHD" header names RBA start + RBA blocks - 2 on every socket, the socket whose last
// block is bad included; the partition table page carries the version 00 11 01 00; on 8-bit
// 512-byte pages the LPCB's pages are in LPCB2 and the LPCB is one blank page for all sockets,
// on the larger pages it is LPCB2 that is.
TEST(Gbbm2_1Scheme, PagesPerGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::vector<BadSet> bad;
        int option;
    };
    const std::vector<BadSet> small = {{}, {236, 255, 5, 20}, {20, 30, 254}, {1, 12, 13, 100, 240, 253}};
    const std::vector<BadSet> wide = {{5, 20}, {54, 63}, {}, {2, 30, 56, 62}};
    const Case cases[] = {
        {"8-bit 512", kSmall, kAreas, small, 0},
        {"16-bit 512 words, swap off", Bus16(kSmall), kAreas, small, 0},
        {"16-bit 512 words, swap on", Bus16(kSmall), {236, 20, 4, 13}, small, 1},
        {"1024 words, swap off", Wide16Small(), {54, 10, 0, 13}, wide, 0},
        {"1024 words, swap on", Wide16Small(), {54, 10, 0, 13}, wide, 1},
    };
    const Bytes xsr = cbref::XsrMain(kScheme, kParts, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(kScheme, c.g, c.a, c.bad, kParts, c.option);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.init_errors, 1u);  // "Partition 4 ID"
        EXPECT_EQ(r.h.host().errors().size(), 1u);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const bool swapped = c.g.data_width == 16 && c.option == 0;
        auto word = [&](Bytes b) {
            if (swapped) gbbm2ref::Swap16(b);
            return b;
        };
        const Form form = FormOf(c.g);
        const std::uint32_t lpcb = form == Form::Small8 ? 2 : 3;  // the block with the LPCB pages
        const std::uint32_t named = c.a.rba + c.a.rba_blocks - 2;
        const harness::Delivery header = harness::Deliver(r.h, r.u + lpcb, 0);
        const harness::Delivery part = harness::Deliver(r.h, r.u + lpcb, form == Form::Small8 ? 2 : form == Form::Small16 ? 1 : 0);
        const std::size_t part_at = form == Form::Large ? 1024 : 0;
        for (unsigned s = 0; s < 4; ++s) {
            EXPECT_EQ(Bytes(header.pages[s].begin() + 8, header.pages[s].begin() + 12),
                      word({1, 0, static_cast<std::uint8_t>(named), static_cast<std::uint8_t>(named >> 8)}));
            EXPECT_EQ(Bytes(part.pages[s].begin() + part_at + 8, part.pages[s].begin() + part_at + 12),
                      word({0x00, 0x11, 0x01, 0x00}));
        }
        const harness::Delivery blank = harness::Deliver(r.h, r.u + (form == Form::Small8 ? 3 : 2), 0);
        EXPECT_EQ(blank.mode, DATA_MODE_GANG);
        EXPECT_EQ(blank.pages[0], Bytes(c.g.page_bytes(), 0xFF));
        ExpectJob(r, xsr, c.option != 0);
    }
}

// LPCB and LPCB2 on the two highest good blocks, UPCB#1 and UPCB#2 on the two lowest good
// blocks of the RBA, and the first replacements of the locked area (from below LPCB2 down) and
// of the unlocked area (from above UPCB#2 up), on a device of 256 blocks with the RBA from 236.
TEST(Gbbm2_1Scheme, ControlBlocksAroundBadBlocks) {
    struct Case {
        const char* what;
        BadSet bad;  // with block 5 (locked area) and 20 (unlocked area) bad besides
        std::uint32_t upcb1, upcb2, lpcb2, lpcb, repl5, repl20;
    };
    const Case cases[] = {
        {"no bad block at the top", {}, 236, 237, 254, 255, 253, 238},
        {"the last block bad", {255}, 236, 237, 253, 254, 252, 238},
        {"the block below it bad", {254}, 236, 237, 253, 255, 252, 238},
        {"the RBA start bad", {236}, 237, 238, 254, 255, 253, 239},
        {"the top and the bottom bad", {236, 238, 255, 252}, 237, 239, 253, 254, 251, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BadSet bad = c.bad;
        bad.insert({5, 20});
        Rig r(kScheme, kSmall, kAreas, {bad}, kParts);
        EXPECT_EQ(Of(r.m)->Upcb1Blk(0), c.upcb1);
        EXPECT_EQ(Of(r.m)->Upcb2Blk(0), c.upcb2);
        EXPECT_EQ(Of(r.m)->Lpcb2Blk(0), c.lpcb2);
        EXPECT_EQ(Of(r.m)->LpcbBlk(0), c.lpcb);
        u32 phys[4];
        r.m->BlockNumTranslate(5, phys);
        EXPECT_EQ(phys[0], c.repl5);
        r.m->BlockNumTranslate(20, phys);
        EXPECT_EQ(phys[0], c.repl20);
        for (std::uint32_t k = 0; k < 4; ++k) {
            r.m->BlockNumTranslate(r.u + k, phys);
            const std::uint32_t want[4] = {c.upcb1, c.upcb2, c.lpcb2, c.lpcb};
            EXPECT_EQ(phys[0], want[k]) << k;
        }
        // The header still names block 254 (the device's blocks - 2).
        const Bytes h = harness::Deliver(r.h, r.u + 2, 0).pages[0];
        EXPECT_EQ(Bytes(h.begin() + 10, h.begin() + 12), (Bytes{0xFE, 0x00}));
        EXPECT_TRUE(r.h.host().miscompares().empty());
    }
}

// Logical block U + 4 lies past the control blocks: error 40 without text in the translation
// and in PageDataGet, with no block and no page.
TEST(Gbbm2_1Scheme, NoBlockPastTheControlBlocks) {
    Rig r(kScheme, kSmall, kAreas, {{5}}, kParts);
    r.h.host().clear_errors();
    u32 phys[4];
    r.m->BlockNumTranslate(r.u + 4, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(r.h.host(), 0, 40, kFile, nullptr);
    const harness::Delivery d = harness::Deliver(r.h, r.u + 4, 0);
    EXPECT_NE(d.result, 0);
    for (bool n : d.null) EXPECT_TRUE(n);
    skiptest::ExpectError(r.h.host(), 1, 40, kFile, nullptr);
}

// 2048-word pages: the power-up generation runs, and every control page asked raises error 552
// "Under development." and gets none.
TEST(Gbbm2_1Scheme, PagesOf2048WordsAreNotServed) {
    Geometry g = harness::SmallDevice(64, 80, 8);
    g.page_words = 2048;
    g.spare_words = 64;
    Rig r(kScheme, g, {54, 10, 0, 13}, {{3, 63}}, kParts);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.h.host().errors().size(), 1u);  // "Partition 4 ID" at Initialize
    r.h.host().clear_errors();
    for (std::uint32_t k = 0; k < 4; ++k) {
        const harness::Delivery c = harness::Deliver(r.h, r.u + k, 0);
        EXPECT_NE(c.result, 0);
        for (bool n : c.null) EXPECT_TRUE(n);
        skiptest::ExpectError(r.h.host(), k, 552, kFile, "Under development.");
    }
}

// Set-ups that refuse the scheme, with a host that returns from ErrorRaise and one that ends
// Initialize in the first error: an RBA without room for the four control blocks, and 1024-word
// pages on an 8-bit bus, whose 1024-byte main area cannot take the composed pages. The
// partition list is read first all the same; the scheme counts no blocks, selects none, and
// fails every active socket after each power-up.
TEST(Gbbm2_1Scheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t rba_size;
        const char* error;
        std::uint32_t code;
    };
    Geometry wide8 = kSmall;
    wide8.page_words = 1024;
    wide8.spare_words = 32;
    const Case cases[] = {
        {"an RBA of three blocks", kSmall, 3, "Invalid setting for \"RBA area: Number of blocks\"", 553},
        {"1024-word pages on an 8-bit bus", wide8, 20,
         "Composed control page needs a 2048-byte main area, device has 1024", 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusedSetUp(kScheme, c.g, c.rba_size, c.error, c.code);
    }
    // Four blocks are enough on a device without bad blocks in the RBA.
    SchemeHarness h(kSmall);
    ASSERT_NE(MakeScheme(h, kScheme, {252, 4, 0, 13}, kParts), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.scheme()->m_max_bad_blocks, 0u);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(Of(h.scheme())->Upcb2Blk(0), 253u);
    EXPECT_EQ(Of(h.scheme())->Lpcb2Blk(0), 254u);
}

// The lines of construction, the limit, the counts (the control blocks programmed, not read
// back), the selection of the four control blocks for program and erase with one commit, the
// registry row and the destruction.
TEST(Gbbm2_1Scheme, CountsSelectionAndLines) {
    harness::ExpectRegistryRow(0x40, "Samsung GBBM2_1", kFile);
    SchemeHarness h(kSmall);
    const std::size_t heap = h.rig.os.live_heap_blocks();
    h.plat().clear_debug();
    BadBlockMgr* m = MakeScheme(h, kScheme, {236, 20, 4, 13}, kParts);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h.plat().lines(), Texts{"BBMgr_GBBM2_1::ctor"});
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->m_max_bad_blocks, 16u);
    const std::uint32_t u = 256 - 4 - 20;
    EXPECT_EQ(m->NumBlocksProgGet(), u + 4);
    EXPECT_EQ(m->NumBlocksReadGet(), u);
    const auto& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 8u);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(ch[i].kind, i % 2 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, u + i / 2);
        EXPECT_TRUE(ch[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM2_1: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
