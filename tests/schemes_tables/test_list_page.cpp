// The CRCs of table pages and the table-page writer: the formats' worked examples, an
// independent bit-by-bit CRC, and the writer's refusal of a table that does not fit (nothing
// written at all).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Crc.h"
#include "ListPage.h"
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
