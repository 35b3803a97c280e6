// "WSP NAND Training" through the scheme harness: the RBA, the table blocks and the
// replacements of the Part's cases, the generated pages against pages built here (this
// build's device, 2048 + 64-byte pages with the parity code, a 16-bit bus), the parity code's
// vectors, the tables exactly full and one over, the mask's end, the selection, the refused
// settings, and the shared placement checker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EccGen.h"
#include "SchemeTestUtil.h"
#include "WspRef.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using wspref::Bytes;
using Blocks = std::vector<std::uint32_t>;

const std::uint32_t kId = 0x94;

struct Rig {
    Rig(const Geometry& g, std::uint32_t bbt, std::uint32_t mask, const Blocks& bad,
        unsigned socket = 0)
        : h(g) {
        h.host().set_param("Bad Block Table Size", bbt);
        h.host().set_param("Bit Mask Table Size", mask);
        h.set_random_image(9, g.image_blocks);
        h.set_bad_blocks(socket, bad);
        EXPECT_NE(h.construct_by_id(kId), nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
    }
    std::uint32_t Phys(std::uint32_t l, unsigned s = 0) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(l, phys);
        return phys[s];
    }
    SchemeHarness h;
};

}  // namespace

TEST(WspEcc, ParityCodeVectors) {
    struct Vec {
        unsigned at;
        std::uint8_t value, fill;
        Bytes want;
    };
    const Vec vecs[] = {{0, 0x01, 0x00, {0x00, 0x00, 0xFF, 0x07}},
                        {255, 0x80, 0x00, {0xFF, 0x07, 0x00, 0x00}},
                        {0, 0x00, 0x00, {0, 0, 0, 0}},
                        {0, 0xFF, 0xFF, {0, 0, 0, 0}}};
    for (const Vec& v : vecs) {
        Bytes d(256, v.fill);
        d[v.at] = v.value;
        Bytes got(4);
        hamming_256_set_clear(d.data(), got.data());
        EXPECT_EQ(got, v.want) << v.at;
        EXPECT_EQ(wspref::ParityCode(d.data()), v.want) << v.at;
    }
    Bytes d(256);
    for (unsigned i = 0; i < 256; ++i) d[i] = static_cast<std::uint8_t>(i * 29 + 7);
    Bytes got(4);
    hamming_256_set_clear(d.data(), got.data());
    EXPECT_EQ(got, wspref::ParityCode(d.data()));
}

// This build's device, table 100 bytes: RBA 3994..4095, table blocks 4095 and 4094; bad blocks
// 10 and 3994: 10 on 3995, the mask's byte 1 FB, the table 0A 00 then FF, page 0's field 9C 0F;
// pages 1 and 2 and the later pages are the image's; no spare code on small pages; the
// selection; the program pass is sound.
TEST(Wsp, TableBlocksOfThisDevice) {
    harness::ExpectRegistryRow(kId, "WSP NAND Training", "..\\BBMgr_MTK_WSP.cpp");
    Rig r(Geometry::SmallPage(), 100, 512, {10, 3994}, 2);
    EXPECT_EQ(r.h.scheme()->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(r.Phys(4095, 2), 4095u);
    EXPECT_EQ(r.Phys(4094, 2), 4094u);
    EXPECT_EQ(r.Phys(10, 2), 3995u);
    EXPECT_EQ(r.Phys(10, 0), 10u);
    EXPECT_EQ(r.Phys(3993, 2), 3993u);
    const std::set<std::uint32_t> bad = {10, 3994};
    const Bytes mask = wspref::Mask(bad, 3994, 512), table = wspref::Table(bad, 3994, 100);
    EXPECT_EQ(mask[1], 0xFB);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 3), (Bytes{0x0A, 0x00, 0xFF}));
    const wspref::Format f = {512, false, false};
    for (std::uint32_t l : {4094u, 4095u}) {
        for (std::uint32_t p = 0; p < 32; ++p) {
            const harness::Delivery d = harness::Deliver(r.h, l, p);
            const Bytes image = harness::ImagePageBytes(r.h, l, p);
            const bool generated = p == 0 || p == 3 || p == 4;
            EXPECT_EQ(d.pages[2],
                      generated ? wspref::TablePage(image, p, f, 3996, mask, table) : image)
                << l << " page " << p;
            if (!generated) {
                EXPECT_EQ(d.mode, DATA_MODE_GANG);
            }
        }
    }
    const Bytes page0 = harness::Deliver(r.h, 4095, 0).pages[2];
    EXPECT_EQ(page0[12], 0x9C);
    EXPECT_EQ(page0[13], 0x0F);
    const std::vector<sim::BlockSelectChange>& c = r.h.host().block_select_changes();
    ASSERT_EQ(c.size(), 102u);
    for (std::uint32_t i = 0; i < 100; ++i) {
        ASSERT_EQ(c[i].block, 3994u + i);
        ASSERT_FALSE(c[i].selected);
    }
    EXPECT_TRUE(c[100].selected && c[100].block == 4094u);
    EXPECT_TRUE(c[101].selected && c[101].block == 4095u);
    EXPECT_EQ(r.h.host().commits(), 1u);
    r.h.host().select_ranges(BLOCK_SELECT_PROG, {{0, 20}, {4094, 4095}});
    ASSERT_TRUE(r.h.program());
    harness::ExpectPlacementSound(r.h);
    harness::ExpectHolds(r.h, 2, 3995, 10);
    EXPECT_TRUE(r.h.verify(10));
    EXPECT_TRUE(r.h.verify_faults().empty());
    EXPECT_EQ(harness::DestroyLines(r.h),
              (std::vector<std::string>{"BBMgr_MTK_WSP: dtor", "BadBlockMgr: dtor"}));
}

// A bad block 4095 moves the table blocks to 4094 and 4093; a block between U and N - 3
// has no translation (error 40, no block).
TEST(Wsp, TableBlocksPastABadTop) {
    Rig r(Geometry::SmallPage(), 100, 512, {4095});
    EXPECT_EQ(r.Phys(4095), 4094u);
    EXPECT_EQ(r.Phys(4094), 4093u);
    r.h.host().clear_errors();
    EXPECT_EQ(r.Phys(4000), BB_NO_BLOCK);
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 40u);
}

// Large pages carry the parity code; a 16-bit bus exchanges the words around the patch.
TEST(Wsp, LargeAndWidePages) {
    struct Case {
        const char* name;
        Geometry g;
        wspref::Format f;
    };
    Geometry large = Geometry::LargePage(256);
    large.max_bad_blocks = 8;
    Geometry wide = Geometry::Wide16(256);
    wide.max_bad_blocks = 8;
    const Case cases[] = {{"2048 + 64", large, {2048, false, true}},
                          {"16-bit", wide, {2048, true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Table 10 bytes: the RBA 244..255, one table page; bad 7 and 244: 7 on 245.
        Rig r(c.g, 10, 32, {7, 244, 200});
        const std::set<std::uint32_t> bad = {7, 200, 244};
        const Bytes mask = wspref::Mask(bad, 244, 32), table = wspref::Table(bad, 244, 10);
        EXPECT_EQ(r.Phys(7), 245u);
        EXPECT_EQ(r.Phys(200), 246u);
        for (std::uint32_t p : {0u, 1u, 3u, 4u, 5u}) {
            const Bytes image = harness::ImagePageBytes(r.h, 254, p);
            const bool generated = p == 0 || p == 3 || p == 4;
            EXPECT_EQ(harness::Deliver(r.h, 254, p).pages[0],
                      generated ? wspref::TablePage(image, p, c.f, 247, mask, table) : image)
                << "page " << p;
        }
    }
}

// The table holds two bytes per listed block below the RBA and the mask 8 blocks per byte: a
// table exactly full passes, one entry over fails; a block at the mask's last bit passes, one
// past it fails.
TEST(Wsp, TableAndMaskBounds) {
    struct Case {
        const char* name;
        std::uint32_t bbt, mask;
        Blocks bad;
        bool fails;
    };
    const Case cases[] = {
        {"table full", 4, 512, {10, 20}, false},
        {"table over", 4, 512, {10, 20, 30}, true},
        {"mask end", 100, 2, {15}, false},
        {"past the mask", 100, 2, {16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(harness::SmallDevice(128, 8, 8), c.bbt, c.mask, c.bad);
        if (c.fails) {
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1u});
            EXPECT_EQ(harness::SchemeLines(r.h).back(),
                      "Bad block Table overflow : " + std::to_string(c.bad.size()) +
                          " bad blocks on DUT1 \n");
            EXPECT_EQ(r.Phys(127), BB_NO_BLOCK);
        } else {
            EXPECT_TRUE(harness::ReportMasks(r.h.host()).empty());
            EXPECT_EQ(r.Phys(127), 127u);
        }
    }
}

// Refused: a missing setting, a mask wider than a main area, a table needing pages beyond the
// block; nothing walked, every active socket failed after the scan.
TEST(Wsp, RefusedSettings) {
    struct Case {
        const char* name;
        bool bbt_set;
        std::uint32_t bbt, mask;
        const char* text;
    };
    const Case cases[] = {
        {"missing", false, 0, 16, "Missing parameter: Bad Block Table Size"},
        {"mask", true, 10, 513, "Invalid setting for \"Bit Mask Table Size\""},
        {"table", true, 1025, 16, "Invalid setting for \"Bad Block Table Size\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(harness::SmallDevice(2048, 8, 8));
        if (c.bbt_set) h.host().set_param("Bad Block Table Size", c.bbt);
        h.host().set_param("Bit Mask Table Size", c.mask);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].text, c.text);
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
    }
}
