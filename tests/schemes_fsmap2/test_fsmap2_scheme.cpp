// "File System Map ver2" through the scheme harness, on 4096 and 8192 blocks and on an 8-bit
// and a 16-bit bus: the translation, every page the program pass writes and block 0's patched
// pages against the layout and table computed here (FsMap2Ref.h), with the formats' own
// examples byte for byte; the shared checker on every case. Then a device without a reserve,
// the socket failures with their socket numbers (host accepting and refusing), the limit of
// the table, the buffers the host will not give, the set-ups the scheme refuses, the counts,
// lines, selection, a rescan and the destruction.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "BBMgr_FSMap2.h"
#include "FsMap2Ref.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using fsmapref::BadSet;
using fsmapref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Bad4 = std::array<BadSet, 4>;

const char* const kFile = "..\\BBMgr_FSMap2.cpp";

// Two pages per block keep whole devices small; page 1 of block 0 takes the table's rest.
Geometry Device(std::uint32_t blocks, std::uint8_t width, std::uint32_t max_bad = 80) {
    Geometry g = harness::SmallDevice(blocks, max_bad, 2);
    if (width == 16) {  // 256 + 8 words: the same 512 + 16 bytes
        g.data_width = 16;
        g.page_words = 256;
        g.spare_words = 8;
    }
    return g;
}

// The scheme through the registry, initialised with an image of random data over the blocks
// below the reserve, powered up with these bad blocks.
struct Rig {
    explicit Rig(const Geometry& g, const Bad4& b, bool accept = true) : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(31, fsmapref::Start(g.dev_blocks));
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x31);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    BBMgr_FSMap2* fs() { return static_cast<BBMgr_FSMap2*>(m); }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Every logical block of each socket that took part in the program pass (but those of `skip`)
// on the block of the layout, every page it wrote the image's page but block 0's patched
// pages; the shared checker.
void ExpectLayout(const SchemeHarness& h, const Bad4& bad, unsigned skip = 0) {
    const Geometry& g = h.geometry();
    const std::uint32_t n = g.dev_blocks, start = fsmapref::Start(n);
    ASSERT_EQ(h.translation().size(), n);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s)) || (skip & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < n; ++l)
            ASSERT_EQ(h.translation()[l][s], fsmapref::Block(bad[s], n, l)) << "logical " << l;
        const Bytes table = fsmapref::Table(bad[s], n);
        const bool continues = fsmapref::Continues(table, g.main_bytes());
        ASSERT_EQ(h.device(s).pages.size(), std::size_t{start} * g.pages_per_block);
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(h, w.logical, w.page);
            if (w.logical == 0 && w.page == 0) want = fsmapref::Page0(want, table, g.main_bytes());
            if (w.logical == 0 && w.page == 1 && continues)
                want = fsmapref::Page1(table, g.main_bytes(), g.page_bytes());
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

// Page 0 (or 1) of block 0 as socket s's device holds it.
Bytes Block0Page(const SchemeHarness& h, unsigned s, std::uint32_t page) {
    return harness::Written(h, s, 0, page);
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

const Bytes kNoEntry = {0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace

// The formats' cases on 4096 blocks (reserve 4016 to 4095): bad 5 and 4017, bad 5 and 4016,
// a run of bad reserve blocks, no bad blocks; and on 8192 blocks (reserve 8032 to 8191, 160
// entries) a table that runs on into page 1 from entry 125, a socket with as many listed blocks
// as the reserve, a bad block at the reserve's first block and at the last user block. Each on
// both buses, with the same bytes.
TEST(FsMap2Scheme, LayoutsAndTables) {
    BadSet many, full;
    for (std::uint32_t b = 1; b <= 130; ++b) many.insert(3 * b);  // 130 entries
    for (std::uint32_t b = 0; b < 100; ++b) full.insert(500 + b);
    for (std::uint32_t b = 0; b < 60; ++b) full.insert(8032 + 2 * b);  // 160 listed in all
    struct Case {
        const char* what;
        std::uint32_t blocks;
        Bad4 bad;
    };
    const Case cases[] = {
        {"4096 blocks",
         4096,
         {{BadSet{5, 4017}, BadSet{5, 4016}, BadSet{7, 300, 4016, 4017, 4018, 4019, 4020},
           BadSet{}}}},
        {"8192 blocks", 8192, {{many, full, BadSet{8031, 8032}, BadSet{}}}},
    };
    for (const Case& c : cases) {
        for (std::uint8_t width : {8, 16}) {
            SCOPED_TRACE(std::string(c.what) + (width == 16 ? ", 16-bit" : ", 8-bit"));
            Rig r(Device(c.blocks, width, 160), c.bad);
            EXPECT_FALSE(r.refused);
            EXPECT_TRUE(r.h.host().miscompares().empty());
            EXPECT_EQ(r.fs()->m_usRBAStartNo, fsmapref::Start(c.blocks));
            EXPECT_EQ(r.fs()->m_usRBABlkAmount, c.blocks / 1024 * 20);
            ASSERT_TRUE(r.h.program());
            EXPECT_EQ(r.h.active_at_program(), 0xF);
            ExpectLayout(r.h, c.bad);
            EXPECT_TRUE(r.h.host().errors().empty());
        }
    }
    // The examples byte for byte, on the 8-bit bus.
    {
        Rig r(Device(4096, 8), cases[0].bad);
        ASSERT_TRUE(r.h.program());
        // 5 -> 4016 (0x0FB0); 4017 gets no entry.
        EXPECT_EQ(Slice(Block0Page(r.h, 0, 0), 12, 8),
                  (Bytes{0x05, 0x00, 0xB0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_EQ(r.m->m_bad_blk_list_p[0][1].replacement, 4018u);  // never read
        // 5 -> 4017: 4016 is passed over.
        EXPECT_EQ(Slice(Block0Page(r.h, 1, 0), 12, 8),
                  (Bytes{0x05, 0x00, 0xB1, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
        // 7 -> 4021 and 300 -> 4022 past the run of bad reserve blocks.
        EXPECT_EQ(Slice(Block0Page(r.h, 2, 0), 12, 12),
                  (Bytes{0x07, 0x00, 0xB5, 0x0F, 0x2C, 0x01, 0xB6, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
        // No bad blocks: the image page with 0xFF from byte 12 for 4 x 80 bytes.
        const Bytes img = harness::ImagePageBytes(r.h, 0, 0);
        Bytes want = img;
        std::fill(want.begin() + 12, want.begin() + 332, 0xFF);
        EXPECT_EQ(Block0Page(r.h, 3, 0), want);
        EXPECT_EQ(Block0Page(r.h, 3, 1), harness::ImagePageBytes(r.h, 0, 1));  // the image's own
        // The reserve holds replacements only: nothing on the socket without bad blocks.
        for (std::uint32_t b = 4016; b < 4096; ++b)
            EXPECT_EQ(harness::Written(r.h, 3, b, 0), Bytes()) << "block " << b;
    }
    {
        Rig r(Device(8192, 8, 160), cases[1].bad);
        ASSERT_TRUE(r.h.program());
        // Entry 124 ends page 0 (bytes 508 to 511); entry 125 (block 378 -> 8032 + 125) opens
        // page 1; entries 130 to 159 are FF; the spare area is FF.
        const Bytes p0 = Block0Page(r.h, 0, 0), p1 = Block0Page(r.h, 0, 1);
        EXPECT_EQ(Slice(p0, 508, 4), (Bytes{0x77, 0x01, 0xDC, 0x1F}));  // 375 -> 8156
        EXPECT_EQ(Slice(p1, 0, 4), (Bytes{0x7A, 0x01, 0xDD, 0x1F}));    // 378 -> 8157
        EXPECT_EQ(Slice(p1, 20, 4), kNoEntry);
        EXPECT_EQ(Slice(p1, 140, 388), Bytes(388, 0xFF));
        // A socket without bad blocks still has the second page: all FF.
        EXPECT_EQ(Block0Page(r.h, 3, 1), Bytes(528, 0xFF));
        // 8031 goes to 8033 (8032 is bad); the listed reserve block has no entry.
        EXPECT_EQ(Slice(Block0Page(r.h, 2, 0), 12, 8),
                  (Bytes{0x5F, 0x1F, 0x61, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

// A device of fewer than 1024 blocks has no reserve: no setting error, every block its own, the
// image's page 0 unchanged, and a socket with any listed bad block fails (its number printed
// as 4 - s) and gets no block.
TEST(FsMap2Scheme, NoReserveBelow1024Blocks) {
    for (std::uint8_t width : {8, 16}) {
        SCOPED_TRACE(width == 16 ? "16-bit" : "8-bit");
        const Bad4 bad = {{BadSet{}, BadSet{9}, BadSet{}, BadSet{}}};
        SchemeHarness h(Device(1000, width));
        harness::SetAllBad(h, bad);
        h.set_random_image(5, 1000);
        ASSERT_NE(h.construct_by_id(0x31), nullptr);
        h.host().clear_event_log();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(h.host().event_log(),
                  (Texts{"m_usRBAStartNo=1000, m_usRBABlkAmount=0", "m_usUBAStartNo=0",
                         "UBA_num_blocks = 1000, Max user data size = 1056000 bytes"}));
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::SchemeLines(h), Texts{"too many bad block, 1 bad block in socket 3 \n"});
        EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{2});
        EXPECT_TRUE(h.host().block_select_changes().empty());
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.active_at_program(), 0xD);
        for (unsigned s : {0u, 2u, 3u}) {
            EXPECT_EQ(Block0Page(h, s, 0), harness::ImagePageBytes(h, 0, 0));
            for (std::uint32_t l = 0; l < 1000; ++l) ASSERT_EQ(h.translation()[l][s], l);
        }
        harness::ExpectPlacementSound(h);
    }
}

// The two failure texts of the notification with their socket numbers: a listed block 0 fails
// its socket twice (the framework's check, then "Blocks for map table are bad on DUT%d" with
// data 0, the DUT number s + 1), more listed blocks than the reserve fail with "socket %d" as
// 4 - s. With a host that accepts, the other sockets are laid out; with one that refuses, the
// refused sockets get no block at all (and the first is not reported a second time), the
// others are laid out all the same.
TEST(FsMap2Scheme, SocketFailures) {
    BadSet over;
    for (std::uint32_t b = 0; b < 81; ++b) over.insert(100 + b);
    const Bad4 bad = {{BadSet{0, 9}, BadSet{5}, over, BadSet{4016}}};
    {
        Rig r(Device(4096, 8, 100), bad, true);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(
            harness::SchemeLines(r.h),
            (Texts{"Block 0 is bad on Skt4", "too many bad block, 81 bad block in socket 2 \n",
                   "Blocks for map table are bad on DUT1"}));
        EXPECT_EQ(harness::Reports(r.h.host()),
                  (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {4, 1}, {1, 0}}));
        // The table of socket 0 is built all the same: 0 -> 4016, 9 -> 4017.
        const harness::Delivery d = harness::Deliver(r.h, 0, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        ASSERT_FALSE(d.null[0]);
        EXPECT_EQ(Slice(d.pages[0], 12, 8),
                  (Bytes{0x00, 0x00, 0xB0, 0x0F, 0x09, 0x00, 0xB1, 0x0F}));
        EXPECT_TRUE(d.null[2]);
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.active_at_program(), 0xA);
        ExpectLayout(r.h, bad);
    }
    {
        Rig r(Device(4096, 8, 100), bad, false);
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(
            harness::SchemeLines(r.h),
            (Texts{"Block 0 is bad on Skt4", "too many bad block, 81 bad block in socket 2 \n"}));
        EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 4}));
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.active_at_program(), 0xF);
        for (unsigned s : {0u, 2u}) {
            EXPECT_TRUE(r.h.device(s).pages.empty()) << "socket " << s;
            EXPECT_EQ(r.h.device(s).unplaced.size(), 4016u) << "socket " << s;
        }
        ExpectLayout(r.h, bad, 0x5);
    }
}

// More listed blocks than the lists' limit when the tables are built: the socket fails with the
// DUT number and gets no table and no block; the others keep theirs.
TEST(FsMap2Scheme, ListLongerThanTheLimit) {
    Rig r(Device(4096, 16), {{BadSet{5, 9}, BadSet{7}, BadSet{}, BadSet{}}});
    r.h.host().clear_event_log();
    r.m->m_max_bad_blocks = 1;
    EXPECT_FALSE(r.fs()->BMPBufferGenerate());
    EXPECT_EQ(
        r.h.host().event_log(),
        Texts{"Reserved block array too small, too many bad blocks, need:2 blocks on DUT1 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
    u32 phys[4];
    r.m->BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    EXPECT_EQ(phys[1], 4016u);
    const harness::Delivery d = harness::Deliver(r.h, 0, 0);
    EXPECT_TRUE(d.null[0]);
    ASSERT_FALSE(d.null[1]);
    EXPECT_EQ(Slice(d.pages[1], 12, 4), (Bytes{0x07, 0x00, 0xB0, 0x0F}));
}

// No memory from the host for any one of the eight buffers (four tables, four pages): 553
// "Allocation of FS map Failed.", nothing is kept, and the scheme is refused: no blocks, every
// active socket failed after each power-up. Also with a host that ends Initialize in the error.
TEST(FsMap2Scheme, AllocationFailureAtEachBuffer) {
    for (std::uint64_t n = 1; n <= 8; ++n) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE("allocation " + std::to_string(n) +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(Device(1024, 8));
            h.host().set_error_mode(mode);
            h.host().set_memalloc_fail_at(h.host().alloc_calls() + n);
            ASSERT_NE(h.construct_by_id(0x31), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, 553, kFile, "Allocation of FS map Failed.");
            EXPECT_EQ(h.host().live_blocks(), 0u);
            skiptest::ExpectRefused(h, "Allocation of FS map Failed.");
            EXPECT_TRUE(h.host().block_select_changes().empty());
        }
    }
}

// The set-ups the scheme refuses: an image larger than the device (the area check), a table
// longer than pages 0 and 1 of block 0 hold (13312 blocks and more, 552), a table that needs
// page 1 on a device of one page per block (552). Each error raised once, then no blocks and
// every active socket failed; also with a host that ends Initialize in it. 13311 blocks fit.
TEST(FsMap2Scheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t code;
        const char* text;
    };
    Geometry big_image = Device(2048, 8);
    big_image.image_blocks = 2049;
    Geometry one_page = Device(8192, 8);
    one_page.pages_per_block = 1;
    const Case cases[] = {
        {"an image larger than the device", big_image, 553, "Image blks exceed device blks"},
        {"13312 blocks", Device(13312, 8), 552,
         "FS map table of 260 entries does not fit pages 0 and 1 of block 0"},
        {"one page per block", one_page, 552,
         "FS map table of 160 entries does not fit pages 0 and 1 of block 0"},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            h.host().set_error_mode(mode);
            ASSERT_NE(h.construct_by_id(0x31), nullptr);
            h.host().clear_event_log();
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.code, kFile, c.text);
            // Initialize stops at the failed check: no size line.
            for (const std::string& l : h.host().event_log())
                EXPECT_EQ(l.find("Max user data size"), std::string::npos);
            skiptest::ExpectRefused(h, c.text);
        }
    }
    SchemeHarness h(Device(13311, 8));
    ASSERT_NE(h.construct_by_id(0x31), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 13311u);
}

// The registry row; the counts; the lines of Initialize and the image against the blocks below
// the reserve; block 0 required good whatever the host's settings; the reserve out of the
// program selection without a commit; a page outside the window; a rescan that drops a table
// entry; the destruction.
TEST(FsMap2Scheme, RowCountsLinesSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x31, "File System Map ver2", kFile);
    SchemeHarness h(Device(4096, 8));
    h.host().set_param("Required good block area: Start block", 10);
    h.host().set_param("Required good block area: Number of blocks", 5);
    const std::uint32_t most = 528u * 4016 * 2;
    h.set_image(Bytes(most + 1, 0x00));  // one byte more than the blocks below the reserve hold
    BadBlockMgr* m = h.construct_by_id(0x31);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<BBMgr_FSMap2*>(m)->m_rba_blocks, 80u);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(
        h.host().event_log(),
        (Texts{"m_usRBAStartNo=4016, m_usRBABlkAmount=80", "m_usUBAStartNo=0",
               "UBA_num_blocks = 4016, Max user data size = " + std::to_string(most) + " bytes"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 41u);
    EXPECT_EQ(h.host().errors()[0].text, "User data image size exceeds maximum available size (" +
                                             std::to_string(most + 1) + " bytes provided, " +
                                             std::to_string(most) + " bytes max)");
    EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
    EXPECT_EQ(m->m_needed_good_blk_start, 0u);
    EXPECT_EQ(m->m_needed_good_blk_size, 1u);
    EXPECT_EQ(h.host().alloc_calls(), 8u);

    h.set_bad_blocks(2, {5, 4017});
    h.host().clear_errors();
    EXPECT_FALSE(h.power_up());
    const std::vector<sim::BlockSelectChange>& sel = h.host().block_select_changes();
    ASSERT_EQ(sel.size(), 80u);
    for (std::uint32_t i = 0; i < 80; ++i) {
        EXPECT_EQ(sel[i].kind, BLOCK_SELECT_PROG);
        EXPECT_EQ(sel[i].block, 4016 + i);
        EXPECT_FALSE(sel[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 0u);
    EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 4015));
    u32 phys[4];
    for (std::uint32_t l : {4016u, 4017u, 4095u}) {
        m->BlockNumTranslate(l, phys);
        for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK) << "logical " << l;
    }
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[2], 4016u);
    EXPECT_EQ(phys[1], 5u);

    // A window without block 0: the framework's error, null pointers, nothing built.
    const harness::Delivery outside = harness::Deliver(h, 0, 0, h.host().window_info(256, 256));
    EXPECT_NE(outside.result, 0);
    for (bool n : outside.null) EXPECT_TRUE(n);
    skiptest::ExpectError(h.host(), 0, 40, "..\\BadBlockMgr.cpp", nullptr);

    // A rescan without the bad block: no entry left, block 5 its own again.
    h.set_bad_blocks(2, {});
    EXPECT_FALSE(h.power_up());
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[2], 5u);
    const harness::Delivery d = harness::Deliver(h, 0, 0);
    ASSERT_FALSE(d.null[2]);
    EXPECT_EQ(Slice(d.pages[2], 12, 4), kNoEntry);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_FSMap2: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
