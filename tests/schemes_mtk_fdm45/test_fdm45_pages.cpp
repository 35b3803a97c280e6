// "MTK NAND FDM 4.5": the pages it generates for each socket, on a small-page and a
// large-page device, for both code-area features and both spare areas. The program pass is
// compared page by page with pages built here from the image, the independent layout and
// the field rules: the slot page, the super-block header (feature set bit 0 = 0) or the
// record page (bit 0 = 1), the block table, the pattern page, every other page as the image
// holds it; then the figures of the header and of the version-2 spare area byte by byte.
#include <gtest/gtest.h>

#include <random>

#include "BBMgr_MTK_FDM45.h"
#include "FdmTestUtil.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace fdmtest;
using harness::SchemeHarness;

namespace {

enum Kind { IMAGE, SLOT, HEADER0, HEADER1, HEADER2, RECORD, TABLE, PATTERN };

harness::Geometry Geo(std::uint32_t blocks, std::uint32_t page_words, std::uint32_t spare_words) {
    harness::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = 4;
    g.max_bad_blocks = 40;
    g.page_words = page_words;
    g.spare_words = spare_words;
    return g;
}

// K = 3: partitions index 0 and 1 on the skip rule, index 2 with a block table (6 entries:
// page 0 holds them all, page 1 is past the table) and 10 blocks of room; the FS partition
// from block 40 with 30 FS blocks. MRFlag 2 on index 1, 1 on the FS partition and 2 on an
// unused index 5: the markers of the header's and the record page's records follow MRFlag
// whatever the partition.
std::vector<FdmPart> Parts() {
    return {{0, 4, 1, 0, 0},     {4, 4, 1, 2, 0},      {8, 6, 1, 1, 10},
            {40, 256, 0, 1, 30}, {UNUSED, 0, 1, 0, 0}, {UNUSED, 0, 1, 2, 0}};
}

struct PageCase {
    const char* name;
    harness::Geometry geo;
    std::uint32_t version, features;
};

std::vector<PageCase> Cases() {
    const harness::Geometry small = Geo(512, 512, 16), large = Geo(800, 2048, 64);
    return {{"SmallHeaderVersion2", small, 2, 0},
            {"LargeHeaderVersion2", large, 2, 0},
            {"SmallRecordVersion1", small, 1, 1},
            {"LargeRecordVersion2", large, 2, 1}};
}
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// The page kind of image block l, page p.
Kind KindOf(const PageCase& c, const mtktest::Figures& f, std::uint32_t l, std::uint32_t p) {
    if (l == 0 && p == 0) return SLOT;
    if (l == 4 && !(c.features & 1) && p < 3) return p == 0 ? HEADER0 : p == 1 ? HEADER1 : HEADER2;
    if (l == 4 && (c.features & 1) && p == 3) return RECORD;
    if (l == 8 && p == 0) return TABLE;
    if (l == f.F + f.L && p == 0) return PATTERN;
    return IMAGE;
}

class MtkFdm45Pages : public ::testing::TestWithParam<PageCase> {};

TEST_P(MtkFdm45Pages, EveryPageOfEverySocket) {
    const PageCase& c = GetParam();
    const harness::Geometry& g = c.geo;
    const std::vector<FdmPart> parts = Parts();
    const mtktest::Figures f = FiguresOf(parts);
    ASSERT_EQ(f.K, 3u);
    std::vector<std::uint32_t> table(f.L);
    for (std::uint32_t k = 0; k < f.L; ++k) table[k] = k;

    // Random main and spare bytes over the layout's blocks, then the region table.
    std::mt19937 rng(5);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(f.F + f.L + f.R) * g.block_bytes());
    for (std::uint8_t& b : image) b = static_cast<std::uint8_t>(rng() & 0xFF);
    const std::vector<std::uint8_t> t = mtktest::TableBytes(table);
    image.insert(image.end(), t.begin(), t.end());

    SchemeHarness h(g);
    h.set_image(image);
    // Socket 0: 3 bad blocks in the region (pattern value 15); socket 1: bad blocks in the
    // code area, one of them inside index 2's placement; socket 2: the region's first block
    // bad; socket 3: index 2's first two blocks bad (its room moves on).
    const std::vector<std::set<std::uint32_t>> bad = {
        {f.F + 2, f.F + 7, f.F + 100}, {1, 5, 13}, {f.F}, {8, 9}};
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
    SetFdm(h.host(), parts, c.version, c.features);
    ASSERT_NE(h.construct_by_id(0x9d), nullptr);
    h.initialize();
    ASSERT_TRUE(h.host().errors().empty()) << parttest::ErrorTexts(h.host())[0];
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.host().miscompares().empty());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());

    const std::uint32_t pageBytes = g.page_bytes(), mainBytes = g.main_bytes();
    std::vector<mtktest::RefLayout> refs;
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        refs.push_back(RefFdmMap(bad[s], parts, g.dev_blocks, table, !(c.features & 1)));
        const mtktest::RefLayout& ref = refs.back();
        std::set<std::uint32_t> placed;
        for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
            // Blocks 14 up to F are the gap after the last code partition.
            const bool selected = l < 14 || l >= f.F;
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, l), selected) << l;
            if (!selected) continue;
            const std::uint32_t phys = ref.map[l];
            ASSERT_TRUE(phys != NONE && phys != NOROOM) << "logical " << l;
            placed.insert(phys);
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const std::size_t from =
                    (static_cast<std::size_t>(l) * g.pages_per_block + p) * pageBytes;
                std::vector<std::uint8_t> want(
                    image.begin() + static_cast<std::ptrdiff_t>(from),
                    image.begin() + static_cast<std::ptrdiff_t>(from + pageBytes));
                const Kind kind = KindOf(c, f, l, p);
                switch (kind) {
                    case SLOT:
                        RefSlotPage(want, ref.map, parts[0].size, mainBytes, c.version);
                        break;
                    case HEADER0: RefHeader0(want); break;
                    case HEADER1:
                        RefHeader1(want, ref.map, parts, f.K, mainBytes, c.version);
                        break;
                    case HEADER2:
                        RefHeader2(want, ref.map, parts, f.K, mainBytes, c.version);
                        break;
                    case RECORD:
                        RefRecordPage(want, ref.map, parts, f.K, mainBytes, c.version);
                        break;
                    case TABLE:
                        RefTablePage(want, ref.map, parts[2], p, mainBytes, c.version);
                        break;
                    case PATTERN:
                        RefPatternPage(want, ref.region_bad[0], mainBytes, c.version);
                        break;
                    case IMAGE: break;
                }
                ASSERT_NO_FATAL_FAILURE(
                    mtktest::ExpectWritten(h, s, phys, l, p, kind != IMAGE, want));
            }
        }
        EXPECT_EQ(parttest::WrittenBlocks(h, s), placed);
        EXPECT_TRUE(h.device(s).rewritten.empty());
    }

    if (!(c.features & 1)) {
        // Header page 1 with K = 3, socket 3 (bad 8, 9): index 2 follows index 1's last block
        // 7 from block 8 on: first block 10, last 15, its room's last 10 + 10 - 1 = 19; the
        // records of partitions 3 to 15 are 0; K - 2 = 1; the 0xFF run at 128..143.
        const harness::WrittenPage* h1 = h.device(3).page(4, 1);
        ASSERT_NE(h1, nullptr);
        const std::vector<std::uint8_t>& b = h1->bytes;
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 4, b.begin() + 20),
                  (std::vector<std::uint8_t>{1, 0, 0, 0, 10, 0, 0, 0, 15, 0, 0, 0, 19, 0, 0, 0}));
        for (std::uint32_t i = 20; i < 268; ++i)
            ASSERT_EQ(b[i], i >= 128 && i < 144 ? 0xFF : 0x00) << "byte " << i;
        std::uint32_t sum = 0;  // bytes 0..3 are the image's
        for (std::uint32_t i = 0; i < 268; i += 4)
            sum += b[i] | b[i + 1] << 8 | b[i + 2] << 16 | std::uint32_t(b[i + 3]) << 24;
        EXPECT_EQ(b[268] | b[269] << 8 | b[270] << 16 | std::uint32_t(b[271]) << 24, sum);
        // Page 2: partition 3's record with its first block and "ENFB"; the FS partition's,
        // index 4's and unused index 5's with 0 and the markers their MRFlags name (index 4:
        // none, the image's bytes stay); K - 2 at 88.
        const harness::WrittenPage* h2 = h.device(3).page(4, 2);
        ASSERT_NE(h2, nullptr);
        const std::size_t at2 = static_cast<std::size_t>(4 * g.pages_per_block + 2) * pageBytes;
        std::vector<std::uint8_t> rec2 = {10, 0, 0,   0,   'E', 'N', 'F', 'B', 0, 0,
                                          0,  0, 'E', 'N', 'F', 'B', 0,   0,   0, 0};
        rec2.insert(rec2.end(), image.begin() + static_cast<std::ptrdiff_t>(at2 + 28),
                    image.begin() + static_cast<std::ptrdiff_t>(at2 + 32));
        for (char v : {'\0', '\0', '\0', '\0', 'R', 'E', 'S', 'B'})
            rec2.push_back(static_cast<std::uint8_t>(v));
        EXPECT_EQ(std::vector<std::uint8_t>(h2->bytes.begin() + 8, h2->bytes.begin() + 40), rec2);
        EXPECT_EQ(std::vector<std::uint8_t>(h2->bytes.begin() + 88, h2->bytes.begin() + 92),
                  (std::vector<std::uint8_t>{1, 0, 0, 0}));
        // Page 0: the text, the rest of the page and the spare area the image's.
        const harness::WrittenPage* h0 = h.device(0).page(4, 0);
        ASSERT_NE(h0, nullptr);
        EXPECT_EQ(std::string(h0->bytes.begin(), h0->bytes.begin() + 31),
                  "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
        const std::size_t at0 = static_cast<std::size_t>(4 * g.pages_per_block) * pageBytes;
        EXPECT_TRUE(std::equal(h0->bytes.begin() + 31, h0->bytes.end(),
                               image.begin() + static_cast<std::ptrdiff_t>(at0 + 31)));
    } else {
        // The record page, socket 1: record 1 with partition 2's first block (6) and "RESB",
        // record 2 with partition 3's (10 on socket 1) and "ENFB"; K - 1 = 2 in 32 bits.
        const harness::WrittenPage* rec = h.device(1).page(6, 3);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(rec->bytes.begin() + 8, rec->bytes.begin() + 24),
                  (std::vector<std::uint8_t>{6, 0, 0, 0, 'R', 'E', 'S', 'B', 10, 0, 0, 0, 'E', 'N',
                                             'F', 'B'}));
        EXPECT_EQ(std::vector<std::uint8_t>(rec->bytes.begin() + 88, rec->bytes.begin() + 92),
                  (std::vector<std::uint8_t>{2, 0, 0, 0}));
    }

    if (c.version == 2 && g.page_words == 512) {
        // The version-2 pattern page of socket 0 (block F): the codes of main 0..255 and
        // 256..511 at spare 8..13, the code of spare 0..7 as copied from the image at 14..15;
        // no value in the spare area.
        const harness::WrittenPage* pat = h.device(0).page(f.F, 0);
        ASSERT_NE(pat, nullptr);
        const std::size_t at =
            static_cast<std::size_t>((f.F + f.L) * g.pages_per_block) * pageBytes;
        const std::uint8_t* img = image.data() + at;
        const auto e8 = RefEcc8(img + 512);
        const auto lo = RefEcc256(pat->bytes.data()), hi = RefEcc256(pat->bytes.data() + 256);
        const std::vector<std::uint8_t> spare(pat->bytes.begin() + 512, pat->bytes.end());
        std::vector<std::uint8_t> want(img + 512, img + 528);
        for (int i = 0; i < 3; ++i) {
            want[8 + i] = lo[i];
            want[11 + i] = hi[i];
        }
        want[14] = e8[0];
        want[15] = e8[1];
        EXPECT_EQ(spare, want);
        EXPECT_EQ(pat->bytes[64], 15);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MtkFdm45Pages, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PageCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
