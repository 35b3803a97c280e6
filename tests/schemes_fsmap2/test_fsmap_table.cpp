// The FS map table's pieces on their own: the entry orders of the family (bytes from the
// formats' own examples), the pairs of the blocks below the reserve only, the replacement word
// cut to 16 bits, a table without room for every pair; how the table splits over pages 0 and 1
// of block 0 for each table offset, and when it does not fit them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BareScheme.h"
#include "FsMapScheme.h"
#include "SchemeTestUtil.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A bare scheme on a 4096-block device (8- or 16-bit bus) whose socket 0 lists `bad`, with
// the family's replacements from the reserve at 4016 (80 blocks).
struct Lists {
    Lists(std::uint8_t width, const std::vector<std::uint32_t>& bad)
        : h(Geometry(width)) {
        h.set_bad_blocks(0, bad);
        m = h.construct(harness::BareScheme::Construct);
        EXPECT_TRUE(h.initialize());
        h.power_up();
        EXPECT_EQ(bbm::FsMapReplace(*m, 0, 4016, 80), 0u);
    }
    static harness::Geometry Geometry(std::uint8_t width) {
        harness::Geometry g = harness::SmallDevice(4096, 80, 1);
        g.image_blocks = 16;
        if (width == 16) {
            g.data_width = 16;
            g.page_words = 256;
            g.spare_words = 8;
        }
        return g;
    }
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

TEST(FsMapTable, EntryOrdersAndTheBlocksItHolds) {
    struct Case {
        const char* what;
        bbm::FsMapEntryOrder order;
        std::uint8_t width;
        std::vector<std::uint32_t> bad;
        Bytes want;  // a table of two entries
    };
    const Case cases[] = {
        // Block 5 replaced by 4016 reads 05 00 B0 0F, on both buses; 4017, in the reserve,
        // has no entry.
        {"little-endian, 8-bit", bbm::FSMAP_PAIR_LE, 8, {5, 4017},
         {0x05, 0x00, 0xB0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"little-endian, 16-bit", bbm::FSMAP_PAIR_LE, 16, {5, 4017},
         {0x05, 0x00, 0xB0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        // By the bus: high byte first on a 16-bit device.
        {"by width, 8-bit", bbm::FSMAP_PAIR_BY_WIDTH, 8, {5},
         {0x05, 0x00, 0xB0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"by width, 16-bit", bbm::FSMAP_PAIR_BY_WIDTH, 16, {5},
         {0x00, 0x05, 0x0F, 0xB0, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Replacement first, high bytes first, on every bus.
        {"swapped, 8-bit", bbm::FSMAP_PAIR_SWAPPED_BE, 8, {5},
         {0x0F, 0xB0, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"swapped, 16-bit", bbm::FSMAP_PAIR_SWAPPED_BE, 16, {5, 4016},
         {0x0F, 0xB1, 0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}},
        // Two pairs in list order; 4016 is passed over as bad.
        {"two pairs", bbm::FSMAP_PAIR_LE, 8, {5, 300, 4016},
         {0x05, 0x00, 0xB1, 0x0F, 0x2C, 0x01, 0xB2, 0x0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lists l(c.width, c.bad);
        Bytes t(8, 0x00);
        bbm::ByteWriter w(t.data(), 8);
        ASSERT_TRUE(bbm::RenderFsMapTable(w, *l.m, 0, 4016, c.order));
        EXPECT_EQ(t, c.want);
    }
}

TEST(FsMapTable, ReplacementCutTo16BitsAndNoRoomForAllPairs) {
    Lists l(8, {5, 6, 7});
    l.m->m_bad_blk_list_p[0][0].replacement = 0x12345;
    Bytes t(12, 0x00);
    bbm::ByteWriter w(t.data(), 12);
    ASSERT_TRUE(bbm::RenderFsMapTable(w, *l.m, 0, 4016, bbm::FSMAP_PAIR_LE));
    EXPECT_EQ(t, (Bytes{0x05, 0x00, 0x45, 0x23, 0x06, 0x00, 0xB1, 0x0F, 0x07, 0x00, 0xB2, 0x0F}));
    // Three pairs in a table of two: nothing written.
    Bytes small(8, 0x00);
    bbm::ByteWriter w2(small.data(), 8);
    EXPECT_FALSE(bbm::RenderFsMapTable(w2, *l.m, 0, 4016, bbm::FSMAP_PAIR_LE));
    EXPECT_EQ(small, Bytes(8, 0x00));
    bbm::ByteWriter none;
    EXPECT_FALSE(bbm::RenderFsMapTable(none, *l.m, 0, 4016, bbm::FSMAP_PAIR_LE));
}

// Page 0 holds (main bytes - offset) bytes of the table, page 1 the rest (at most a whole page).
TEST(FsMapTable, SplitOverPagesZeroAndOne) {
    struct Case {
        std::uint32_t entries, offset, main_bytes, page_bytes;
        std::uint32_t page0_bytes;
        bool fits;
    };
    const Case cases[] = {
        {80, 12, 512, 528, 320, true},     // 4096 blocks: the whole table in page 0
        {125, 12, 512, 528, 500, true},    // exactly what page 0 holds
        {160, 12, 512, 528, 500, true},    // 8192 blocks: page 1 from entry 125
        {257, 12, 512, 528, 500, true},    // 500 + 528 bytes: pages 0 and 1 full
        {260, 12, 512, 528, 500, false},   // 13312 blocks
        {120, 56, 512, 528, 456, true},    // offset 56: 114 entries in page 0
        {160, 12, 2048, 2112, 640, true},  // a large page holds 509 entries
        {10, 600, 512, 528, 0, false},     // an offset past the main area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries from " + std::to_string(c.offset));
        EXPECT_EQ(bbm::FsMapPage0Bytes(4 * c.entries, c.offset, c.main_bytes), c.page0_bytes);
        EXPECT_EQ(bbm::FsMapTableFits(4 * c.entries, c.offset, c.main_bytes, c.page_bytes), c.fits);
    }
    // The patch of each page: page 0 keeps the bytes around its part, page 1 is 0xFF but for
    // the rest of the table.
    Bytes table(640);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes p0(528, 0x11), p1(528, 0x22);
    bbm::ByteWriter w0(p0.data(), 528), w1(p1.data(), 528);
    bbm::PatchFsMapPage(w0, 0, table.data(), 640, 12, 512);
    bbm::PatchFsMapPage(w1, 1, table.data(), 640, 12, 512);
    Bytes want0(528, 0x11), want1(528, 0xFF);
    std::copy(table.begin(), table.begin() + 500, want0.begin() + 12);
    std::copy(table.begin() + 500, table.end(), want1.begin());
    EXPECT_EQ(p0, want0);
    EXPECT_EQ(p1, want1);
}

}  // namespace
