// The block map format's two page codes and a table page's spare bytes: the
// format's own examples, then random pages against the codes computed here bit
// by bit from their tables.
#include <gtest/gtest.h>

#include <random>

#include "EccGen.h"
#include "FormatTableRef.h"

namespace {

using ftref::Bytes;

Bytes Code4(const Bytes& d) {
    Bytes e(4, 0x55);
    Make4BYTEECC(d.data(), e.data());
    return e;
}
Bytes Code2(const Bytes& d) {
    Bytes e(2, 0x55);
    Make2BYTEECC(d.data(), e.data());
    return e;
}

}  // namespace

TEST(FormatTableCodes, Examples) {
    Bytes zero(512, 0x00), bit0_of_3 = zero, bit0_of_0 = zero;
    bit0_of_3[3] = 0x01;
    bit0_of_0[0] = 0x01;
    EXPECT_EQ(Code4(zero), (Bytes{0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(Code4(bit0_of_3), (Bytes{0xAA, 0xAA, 0xAA, 0xA0}));
    EXPECT_EQ(Code4(bit0_of_0), (Bytes{0xA5, 0xAA, 0xAA, 0xA0}));
    EXPECT_EQ(Code2(Bytes{0, 0, 0, 0}), (Bytes{0xFF, 0xFC}));
    EXPECT_EQ(Code2(Bytes{1, 0, 0, 0}), (Bytes{0xAA, 0xBC}));
    Bytes spare(16, 0x55);
    CalculateSpareData(zero.data(), spare.data());
    EXPECT_EQ(spare, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xF0,
                            0xFF, 0xFC, 0xFF, 0xFC}));
    // A null pointer writes nothing.
    Bytes untouched(16, 0x55);
    CalculateSpareData(nullptr, untouched.data());
    Make4BYTEECC(nullptr, untouched.data());
    Make2BYTEECC(nullptr, untouched.data());
    EXPECT_EQ(untouched, Bytes(16, 0x55));
}

// Random pages, single bits at every word position and all ones against the
// reference.
TEST(FormatTableCodes, AgainstTheBitTables) {
    std::mt19937 rng(7);
    std::vector<Bytes> pages;
    for (int i = 0; i < 40; ++i) {
        Bytes p(512);
        for (auto& b : p) b = static_cast<std::uint8_t>(rng());
        pages.push_back(p);
    }
    for (unsigned at : {0u, 1u, 2u, 3u, 4u, 7u, 100u, 255u, 256u, 508u, 511u})
        for (unsigned bit : {0u, 5u, 7u}) {
            Bytes p(512, 0x00);
            p[at] = static_cast<std::uint8_t>(1u << bit);
            pages.push_back(p);
        }
    pages.push_back(Bytes(512, 0xFF));
    for (const Bytes& p : pages) {
        ASSERT_EQ(Code4(p), ftref::Ecc4(p));
        Bytes spare(16);
        CalculateSpareData(p.data(), spare.data());
        ASSERT_EQ(spare, ftref::Spare(p));
    }
    for (std::uint32_t v = 0; v < 5000; ++v) {
        const Bytes d = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                         static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
        ASSERT_EQ(Code2(d), ftref::Ecc2(d));
    }
}
