// The 6-byte sector ECC and the NR relocation table page: the format's worked vectors on both
// word sizes, the ECC against the reference written from its packing table, the table's bytes
// in both byte orders and its three page forms, the page ECC's place, and what does not fit.
#include <gtest/gtest.h>

#include <random>

#include "EccGen.h"
#include "RelocRef.h"
#include "RelocationTable.h"

namespace {

using relocref::Bytes;
using relocref::Ecc;
using relocref::Pairs;

Ecc Code(const Bytes& sector, unsigned char word_size) {
    Ecc e{};
    e.fill(0xEE);
    ECC_Monahans_6BYTE(sector.data(), e.data(), word_size);
    return e;
}

// A list of {bad block, replacement} pairs for the table writer.
class PairList final : public bbm::ListEntries {
public:
    explicit PairList(Pairs p) : p_(std::move(p)) {}
    u32 Count() const override { return static_cast<u32>(p_.size()); }
    u32 At(u32 i) const override { return p_[i].first; }
    u32 Pair(u32 i) const override { return p_[i].second; }

private:
    Pairs p_;
};

}  // namespace

TEST(MonahansEcc, WorkedVectors) {
    struct Case {
        const char* what;
        unsigned char word_size;
        Bytes sector;
        Ecc want;
    };
    auto one = [](std::size_t at, std::uint8_t v) {
        Bytes b(512, 0x00);
        b[at] = v;
        return b;
    };
    Bytes twice(512);
    for (std::size_t i = 0; i < 512; ++i) twice[i] = static_cast<std::uint8_t>(i);
    const Case cases[] = {
        {"zeros, 8-bit", 1, Bytes(512, 0x00), {0, 0, 0, 0, 0, 0}},
        {"ones, 8-bit", 1, Bytes(512, 0xFF), {0, 0, 0, 0, 0, 0}},
        {"zeros, 16-bit", 2, Bytes(512, 0x00), {0, 0, 0, 0, 0, 0}},
        {"ones, 16-bit", 2, Bytes(512, 0xFF), {0, 0, 0, 0, 0, 0}},
        {"byte 0 = 01, 8-bit", 1, one(0, 0x01), {0x55, 0x55, 0x15, 0x00, 0x00, 0x00}},
        {"byte 1 = 01, 8-bit", 1, one(1, 0x01), {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"byte 511 = 80, 8-bit", 1, one(511, 0x80), {0x00, 0x00, 0x80, 0xAA, 0xAA, 0x0A}},
        {"byte 0 = 01, 16-bit", 2, one(0, 0x01), {0x45, 0x55, 0x15, 0x04, 0x00, 0x00}},
        {"00..FF twice, 8-bit", 1, twice, {0, 0, 0, 0, 0, 0}},
        {"00..FF twice, 16-bit", 2, twice, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Code(c.sector, c.word_size), c.want);
        EXPECT_EQ(relocref::SectorEcc(c.sector.data(), c.word_size), c.want);
    }
}

// Every single set bit of a sector and random sectors, on both word sizes.
TEST(MonahansEcc, MatchesTheReference) {
    for (unsigned char ws : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(ws));
        for (unsigned bit = 0; bit < 512 * 8; ++bit) {
            Bytes s(512, 0x00);
            s[bit / 8] = static_cast<std::uint8_t>(1u << (bit % 8));
            ASSERT_EQ(Code(s, ws), relocref::SectorEcc(s.data(), ws)) << "bit " << bit;
        }
        std::mt19937 rng(7u + ws);
        for (int n = 0; n < 64; ++n) {
            Bytes s(512);
            for (auto& b : s) b = static_cast<std::uint8_t>(rng());
            ASSERT_EQ(Code(s, ws), relocref::SectorEcc(s.data(), ws)) << "sector " << n;
        }
    }
    // Nothing is written for another word size or without a sector.
    Ecc e{};
    e.fill(0xEE);
    const Bytes s(512, 0x01);
    ECC_Monahans_6BYTE(s.data(), e.data(), 4);
    ECC_Monahans_6BYTE(nullptr, e.data(), 1);
    EXPECT_EQ(e, (Ecc{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The table's bytes in its forms, over a page of 2048 + 64 bytes that holds 0xAA.
TEST(RelocationTable, FormsAndByteOrders) {
    const u32 main = 2048, page_bytes = 2112;
    const Pairs one = {{0x0123, 0x0FFF}};
    struct Case {
        const char* what;
        bbm::NrTable t;
        Pairs pairs;
        Bytes head;   // the table area
        u8 main_rest;  // the rest of the main area
        u8 spare;      // the spare area
    };
    const Case cases[] = {
        {"8-bit, main area", {bbm::NR_MAIN_AREA, false, 0}, one,
         {0x4E, 0x52, 0x01, 0x00, 0x23, 0x01, 0xFF, 0x0F}, 0xFF, 0xAA},
        {"16-bit, main area", {bbm::NR_MAIN_AREA, true, 0}, one,
         {0x52, 0x4E, 0x00, 0x01, 0x01, 0x23, 0x0F, 0xFF}, 0xFF, 0xAA},
        {"no pairs, whole page", {bbm::NR_WHOLE_PAGE, false, 0}, {}, {0x4E, 0x52, 0x00, 0x00},
         0xFF, 0xFF},
        {"reserved area of 3 slots", {bbm::NR_RESERVED_AREA, false, 3}, one,
         {0x4E, 0x52, 0x01, 0x00, 0x23, 0x01, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF},
         0xAA, 0xAA},
        {"reserved area, 16-bit, no pairs", {bbm::NR_RESERVED_AREA, true, 2}, {},
         {0x52, 0x4E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xAA, 0xAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes page(page_bytes, 0xAA);
        bbm::ByteWriter w(page.data(), page_bytes);
        ASSERT_TRUE(bbm::RenderNrTable(w, c.t, main, PairList(c.pairs)));
        Bytes want(page_bytes, c.spare);
        std::fill(want.begin(), want.begin() + main, c.main_rest);
        std::copy(c.head.begin(), c.head.end(), want.begin());
        EXPECT_EQ(page, want);
        EXPECT_EQ(bbm::NrTableBytes(c.t, static_cast<u32>(c.pairs.size())), c.head.size());
    }
}

// The whole page holds 127 pairs (ending at byte 511); 128 are refused with nothing written, as
// is a reserved area longer than its slots or a table past the main area.
TEST(RelocationTable, Room) {
    const u32 main = 2048, page_bytes = 2112;
    auto pairs = [](u32 n) {
        Pairs p;
        for (u32 i = 0; i < n; ++i) p.push_back({i, 4000 - i});
        return p;
    };
    Bytes page(page_bytes, 0xAA);
    bbm::ByteWriter w(page.data(), page_bytes);
    const bbm::NrTable whole = {bbm::NR_WHOLE_PAGE, false, 0};
    ASSERT_TRUE(bbm::RenderNrTable(w, whole, main, PairList(pairs(127))));
    Bytes want(page_bytes, 0xFF);
    const Bytes t = relocref::NrTable(pairs(127), false);
    ASSERT_EQ(t.size(), 512u);
    std::copy(t.begin(), t.end(), want.begin());
    EXPECT_EQ(page, want);

    struct Refused {
        const char* what;
        bbm::NrTable t;
        u32 pairs;
        u32 page_bytes;
    };
    const Refused refused[] = {
        {"128 pairs on the whole page", whole, 128, page_bytes},
        {"3 pairs in 2 slots", {bbm::NR_RESERVED_AREA, false, 2}, 3, page_bytes},
        {"slots past the main area", {bbm::NR_RESERVED_AREA, false, 512}, 0, page_bytes},
        {"a page shorter than its main area", whole, 0, 1024},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        Bytes p(r.page_bytes, 0xAA);
        bbm::ByteWriter pw(p.data(), r.page_bytes);
        EXPECT_FALSE(bbm::RenderNrTable(pw, r.t, main, PairList(pairs(r.pairs))));
        EXPECT_EQ(p, Bytes(r.page_bytes, 0xAA));
    }
}

// The page ECC: sector k's code at spare 40 + 6k, pairs exchanged with word size 2; spare bytes
// 0 to 39 untouched. A page whose spare cannot hold it gets nothing.
TEST(RelocationTable, PageEcc) {
    const u32 main = 2048, page_bytes = 2112;
    std::mt19937 rng(3);
    Bytes page(page_bytes);
    for (u32 i = 0; i < main; ++i) page[i] = static_cast<std::uint8_t>(rng());
    std::fill(page.begin() + main, page.end(), 0xAA);
    for (unsigned char ws : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(ws));
        Bytes got = page;
        bbm::ByteWriter w(got.data(), page_bytes);
        ASSERT_TRUE(bbm::PutNrPageEcc(w, main, ws));
        Bytes want = page;
        relocref::PutPageEcc(want, main, ws);
        EXPECT_EQ(got, want);
        EXPECT_TRUE(std::all_of(got.begin() + main, got.begin() + main + 40,
                                [](std::uint8_t b) { return b == 0xAA; }));
    }
    struct Geo {
        u32 main, page;
    };
    for (const Geo g : {Geo{512, 528}, Geo{4096, 4160}}) {
        SCOPED_TRACE(g.main);
        Bytes p(g.page, 0x11);
        bbm::ByteWriter w(p.data(), g.page);
        EXPECT_FALSE(bbm::NrPageEccFits(g.page, g.main));
        EXPECT_FALSE(bbm::PutNrPageEcc(w, g.main, 1));
        EXPECT_EQ(p, Bytes(g.page, 0x11));
    }
    EXPECT_TRUE(bbm::NrPageEccFits(page_bytes, main));
}
