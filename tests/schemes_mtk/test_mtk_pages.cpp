// "MTK File Trans format": the pages it generates for each socket, on a small-page and a
// large-page device. The program pass is compared page by page with the pages built here
// from the image, the independent layout and the field and spare-area rules: the slot page
// of block 0 (ahead of a block table there), the record page, the block tables (full,
// partial, empty and past the table's end), the pattern page, and every other page as the
// image holds it.
#include <gtest/gtest.h>

#include <random>

#include "BBMgr_MTK.h"
#include "MtkTestUtil.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace mtktest;
using harness::SchemeHarness;

namespace {

enum Kind { IMAGE, SLOT, RECORD, TABLE, PATTERN };

struct PageCase {
    const char* name;
    harness::Geometry geo;
    std::vector<MtkPart> parts;
    // The pages that are generated (the others are the image's): image block, page, kind,
    // and for a table the partition index.
    struct Generated {
        std::uint32_t block, page;
        Kind kind;
        std::uint32_t part;
    };
    std::vector<Generated> generated;
};

harness::Geometry Geo(std::uint32_t blocks, std::uint32_t page_words, std::uint32_t spare_words,
                      std::uint32_t max_bad) {
    harness::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = 4;
    g.max_bad_blocks = max_bad;
    g.page_words = page_words;
    g.spare_words = spare_words;
    return g;
}

// Partition 1 (blocks 0 to 3) and partition 2 (4 to 11) carry block tables; partition 3
// holds e = main bytes / 4 entries (128 on the small page: the Part's example, S = e) or
// e + 8 (large page: a partial second page); the FS partition follows a gap of 10 blocks.
std::vector<PageCase> Cases() {
    const harness::Geometry small = Geo(512, 512, 16, 40);
    const harness::Geometry large = Geo(800, 2048, 64, 16);
    return {
        {"SmallPage",
         small,
         {{0, 4, 1, 1}, {4, 8, 1, 1}, {12, 128, 1, 1}, {150, 256, 0, 30}},
         {{0, 0, SLOT, 0},
          {4, 0, TABLE, 1},
          {4, 3, RECORD, 0},
          {12, 0, TABLE, 2},
          {12, 1, TABLE, 2},  // no entry left: the image page with a new spare area
          {180, 0, PATTERN, 0}}},
        {"LargePage",
         large,
         {{0, 4, 1, 1}, {4, 8, 1, 1}, {12, 520, 1, 1}, {540, 256, 0, 30}},
         {{0, 0, SLOT, 0},
          {4, 0, TABLE, 1},
          {4, 3, RECORD, 0},
          {12, 0, TABLE, 2},
          {12, 1, TABLE, 2},  // 8 entries, the rest of the page the image's
          {570, 0, PATTERN, 0}}},
    };
}

// Random main and spare bytes over the layout's blocks, then the region table.
std::vector<std::uint8_t> RandomImage(const harness::Geometry& g, std::uint32_t blocks,
                                      const std::vector<std::uint32_t>& table) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * g.block_bytes());
    for (std::uint8_t& b : img) b = static_cast<std::uint8_t>(rng() & 0xFF);
    const std::vector<std::uint8_t> t = TableBytes(table);
    img.insert(img.end(), t.begin(), t.end());
    return img;
}

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class MtkPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(MtkPages, EveryPageOfEverySocket) {
    const PageCase& c = GetParam();
    const harness::Geometry& g = c.geo;
    const Figures f = FiguresOf(c.parts);
    ASSERT_EQ(f.K, 3u);
    std::vector<std::uint32_t> table(f.L);
    for (std::uint32_t k = 0; k < f.L; ++k) table[k] = k;

    SchemeHarness h(g);
    const std::vector<std::uint8_t> image = RandomImage(g, f.F + f.L + f.R, table);
    h.set_image(image);
    // Socket 0: 3 bad blocks in the region (pattern value 15); socket 1: bad blocks in the
    // code area; socket 2: the region's first block bad (the pattern block moves on).
    const std::vector<std::set<std::uint32_t>> bad = {
        {f.F + 2, f.F + 7, f.F + 100}, {1, 5, 13}, {f.F}, {}};
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
    SetMtk(h.host(), c.parts);
    ASSERT_NE(h.construct_by_id(0x63), nullptr);
    h.initialize();
    ASSERT_TRUE(h.host().errors().empty()) << parttest::ErrorTexts(h.host())[0];
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.host().miscompares().empty());
    h.plat().clear_debug();
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());

    const std::uint32_t pageBytes = g.page_bytes(), mainBytes = g.main_bytes();
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const RefLayout ref = RefMap(bad[s], f, g.dev_blocks, table);
        std::set<std::uint32_t> placed;
        for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
            // The gap after the last code partition is not programmed.
            if (l >= 140 && l < f.F && g.page_words == 512) continue;
            if (l >= 532 && l < f.F && g.page_words == 2048) continue;
            const std::uint32_t phys = ref.map[l];
            ASSERT_NE(phys, NONE) << "logical " << l;
            placed.insert(phys);
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                std::vector<std::uint8_t> want(
                    image.begin() +
                        static_cast<std::ptrdiff_t>((l * g.pages_per_block + p) * pageBytes),
                    image.begin() +
                        static_cast<std::ptrdiff_t>((l * g.pages_per_block + p + 1) * pageBytes));
                Kind kind = IMAGE;
                for (const PageCase::Generated& gen : c.generated) {
                    if (gen.block != l || gen.page != p) continue;
                    kind = gen.kind;
                    if (kind == SLOT) RefSlotPage(want, ref.map, c.parts[0].size, mainBytes);
                    if (kind == RECORD) RefRecordPage(want, ref.map, c.parts, f.K, mainBytes);
                    if (kind == TABLE) RefTablePage(want, ref.map, c.parts[gen.part], p, mainBytes);
                    if (kind == PATTERN) RefPatternPage(want, ref.region_bad[0], mainBytes);
                }
                ASSERT_NO_FATAL_FAILURE(ExpectWritten(h, s, phys, l, p, kind != IMAGE, want));
            }
        }
        EXPECT_EQ(parttest::WrittenBlocks(h, s), placed);
        EXPECT_TRUE(h.device(s).rewritten.empty());
    }

    // The Part's figures, byte for byte. Socket 1 (bad blocks 1, 5, 13): slot values 1 to 3
    // are the blocks of image blocks 1 to 3 (2, 3, 4), values 4 to 6 are 0 (partition 1 has
    // 4 blocks), in every slot.
    const harness::WrittenPage* slot = h.device(1).page(0, 0);
    ASSERT_NE(slot, nullptr);
    for (unsigned n = 0; n < 8; ++n)
        EXPECT_EQ(std::vector<std::uint8_t>(slot->bytes.begin() + 64 * n + 50,
                                            slot->bytes.begin() + 64 * n + 62),
                  (std::vector<std::uint8_t>{2, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0}))
            << "slot " << n;
    // The record page with K = 3: records 1 and 2 carry partitions 2 and 3's first blocks
    // (socket 1: 6 and 15) with "ENFB", records 3 to 10 carry 0; bytes 88 and 89 are 02 00.
    const harness::WrittenPage* rec = h.device(1).page(6, 3);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(rec->bytes.begin() + 8, rec->bytes.begin() + 24),
              (std::vector<std::uint8_t>{6, 0, 0, 0, 'E', 'N', 'F', 'B', 15, 0, 0, 0, 'E', 'N', 'F',
                                         'B'}));
    for (unsigned j = 3; j <= 10; ++j)
        EXPECT_EQ(
            std::vector<std::uint8_t>(rec->bytes.begin() + 8 * j, rec->bytes.begin() + 8 * j + 4),
            (std::vector<std::uint8_t>{0, 0, 0, 0}))
            << "record " << j;
    EXPECT_EQ(rec->bytes[88], 0x02);
    EXPECT_EQ(rec->bytes[89], 0x00);
    // The pattern page of socket 0's region (3 bad blocks): 15 at bytes 64 and 320; on the
    // small page the spare holds the code at 0 to 3 and 0F 00 00 00 at 12 to 15, on the
    // large page 0F 00 00 00 at 4 to 7.
    const harness::WrittenPage* pat = h.device(0).page(f.F, 0);
    ASSERT_NE(pat, nullptr);
    for (std::uint32_t at : {64u, 320u, mainBytes + (g.page_words == 512 ? 12u : 4u)})
        EXPECT_EQ(std::vector<std::uint8_t>(pat->bytes.begin() + at, pat->bytes.begin() + at + 4),
                  (std::vector<std::uint8_t>{0x0F, 0, 0, 0}))
            << "byte " << at;
    const std::string debug = h.plat().text();
    EXPECT_NE(debug.find("m_BadBlksInRegion[0][0] = 3 (15)\n"), std::string::npos);
    EXPECT_NE(debug.find("m_BadBlksInRegion[2][0] = 1 (13)\n"), std::string::npos);
    EXPECT_NE(debug.find("m_BadBlksInRegion[3][0] = 0 (12)\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Geometries, MtkPages, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PageCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
