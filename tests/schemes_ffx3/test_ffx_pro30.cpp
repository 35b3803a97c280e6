// The FlashFX Pro 3.0 schemes through the scheme harness: rows, lines and destruction; the
// pool of (D x 24) / 1024 and the newer page in the Pro 3.0 profile on this build's device, on
// 2048 + 64-byte pages and on a 16-bit bus (with its mark record); the host refusing the working
// list; the sector ECC of "FlashFX Pro 3.0 with MarvelECC" against an independent computation
// on both bus widths, and its refusal of a spare area too small for it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FfxTestUtil.h"
#include "RelocRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using ffxtest::Rig;
using ffxtest::Texts;
using harness::Geometry;
using harness::SchemeHarness;

const char* const kFileV3 = "..\\BBMgr_Datalight_v3.cpp";
const char* const kFileEcc = "..\\BBMgr_Datalight_v3_MVECC.cpp";

// The Pro 3.0 header on the geometry, from the profile's definition: V32 = D - P, V16 = the
// block-size code of the block's bytes (parity over the 32-bit value), R16 = P, the page-size
// word 512 for a main area of at most 512 bytes, else 2048.
ffxref::Header Pro30Header(const Geometry& g, std::uint32_t pool) {
    const std::uint32_t block = g.page_words * g.pages_per_block * g.word_bytes();
    return {ffxref::OddParity(g.dev_blocks - pool, 31, true),
            static_cast<std::uint16_t>(ffxref::OddParity(ffxref::BlockSizeCode(block), 15, true)),
            static_cast<std::uint16_t>(g.main_bytes() <= 512 ? 512 : 2048), true,
            static_cast<std::uint16_t>(ffxref::OddParity(pool, 15, true))};
}

// Copy c of socket s from the walks: the newer layout over the whole main area, the spare area
// 0xFF; on a 16-bit bus every main-area word exchanged; with `ecc` the sector ECCs at 40 + 6k.
Bytes Pro30Page(const Geometry& g, std::uint32_t pool, const BadSet& bad, unsigned s, unsigned c, bool ecc) {
    const ffxref::Map m = ffxref::Walks(g.dev_blocks, g.dev_blocks - pool, bad, 0, ffxref::OrEntry);
    const std::size_t ne = (g.main_bytes() - 32) / 4;
    Bytes p = ffxref::Page(g.page_bytes(), static_cast<std::uint8_t>(0x50 + 2 * s + c), Pro30Header(g, pool), c,
                           m.entries, ne, g.main_bytes(), g.page_bytes() - g.main_bytes());
    if (g.word_bytes() == 2) p = ffxref::SwapWords(p, g.main_bytes());
    if (ecc) relocref::PutPageEcc(p, g.main_bytes(), g.word_bytes());
    return p;
}

}  // namespace

// Rows and destruction; the pool of 96 on this build's device (K = 4000) and of 23 on 1000
// blocks of 2048 + 64-byte pages (K = 977), with their "Max user data size" lines (528 x 4000 x
// 32 and 2112 x 977 x 64 bytes); every buffer and the working list given back.
TEST(FfxPro30, RowsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x4c, "Datalight FlashFX Pro 3.0", kFileV3);
    harness::ExpectRegistryRow(0x8e, "FlashFX Pro 3.0 with MarvelECC", kFileEcc);
    struct Case {
        std::uint32_t id;
        Geometry g;
        const char* line;
        const char* dtor;
    };
    const Case cases[] = {
        {0x4c, Geometry::SmallPage(), "Max user data size = 67584000 bytes", "BBMgrDatalight_v3: dtor"},
        {0x8e, Geometry::LargePage(1000), "Max user data size = 132059136 bytes", "BBMgrDatalight_v3MVECC: dtor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeHarness h(c.g);
        const std::size_t heap = h.rig.os.live_heap_blocks(), host = h.host().live_blocks();
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_FALSE(h.host().event_log().empty());
        EXPECT_EQ(h.host().event_log().back(), c.line);
        // 4096 x 24 / 1024 = 96; 1000 x 24 / 1024 = 23 (multiplied first).
        const std::uint32_t pool = c.g.dev_blocks == 4096 ? 96 : 23;
        EXPECT_EQ(m->m_max_bad_blocks, pool);
        EXPECT_EQ(m->NumBlocksProgGet(), c.g.dev_blocks - pool + 2);
        EXPECT_FALSE(m->HasSpecialBBmark());
        h.power_up();
        EXPECT_EQ(harness::DestroyLines(h), (Texts{c.dtor, "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        EXPECT_EQ(h.host().live_blocks(), host);
    }
}

// "Datalight FlashFX Pro 3.0" on 4096 blocks of this build's device, of 2048 + 64-byte pages and
// of a 16-bit bus (1024 + 32 words): every socket's copies against the format computed here.
// The format's values: V32 = 4000 → 0x80000FA0, R16 = 96 → 0x8060, V16 the block size 0x4000 on
// 512-byte pages (one one bit: no parity bit) and the code 17 → 0x8011 for 128 KB blocks; NE 120
// or 504; on the 16-bit bus the page starts C0 DB 77 95 and the record reads 3, 0, 3, 0, 0, 0,
// 15. Sockets: no bad block (copies 4094/4095), block 100 (replaced by 4093, E[2] 0x80000064),
// the last block (copies 4093/4094), blocks 5, 9 and 4093 (the sweep passes the bad 4093: 5 on
// 4092, 9 on 4091).
TEST(FfxPro30, PagesOnThreeGeometries) {
    struct Case {
        Geometry g;
        std::uint16_t v16;
        std::size_t ne;
    };
    const Case cases[] = {
        {Geometry::SmallPage(), 0x4000, 120},
        {Geometry::LargePage(4096), 0x8011, 504},
        {Geometry::Wide16(4096), 0x8011, 504},
    };
    const std::array<BadSet, 4> bad = {BadSet{}, {100}, {4095}, {5, 9, 4093}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g.page_words);
        Rig r(c.g, 0x4c, bad);
        EXPECT_EQ(r.K(), 4000u);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const ffxref::Header hd = Pro30Header(c.g, 96);
        EXPECT_EQ(hd.v32, 0x80000FA0u);
        EXPECT_EQ(hd.r16, 0x8060u);
        EXPECT_EQ(hd.v16, c.v16);
        EXPECT_EQ((c.g.main_bytes() - 32) / 4, c.ne);
        for (unsigned s = 0; s < 4; ++s)
            for (unsigned copy = 0; copy < 2; ++copy)
                EXPECT_EQ(r.Copy(copy, s), Pro30Page(c.g, 96, bad[s], s, copy, false)) << "socket " << s << " copy " << copy;
        EXPECT_EQ(r.Tr(4000), (std::array<u32, 4>{4094, 4094, 4093, 4094}));
        EXPECT_EQ(r.Tr(100)[1], 4093u);
        EXPECT_EQ(r.Tr(5)[3], 4092u);
        EXPECT_EQ(r.Tr(9)[3], 4091u);
        EXPECT_EQ(r.Tr(9)[0], 9u);
        const Bytes p = r.Copy(0, 1);
        const bool wide = c.g.data_width == 16;
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), wide ? (Bytes{0xC0, 0xDB, 0x77, 0x95}) : (Bytes{0xDB, 0xC0, 0x95, 0x77}));
        EXPECT_EQ(r.m->HasSpecialBBmark(), wide);
        if (wide) {
            const u16* rec = r.m->GetSpecialBBmark();
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(std::vector<u16>(rec, rec + 9), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15, 0, 0}));
            EXPECT_EQ(r.h.host().block_size(rec), 18u);
        }
    }
}

// The host refuses the working list at a power-up: error 553 "Malloc is not successful.", no
// page is built and no socket goes without its map: every active socket fails and gets no
// block. The next power-up with memory builds them. No memory for the 16-bit record: 553
// "memory not available" and the factory-mark test.
TEST(FfxPro30, HostMemoryRefused) {
    {
    const std::array<BadSet, 4> bad = {BadSet{}, {100}, {}, {}};
    Rig r(harness::SmallDevice(1024, 80, 2), 0x4c, bad);
    r.h.set_present(2, false);
    r.h.host().reset_sockets();
    r.h.host().clear_errors();
    r.h.host().clear_event_log();
    r.h.host().set_memalloc_fail_at(r.h.host().alloc_calls() + 1);
    const std::size_t host = r.h.host().live_blocks();
    r.h.power_up();
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 553u);
    EXPECT_EQ(r.h.host().errors()[0].text, "Malloc is not successful.");
    EXPECT_EQ(r.h.host().errors()[0].file, kFileV3);
    EXPECT_EQ(harness::SchemeLines(r.h), (Texts{"Malloc is not successful. on Skt4", "Malloc is not successful. on Skt3",
                                                "Malloc is not successful. on Skt1"}));
    for (std::uint32_t l : {0u, 100u, 1000u, 1001u}) EXPECT_EQ(r.Tr(l), (std::array<u32, 4>{BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK})) << l;
    const harness::Delivery d = harness::Deliver(r.h, 1000, 0);
    EXPECT_EQ(d.null, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(r.h.host().live_blocks(), host);

    r.h.host().clear_errors();
    r.h.host().reset_sockets();
    r.h.power_up();
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(r.Tr(100)[1], 1021u);
    EXPECT_EQ(r.Copy(0, 1), Pro30Page(harness::SmallDevice(1024, 80, 2), 24, bad[1], 1, 0, false));
    EXPECT_EQ(r.h.host().live_blocks(), host);
    }

    SchemeHarness h(Geometry::Wide16(1024));
    BadBlockMgr* m = h.construct_by_id(0x4c);
    h.host().set_memalloc_fail_at(1, true);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].text, "memory not available");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(m->NumBlocksProgGet(), 1002u);
}

// "FlashFX Pro 3.0 with MarvelECC" on 2048 + 64-byte pages, 8- and 16-bit: each copy carries the
// four sector ECCs at spare 40, 46, 52 and 58, computed here over the finished main area (16-bit:
// over the exchanged words, word size 2, each pair of ECC bytes exchanged); spare 0 to 39 stay
// 0xFF. A whole program pass (blocks of 4 pages) writes those pages to the copy blocks, and the
// image around them as the shared checker wants it.
TEST(FfxPro30, MarvelEccPages) {
    const std::array<BadSet, 4> bad = {BadSet{}, {300}, {1023}, {7, 1022}};
    for (Geometry g : {Geometry::LargePage(1024), Geometry::Wide16(1024)}) {
        SCOPED_TRACE(g.data_width);
        g.pages_per_block = 4;  // a short program pass
        Rig r(g, 0x8e, bad);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        for (unsigned s = 0; s < 4; ++s)
            for (unsigned c = 0; c < 2; ++c) {
                const Bytes want = Pro30Page(g, 24, bad[s], s, c, true);
                const Bytes got = r.Copy(c, s);
                EXPECT_EQ(got, want) << "socket " << s << " copy " << c;
                ASSERT_EQ(got.size(), 2112u);
                EXPECT_EQ(Bytes(got.begin() + 2048, got.begin() + 2088), Bytes(40, 0xFF));
                // The main area is no erased page: its codes are not all zero.
                EXPECT_NE(Bytes(got.begin() + 2088, got.end()), Bytes(24, 0x00));
            }
        r.h.set_random_image(3, 8);
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        for (unsigned s = 0; s < 4; ++s)
            for (unsigned c = 0; c < 2; ++c)
                EXPECT_EQ(harness::Written(r.h, s, r.Tr(1000 + c)[s], 0), Pro30Page(g, 24, bad[s], s, c, true));
    }
}

// On this build's device (16 spare bytes, no room for the code at 40) the scheme is refused:
// error 552 naming the spare area, no block counted, no record, nothing programmed, every active
// socket failed after each power-up.
TEST(FfxPro30, MarvelEccRefusesSmallSpare) {
    SchemeHarness h(Geometry::SmallPage());
    BadBlockMgr* m = h.construct_by_id(0x8e);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    const sim::RaisedError& e = h.host().errors()[0];
    EXPECT_EQ(e.code, 552u);
    EXPECT_EQ(e.file, kFileEcc);
    EXPECT_EQ(e.text, "Map page ECC needs a main area of 512-byte sectors and 46 spare bytes, device has 512 + 16");
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_EQ(m->NumBlocksReadGet(), 0u);
    EXPECT_FALSE(m->HasSpecialBBmark());
    for (unsigned round = 0; round < 2; ++round) {
        h.host().clear_event_log();
        h.host().reset_sockets();
        h.power_up();
        EXPECT_EQ(harness::SchemeLines(h), (Texts{e.text + " on Skt4", e.text + " on Skt3", e.text + " on Skt2", e.text + " on Skt1"}));
    }
    h.set_random_image(1, 4);
    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
}
