// "Samsung Windows CE style" through the scheme harness on a 16-bit device of 256 + 8 words a
// page: the table block, replacements and counts of the worked cases, the BBFI pages against a
// table laid out here from the slot formula with an ECC computed here, the one-page image
// shift, a program, verify and read-back round trip across bad blocks and window ends, short
// images, running out of the reserve, and the refused set-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "EccGen.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::PageBytes;
using harness::SchemeHarness;
using Blocks = std::vector<std::uint32_t>;
using Repl = std::map<std::uint32_t, std::uint32_t>;

const std::uint32_t kId = 0x10;

// A 16-bit device of 256 + 8 words a page.
Geometry Wide(std::uint32_t blocks, std::uint32_t max_bad, std::uint32_t pages) {
    return harness::SmallDeviceOfWidth(blocks, max_bad, pages, 16);
}

// The 3-byte code of 512 bytes taken as little-endian 32-bit words (byte i counted as byte
// i ^ 3), from its definition: line parities LPk0 / LPk1 over the bytes whose index bit k is
// 0 / 1, column parities of the XOR of all bytes; byte 0 = LP31 LP30 LP21 LP20 LP11 LP10 LP01
// LP00, byte 1 = LP71 .. LP40, byte 2 = CP5 CP4 CP3 CP2 CP1 CP0 LP81 LP80.
PageBytes Ecc512(const std::uint8_t* d) {
    unsigned lp[9][2] = {}, c = 0;
    for (unsigned i = 0; i < 512; ++i) {
        const unsigned v = d[i ^ 3u];
        unsigned p = 0;
        for (unsigned j = 0; j < 8; ++j) p ^= (v >> j) & 1u;
        c ^= v;
        for (unsigned k = 0; k < 9; ++k) lp[k][(i >> k) & 1u] ^= p;
    }
    auto b = [&](unsigned j) { return (c >> j) & 1u; };
    const unsigned cp[6] = {b(0) ^ b(2) ^ b(4) ^ b(6), b(1) ^ b(3) ^ b(5) ^ b(7),
                            b(0) ^ b(1) ^ b(4) ^ b(5), b(2) ^ b(3) ^ b(6) ^ b(7),
                            b(0) ^ b(1) ^ b(2) ^ b(3), b(4) ^ b(5) ^ b(6) ^ b(7)};
    unsigned e0 = 0, e1 = 0, e2 = 0;
    for (unsigned k = 0; k < 4; ++k) e0 |= (lp[k][0] | lp[k][1] << 1) << (2 * k);
    for (unsigned k = 4; k < 8; ++k) e1 |= (lp[k][0] | lp[k][1] << 1) << (2 * (k - 4));
    e2 = lp[8][0] | lp[8][1] << 1;
    for (unsigned j = 0; j < 6; ++j) e2 |= cp[j] << (j + 2);
    return {static_cast<std::uint8_t>(e0), static_cast<std::uint8_t>(e1),
            static_cast<std::uint8_t>(e2)};
}

// A socket's BBFI, pages 1 .. ppb - 1 of the table block, as the format lays it out: slot 0
// the count, block l's entry (FF FF, or its replacement) at byte 2 + 2 (l + floor((l + 1) / W) S),
// low byte first; after each page whose W slots all hold a value, the spare bytes of the
// image's first page with the ECC of the page's first 512 bytes at spare bytes 8 to 10; 0xFF
// everywhere else.
PageBytes RefBbfi(const Geometry& g, std::uint32_t count, const Repl& repl, const PageBytes& spare) {
    const std::uint32_t w = g.page_words, s = g.spare_words, p = g.page_bytes();
    PageBytes t(static_cast<std::size_t>(p) * (g.pages_per_block - 1), 0xFF);
    auto put = [&](std::size_t off, std::uint32_t v) {
        t.at(off) = static_cast<std::uint8_t>(v);
        t.at(off + 1) = static_cast<std::uint8_t>(v >> 8);
    };
    put(0, count);
    for (std::uint32_t l = 0; l < g.dev_blocks; ++l) {
        const auto r = repl.find(l);
        put(2 + 2 * (l + (l + 1) / w * s), r == repl.end() ? 0xFFFFu : r->second);
    }
    for (std::uint32_t k = 0; (k + 1) * w - 1 <= g.dev_blocks; ++k) {
        std::uint8_t* page = t.data() + static_cast<std::size_t>(k) * p;
        std::copy(spare.begin(), spare.end(), page + g.main_bytes());
        const PageBytes ecc = Ecc512(page);
        std::copy(ecc.begin(), ecc.end(), page + g.main_bytes() + 8);
    }
    return t;
}

// An image with random main areas in the blocks of `ranges` [first, last] and in the first
// page's spare area (which the BBFI copies); 0xFF elsewhere.
PageBytes SparseImage(const Geometry& g, std::uint32_t seed,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    PageBytes img(static_cast<std::size_t>(g.image_blocks) * g.block_bytes(), 0xFF);
    std::mt19937 rng(seed);
    for (const auto& r : ranges)
        for (std::uint32_t b = r.first; b <= r.second; ++b)
            for (std::uint32_t pg = 0; pg < g.pages_per_block; ++pg) {
                std::uint8_t* at =
                    img.data() + (static_cast<std::size_t>(b) * g.pages_per_block + pg) * g.page_bytes();
                for (std::uint32_t i = 0; i < g.main_bytes(); ++i) at[i] = static_cast<std::uint8_t>(rng());
            }
    for (std::uint32_t i = g.main_bytes(); i < g.page_bytes(); ++i) img[i] = static_cast<std::uint8_t>(rng());
    return img;
}

struct Rig {
    explicit Rig(const Geometry& g) : h(g) {}
    void Start(const std::vector<Blocks>& bad) {
        for (unsigned s = 0; s < bad.size(); ++s) h.set_bad_blocks(s, bad[s]);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_FALSE(h.power_up());
    }
    std::uint32_t Phys(std::uint32_t l, unsigned s = 0) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(l, phys);
        return phys[s];
    }
    // Pages 1 .. ppb - 1 of the table block as delivered to socket s.
    PageBytes Bbfi(std::uint32_t table, unsigned s = 0) {
        PageBytes t;
        for (std::uint32_t p = 1; p < h.geometry().pages_per_block; ++p) {
            const harness::Delivery d = harness::Deliver(h, table, p);
            EXPECT_EQ(d.mode, DATA_MODE_SET);
            t.insert(t.end(), d.pages[s].begin(), d.pages[s].end());
        }
        return t;
    }
    SchemeHarness h;
};

}  // namespace

TEST(SamMsEcc, ReferenceMatchesWorkedExamples) {
    struct Case {
        unsigned at;
        PageBytes want;
    };
    const Case cases[] = {{3, {0x55, 0x55, 0x55}}, {0, {0x5A, 0x55, 0x55}}};
    for (const Case& c : cases) {
        PageBytes d(512, 0x00);
        d[c.at] = 0x01;
        EXPECT_EQ(Ecc512(d.data()), c.want) << c.at;
        make_ecc_512(d.data());
        EXPECT_EQ(PageBytes(ecc_gen, ecc_gen + 3), c.want) << c.at;
    }
}

// N = 4096, M = 80: the table block, the entries, the count, the translation and the whole
// BBFI of each worked case; the first page on the table block's page 0; the image shifted by a
// page (device page (3, 7) holds image page (3, 8), the last page of block 3 image page (4, 0));
// the program pass of a few blocks at both ends is sound.
TEST(SamMs, WorkedCases) {
    harness::ExpectRegistryRow(kId, "Samsung Windows CE style", "..\\BBMgr_SamMS.cpp");
    struct Case {
        const char* name;
        Blocks bad;
        std::uint32_t table;
        Repl repl;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"no bad block", {}, 4095, {}, 0},
        {"5", {5}, 4095, {{5, 4094}}, 1},
        {"4095", {4095}, 4094, {{4095, 4093}}, 2},
        {"5 and 4094", {5, 4094}, 4095, {{5, 4093}, {4094, 4092}}, 3},
        {"255 and 510, first entries of table pages 2 and 3", {255, 510}, 4095,
         {{255, 4094}, {510, 4093}}, 2},
    };
    const Geometry g = Wide(4096, 80, 32);
    const PageBytes image = SparseImage(g, 7, {{0, 7}, {4011, 4015}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(g);
        r.h.set_image(image);
        r.Start({c.bad});
        EXPECT_EQ(r.h.scheme()->NumBlocksProgGet(), 4016u);
        EXPECT_EQ(r.Phys(4015), c.table);
        for (std::uint32_t l : {0u, 5u, 254u, 255u, 510u, 4014u}) {
            const auto it = c.repl.find(l);
            EXPECT_EQ(r.Phys(l), it == c.repl.end() ? l : it->second) << l;
        }
        const PageBytes first = harness::ImagePageBytes(r.h, 0, 0);
        const PageBytes spare(first.begin() + g.main_bytes(), first.end());
        const PageBytes bbfi = r.Bbfi(4015);
        ASSERT_EQ(bbfi, RefBbfi(g, c.count, c.repl, spare));
        // Page 1: the count, then block 0's entry at bytes 2-3, block 254's at 510-511.
        EXPECT_EQ(bbfi[0], c.count);
        EXPECT_EQ(bbfi[1], 0x00);
        EXPECT_EQ(harness::Deliver(r.h, 4015, 0).pages[0], first);

        r.h.host().select_ranges(BLOCK_SELECT_PROG, {{0, 7}, {4011, 4015}});
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        EXPECT_TRUE(r.h.device(0).rewritten.empty());
        EXPECT_EQ(harness::Written(r.h, 0, r.Phys(3), 7), harness::ImagePageBytes(r.h, 3, 8));
        EXPECT_EQ(harness::Written(r.h, 0, r.Phys(3), 31), harness::ImagePageBytes(r.h, 4, 0));
        EXPECT_EQ(harness::Written(r.h, 0, r.Phys(4014), 31), harness::ImagePageBytes(r.h, 4015, 0));
        EXPECT_EQ(harness::Written(r.h, 0, c.table, 0), first);
        EXPECT_EQ(harness::Written(r.h, 0, c.table, 1),
                  PageBytes(bbfi.begin(), bbfi.begin() + g.page_bytes()));
        if (c.bad == Blocks{5}) {
            // FE 0F: block 5's entry, 4094, low byte first.
            EXPECT_EQ(bbfi[12], 0xFE);
            EXPECT_EQ(bbfi[13], 0x0F);
        }
        if (c.bad == Blocks{255, 510}) {
            const std::size_t page2 = g.page_bytes();
            EXPECT_EQ(PageBytes(bbfi.begin() + page2, bbfi.begin() + page2 + 2), (PageBytes{0xFE, 0x0F}));
            EXPECT_EQ(PageBytes(bbfi.begin() + page2 + 510, bbfi.begin() + page2 + 512),
                      (PageBytes{0xFD, 0x0F}));
        }
    }
}

// Programmed, verified and read back, socket by socket, across listed blocks in the user area,
// in the reserve and above the table block, and across window ends: the read-back image holds
// every image page the device carries. With several windows the first page, on the table
// block in the last window, cannot be stored (error 40); with one window it is.
TEST(SamMs, RoundTrip) {
    const Geometry g = Wide(64, 8, 8);
    const std::vector<Blocks> bad = {{3, 4, 62}, {9, 10}, {}, {63, 20, 54}};
    for (std::uint32_t window : {64u, 5u}) {
        SCOPED_TRACE("window " + std::to_string(window));
        Rig r(g);
        r.h.set_window_blocks(window);
        r.h.set_random_image(3, g.image_blocks);
        r.Start(bad);
        EXPECT_EQ(r.Phys(3, 0), 61u);
        EXPECT_EQ(r.Phys(55, 3), 62u);
        EXPECT_EQ(r.Phys(54, 3), 60u);
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        ASSERT_TRUE(r.h.verify(sim::OPCODE_VERIFY_AFTER_PROGRAM));
        EXPECT_TRUE(r.h.verify_faults().empty()) << r.h.verify_faults()[0];
        const PageBytes original = r.h.image();
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            std::fill(r.h.host().image_buffer().begin(), r.h.host().image_buffer().end(), 0x00);
            r.h.host().clear_errors();
            r.h.read(s);
            EXPECT_TRUE(r.h.read_faults().empty()) << r.h.read_faults()[0];
            const PageBytes& back = r.h.image();
            const std::size_t pb = g.page_bytes();
            auto same = [&](std::uint32_t l, std::uint32_t p) {
                const std::size_t at = (std::size_t{l} * g.pages_per_block + p) * pb;
                return std::equal(back.begin() + at, back.begin() + at + pb, original.begin() + at);
            };
            for (std::uint32_t l = 0; l <= 54; ++l)
                for (std::uint32_t p = l == 0 ? 1 : 0; p < g.pages_per_block; ++p)
                    EXPECT_TRUE(same(l, p)) << "image page " << l << ", " << p;
            EXPECT_TRUE(same(55, 0));
            if (window == 64) {
                EXPECT_TRUE(same(0, 0));
                EXPECT_TRUE(r.h.host().errors().empty());
            } else {
                EXPECT_EQ(back[0], 0x00);
                ASSERT_EQ(r.h.host().errors().size(), 1u);
                EXPECT_EQ(r.h.host().errors()[0].code, 40u);
            }
            // The table pages after page 0 are not image data.
            EXPECT_EQ(back[(55 * g.pages_per_block + 1) * pb], 0x00);
        }
    }
}

// An image shorter than N - M blocks: the last block's last page asks for a page past the
// image; what the host does not deliver is 0xFF, never the bytes fetched before.
TEST(SamMs, ShortImage) {
    struct Case {
        const char* name;
        std::uint32_t extra;  // image bytes past the 10 blocks
    };
    Geometry g = Wide(64, 8, 8);
    g.image_blocks = 10;
    const std::uint32_t half = g.page_bytes() / 2;
    for (const Case& c : {Case{"whole blocks", 0}, Case{"half a page more", half}}) {
        SCOPED_TRACE(c.name);
        Rig r(g);
        PageBytes img(std::size_t{10} * g.block_bytes(), 0x11);
        img.insert(img.end(), c.extra, 0x5A);
        r.h.set_image(img);
        r.Start({{}});
        EXPECT_EQ(r.h.scheme()->NumBlocksProgGet(), 10u);
        // A page fetched past the window first, then the one past the image.
        EXPECT_EQ(harness::Deliver(r.h, 2, 7, r.h.host().window_info(0, 3)).pages[0],
                  harness::ImagePageBytes(r.h, 3, 0));
        PageBytes want(g.page_bytes(), 0xFF);
        std::fill(want.begin(), want.begin() + c.extra, 0x5A);
        EXPECT_EQ(harness::Deliver(r.h, 9, 7, r.h.host().window_info(9, 1)).pages[0], want);
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// The reserve: the table block search passing M listed blocks, or the replacements needing
// more than the reserve, fail the socket "Number of bad blocks exceeds maximum on dut%d" (the
// host's socket number) and give it no block; one short of M passes. A refused failure makes
// the notification true; the other sockets keep their tables.
TEST(SamMs, ReserveRunsOut) {
    struct Case {
        const char* name;
        Blocks bad;
        bool fails;
        std::uint32_t count;  // slot 0 of a socket that passes
    };
    // M = 4: the reserve is blocks 60 to 63. A listed block above the table block counts at the
    // search and again for its own replacement.
    const Case cases[] = {
        {"above the table block", {63}, false, 2},
        {"above the table block, twice", {62, 63}, true, 0},
        {"M at the top", {60, 61, 62, 63}, true, 0},
        {"M - 1 taken", {1, 2, 3}, false, 3},
        {"M taken", {1, 2, 3, 61}, true, 0},
        {"passed over", {1, 62}, false, 3},
        {"passed over to M", {1, 2, 61, 62}, true, 0},
    };
    for (const Case& c : cases) {
        for (bool accept : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (accept ? "" : ", refused"));
            Rig r(Wide(64, 4, 8));
            r.h.host().set_miscompare_answer(accept);
            r.h.set_bad_blocks(1, c.bad);
            ASSERT_NE(r.h.construct_by_id(kId), nullptr);
            ASSERT_TRUE(r.h.initialize());
            EXPECT_EQ(r.h.power_up(), c.fails && !accept);
            EXPECT_EQ(r.Phys(0, 0), 0u);
            if (c.fails) {
                EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2u});
                EXPECT_EQ(harness::SchemeLines(r.h).back(),
                          "Number of bad blocks exceeds maximum on dut3");
                EXPECT_EQ(r.Phys(59, 1), BB_NO_BLOCK);
                EXPECT_EQ(r.Phys(0, 1), BB_NO_BLOCK);
            } else {
                EXPECT_TRUE(harness::ReportMasks(r.h.host()).empty());
                EXPECT_EQ(r.Phys(0, 1), 0u);
                EXPECT_NE(r.Phys(59, 1), BB_NO_BLOCK);
                EXPECT_EQ(r.Bbfi(59, 1)[0], c.count);
            }
        }
    }
}

// Refused set-ups: nothing counted or written, every active socket failed after the scan with
// the reason; all host memory given back.
TEST(SamMs, Refused) {
    struct Case {
        const char* name;
        Geometry g;
        std::uint32_t alloc_fail;  // the n-th MemAlloc of Initialize fails (0: none)
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"8-bit bus", harness::SmallDevice(64, 8, 8), 0, 552,
         "BBFI table needs a 16-bit bus, device has 8 bits"},
        {"BBFI past the block", Wide(4096, 80, 16), 0, 552,
         "BBFI table needs 17 pages after page 0, device has 15"},
        {"reserve", Wide(64, 63, 8), 0, 552, "Replacement reserve needs 65 blocks, device has 64"},
        {"first buffer", Wide(64, 8, 8), 1, 553, "memory not available"},
        {"last BBFI buffer", Wide(64, 8, 8), 7, 553, "memory not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        h.set_random_image(1, 4);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        if (c.alloc_fail) h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.alloc_fail);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, c.code);
        EXPECT_EQ(h.host().errors()[0].text, c.text);
        EXPECT_EQ(h.host().live_blocks(), 0u);
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
        EXPECT_EQ(harness::SchemeLines(h).back(), std::string(c.text) + " on Skt1");
        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
    }
    SchemeHarness h(Wide(64, 8, 8));
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_GT(h.host().live_blocks(), 0u);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_SamMS: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
