// "Block Map Format" through the scheme harness on the two device sizes it
// defines, on both buses: the translation, every page the program pass writes
// and the table pages of block 0 against the layout computed here
// (FormatTableRef.h), with the format's own examples byte for byte; the shared
// checker on every case. Then the socket failures, the buffers the host will
// not give, the devices and images the scheme refuses, the counts, lines,
// selection and the destruction.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BBMgr_Format_Table.h"
#include "FormatTableRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using ftref::BadSet;
using ftref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Bad4 = std::array<BadSet, 4>;

const char* const kFile = "..\\BBMgr_Format_Table.cpp";

// 2048 blocks of 8 pages or 8192 of 32, as many as the table pages; `image`
// blocks of image data.
Geometry Device(std::uint32_t blocks, std::uint8_t width, std::uint32_t image,
                std::uint32_t max_bad = 80) {
    Geometry g = harness::SmallDevice(blocks, max_bad, blocks == 2048 ? 8 : 32);
    g.image_blocks = image;
    if (width == 16) {  // 256 + 8 words: the same 512 + 16 bytes
        g.data_width = 16;
        g.page_words = 256;
        g.spare_words = 8;
    }
    return g;
}

struct Rig {
    Rig(const Geometry& g, const Bad4& b, std::uint32_t image_data, bool accept = true)
        : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(17, image_data);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x3e);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    BBMgr_Format_Table* ft() { return static_cast<BBMgr_Format_Table*>(m); }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Each socket that took part in the program pass (but those of `skip`): every
// programmed logical block on its remap entry, every page the image's but block
// 0's table pages.
void ExpectLayout(const SchemeHarness& h, const Bad4& bad, std::uint32_t programmed,
                  unsigned skip = 0) {
    const Geometry& g = h.geometry();
    const ftref::Layout l = ftref::LayoutOf(g.dev_blocks);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s)) || (skip & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        const ftref::Tables t = ftref::Build(bad[s], g.dev_blocks);
        for (std::uint32_t b = 0; b < programmed; ++b)
            ASSERT_EQ(h.translation()[b][s], ftref::Block(t, b)) << "logical " << b;
        ASSERT_EQ(h.device(s).pages.size(), std::size_t{programmed} * g.pages_per_block);
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            const Bytes want = w.logical == 0 && w.page < l.pages
                                   ? ftref::Page(t, w.page)
                                   : harness::ImagePageBytes(h, w.logical, w.page);
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

}  // namespace

// 2048 blocks with the image over all U = 1978 blocks below the reserve (the
// reserve stays out of the program selection): no bad blocks, the format's
// example 10 and 1980, a run over the reserve's start, the last user block and
// the last device block. 8192 blocks with a short image: a run of bad reserve
// blocks, bad blocks on both sides of U, and 150 bad user blocks with 100 bad
// reserve blocks, whose replacements reach past the listed run.
TEST(FormatTableScheme, LayoutsAndTables) {
    BadSet many = harness::BadRun(7912, 100);
    for (std::uint32_t b = 0; b < 150; ++b) many.insert(30 + 7 * b);
    struct Case {
        const char* what;
        std::uint32_t blocks, image, data;
        Bad4 bad;
    };
    const Case cases[] = {
        {"2048 blocks",
         2048,
         2048,
         1978,
         {{BadSet{}, BadSet{10, 1980}, BadSet{10, 11, 1978, 1979, 1980, 2047},
           BadSet{5, 1977, 2000}}}},
        {"8192 blocks",
         8192,
         40,
         40,
         {{harness::BadRun(7912, 9), BadSet{5, 6, 7911, 7912, 8191}, many, BadSet{}}}},
    };
    for (const Case& c : cases) {
        for (std::uint8_t width : {8, 16}) {
            SCOPED_TRACE(std::string(c.what) + (width == 16 ? ", 16-bit" : ", 8-bit"));
            Rig r(Device(c.blocks, width, c.image, 300), c.bad, c.data);
            EXPECT_FALSE(r.refused);
            EXPECT_TRUE(r.h.host().miscompares().empty());
            const ftref::Layout l = ftref::LayoutOf(c.blocks);
            EXPECT_EQ(r.ft()->m_usRBAStartNo, l.user);
            EXPECT_EQ(r.ft()->m_usRBABlkAmount, l.reserve);
            ASSERT_TRUE(r.h.program());
            EXPECT_EQ(r.h.active_at_program(), 0xF);
            ExpectLayout(r.h, c.bad, std::min(c.image, l.user));
            EXPECT_TRUE(r.h.host().errors().empty());
        }
    }
}

// The format's examples byte for byte.
TEST(FormatTableScheme, Examples) {
    {
        Rig r(Device(2048, 8, 30), {{BadSet{}, BadSet{10, 1980}, BadSet{}, BadSet{}}}, 30);
        ASSERT_TRUE(r.h.program());
        // No bad blocks: entry L = L, every state 2, FF FF, then the checksums; the
        // stream ends at byte 451 of page 7 and the rest of the page is 00.
        const Bytes p7 = harness::Written(r.h, 0, 0, 7);
        EXPECT_EQ(Slice(p7, 0, 4), (Bytes{0x00, 0x07, 0x01, 0x07}));    // entries 1792, 1793
        EXPECT_EQ(Slice(p7, 368, 4), (Bytes{0xB8, 0x07, 0xB9, 0x07}));  // 1976, 1977
        EXPECT_EQ(Slice(p7, 372, 70), Bytes(70, 0x02));
        EXPECT_EQ(Slice(p7, 442, 2), (Bytes{0xFF, 0xFF}));
        EXPECT_EQ(Slice(p7, 444, 8), (Bytes{0x41, 0x62, 0x5F, 0xD6, 0x82, 0x5B, 0xCE, 0x1F}));
        EXPECT_EQ(Slice(p7, 452, 60), Bytes(60, 0x00));
        // Bad blocks 10 and 1980: 1980 (reserve index 2) bad, 10 on 1978 (index 0
        // in use), 1979 (index 1) the replacement 1980 takes in the list, still
        // free.
        const Bytes p0 = harness::Written(r.h, 1, 0, 0);
        EXPECT_EQ(Slice(p0, 18, 6), (Bytes{0x09, 0x00, 0xBA, 0x07, 0x0B, 0x00}));
        EXPECT_EQ(Slice(harness::Written(r.h, 1, 0, 7), 372, 4), (Bytes{0x01, 0x02, 0x00, 0x02}));
        EXPECT_EQ(r.h.translation()[10][1], 1978u);
    }
    // The table pages' spare: zero main bytes give FF FF FF FF FF FF FF F0 FF FF
    // FF F0 FF FC FF FC; the 8192-block layout splits the states over pages 30
    // and 31.
    Rig big(Device(8192, 8, 2), {{BadSet{}, BadSet{}, BadSet{}, BadSet{}}}, 2);
    ASSERT_TRUE(big.h.program());
    const Bytes p30 = harness::Written(big.h, 0, 0, 30), p31 = harness::Written(big.h, 0, 0, 31);
    EXPECT_EQ(Slice(p30, 460, 4), (Bytes{0xE6, 0x1E, 0xE7, 0x1E}));  // 7910, 7911
    EXPECT_EQ(Slice(p30, 464, 48), Bytes(48, 0x02));
    EXPECT_EQ(Slice(p31, 0, 232), Bytes(232, 0x02));
    EXPECT_EQ(Slice(p31, 240, 272), Bytes(272, 0x00));
    const ftref::Tables t = ftref::Build({}, 8192);
    Bytes checks;
    for (std::uint32_t v : {t.sum, t.x})
        for (int i = 0; i < 4; ++i) checks.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    EXPECT_EQ(Slice(p31, 232, 8), checks);
}

// A listed block 0 fails its socket twice (the framework's check, then "Blocks
// for map table are bad on DUT%d" with data 0), its table still built; more
// listed blocks than the reserve fail with the host's socket number and get no
// table and no block; with a host that refuses, the refused sockets get no
// block at all, the others are laid out all the same.
TEST(FormatTableScheme, SocketFailures) {
    const Bad4 bad = {{BadSet{0, 9}, BadSet{5}, harness::BadRun(100, 71), BadSet{1980}}};
    {
        Rig r(Device(2048, 8, 30, 100), bad, 30, true);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(
            harness::SchemeLines(r.h),
            (Texts{"Block 0 is bad on Skt4", "too many bad block, 71 bad block in socket 2 \n",
                   "Blocks for map table are bad on DUT1"}));
        EXPECT_EQ(harness::Reports(r.h.host()),
                  (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {4, 1}, {1, 0}}));
        const harness::Delivery d = harness::Deliver(r.h, 0, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        ASSERT_FALSE(d.null[0]);
        EXPECT_EQ(Slice(d.pages[0], 0, 2), (Bytes{0xBA, 0x07}));  // 0 -> 1978
        EXPECT_TRUE(d.null[2]);
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.active_at_program(), 0xA);
        ExpectLayout(r.h, bad, 30);
    }
    {
        Rig r(Device(2048, 8, 30, 100), bad, 30, false);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 4}));
        ASSERT_TRUE(r.h.program());
        for (unsigned s : {0u, 2u}) {
            EXPECT_TRUE(r.h.device(s).pages.empty()) << "socket " << s;
            EXPECT_EQ(r.h.device(s).unplaced.size(), 30u) << "socket " << s;
        }
        ExpectLayout(r.h, bad, 30, 0x5);
    }
    // More listed blocks than "BB: max allowed" when the tables are built.
    Rig r(Device(2048, 16, 30), {{BadSet{5, 9}, BadSet{7}, BadSet{}, BadSet{}}}, 30);
    r.h.host().clear_event_log();
    r.m->m_max_bad_blocks = 1;
    EXPECT_FALSE(r.ft()->BMPBufferGenerate());
    EXPECT_EQ(r.h.host().event_log(),
              Texts{"Reserved block array too small, too many bad blocks, need:2 "
                    "blocks on DUT1 \n"});
    u32 phys[4];
    r.m->BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    EXPECT_EQ(phys[1], 1978u);
}

// No memory for any one of the twelve buffers: 553 "Allocation of FS map
// Failed.", nothing kept, the scheme refused.
TEST(FormatTableScheme, AllocationFailureAtEachBuffer) {
    for (std::uint64_t n = 1; n <= 12; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        SchemeHarness h(Device(2048, 8, 30));
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + n);
        ASSERT_NE(h.construct_by_id(0x3e), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFile, "Allocation of FS map Failed.");
        EXPECT_EQ(h.host().live_blocks(), 0u);
        skiptest::ExpectRefused(h, "Allocation of FS map Failed.");
    }
}

// Devices the format has no layout for (this build's 4096 blocks among them),
// pages other than 512 + 16 bytes, fewer pages per block than the table takes,
// an image larger than the device: the error raised once before any buffer is
// taken, then nothing programmed and every active socket failed after each
// power-up, also with a host that ends Initialize in the error. An image larger
// than the U blocks below the reserve: error 41.
TEST(FormatTableScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t code;
        const char* text;
    };
    Geometry large = Device(2048, 8, 30);
    large.page_words = 2048;
    large.spare_words = 64;
    Geometry few_pages = Device(8192, 8, 30);
    few_pages.pages_per_block = 16;
    Geometry big_image = Device(2048, 8, 2049);
    const Case cases[] = {
        {"4096 blocks", Device(4096, 8, 30), 552,
         "Block map format has no layout for 4096 blocks (2048 or 8192 only)"},
        {"1024 blocks", Device(1024, 8, 30), 552,
         "Block map format has no layout for 1024 blocks (2048 or 8192 only)"},
        {"2048-byte pages", large, 552,
         "Block map format needs pages of 512 + 16 bytes, 8 per block at least"},
        {"16 pages per block", few_pages, 552,
         "Block map format needs pages of 512 + 16 bytes, 32 per block at least"},
        {"an image larger than the device", big_image, 553, "Image blks exceed device blks"},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            h.host().set_error_mode(mode);
            ASSERT_NE(h.construct_by_id(0x3e), nullptr);
            const std::uint64_t allocs = h.host().alloc_calls();
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.code, kFile, c.text);
            if (c.code == 552) {  // before any buffer
                EXPECT_EQ(h.host().alloc_calls(), allocs);
                EXPECT_EQ(h.host().live_blocks(), 0u);
            }
            skiptest::ExpectRefused(h, c.text);
        }
    }
    Geometry g = Device(2048, 8, 2048);
    SchemeHarness h(g);
    const std::uint32_t most = 528u * 1978 * 8;
    h.set_image(Bytes(most + 1, 0x00));
    ASSERT_NE(h.construct_by_id(0x3e), nullptr);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(
        h.host().event_log(),
        Texts{"UBA_num_blocks = 1978, Max user data size = " + std::to_string(most) + " bytes"});
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 41u);
}

// The registry row; the counts; the lines; block 0 required good and selected,
// the reserve out of the program selection, no commit; the translation from U
// on; the destruction.
TEST(FormatTableScheme, RowCountsLinesSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x3e, "Block Map Format", kFile);
    SchemeHarness h(Device(2048, 8, 2048));
    h.set_random_image(3, 20);
    h.host().set_param("Required good block area: Start block", 10);
    h.host().set_param("Required good block area: Number of blocks", 5);
    BadBlockMgr* m = h.construct_by_id(0x3e);
    ASSERT_NE(m, nullptr);
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    ASSERT_FALSE(h.plat().lines().empty());
    EXPECT_EQ(h.plat().lines()[0], "Initialize ");
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(m->NumBlocksReadGet(), 2048u);
    EXPECT_EQ(m->m_needed_good_blk_start, 0u);
    EXPECT_EQ(m->m_needed_good_blk_size, 1u);
    EXPECT_EQ(h.host().alloc_calls(), 12u);
    auto* ft = static_cast<BBMgr_Format_Table*>(m);
    EXPECT_EQ(ft->m_map_size, 2u * 1978);
    EXPECT_EQ(ft->m_rba_blocks, 70u);
    EXPECT_EQ(ft->m_uba_blocks, 1978u);

    h.set_bad_blocks(2, {5, 1979});
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(h.plat().lines(),
              (Texts{"BMPBufferGenerate ", "m_wRBAMps[2][0] = 1", "m_wRBAMps[2][2] = 2"}));
    const std::vector<sim::BlockSelectChange>& sel = h.host().block_select_changes();
    ASSERT_EQ(sel.size(), 71u);
    EXPECT_EQ(sel[0].block, 0u);
    EXPECT_TRUE(sel[0].selected);
    for (std::uint32_t i = 0; i < 70; ++i) {
        EXPECT_EQ(sel[1 + i].kind, BLOCK_SELECT_PROG);
        EXPECT_EQ(sel[1 + i].block, 1978 + i);
        EXPECT_FALSE(sel[1 + i].selected);
    }
    EXPECT_EQ(h.host().commits(), 0u);
    u32 phys[4];
    h.plat().clear_debug();
    m->BlockNumTranslate(1978, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    EXPECT_EQ(h.plat().lines(), Texts{"invalid block: 1978"});
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[2], 1978u);
    EXPECT_EQ(phys[1], 5u);
    // Pages of block 0 past the table, and of other blocks, are the image's, for
    // all sockets.
    const harness::Delivery d = harness::Deliver(h, 0, 7);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    const harness::Delivery img = harness::Deliver(h, 1, 0);
    EXPECT_EQ(img.mode, DATA_MODE_GANG);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_Format_Table: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
