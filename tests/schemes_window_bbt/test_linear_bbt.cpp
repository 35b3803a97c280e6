// The linear bad-block table page: the field and the generator the parity uses, the worked
// vectors of the format, the last block the table holds, the 16-bit signature, blocks the
// table has no place for, and pages against the independent computation.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "LinBbtRef.h"
#include "LinearBbtPage.h"
#include "ReedSolomon.h"
#include "SchemeHarness.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<BAD_BLK_ENTRY> Entries(const std::set<std::uint32_t>& bad) {
    std::vector<BAD_BLK_ENTRY> v;
    for (std::uint32_t b : bad) v.push_back(BAD_BLK_ENTRY{b, 0});
    return v;
}

// The module's page for these bad blocks on a bus of word_bytes.
Bytes Built(const std::set<std::uint32_t>& bad, unsigned word_bytes, bool* all = nullptr) {
    Bytes page(linbbtref::kPageBytes, 0x00);
    std::vector<BAD_BLK_ENTRY> list = Entries(bad);
    std::vector<u32> symbols(bbm::LINBBT_SYMBOLS);
    bbm::ByteWriter w(page.data(), static_cast<u32>(page.size()));
    const bool fit = bbm::LinearBbtTable(
        w, word_bytes, bbm::GoodBlockWalk(list.data(), static_cast<u32>(list.size())));
    if (all) *all = fit;
    EXPECT_TRUE(bbm::LinearBbtParity(w, symbols.data()));
    return page;
}

Bytes Tail(const Bytes& page, std::size_t from) { return Bytes(page.begin() + from, page.end()); }

}  // namespace

// GF(2^9) of x^9 + x^4 + 1: alpha^9 = 0x11; the zero element told by its value (the logarithm
// of 1 is 511, so alpha^0 = alpha^511); every product of the tables against the shift-and-add
// product; the generator's logarithms the format states are those of (x - alpha^1)...(x -
// alpha^8) multiplied out.
TEST(LinearBbtCode, FieldAndGenerator) {
    const bbm::GaloisField& gf = bbm::kGaloisField<9, 0x211>;
    EXPECT_EQ(gf.order, 511u);
    EXPECT_EQ(gf.exp[0], 1u);
    EXPECT_EQ(gf.exp[9], 0x11u);
    EXPECT_EQ(gf.exp[511], 1u);
    EXPECT_EQ(gf.log[1], 511u);
    EXPECT_EQ(gf.log[2], 1u);
    for (std::uint32_t a = 0; a < 512; a += 7)
        for (std::uint32_t b = 0; b < 512; b += 3)
            ASSERT_EQ(gf.Mul(a, b), linbbtref::Field::Mul(a, b)) << a << " x " << b;

    const std::vector<std::uint32_t> g = linbbtref::Field::Generator(1, 8);
    const std::uint32_t gg[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    ASSERT_EQ(g[0], 1u);
    for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(linbbtref::Field::Log(g[8 - i]), gg[i]) << "g" << i;
}

// The format's own vectors on an 8-bit bus, and the last block of the table.
TEST(LinearBbtPage, WorkedVectors) {
    struct Case {
        const char* what;
        std::set<std::uint32_t> bad;
        std::vector<std::pair<unsigned, std::uint8_t>> table;  // bytes that are not FF
        Bytes parity;                                          // empty: the independent one
    };
    const Case cases[] = {
        {"no bad block", {}, {}, {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
        {"block 0", {0}, {{0, 0xFC}}, {0xAD, 0xDB, 0x5A, 0x50, 0xF7, 0xD5, 0xD3, 0xA9, 0xBE}},
        {"blocks 1 and 6", {1, 6}, {{0, 0xF3}, {1, 0xCF}},
         {0x52, 0xBF, 0x39, 0x02, 0x5A, 0x58, 0xE8, 0x6F, 0xF7}},
        {"block 2047", {2047}, {{511, 0x3F}}, {}},
        {"blocks 4 to 7 and 2045", {4, 5, 6, 7, 2045}, {{1, 0x00}, {511, 0xF3}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool all = false;
        const Bytes page = Built(c.bad, 1, &all);
        EXPECT_TRUE(all);
        Bytes table(512, 0xFF);
        for (const auto& t : c.table) table[t.first] = t.second;
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), table);
        EXPECT_EQ(Bytes(page.begin() + 512, page.begin() + 519),
                  (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
        const Bytes parity = c.parity.empty() ? linbbtref::Parity(page.data()) : c.parity;
        EXPECT_EQ(Tail(page, 519), parity);
        EXPECT_EQ(page, linbbtref::Page(c.bad, 1));
    }
}

// A region of 528 FF bytes (no signature) encodes to nine FF parity bytes.
TEST(LinearBbtPage, ErasedRegionGivesErasedParity) {
    Bytes page(linbbtref::kPageBytes, 0xFF);
    std::vector<u32> symbols(bbm::LINBBT_SYMBOLS);
    bbm::ByteWriter w(page.data(), static_cast<u32>(page.size()));
    ASSERT_TRUE(bbm::LinearBbtParity(w, symbols.data()));
    EXPECT_EQ(page, Bytes(linbbtref::kPageBytes, 0xFF));
}

// On a 16-bit bus the table is the same, the signature's 16-bit words are swapped and the
// version moves to byte 517; another width leaves signature and version out with its debug
// line.
TEST(LinearBbtPage, SignatureByBusWidth) {
    const std::set<std::uint32_t> bad = {3, 9, 1000};
    const Bytes x16 = Built(bad, 2);
    EXPECT_EQ(Bytes(x16.begin() + 512, x16.begin() + 519),
              (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
    const Bytes x8 = Built(bad, 1);
    EXPECT_EQ(Bytes(x16.begin(), x16.begin() + 512), Bytes(x8.begin(), x8.begin() + 512));
    EXPECT_EQ(x16, linbbtref::Page(bad, 2));

    harness::SimRig rig;
    const Bytes other = Built(bad, 4);
    EXPECT_EQ(rig.plat.lines(), (std::vector<std::string>{"Not Supportted !!! "}));
    EXPECT_EQ(Bytes(other.begin() + 512, other.begin() + 519), Bytes(7, 0xFF));
    EXPECT_EQ(Tail(other, 519), linbbtref::Parity(other.data()));
}

// Blocks 2048 and above have no place in the table: they are not written (the signature and
// parity stay as for the other blocks) and the fill says so; a buffer shorter than a page or a
// missing work array writes nothing.
TEST(LinearBbtPage, WhatTheLayoutCannotHold) {
    bool all = true;
    const Bytes page = Built({5, 2048, 2111, 4095}, 1, &all);
    EXPECT_FALSE(all);
    EXPECT_EQ(page, linbbtref::Page({5}, 1));

    Bytes small(527, 0x5A);
    std::vector<u32> symbols(bbm::LINBBT_SYMBOLS);
    bbm::ByteWriter ws(small.data(), static_cast<u32>(small.size()));
    EXPECT_FALSE(bbm::LinearBbtTable(ws, 1, bbm::GoodBlockWalk(nullptr, 0)));
    EXPECT_FALSE(bbm::LinearBbtParity(ws, symbols.data()));
    EXPECT_EQ(small, Bytes(527, 0x5A));
    Bytes full(528, 0x5A);
    bbm::ByteWriter wf(full.data(), 528);
    EXPECT_FALSE(bbm::LinearBbtParity(wf, nullptr));
    EXPECT_EQ(full, Bytes(528, 0x5A));
}

// Random bad-block sets on both widths against the independent computation, and random
// regions (any bytes 0..518) against the division, so that every symbol position matters.
TEST(LinearBbtPage, AgainstPolynomialDivision) {
    std::mt19937 rng(35);
    for (int i = 0; i < 12; ++i) {
        std::set<std::uint32_t> bad;
        const int n = static_cast<int>(rng() % 80);
        for (int k = 0; k < n; ++k) bad.insert(rng() % 2048);
        const unsigned width = 1 + (i & 1);
        EXPECT_EQ(Built(bad, width), linbbtref::Page(bad, width)) << "set " << i;
    }
    for (int i = 0; i < 12; ++i) {
        Bytes page(linbbtref::kPageBytes);
        for (std::uint8_t& b : page) b = static_cast<std::uint8_t>(rng());
        std::vector<u32> symbols(bbm::LINBBT_SYMBOLS);
        bbm::ByteWriter w(page.data(), static_cast<u32>(page.size()));
        ASSERT_TRUE(bbm::LinearBbtParity(w, symbols.data()));
        EXPECT_EQ(Tail(page, 519), linbbtref::Parity(page.data())) << "region " << i;
    }
}
