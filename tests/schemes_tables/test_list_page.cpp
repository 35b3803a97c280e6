// The CRCs of table pages and the table-page writer: the formats' worked examples, an
// independent bit-by-bit CRC, and the writer's refusal of a table that does not fit (nothing
// written at all).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "Crc.h"
#include "ListPage.h"
#include "SchemeTestUtil.h"
#include "TableRef.h"

using tableref::Bytes;

namespace {

Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A page of n bytes of `fill` with `at` placed at offset off.
Bytes PageWith(std::size_t n, std::uint8_t fill, std::size_t off, const Bytes& at) {
    Bytes p(n, fill);
    std::copy(at.begin(), at.end(), p.begin() + static_cast<std::ptrdiff_t>(off));
    return p;
}

}  // namespace

// The formats' own vectors: the check values over the nine digits, the empty "XBLKS" table
// (CRC 0x2D21) and the empty framed list page (0x3EB603B4).
TEST(TableCrc, WorkedExamples) {
    const Bytes digits = Ascii("123456789");
    EXPECT_EQ(bbm::Crc16Mcrf4xx(digits.data(), 9), 0x6F91);
    EXPECT_EQ(bbm::Crc32ShiftIn(digits.data(), 9), 0x74527081u);

    Bytes xblks(88, 0x00);
    std::memcpy(xblks.data(), "XBLKS", 5);
    EXPECT_EQ(bbm::Crc16Mcrf4xx(xblks.data(), 88), 0x2D21);

    Bytes palm =
        PageWith(512, 0xFF, 0, {0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA});
    EXPECT_EQ(bbm::Crc32ShiftIn(palm.data(), 512), 0x3EB603B4u);
}

// Table-driven against one bit at a time, over random data of many lengths; the CRC-16 also
// continued over pieces.
TEST(TableCrc, AgreesWithBitByBitForms) {
    std::mt19937 rng(20);
    for (std::size_t n : {4u, 5u, 31u, 88u, 512u, 2048u}) {
        Bytes d(n);
        for (auto& b : d) b = static_cast<std::uint8_t>(rng());
        SCOPED_TRACE(n);
        EXPECT_EQ(bbm::Crc16Mcrf4xx(d.data(), static_cast<u32>(n)),
                  tableref::Crc16Bitwise(d.data(), n));
        const std::uint16_t half =
            bbm::MTH_crc16_blk_update(0xFFFF, d.data(), static_cast<u32>(n / 2));
        EXPECT_EQ(bbm::MTH_crc16_blk_update(half, d.data() + n / 2, static_cast<u32>(n - n / 2)),
                  tableref::Crc16Bitwise(d.data(), n));
        EXPECT_EQ(bbm::Crc32ShiftIn(d.data(), static_cast<u32>(n)),
                  tableref::Crc32ShiftInRef(d.data(), n));
    }
    EXPECT_EQ(bbm::MTH_crc16_blk_update(0x1234, nullptr, 5), 0x1234);
    EXPECT_EQ(bbm::Crc32ShiftIn(nullptr, 4), 0u);
}

// The writer's formats, each against bytes written out from its description.
TEST(ListPageWriter, Formats) {
    struct Case {
        const char* what;
        std::function<void(bbm::ListPageFormat&)> format;
        std::vector<u32> entries;
        u32 first;
        Bytes before;  // the page before rendering
        Bytes want;
    };
    static const u8 kHead[] = {0xCD, 0x00};
    static const u8 kTrail[] = {0xAA, 0x00};
    // A table of 16-bit LE entries after "CD 00" and a count, its "AA 00" trailer at 10 unless
    // the entries reach past it.
    auto trailerAt10 = [](bbm::ListPageFormat& f) {
        f.fill_page = true;
        f.header = kHead;
        f.header_len = 2;
        f.count = {2, 2, bbm::ORDER_LE};
        f.entry = {4, 2, bbm::ORDER_LE};
        f.trailer = kTrail;
        f.trailer_len = 2;
        f.trailer_at = 10;
    };
    const std::vector<Case> cases = {
        {"trailer at its offset",
         trailerAt10,
         {3, 200},
         0,
         Bytes(16, 0),
         {0xCD, 0, 2, 0, 3, 0, 200, 0, 0xFF, 0xFF, 0xAA, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"trailer after entries reaching past it",
         trailerAt10,
         {1, 2, 3, 4},
         0,
         Bytes(16, 0),
         {0xCD, 0, 4, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0xAA, 0, 0xFF, 0xFF}},
        {"slots up to the cap, cut list, whole count",
         [](bbm::ListPageFormat& f) {
             f.fill_page = true;
             f.count = {0, 1, bbm::ORDER_LE};
             f.entry = {1, 2, bbm::ORDER_BE};
             f.cap = 3;
             f.slots = true;
             f.unused = 0;
         },
         {0x0102, 0x0304, 0x0506, 0x0708},
         0,
         Bytes(9, 0x11),
         {4, 1, 2, 3, 4, 5, 6, 0xFF, 0xFF}},
        {"unused slots",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 2, bbm::ORDER_BE};
             f.cap = 3;
             f.slots = true;
             f.unused = 0xFFFF;
         },
         {0x0123},
         0,
         Bytes(8, 0x11),
         {0x01, 0x23, 0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x11}},
        {"from a first entry, 32-bit",
         [](bbm::ListPageFormat& f) {
             f.fill_page = true;
             f.entry = {0, 4, bbm::ORDER_LE};
             f.cap = 2;
         },
         {10, 11, 0x12345678},
         2,
         Bytes(10, 0),
         {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"patched into a page, no entries",
         [](bbm::ListPageFormat& f) {
             f.count = {3, 1, bbm::ORDER_LE};
         },
         std::vector<u32>(258, 7),
         0,
         Bytes(5, 0x5A),
         {0x5A, 0x5A, 0x5A, 0x02, 0x5A}},
        {"check field outside the room",
         [](bbm::ListPageFormat& f) {
             f.fill_page = true;
             f.entry = {0, 1, bbm::ORDER_LE};
             f.room = 4;
             f.check_code = [](const u8* d, u32 n) -> u32 {
                 u32 sum = 0;
                 for (u32 i = 0; i < n; ++i) sum += d[i];
                 return sum;
             };
             f.check_len = 4;
             f.check = {5, 2, bbm::ORDER_BE};
         },
         {1, 2, 3},
         0,
         Bytes(8, 0),
         {1, 2, 3, 0xFF, 0xFF, 0x01, 0x05, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbm::ListPageFormat f;
        c.format(f);
        Bytes page = c.before;
        bbm::ByteWriter w(page.data(), static_cast<u32>(page.size()));
        EXPECT_TRUE(bbm::RenderListPage(
            w, f, bbm::ValueEntries(c.entries.data(), static_cast<u32>(c.entries.size())),
            c.first));
        EXPECT_EQ(page, c.want);
    }
}

// A table that does not fit, or a field outside the page, is refused before anything is
// written: the page keeps every byte it had.
TEST(ListPageWriter, RefusesWhatDoesNotFitAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void(bbm::ListPageFormat&)> format;
        u32 entries;
    };
    static const u8 kTag[] = {1, 2, 3, 4};
    auto framed = [](bbm::ListPageFormat& f) {
        f.fill_page = true;
        f.header = kTag;
        f.header_len = 4;
        f.count = {4, 4, bbm::ORDER_LE};
        f.entry = {8, 4, bbm::ORDER_LE};
        f.trailer = kTag;
        f.trailer_len = 4;
        f.room = 32;
    };
    const Case cases[] = {
        {"trailer one past the room", framed, 6},
        {"entries past the room", framed, 7},
        {"entries past the page, no room given",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 2, bbm::ORDER_BE};
         },
         21},
        {"slots past the page",
         [](bbm::ListPageFormat& f) {
             f.entry = {30, 2, bbm::ORDER_BE};
             f.cap = 6;
             f.slots = true;
         },
         0},
        {"slots without a cap",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 2, bbm::ORDER_BE};
             f.slots = true;
         },
         1},
        {"count past the page",
         [](bbm::ListPageFormat& f) {
             f.count = {39, 2, bbm::ORDER_LE};
         },
         1},
        {"check past the page",
         [](bbm::ListPageFormat& f) {
             f.check_code = [](const u8*, u32) -> u32 { return 0; };
             f.check_len = 4;
             f.check = {38, 4, bbm::ORDER_LE};
         },
         0},
        {"check over bytes past the page",
         [](bbm::ListPageFormat& f) {
             f.check_code = [](const u8*, u32) -> u32 { return 0; };
             f.check_from = 8;
             f.check_len = 33;
             f.check = {0, 2, bbm::ORDER_LE};
         },
         0},
        {"room beyond the page", [](bbm::ListPageFormat& f) { f.room = 41; }, 0},
        {"a width of three",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 3, bbm::ORDER_LE};
         },
         1},
        {"header without bytes", [](bbm::ListPageFormat& f) { f.header_len = 2; }, 0},
        {"pairs past the page",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 2, bbm::ORDER_BE};
             f.pair_width = 2;
         },
         11},
        {"a pair width of three",
         [](bbm::ListPageFormat& f) {
             f.entry = {0, 2, bbm::ORDER_BE};
             f.pair_width = 3;
         },
         1},
    };
    std::vector<u32> values(64, 0x99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bbm::ListPageFormat f;
        c.format(f);
        Bytes page(40, 0x5A);
        bbm::ByteWriter w(page.data(), 40);
        const bbm::ValueEntries e(values.data(), c.entries);
        EXPECT_FALSE(bbm::ListPageLayoutOf(40, f, e).fits);
        EXPECT_FALSE(bbm::RenderListPage(w, f, e));
        EXPECT_EQ(page, Bytes(40, 0x5A));
    }
    // The largest list that fits: the trailer ends on the room's last byte.
    bbm::ListPageFormat f;
    framed(f);
    Bytes page(40, 0x5A);
    bbm::ByteWriter w(page.data(), 40);
    EXPECT_TRUE(bbm::RenderListPage(w, f, bbm::ValueEntries(values.data(), 5)));
    EXPECT_EQ(Bytes(page.begin() + 24, page.begin() + 28), Bytes({0x99, 0, 0, 0}));
    EXPECT_EQ(Bytes(page.begin() + 28, page.begin() + 32), Bytes({1, 2, 3, 4}));
    EXPECT_EQ(Bytes(page.begin() + 32, page.end()), Bytes(8, 0xFF));
}

namespace {

// {value, pair} entries held in two arrays.
class PairValues final : public bbm::ListEntries {
public:
    PairValues(std::vector<u32> values, std::vector<u32> pairs)
        : values_(std::move(values)), pairs_(std::move(pairs)) {}
    u32 Count() const override { return static_cast<u32>(values_.size()); }
    u32 At(u32 i) const override { return values_[i]; }
    u32 Pair(u32 i) const override { return pairs_[i]; }

private:
    std::vector<u32> values_, pairs_;
};

// A map page: a header, the count form, {value, pair} entries of 16 bits in one byte order,
// 0xFF in the rest of the 512-byte room.
bbm::ListPageFormat MapFormat(const u8* header, u32 header_len, bbm::PageField count, u32 bias,
                              bbm::ByteOrder order) {
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = header;
    f.header_len = header_len;
    f.count = count;
    f.count_bias = bias;
    f.entry = {4, 2, order};
    f.pair_width = 2;
    f.pair_order = order;
    f.room = 512;
    return f;
}

}  // namespace

// The map pages of the replacement schemes, with the bytes their formats give.
TEST(ListPageWriter, MapPageFormats) {
    static const u8 kRba[] = {0xFD, 0xFE}, kGbbm[] = {0xFE, 0xFD, 0x01, 0x00},
                    kP10[] = {0xFE, 0xFD}, kRn[] = {0x52, 0x4E}, kPcb[] = {0xFE, 0xFC, 0x01, 0x00};
    struct Case {
        const char* what;
        bbm::ListPageFormat f;
        PairValues e;
        Bytes head;  // the page's first bytes; 0xFF after them to the end of the room
    };
    const Case cases[] = {
        {"RBA map, no bad block", MapFormat(kRba, 2, {2, 2, bbm::ORDER_BE}, 0, bbm::ORDER_BE),
         PairValues({}, {}), {0xFD, 0xFE, 0x00, 0x00}},
        {"RBA map, 5, 103, 104 and 200 on 105 to 108",
         MapFormat(kRba, 2, {2, 2, bbm::ORDER_BE}, 0, bbm::ORDER_BE),
         PairValues({5, 103, 104, 200}, {105, 106, 107, 108}),
         {0xFD, 0xFE, 0x00, 0x04, 0x00, 0x05, 0x00, 0x69, 0x00, 0x67, 0x00, 0x6A, 0x00, 0x68, 0x00,
          0x6B, 0x00, 0xC8, 0x00, 0x6C}},
        {"GBBM map: no count, 5 on 103", MapFormat(kGbbm, 4, {0, 0, bbm::ORDER_LE}, 0, bbm::ORDER_LE),
         PairValues({5}, {103}), {0xFE, 0xFD, 0x01, 0x00, 0x05, 0x00, 0x67, 0x00}},
        {"P10 map: count n + 1, 7 on 103", MapFormat(kP10, 2, {2, 2, bbm::ORDER_LE}, 1, bbm::ORDER_LE),
         PairValues({7}, {103}), {0xFE, 0xFD, 0x02, 0x00, 0x07, 0x00, 0x67, 0x00}},
        {"P10 map, no bad block", MapFormat(kP10, 2, {2, 2, bbm::ORDER_LE}, 1, bbm::ORDER_LE),
         PairValues({}, {}), {0xFE, 0xFD, 0x01, 0x00}},
        {"RN table: 5 on 4095", MapFormat(kRn, 2, {2, 2, bbm::ORDER_BE}, 0, bbm::ORDER_BE),
         PairValues({5}, {4095}), {0x52, 0x4E, 0x00, 0x01, 0x00, 0x05, 0x0F, 0xFF}},
        {"PCB table, replacement less the RBA start",
         MapFormat(kPcb, 4, {0, 0, bbm::ORDER_LE}, 0, bbm::ORDER_LE),
         PairValues({20, 0x1234}, {37, 2}), {0xFE, 0xFC, 0x01, 0x00, 20, 0, 37, 0, 0x34, 0x12, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes page(528, 0x00);
        bbm::ByteWriter w(page.data(), 528);
        ASSERT_TRUE(bbm::RenderListPage(w, c.f, c.e));
        Bytes want(528, 0xFF);
        std::copy(c.head.begin(), c.head.end(), want.begin());
        EXPECT_EQ(page, want);
    }

    // 127 entries fill bytes 4 to 511; a 128th does not fit the room: nothing is written.
    const bbm::ListPageFormat f = MapFormat(kRba, 2, {2, 2, bbm::ORDER_BE}, 0, bbm::ORDER_BE);
    std::vector<u32> v(128), p(128);
    for (u32 i = 0; i < 128; ++i) v[i] = 0x100 + i, p[i] = 0x2000 + i;
    Bytes page(528, 0x00);
    bbm::ByteWriter w(page.data(), 528);
    ASSERT_TRUE(bbm::RenderListPage(w, f, PairValues({v.begin(), v.end() - 1}, {p.begin(), p.end() - 1})));
    Bytes want(528, 0xFF);
    want[0] = 0xFD, want[1] = 0xFE, want[2] = 0, want[3] = 127;
    for (u32 i = 0; i < 127; ++i) {
        tableref::Be(want, 4 + 4 * i, v[i], 2);
        tableref::Be(want, 6 + 4 * i, p[i], 2);
    }
    EXPECT_EQ(page, want);
    Bytes before = page;
    EXPECT_FALSE(bbm::RenderListPage(w, f, PairValues(v, p)));
    EXPECT_EQ(page, before);
}

// A socket's entries of a block range, each with its replacement less a base.
TEST(ListPageWriter, ReplacementEntriesOfASocketRange) {
    harness::SchemeHarness h(harness::SmallDevice(4096, 8, 2));
    BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
    ASSERT_TRUE(h.initialize());
    m->NewDevicesNotify();
    const u32 bad[] = {3, 20, 110, 130, 4060};
    for (u32 b : bad) m->ReportBadBlock(0x2, b);
    for (u32 j = 0; j < 5; ++j) m->m_bad_blk_list_p[1][j].replacement = 4058 + j;
    struct Case {
        u32 lo, end, base;
        std::vector<u32> blocks, pairs;
    };
    const Case cases[] = {
        {0, BB_NO_BLOCK, 0, {3, 20, 110, 130, 4060}, {4058, 4059, 4060, 4061, 4062}},
        {110, 4056, 4056, {110, 130}, {4, 5}},  // the unlocked area, offsets in the RBA
        {0, 110, 4056, {3, 20}, {2, 3}},          // the locked area
        {21, 110, 0, {}, {}},
        {200, 100, 0, {}, {}},
        {4060, 4061, 4000, {4060}, {62}},
    };
    for (const Case& c : cases) {
        const bbm::ReplacementEntries e(*m, 1, c.lo, c.end, c.base);
        std::vector<u32> blocks, pairs;
        for (u32 i = 0; i < e.Count(); ++i) blocks.push_back(e.At(i)), pairs.push_back(e.Pair(i));
        EXPECT_EQ(blocks, c.blocks) << c.lo << ".." << c.end;
        EXPECT_EQ(pairs, c.pairs) << c.lo << ".." << c.end;
    }
    EXPECT_EQ(bbm::ReplacementEntries(*m, 0).Count(), 0u);
}

// One table over the sectors of a page, each sector with its own header and the next 127
// entries: the 128th entry starts sector 1 after its header; the sectors past the list carry
// their header alone; a page shorter than its sectors is refused whole.
TEST(ListPageWriter, SectorTables) {
    static const u8 kPcb[] = {0xFE, 0xFC, 0x01, 0x00};
    bbm::ListPageFormat f = MapFormat(kPcb, 4, {0, 0, bbm::ORDER_LE}, 0, bbm::ORDER_LE);
    f.cap = 127;
    EXPECT_EQ(bbm::SectorTablesHold(f, 4), 508u);
    std::vector<u32> v(128), p(128);
    for (u32 i = 0; i < 128; ++i) v[i] = 10 + i, p[i] = 0x300 + i;
    const PairValues e(v, p);
    Bytes page(2112, 0x00);
    bbm::ByteWriter w(page.data(), 2112);
    ASSERT_TRUE(bbm::RenderSectorTables(w, f, e, 512, 4));
    Bytes want(2112, 0x00);
    for (u32 sct = 0; sct < 4; ++sct) {
        std::fill(want.begin() + 512 * sct, want.begin() + 512 * sct + 512, 0xFF);
        std::copy(kPcb, kPcb + 4, want.begin() + 512 * sct);
    }
    for (u32 i = 0; i < 128; ++i) {
        const u32 at = (i < 127 ? 4 + 4 * i : 512 + 4);
        tableref::Le(want, at, v[i], 2);
        tableref::Le(want, at + 2, p[i], 2);
    }
    EXPECT_EQ(page, want);  // the spare area (bytes 2048 on) untouched

    Bytes small(528, 0x00);
    bbm::ByteWriter ws(small.data(), 528);
    EXPECT_FALSE(bbm::RenderSectorTables(ws, f, e, 512, 4));
    EXPECT_EQ(small, Bytes(528, 0x00));
    ASSERT_TRUE(bbm::RenderSectorTables(ws, f, e, 512, 1));  // sector 0 only: 127 entries
    EXPECT_EQ(Bytes(small.begin(), small.begin() + 512), Bytes(want.begin(), want.begin() + 512));
    bbm::ListPageFormat uncapped = f;
    uncapped.cap = bbm::LIST_NO_CAP;
    EXPECT_FALSE(bbm::RenderSectorTables(w, uncapped, e, 512, 4));
}
