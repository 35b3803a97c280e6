// "HiFFS System For CarPoint" through the scheme harness on 2048 + 64-byte pages: the pool
// map and its three pages against bytes built here (magic, page numbers, entries, zero bytes,
// the word sum, the sector code by a reference written from the code's definition), the map
// blocks, the replacements from the top, the skip rule below 456, the one numbering of the map
// blocks, the blocks the skip rule cannot place, the refusals, and the shared placement
// checker.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "EccGen.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using Blocks = std::vector<std::uint32_t>;

const std::uint32_t kId = 0x4f;
const std::uint32_t kN = 4096, kS = 4096 - 329;
const std::uint32_t kFree = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;

// 2048 + 64-byte pages, `ppb` pages a block, N = 4096, an image of `image` blocks.
Geometry Large(std::uint32_t image, std::uint32_t ppb = 64) {
    Geometry g = Geometry::LargePage(kN);
    g.image_blocks = image;
    g.pages_per_block = ppb;
    g.max_bad_blocks = 80;
    return g;
}

// The sector code as defined: 128 little-endian words; BPk0/1 the parity of the bits whose bit
// number has bit k clear/set, WPn0/1 that of the words whose index has bit n clear/set;
// packed bit 0 first, every byte complemented.
Bytes RefSectorCode(const std::uint8_t* d) {
    unsigned bp[5][2] = {}, wp[7][2] = {};
    for (unsigned n = 0; n < 128; ++n) {
        const std::uint32_t w = d[4 * n] | d[4 * n + 1] << 8 | d[4 * n + 2] << 16 |
                                static_cast<std::uint32_t>(d[4 * n + 3]) << 24;
        for (unsigned b = 0; b < 32; ++b) {
            const unsigned v = (w >> b) & 1;
            for (unsigned k = 0; k < 5; ++k) bp[k][(b >> k) & 1] ^= v;
            for (unsigned i = 0; i < 7; ++i) wp[i][(n >> i) & 1] ^= v;
        }
    }
    const unsigned bits[3][8] = {
        {bp[3][0], bp[3][1], bp[4][0], bp[4][1], wp[0][0], wp[0][1], wp[1][0], wp[1][1]},
        {wp[2][0], wp[2][1], wp[3][0], wp[3][1], wp[4][0], wp[4][1], wp[5][0], wp[5][1]},
        {wp[6][0], wp[6][1], bp[0][0], bp[0][1], bp[1][0], bp[1][1], bp[2][0], bp[2][1]}};
    Bytes out(3);
    for (unsigned i = 0; i < 3; ++i) {
        unsigned v = 0;
        for (unsigned b = 0; b < 8; ++b) v |= bits[i][b] << b;
        out[i] = static_cast<std::uint8_t>(~v);
    }
    return out;
}

// Map page p of a pool map, built here from the format.
Bytes RefMapPage(const std::vector<std::uint32_t>& map, std::uint32_t p) {
    Bytes page(2112, 0xFF);
    const std::uint8_t magic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
    std::copy(magic, magic + 4, page.begin());
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) page[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    le32(4, p);
    le32(8, p);
    std::size_t at = 12;
    for (std::uint32_t x = 120 * p; x < 120 * p + 120 && x < 329; ++x, at += 4) le32(at, map[x]);
    for (unsigned i = 0; i < 16; ++i) page[at + i] = 0;
    std::uint32_t sum = 0;
    for (std::size_t w = 0; w + 4 <= 2044; w += 4)
        sum += static_cast<std::uint32_t>(page[w]) << 24 | page[w + 1] << 16 | page[w + 2] << 8 |
               page[w + 3];
    le32(at + 16, sum);
    for (unsigned k = 0; k < 4; ++k) {
        const Bytes e = RefSectorCode(page.data() + 512 * k);
        std::copy(e.begin(), e.end(), page.begin() + 2048 + 16 * k + 8);
    }
    return page;
}

struct Rig {
    explicit Rig(const Geometry& g, const Blocks& bad, unsigned socket = 0) : h(g) {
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
    // Page p of map copy c (logical U + c) as delivered for socket s.
    Bytes MapPage(std::uint32_t c, std::uint32_t p, unsigned s = 0) {
        const std::uint32_t u = h.scheme()->NumBlocksReadGet();
        return harness::Deliver(h, u + c, p).pages[s];
    }
    SchemeHarness h;
};

}  // namespace

// The code on the four vectors of its definition, and EccGen_S giving the same bytes.
TEST(HiffsEcc, SectorCodeIsEccGenS) {
    struct Vec {
        unsigned at;
        std::uint8_t value, fill;
        Bytes want;
    };
    const Vec vecs[] = {{0, 0x00, 0x00, {0xFF, 0xFF, 0xFF}},
                        {0, 0xFF, 0xFF, {0xFF, 0xFF, 0xFF}},
                        {0, 0x01, 0x00, {0xAA, 0xAA, 0xAA}},
                        {4, 0x01, 0x00, {0x9A, 0xAA, 0xAA}},
                        {511, 0x80, 0x00, {0x55, 0x55, 0x55}}};
    for (const Vec& v : vecs) {
        Bytes d(512, v.fill);
        d[v.at] = v.value;
        EXPECT_EQ(RefSectorCode(d.data()), v.want) << v.at;
        Bytes got(3);
        EccGen_S(d.data(), got.data());
        EXPECT_EQ(got, v.want) << v.at;
    }
    // And on arbitrary data.
    Bytes d(512);
    for (unsigned i = 0; i < 512; ++i) d[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
    Bytes got(3);
    EccGen_S(d.data(), got.data());
    EXPECT_EQ(got, RefSectorCode(d.data()));
}

// No bad block: the map blocks 3767 and 3768, pages 0 to 2 of both copies as built here
// (page 2: 89 entries, zeros at 368..383, the sum at 384..387), pages 3 up blank; the
// selection of the two map blocks with one commit; the counts.
TEST(Hiffs, MapPagesWithoutBadBlocks) {
    harness::ExpectRegistryRow(kId, "HiFFS System For CarPoint", "..\\BBMgr_HiFFS_CarPoint.cpp");
    Rig r(Large(800), {});
    const std::uint32_t u = 800 - 329;
    EXPECT_EQ(r.h.scheme()->NumBlocksProgGet(), u + 2);
    EXPECT_EQ(r.h.scheme()->NumBlocksReadGet(), u);
    EXPECT_EQ(r.Phys(u), kS);
    EXPECT_EQ(r.Phys(u + 1), kS + 1);
    const std::vector<sim::BlockSelectChange>& c = r.h.host().block_select_changes();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].block, u);
    EXPECT_EQ(c[1].block, u + 1);
    EXPECT_EQ(r.h.host().commits(), 1u);
    std::vector<std::uint32_t> map(329, kFree);
    map[0] = map[1] = kMap;
    for (std::uint32_t copy = 0; copy < 2; ++copy)
        for (std::uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(r.MapPage(copy, p), RefMapPage(map, p)) << copy << " page " << p;
    const Bytes page2 = r.MapPage(0, 2);
    EXPECT_EQ(Bytes(page2.begin() + 368, page2.begin() + 384), Bytes(16, 0x00));
    EXPECT_NE(Bytes(page2.begin() + 384, page2.begin() + 388), Bytes(4, 0xFF));
    EXPECT_EQ(Bytes(page2.begin() + 388, page2.begin() + 2048), Bytes(2048 - 388, 0xFF));
    EXPECT_EQ(r.MapPage(1, 3), Bytes(2112, 0xFF));
    EXPECT_EQ(r.MapPage(0, 63), Bytes(2112, 0xFF));
}

// The Part's cases of the pool map: the entries that change, the blocks translation gives.
TEST(Hiffs, PoolMapCases) {
    struct Case {
        const char* name;
        Blocks bad;
        std::map<std::uint32_t, std::uint32_t> entries;  // map index -> value (others free)
        std::map<std::uint32_t, std::uint32_t> phys;     // logical -> block
        std::uint32_t map1, map2;
    };
    const std::uint32_t u = 900 - 329;
    const Case cases[] = {
        {"500", {500}, {{0, kMap}, {1, kMap}, {328, 500}}, {{500, 4095}, {501, 501}}, kS, kS + 1},
        {"500 and 4095",
         {500, 4095},
         {{0, kMap}, {1, kMap}, {328, kBad}, {327, 500}},
         {{500, 4094}},
         kS,
         kS + 1},
        {"3767", {3767}, {{0, kBad}, {1, kMap}, {2, kMap}}, {}, kS + 1, kS + 2},
        {"3768", {3768}, {{0, kMap}, {1, kBad}, {2, kMap}}, {}, kS, kS + 2},
        // Skip rule below 456; from 456 on the block itself.
        {"skip",
         {50, 99},
         {{0, kMap}, {1, kMap}},
         {{100, 102}, {49, 49}, {50, 51}, {456, 456}, {500, 500}},
         kS,
         kS + 1},
        // One numbering: a block below 456 takes no pool block, so 500 gets 4095, which entry
        // 328 names.
        {"50 and 500",
         {50, 500},
         {{0, kMap}, {1, kMap}, {328, 500}},
         {{500, 4095}, {100, 101}},
         kS,
         kS + 1},
        // A bad pool block that no walk meets stays free.
        {"pool 4000", {4000}, {{0, kMap}, {1, kMap}}, {}, kS, kS + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(Large(900, 4), c.bad, 1);
        std::vector<std::uint32_t> map(329, kFree);
        for (const auto& e : c.entries) map[e.first] = e.second;
        for (std::uint32_t p = 0; p < 3; ++p) EXPECT_EQ(r.MapPage(0, p, 1), RefMapPage(map, p));
        for (const auto& e : c.phys) EXPECT_EQ(r.Phys(e.first, 1), e.second) << e.first;
        EXPECT_EQ(r.Phys(u, 1), c.map1);
        EXPECT_EQ(r.Phys(u + 1, 1), c.map2);
        EXPECT_TRUE(harness::ReportMasks(r.h.host()).empty());
    }
}

// The skip rule pushes logical 455 onto 456, where user block 456 lies: left out when blank,
// the socket failed when it holds data. The program pass stays sound either way.
TEST(Hiffs, SkipBlocksThatReachTheDirectArea) {
    for (bool data : {false, true}) {
        SCOPED_TRACE(data);
        Geometry g = Large(800, 4);
        SchemeHarness h(g);
        Bytes img(static_cast<std::size_t>(460) * g.block_bytes(), 0xFF);
        for (std::uint32_t b = 0; b < 460; ++b)
            if (b != 455 || data)
                img[static_cast<std::size_t>(b) * g.block_bytes()] = static_cast<std::uint8_t>(b);
        h.set_image(img);
        h.set_bad_blocks(2, {50});
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        u32 phys[4];
        h.scheme()->BlockNumTranslate(455, phys);
        EXPECT_EQ(phys[2], BB_NO_BLOCK);
        EXPECT_EQ(phys[0], 455u);
        h.scheme()->BlockNumTranslate(454, phys);
        EXPECT_EQ(phys[2], 455u);
        if (data) {
            EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{4u});
            EXPECT_EQ(harness::SchemeLines(h).back(),
                      "Reserved block array too small, need:1 blocks on DUT3 \n");
        } else {
            EXPECT_TRUE(harness::ReportMasks(h.host()).empty());
        }
        h.host().select_range(BLOCK_SELECT_PROG, 440, 30);
        ASSERT_TRUE(h.program());
        harness::ExpectPlacementSound(h);
    }
}

// More listed blocks than the pool serves: the socket fails, its map still built.
TEST(Hiffs, TooManyListedBlocks) {
    Geometry g = Large(800, 4);
    g.max_bad_blocks = 400;
    SchemeHarness h(g);
    harness::SetAllBad(h, {harness::BlockSet{}, harness::BlockSet{}, harness::BlockSet{},
                           harness::BadRun(1000, 328)});
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{8u});
    EXPECT_EQ(harness::SchemeLines(h).back(),
              "Reserved block array too small, need:328 blocks on DUT4 \n");
    const Bytes page0 = harness::Deliver(h, 800 - 329, 0).pages[3];
    ASSERT_EQ(page0.size(), 2112u);
    EXPECT_EQ(Bytes(page0.begin(), page0.begin() + 4), (Bytes{0x0E, 0xC7, 0xB3, 0x5D}));
}

// Refused: this build's device (the pages do not fit the map), an image smaller than the pool.
// Nothing is walked and every active socket fails after the scan.
TEST(Hiffs, Refusals) {
    struct Case {
        Geometry g;
        std::uint32_t code;
        const char* text;
    };
    Geometry small_image = Large(300, 4);
    const Case cases[] = {
        {Geometry::SmallPage(), 552, "Map pages need 2048 + 64 bytes, device has 512 + 16"},
        {small_image, 553, "Image of 300 blocks is smaller than the pool of 329 blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors()[0].code, c.code);
        EXPECT_EQ(h.host().errors()[0].text, c.text);
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(harness::WrittenBlocks(h, 0).empty());
    }
}

// A program pass over the user blocks around 456 and the map blocks, bad blocks on every
// socket, the image blank from 13 to 455: the placement is sound, the replacements and the map
// blocks hold their pages; the destroy lines.
TEST(Hiffs, ProgramPass) {
    Geometry g = Large(800, 4);
    SchemeHarness h(g);
    Bytes img(static_cast<std::size_t>(800) * g.block_bytes(), 0xFF);
    for (std::uint32_t b = 0; b < 800; ++b) {
        if (b > 12 && b < 456) continue;
        for (std::uint32_t p = 0; p < 4; ++p)
            img[(static_cast<std::size_t>(b) * 4 + p) * g.page_bytes()] =
                static_cast<std::uint8_t>(b + p);
    }
    h.set_image(img);
    harness::SetAllBad(h, {harness::BlockSet{10, 460}, harness::BlockSet{3767, 4095, 470},
                           harness::BlockSet{}, harness::BlockSet{455, 3768}});
    ASSERT_NE(h.construct_by_id(kId), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(harness::ReportMasks(h.host()).empty());
    h.host().select_ranges(BLOCK_SELECT_PROG, {{0, 12}, {450, 475}});
    ASSERT_TRUE(h.program());
    harness::ExpectPlacementSound(h);
    harness::ExpectHolds(h, 0, 4095, 460);
    harness::ExpectHolds(h, 1, 4094, 470);
    harness::ExpectHolds(h, 0, 11, 10);
    EXPECT_EQ(harness::Written(h, 1, 3768, 0).size(), 2112u);
    EXPECT_EQ(harness::Written(h, 3, 3769, 0).size(), 2112u);
    EXPECT_TRUE(h.verify(10));
    EXPECT_TRUE(h.verify_faults().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_HiFFS_CarPoint: dtor", "BadBlockMgr: dtor"}));
}
