// "Samsung GBBM2 with 3 partition" through the scheme harness: the partitions of each geometry,
// the layout and every control page of every socket against what is computed here (8-bit and
// 16-bit 512-word pages, 2048-byte compositions, the host's byte swap off and on), the worked
// bytes, the bounded skip area, the sockets that fail at power-up, the refused set-ups and the
// scheme's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BBMgr_XSR131_partitions.h"
#include "SchemeTestUtil.h"
#include "Xsr131Ref.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using xsrref::BadSet;
using xsrref::Bytes;
using Texts = std::vector<std::string>;
using Mode = sim::SimHost::ErrorMode;

const char* const kFile = "..\\BBMgr_XSR131_partitions.cpp";
// The image's blocks with data, those the host selects for the program pass.
const std::uint32_t kImageBlocks = 12;

// A device of `blocks` blocks of `pages` pages of `words` + words/32 words on a `width`-bit bus;
// the image is laid out like the device (the host's buffer covers it whole).
Geometry Device(std::uint32_t blocks, std::uint32_t pages, std::uint32_t words, std::uint8_t width,
                std::uint32_t max_bad = 80) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = pages;
    g.max_bad_blocks = max_bad;
    g.page_words = words;
    g.spare_words = words / 32;
    g.data_width = width;
    return g;
}

// The large-page device: 1024 blocks of 64 pages of 2048 + 64 bytes (128 KiB blocks).
Geometry Large(std::uint32_t blocks = 1024) { return Device(blocks, 64, 2048, 8); }

struct Rig {
    Rig(const Geometry& g, const std::vector<BadSet>& bad, int hw_swap = 0, bool random_image = true)
        : h(g), bad(bad) {
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        if (random_image) h.set_random_image(5, kImageBlocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        // The image blocks; the scheme adds its control blocks.
        h.host().select_range(BLOCK_SELECT_PROG, 0, kImageBlocks);
        m = static_cast<BBMgrXSR131*>(h.construct_by_id(0x4b));
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        h.host().clear_event_log();
        refused = h.power_up();
    }
    BadSet Bad(unsigned s) const { return s < bad.size() ? bad[s] : BadSet{}; }
    SchemeHarness h;
    std::vector<BadSet> bad;
    BBMgrXSR131* m = nullptr;
    bool refused = false;
};

std::uint32_t Translate(BadBlockMgr* m, std::uint32_t logical, unsigned s) {
    u32 phys[4];
    m->BlockNumTranslate(logical, phys);
    return phys[s];
}

}  // namespace

// The partitions as the geometry gives them: 1024 blocks of 128 KiB, partition 2 of other sizes for
// the rounding of R (25, 26, 128, 256 and 2040 blocks), and blocks larger than 0x20000 bytes
// (partition 0 from block 0). The counts, the lowered limit and the job selection: per
// partition the three control blocks in, the other RBA blocks out, then one commit.
TEST(Xsr131Scheme, PartitionsCountsAndSelection) {
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t r2;  // the RBA size of partition 2
    };
    const Case cases[] = {
        {"1024 blocks", Large(), 13},          {"partition 2 of 25", Large(537), 3},
        {"partition 2 of 26", Large(538), 4},  {"partition 2 of 128", Large(640), 6},
        {"partition 2 of 256", Large(768), 8}, {"partition 2 of 2040", Large(2552), 43},
        {"256 KiB blocks", Device(520, 128, 2048, 8), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, {}, 0, false);
        const xsrref::Partitions p = xsrref::Divide(c.g);
        EXPECT_EQ(p[2].r, c.r2);
        EXPECT_TRUE(r.h.host().errors().empty());
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(r.m->m_part_start[j], p[j].start) << j;
            EXPECT_EQ(r.m->m_part_last[j], p[j].last) << j;
            EXPECT_EQ(r.m->m_part_rba_size[j], p[j].r) << j;
            EXPECT_EQ(r.m->m_part_rba_start[j], p[j].rba) << j;
            EXPECT_EQ(r.m->m_part_user_blocks[j], p[j].user) << j;
            EXPECT_EQ(r.m->m_part_unlocked_start[j], p[j].start) << j;
        }
        EXPECT_EQ(r.m->NumBlocksProgGet(), p[2].rba + 3);
        EXPECT_EQ(r.m->NumBlocksReadGet(), p[2].rba);
        const std::uint32_t sum = p[0].r + p[1].r + p[2].r;
        EXPECT_EQ(r.m->m_max_bad_blocks, sum < 80 ? sum : 80u);
        std::vector<sim::BlockSelectChange> want;
        for (int j = 0; j < 3; ++j)
            for (std::uint32_t b = p[j].rba; b <= p[j].last; ++b) want.push_back({BLOCK_SELECT_PROG, b, b < p[j].rba + 3});
        const auto& got = r.h.host().block_select_changes();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << i;
            EXPECT_EQ(got[i].block, want[i].block) << i;
            EXPECT_EQ(got[i].selected, want[i].selected) << i;
        }
        EXPECT_EQ(r.h.host().commits(), 3u);
    }
    // The figures of the 1024-block device.
    Rig r(Large(), {}, 0, false);
    const u32 start[3] = {1, 256, 512}, rba[3] = {248, 504, 1011}, size[3] = {8, 8, 13}, user[3] = {247, 248, 499};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(r.m->m_part_start[j], start[j]);
        EXPECT_EQ(r.m->m_part_rba_start[j], rba[j]);
        EXPECT_EQ(r.m->m_part_rba_size[j], size[j]);
        EXPECT_EQ(r.m->m_part_user_blocks[j], user[j]);
    }
    EXPECT_EQ(r.m->NumBlocksProgGet(), 1014u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 1011u);
    EXPECT_EQ(r.m->m_max_bad_blocks, 29u);
}

// The layout and every control page of every socket, per geometry, against the model: control
// blocks moved by bad RBA blocks and bad last blocks, replacements from the partition's own
// RBA, RBA bad blocks in no table, the empty locked table; then the program pass of the image
// blocks and the control blocks with the shared checker.
TEST(Xsr131Scheme, LayoutAndPagesPerGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        std::vector<BadSet> bad;
        int option;
    };
    const std::vector<BadSet> large = {{}, {300}, {5, 300, 301, 1023}, {7, 248, 510, 600, 1015}};
    const Case cases[] = {
        {"2048 + 64 bytes", Large(), large, 0},
        {"1024 + 32 words, swap off", Device(1024, 64, 1024, 16), large, 0},
        {"1024 + 32 words, swap on", Device(1024, 64, 1024, 16), large, 1},
        {"512 + 16 bytes", Device(4200, 32, 512, 8), {{}, {2000}, {9, 2005, 4199}, {10, 2100, 4100}}, 0},
        {"512 + 16 words, swap off", Device(2100, 32, 512, 16), {{}, {5}, {1001, 1500, 2099}, {6, 7, 2050}}, 0},
        {"512 + 16 words, swap on", Device(2100, 32, 512, 16), {{}, {5}, {1001, 1500, 2099}, {6, 7, 2050}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, c.bad, c.option);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.h.host().errors().empty());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const xsrref::Partitions p = xsrref::Divide(c.g);
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const BadSet bad = r.Bad(s);
            const xsrref::Layout l = xsrref::Place(p, bad);
            ASSERT_FALSE(l.overflow);
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(r.m->m_UPCB1_blk[s][j], l.upcb1[j]);
                EXPECT_EQ(r.m->m_UPCB2_blk[s][j], l.upcb2[j]);
                EXPECT_EQ(r.m->m_LPCB_blk[s][j], l.lpcb[j]);
                EXPECT_EQ(Translate(r.m, p[j].rba, s), l.upcb1[j]);
                EXPECT_EQ(Translate(r.m, p[j].rba + 1, s), l.upcb2[j]);
                EXPECT_EQ(Translate(r.m, p[j].rba + 2, s), l.lpcb[j]);
            }
            for (std::uint32_t b : bad)
                for (int j = 0; j < 3; ++j)
                    if (b >= p[j].start && b < p[j].rba) {
                        EXPECT_EQ(Translate(r.m, b, s), l.repl.at(b)) << b;
                    }
            EXPECT_EQ(Translate(r.m, p[1].start + 3, s), p[1].start + 3);
            for (int j = 0; j < 3; ++j)
                for (std::uint32_t k = 0; k < 3; ++k)
                    for (std::uint32_t page = 0; page < c.g.pages_per_block; ++page) {
                        const harness::Delivery d = harness::Deliver(r.h, p[j].rba + k, page);
                        ASSERT_EQ(d.mode, DATA_MODE_SET);
                        ASSERT_EQ(d.pages[s], xsrref::Served(c.g, p, bad, l, j, k, page, c.option != 0))
                            << "partition " << j << " control block " << k << " page " << page;
                    }
        }
        EXPECT_TRUE(r.h.host().errors().empty());
        ASSERT_TRUE(r.h.program());
        for (unsigned s = 0; s < 4; ++s) {
            const BadSet bad = r.Bad(s);
            const xsrref::Layout l = xsrref::Place(p, bad);
            for (std::uint32_t lb = p[0].start; lb < kImageBlocks; ++lb)
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, bad.count(lb) ? l.repl.at(lb) : lb, lb));
            for (int j = 0; j < 3; ++j)
                for (std::uint32_t page = 0; page < c.g.pages_per_block; ++page)
                    ASSERT_EQ(harness::Written(r.h, s, l.lpcb[j], page),
                              xsrref::Served(c.g, p, bad, l, j, 2, page, c.option != 0));
        }
        harness::ExpectPlacementSound(r.h);
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// The worked bytes: the partition table page of partition 2 on the 1024-block device; the 8-bit
// 512-byte headers (UPCB#1 "LOCKPCHD" naming the LPCB, the LPCB "ULOCKPCH" naming UPCB#2) and
// the 2048-byte ones the other way round; the large-page spare of a page of zeros and of one
// with byte 0 = 0x01; the locked table FE FC 01 00 then 0xFF; the kind-2 page address of the
// block below the partition's last.
TEST(Xsr131Scheme, WorkedBytes) {
  {
    Rig r(Large(), {{}, {300}});
    const Bytes xsr = harness::Deliver(r.h, 1011 + 2, 0).pages[0];
    const Bytes head = {0x58, 0x53, 0x52, 0x50, 0x41, 0x52, 0x54, 0x49, 0x00, 0x10, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                        0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0xF3, 0x01, 0x00, 0x00};
    EXPECT_EQ(Bytes(xsr.begin() + 1024, xsr.begin() + 1056), head);  // partition 2: 512, 499 blocks
    EXPECT_EQ(xsr[1056], 0xFF);
    EXPECT_EQ(Bytes(xsr.begin(), xsr.begin() + 8), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'}));
    EXPECT_EQ(Bytes(xsr.begin() + 8, xsr.begin() + 12), (Bytes{1, 0, 0xFF, 0x03}));  // block 1023
    const Bytes upcb = harness::Deliver(r.h, 504, 0).pages[1];
    EXPECT_EQ(Bytes(upcb.begin(), upcb.begin() + 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xF9, 0x01}));
    const Bytes table = harness::Deliver(r.h, 504, 1).pages[1];
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 9), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x2C, 0x01, 0x02, 0x00, 0xFF}));
    const Bytes locked = harness::Deliver(r.h, 506, 1).pages[1];
    EXPECT_EQ(Bytes(locked.begin(), locked.begin() + 5), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF}));

    Bytes page(2112, 0xFF);
    for (int byte0 : {0x00, 0x01}) {
        std::fill(page.begin(), page.begin() + 512, 0x00);
        page[0] = static_cast<std::uint8_t>(byte0);
        r.m->SetSpareAreaValuesLargeDW(page.data(), page.data() + 2048, 1);
        const std::uint8_t e = byte0 ? 0xAA : 0xFF;
        EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2060),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e, e, e, 0xFF}));
    }
    std::uint8_t out[4] = {0, 0, 0, 0x5C};
    r.m->GetECC(page.data(), out);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0xAA, 0xAA, 0xAA, 0x5C}));
  }  // one scheme in the aligned pool at a time

    // 8-bit 512-byte pages, partition 0 from block 8 (16 KiB blocks).
    Rig s(Device(4200, 32, 512, 8), {});
    const std::uint32_t rba0 = 2048 - 43;
    const Bytes u = harness::Deliver(s.h, rba0, 0).pages[2];
    EXPECT_EQ(Bytes(u.begin(), u.begin() + 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x07}));
    EXPECT_EQ(Bytes(u.begin() + 512, u.begin() + 516), (Bytes{0xA0, 0xFA, 0x00, 0xFE}));  // page 2005 x 32
    const Bytes lp = harness::Deliver(s.h, rba0 + 2, 1).pages[2];
    EXPECT_EQ(Bytes(lp.begin(), lp.begin() + 12),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xD6, 0x07}));  // UPCB#2 2006
    EXPECT_EQ(Bytes(lp.begin() + 512, lp.begin() + 516), (Bytes{0xC0, 0xFF, 0x00, 0xFE}));  // block 2046 x 32
}

// Below partition 0 the blocks are placed by skipping bad ones, never past partition 0's start:
// with block 3 bad logical 3 goes to 4 and 2 stays at 2. Logical 7 then has no block: a socket
// whose image block 7 holds data fails at power-up, one whose block 7 is blank leaves it out.
TEST(Xsr131Scheme, SkipAreaEndsAtPartitionZero) {
    const Geometry g = Device(4200, 32, 512, 8);
    for (bool data : {true, false}) {
        SCOPED_TRACE(data ? "data in block 7" : "block 7 blank");
        SchemeHarness h(g);
        h.set_bad_blocks(1, {3});
        std::vector<std::uint8_t> img(12 * g.block_bytes(), 0x5A);
        if (!data) std::fill(img.begin() + 7 * g.block_bytes(), img.begin() + 8 * g.block_bytes(), 0xFF);
        h.set_image(img);
        h.host().select_range(BLOCK_SELECT_PROG, 0, 12);
        BadBlockMgr* m = h.construct_by_id(0x4b);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        if (data) {
            EXPECT_EQ(harness::SchemeLines(h), Texts{"To many bad blocks on Skt3, need:9 blocks"});
            EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{2});
            EXPECT_EQ(Translate(m, 3, 1), BB_NO_BLOCK);
            continue;
        }
        EXPECT_TRUE(h.host().miscompares().empty());
        const std::uint32_t want[8] = {0, 1, 2, 4, 5, 6, 7, BB_NO_BLOCK};
        for (std::uint32_t l = 0; l < 8; ++l) {
            EXPECT_EQ(Translate(m, l, 1), want[l]) << l;
            EXPECT_EQ(Translate(m, l, 0), l) << l;
        }
        EXPECT_EQ(Translate(m, 8, 1), 8u);
        ASSERT_TRUE(h.program());
        harness::ExpectPlacementSound(h);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Sockets that fail after the power-up scan, each with its line and report (address 0, data 1)
// and no block, while the others are laid out: a bad block 0 (never listed); an RBA of three
// blocks with no room for a replacement or for UPCB#2 (then "RBA table overflow" once); a
// partition table of 128 entries (127 still fit); too many bad blocks, whose refused failure
// gives that socket no block while the result stays false.
TEST(Xsr131Scheme, SocketsFailedAtPowerUp) {
    struct Case {
        const char* what;
        Geometry g;
        std::vector<BadSet> bad;
        bool accept;
        Texts lines;
        std::vector<unsigned> masks;
        std::uint32_t error;  // 0: none
    };
    const Geometry tall = Device(4096 + 6600, 32, 512, 8, 200);  // partition 2: RBA of 132
    const Case cases[] = {
        {"block 0 bad", Large(), {{}, {}, {0, 300}}, true, {"Block 0 is bad on Skt2"}, {4}, 0},
        {"three-block RBA", Large(537), {{520}, {}, {535}, {6}}, true,
         {"Reserved block array too small, need:1 blocks on DUT1 \n",
          "Reserved block array too small, need:1 blocks on DUT3 \n"},
         {1, 4}, 552},
        {"128 table entries", tall, {harness::BadRun(4200, 128), harness::BadRun(4200, 127)}, true,
         {"Map table is too small for 128 blocks on DUT1 \n"}, {1}, 0},
        {"too many, refused", Large(), {harness::BadRun(300, 30), {301}}, false,
         {"To many bad blocks on Skt4, need:31 blocks"}, {1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (unsigned s = 0; s < c.bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(c.bad[s].begin(), c.bad[s].end()));
        h.host().set_miscompare_answer(c.accept);
        BBMgrXSR131* m = static_cast<BBMgrXSR131*>(h.construct_by_id(0x4b));
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::SchemeLines(h), c.lines);
        EXPECT_EQ(harness::ReportMasks(h.host()), c.masks);
        if (c.error) {
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.error, kFile, "RBA table overflow");
        } else {
            EXPECT_TRUE(h.host().errors().empty());
        }
        const xsrref::Partitions p = xsrref::Divide(c.g);
        for (unsigned s = 0; s < 4; ++s) {
            const bool failed = std::find(c.masks.begin(), c.masks.end(), 1u << s) != c.masks.end();
            for (std::uint32_t l : {0u, p[0].start + 1, p[2].rba, p[2].start + 1})
                EXPECT_EQ(Translate(m, l, s) == BB_NO_BLOCK, failed) << s << " " << l;
        }
    }
}

// Set-ups the scheme refuses in Initialize with error 552, in both error modes: this build's
// device (partition 2 empty), composed pages that do not fit (1024 words on 8 bits, 2048 words
// on 16 bits), a device that ends inside partition 1, a partition 2 of three blocks; and with
// 553 when the heap has no room for the page buffers. The refused scheme counts no blocks,
// selects nothing, fails every active socket at power-up and leaves nothing on the heap.
TEST(Xsr131Scheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        const char* reason;
        std::uint32_t code;
        bool no_heap;
    };
    const Case cases[] = {
        {"this build's device", Device(4096, 32, 512, 8),
         "Partition 2 of 0 blocks cannot hold its RBA of 3 blocks and a user block", 552, false},
        {"1024 words, 8 bits", Device(1024, 64, 1024, 8),
         "Composed control page needs a 2048-byte main area, device has 1024", 552, false},
        {"2048 words, 16 bits", Device(1024, 64, 2048, 16),
         "Composed control page needs a 2048-byte main area, device has 4096", 552, false},
        {"300 blocks", Large(300), "Partition 1 needs 512 blocks, device has 300", 552, false},
        {"partition 2 of 3", Large(515), "Partition 2 of 3 blocks cannot hold its RBA of 3 blocks and a user block",
         552, false},
        {"no heap for the page buffers", Large(), "memory not available", 553, true},
    };
    for (const Case& c : cases)
        for (Mode mode : {Mode::Return, Mode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            h.host().set_error_mode(mode);
            h.set_bad_blocks(0, {5});
            const std::size_t heap = h.rig.os.live_heap_blocks();
            ASSERT_NE(h.construct_by_id(0x4b), nullptr);
            // The framework's four lists, then the first page buffer.
            if (c.no_heap) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 5);
            EXPECT_EQ(h.initialize(), mode == Mode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.code, kFile, c.reason);
            EXPECT_TRUE(h.host().block_select_changes().empty());
            skiptest::ExpectRefused(h, c.reason);
            h.destroy();
            EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        }
}

// Page sizes without control pages: the scheme lays out its partitions, and each control page
// asked raises error 552 ("Under development." for 256 words; the debug line with the size, then
// "Not defined spare area." for others) and gets null pointers.
TEST(Xsr131Scheme, PageSizesWithoutControlPages) {
    struct Case {
        Geometry g;
        const char* text;
        Texts debug;
    };
    const Case cases[] = {
        {Device(8300, 32, 256, 8), "Under development.", {}},
        {Device(300, 64, 4096, 8), "Not defined spare area.", {"m_page_size = 4096"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig r(c.g, {{}, {20}}, 0, false);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.h.host().errors().empty());
        const xsrref::Partitions p = xsrref::Divide(c.g);
        EXPECT_EQ(r.m->NumBlocksProgGet(), p[2].rba + 3);
        r.h.plat().clear_debug();
        const harness::Delivery d = harness::Deliver(r.h, p[1].rba + 2, 0);
        EXPECT_NE(d.result, 0);
        for (bool n : d.null) EXPECT_TRUE(n);
        EXPECT_EQ(r.h.plat().lines(), c.debug);
        ASSERT_EQ(r.h.host().errors().size(), 1u);
        skiptest::ExpectError(r.h.host(), 0, 552, kFile, c.text);
    }
}

// The lines, the heap, the page lengths, a report before Initialize (error 32, nothing
// listed), the requests outside the control blocks (error 40: a page past the block, an RBA
// block past the control blocks served blank, which translates to itself without an error),
// the registry row and the destruction.
TEST(Xsr131Scheme, LinesErrorsAndDestruction) {
    harness::ExpectRegistryRow(0x4b, "Samsung GBBM2 with 3 partition", kFile);
    SchemeHarness h(Large());
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(0x4b);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ReportBadBlock(1, 5), 0);
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 32, kFile, "not intialized");
    h.host().clear_errors();
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    ASSERT_FALSE(h.plat().lines().empty());
    EXPECT_EQ(h.plat().lines()[0], "BBMgrXSR131::Initialize");
    EXPECT_EQ(m->m_bad_blk_listed[0], 0u);
    // The lists, five page kinds of four sockets, the blank page and the composition buffers.
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 20 + 1 + 4);
    EXPECT_EQ(m->NumWordsProgPerPageGet(1012, 3), 2112u);
    EXPECT_EQ(m->NumWordsReadPerPageGet(5, 0), 2112u);
    h.power_up();
    EXPECT_TRUE(h.host().errors().empty());

    for (std::uint32_t b = 507; b <= 511; ++b) {
        EXPECT_EQ(Translate(m, b, 2), b);
        EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, b)) << b;
    }
    EXPECT_TRUE(h.host().errors().empty());
    const harness::Delivery rba = harness::Deliver(h, 507, 0);
    EXPECT_EQ(rba.mode, DATA_MODE_GANG);
    EXPECT_EQ(rba.pages[0], Bytes(2112, 0xFF));
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    const harness::Delivery past = harness::Deliver(h, 504, 64);
    for (bool n : past.null) EXPECT_TRUE(n);
    skiptest::ExpectError(h.host(), 1, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgrXSR131: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
