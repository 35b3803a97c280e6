// "Samsung GBBM2.2 For PIA File" through the scheme harness: every page of the six control
// blocks per geometry (8-bit 512-byte pages, 16-bit 512-word pages doubled, 2048-byte main areas
// of a 16-bit and of an 8-bit bus with the four-byte spare code, the host's byte swap off and
// on) against the pages computed here; the six blocks around bad blocks at the bottom of the
// RBA and at the top; the bound of the control blocks and the spare setter's kinds; the refused
// set-ups; counts, the read-back of the control blocks, the selection of the logical control
// blocks, lines and destruction.
#include <gtest/gtest.h>

#include "BBMgr_GBBM2_PIA_RFS121.h"
#include "CbTestUtil.h"

using namespace cbtest;

namespace {

const Scheme kScheme = Scheme::Rfs121;
const char* const kFile = "..\\BBMgr_GBBM2_PIA_RFS121.cpp";
const Geometry kSmall = harness::SmallDevice(256, 80, 8);
const Areas kAreas = {236, 20, 0, 13};

Geometry Large8Small() {
    Geometry g = Geometry::LargePage(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    return g;
}

BBMgr_GBBM2_PIA_RFS121* Of(BadBlockMgr* m) { return static_cast<BBMgr_GBBM2_PIA_RFS121*>(m); }

}  // namespace

// Every control page of every socket per geometry, then what the format states outright: U and
// U + 1 are one blank page for all sockets; both tables begin FE FC 01 00; the "LOCKPCHD"
// header names the block that carries it; on large pages the generated pages carry FF FF FF FF
// FF FE FF FF and the four-byte code of their first 512 bytes at spare bytes 8 to 11 (checked on
// the UPCB header's first spare group, exchanged in pairs with the swap).
TEST(Gbbm2PiaRfs121Scheme, PagesPerGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::vector<BadSet> bad;
        int option;
    };
    const std::vector<BadSet> small = {{}, {236, 255, 5, 20}, {20, 30, 238, 254}, {1, 12, 13, 100, 240, 253}};
    const std::vector<BadSet> wide = {{5, 20}, {54, 63}, {}, {2, 30, 56, 62}};
    const Case cases[] = {
        {"8-bit 512", kSmall, kAreas, small, 0},
        {"16-bit 512 words, swap off", Bus16(kSmall), kAreas, small, 0},
        {"16-bit 512 words, swap on", Bus16(kSmall), {236, 20, 4, 13}, small, 1},
        {"16-bit 1024 words, swap off", Wide16Small(), {48, 16, 0, 13}, wide, 0},
        {"16-bit 1024 words, swap on", Wide16Small(), {48, 16, 0, 13}, wide, 1},
        {"8-bit 2048 words", Large8Small(), {48, 16, 0, 13}, wide, 0},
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
        for (std::uint32_t k : {0u, 1u}) {
            for (std::uint32_t p : {0u, c.g.pages_per_block - 1}) {
                const harness::Delivery d = harness::Deliver(r.h, r.u + k, p);
                EXPECT_EQ(d.mode, DATA_MODE_GANG) << k << "/" << p;
                EXPECT_EQ(d.pages[0], Bytes(c.g.page_bytes(), 0xFF)) << k << "/" << p;
            }
        }
        const std::uint32_t table_page = form == Form::Small8 ? 4 : form == Form::Small16 ? 2 : 1;
        const harness::Delivery header = harness::Deliver(r.h, r.u + 4, 0);
        for (unsigned s = 0; s < 4; ++s) {
            for (std::uint32_t k : {2u, 4u}) {
                const harness::Delivery d = harness::Deliver(r.h, r.u + k, table_page);
                EXPECT_EQ(Bytes(d.pages[s].begin(), d.pages[s].begin() + 4), word({0xFE, 0xFC, 0x01, 0x00})) << k;
            }
            const std::uint32_t own = r.Layout(s).ctl[4];
            EXPECT_EQ(Bytes(header.pages[s].begin() + 8, header.pages[s].begin() + 12),
                      word({1, 0, static_cast<std::uint8_t>(own), static_cast<std::uint8_t>(own >> 8)}));
        }
        if (form == Form::Large) {
            const Bytes up = harness::Deliver(r.h, r.u + 2, 0).pages[0];
            Bytes plain(up.begin(), up.begin() + 512);
            if (swapped) gbbm2ref::Swap16(plain);
            Bytes want = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
            cbref::Ecc4(plain.data(), &want[8]);
            EXPECT_EQ(Bytes(up.begin() + 2048, up.begin() + 2064), word(want));
        }
        ExpectJob(r, xsr, c.option != 0);
    }
}

// The six blocks on a device of 256 blocks with the RBA from 236: the four lowest good blocks of
// the RBA, the highest good block and the next below it; the first replacements of the locked
// area (block 5, from below the second LPCB down) and of the unlocked area (block 20, from
// above the second UPCB up); the "ULOCKPCH" header names the second UPCB.
TEST(Gbbm2PiaRfs121Scheme, ControlBlocksAroundBadBlocks) {
    struct Case {
        const char* what;
        BadSet bad;  // with blocks 5 and 20 bad besides
        std::uint32_t ctl[6];
        std::uint32_t repl5, repl20;
    };
    const Case cases[] = {
        {"no bad block in the RBA", {}, {236, 237, 238, 239, 255, 254}, 253, 240},
        {"RBA start + 1 bad", {237}, {236, 238, 239, 240, 255, 254}, 253, 241},
        {"the last block bad", {255}, {236, 237, 238, 239, 254, 253}, 252, 240},
        {"the RBA start and the block below the top bad", {236, 254, 241}, {237, 238, 239, 240, 255, 253}, 252, 242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BadSet bad = c.bad;
        bad.insert({5, 20});
        Rig r(kScheme, kSmall, kAreas, {bad}, kParts);
        BBMgr_GBBM2_PIA_RFS121* p = Of(r.m);
        const std::uint32_t got[6] = {p->Reserved1Blk(0), p->Reserved2Blk(0), p->FirstUpcbBlk(0),
                                      p->SecondUpcbBlk(0), p->FirstLpcbBlk(0), p->SecondLpcbBlk(0)};
        u32 phys[4];
        for (std::uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(got[k], c.ctl[k]) << k;
            r.m->BlockNumTranslate(r.u + k, phys);
            EXPECT_EQ(phys[0], c.ctl[k]) << k;
        }
        r.m->BlockNumTranslate(5, phys);
        EXPECT_EQ(phys[0], c.repl5);
        r.m->BlockNumTranslate(20, phys);
        EXPECT_EQ(phys[0], c.repl20);
        const Bytes h = harness::Deliver(r.h, r.u + 2, 0).pages[0];
        EXPECT_EQ(Bytes(h.begin(), h.begin() + 12),
                  (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, static_cast<std::uint8_t>(c.ctl[3]), 0}));
        EXPECT_TRUE(r.h.host().miscompares().empty());
    }
}

// Logical block U + 6 lies past the control blocks: error 40 without text in the translation
// and in PageDataGet. The spare setter writes the large-page bytes with the code for every kind,
// and for a kind above 4 first the debug line and error 552 "Not a special block.".
TEST(Gbbm2PiaRfs121Scheme, BoundsAndSpareSetter) {
    Rig r(kScheme, Wide16Small(), {48, 16, 0, 13}, {{5}}, kParts);
    r.h.host().clear_errors();
    u32 phys[4];
    r.m->BlockNumTranslate(r.u + 6, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(r.h.host(), 0, 40, kFile, nullptr);
    const harness::Delivery d = harness::Deliver(r.h, r.u + 6, 0);
    EXPECT_NE(d.result, 0);
    for (bool n : d.null) EXPECT_TRUE(n);
    skiptest::ExpectError(r.h.host(), 1, 40, kFile, nullptr);
    r.h.host().clear_errors();

    for (unsigned k : {3u, 5u}) {
        SCOPED_TRACE(k);
        Bytes page(2112, 0x00);
        page[300] = 0x40;
        r.h.plat().clear_debug();
        Of(r.m)->SetSpareAreaValuesLargeDW(page.data(), page.data() + 2048, static_cast<unsigned char>(k));
        EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2064),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0x5A, 0xA6, 0x59, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(page.begin() + 2064, page.end()), Bytes(48, 0x00));
        if (k > 4) {
            EXPECT_EQ(r.h.plat().lines(), Texts{"special_block = 5"});
            skiptest::ExpectError(r.h.host(), 0, 552, kFile, "Not a special block.");
        } else {
            EXPECT_TRUE(r.h.plat().lines().empty());
            EXPECT_TRUE(r.h.host().errors().empty());
        }
    }
    std::uint8_t code[4] = {};
    Bytes one(512, 0x00);
    one[1] = 0x01;
    Of(r.m)->GetECC(one.data(), code);
    EXPECT_EQ(Bytes(code, code + 4), (Bytes{0xA9, 0xAA, 0xAA, 0xA0}));
}

// Set-ups that refuse the scheme, with a host that returns from ErrorRaise and one that ends
// Initialize in the first error: an RBA without room for the six control blocks, and the two
// geometries whose main area is not the 2048 bytes of the composed pages (1024-word pages on an
// 8-bit bus, 2048-word pages on a 16-bit bus).
TEST(Gbbm2PiaRfs121Scheme, RefusedSetUps) {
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
    Geometry big16 = Bus16(kSmall);
    big16.page_words = 2048;
    big16.spare_words = 64;
    const Case cases[] = {
        {"an RBA of five blocks", kSmall, 5, "Invalid setting for \"RBA area: Number of blocks\"", 553},
        {"1024-word pages on an 8-bit bus", wide8, 20,
         "Composed control page needs a 2048-byte main area, device has 1024", 552},
        {"2048-word pages on a 16-bit bus", big16, 20,
         "Composed control page needs a 2048-byte main area, device has 4096", 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRefusedSetUp(kScheme, c.g, c.rba_size, c.error, c.code);
    }
}

// With the UBA from block 4, U (232) differs from the RBA start (236): the job selection takes
// the logical control blocks 232 to 237 for program and erase, one commit; both counts are U + 6
// and a read pass reads the six control blocks back into the image's blocks 232 to 237. The
// lines of construction, of the placement per socket, and of destruction; the registry row.
TEST(Gbbm2PiaRfs121Scheme, CountsSelectionReadBackAndLines) {
    harness::ExpectRegistryRow(0x4d, "Samsung GBBM2.2 For PIA File", kFile);
    SchemeHarness h(kSmall);
    h.set_random_image(5, 256);
    h.set_bad_blocks(1, {237, 255});
    const std::size_t heap = h.rig.os.live_heap_blocks();
    h.plat().clear_debug();
    BadBlockMgr* m = MakeScheme(h, kScheme, {236, 20, 4, 13}, kParts);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(h.plat().lines(), Texts{"BBMgr_GBBM2_PIA_RFS121::ctor"});
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->m_max_bad_blocks, 14u);
    const std::uint32_t u = 232;
    EXPECT_EQ(m->NumBlocksProgGet(), u + 6);
    EXPECT_EQ(m->NumBlocksReadGet(), u + 6);
    const auto& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 12u);
    for (unsigned i = 0; i < 12; ++i) {
        EXPECT_EQ(ch[i].kind, i % 2 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, u + i / 2);
        EXPECT_TRUE(ch[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    Texts placed;
    for (const std::string& l : h.plat().lines())
        if (l.find("m_first_UPCB_blk") != std::string::npos) placed.push_back(l);
    EXPECT_EQ(placed,
              (Texts{" m_first_UPCB_blk[0] = 238 m_first_LPCB_blk[0] = 255",
                     " m_first_UPCB_blk[1] = 239 m_first_LPCB_blk[1] = 254",
                     " m_first_UPCB_blk[2] = 238 m_first_LPCB_blk[2] = 255",
                     " m_first_UPCB_blk[3] = 238 m_first_LPCB_blk[3] = 255"}));
    ASSERT_TRUE(h.program());
    ASSERT_TRUE(h.read(1));
    EXPECT_TRUE(h.read_faults().empty());
    // Socket 1's first UPCB (block 239) read back into logical block U + 2: its header.
    const Bytes back = harness::ImagePageBytes(h, u + 2, 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 12),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 240, 0}));
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM2_PIA_RFS121: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
