// The PocketMory BCH code against its worked vectors and a bitwise division, and the spare
// area of both main sizes against the layout written out in PocketMoryRef.h.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "BBMgr_SAM_PocketMory.h"
#include "PocketMoryRef.h"
#include "PocketMorySpare.h"

namespace {

using pmref::Bytes;

Bytes Code(const Bytes& d) {
    Bytes out(7, 0xAA);
    BBMgr_SAMSUNG_Pocketmory::enc_reg(static_cast<u32>(d.size()), d.data(), out.data());
    return out;
}

Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 r(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(r());
    return b;
}

}  // namespace

TEST(PocketMoryBch, WorkedVectors) {
    const struct {
        Bytes data;
        Bytes code;
    } cases[] = {
        {Bytes(512, 0x00), {0, 0, 0, 0, 0, 0, 0}},
        {Bytes(512, 0xFF), {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}},
        {{'a', 'b', 'c'}, {0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}},
        {{0x01}, {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code(c.data), c.code) << c.data.size();
        EXPECT_EQ(pmref::Bch(c.data), c.code) << "reference " << c.data.size();
    }
}

// The byte step for every byte value, and whole codes of random data of several lengths,
// against the division bit by bit.
TEST(PocketMoryBch, AgreesWithBitwiseDivision) {
    for (unsigned t = 0; t < 256; ++t) {
        // t(x) x x^53 mod g(x) is the code of the single byte t.
        Bytes o(7);
        BBMgr_SAMSUNG_Pocketmory::enc_mult(static_cast<u8>(t), o.data());
        ASSERT_EQ(o, pmref::Bch(Bytes{static_cast<std::uint8_t>(t)})) << t;
    }
    for (std::size_t n : {2u, 7u, 8u, 44u, 511u, 512u})
        EXPECT_EQ(Code(Random(n, static_cast<unsigned>(n))), pmref::Bch(Random(n, static_cast<unsigned>(n)))) << n;
}

// Both layouts and every kind byte, over random main areas; nothing written past the spare.
TEST(PocketMorySpare, LayoutsOfBothMainSizes) {
    const struct {
        std::size_t main, spare;
    } sizes[] = {{2048, 64}, {4096, 128}};
    for (const auto& z : sizes) {
        const Bytes main = Random(z.main, static_cast<unsigned>(z.main));
        for (unsigned kind : {0u, 1u, 2u}) {
            SCOPED_TRACE(testing::Message() << z.main << " kind " << kind);
            Bytes sp(z.spare + 16, 0xFF);
            sp[z.spare] = 0x5A;  // guard past the spare area
            EXPECT_TRUE(bbm::PocketMorySpareData(main.data(), static_cast<u32>(z.main), sp.data(),
                                                 static_cast<u32>(z.spare), kind));
            EXPECT_EQ(sp[z.spare], 0x5A);
            sp.resize(z.spare);
            EXPECT_EQ(sp, pmref::Spare(main, z.spare, kind));
        }
    }
    // The 2048-byte page's fixed bytes, as the layout states them.
    Bytes sp(64, 0xFF);
    bbm::PocketMorySpareData(Bytes(2048, 0x00).data(), 2048, sp.data(), 64, 1);
    EXPECT_EQ(Bytes(sp.begin(), sp.begin() + 9),
              (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));
    for (std::size_t k : {23u, 31u, 39u, 47u, 55u, 63u}) EXPECT_EQ(sp[k], 0x00) << k;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Bytes(sp.begin() + 16 + 8 * i, sp.begin() + 23 + 8 * i), Bytes(7, 0x00));
    EXPECT_EQ(Bytes(sp.begin() + 56, sp.end()), Bytes(sp.begin() + 48, sp.begin() + 56));
}

// Kind 0 and kind 1 differ in byte 8 and, through W, in its code and the copy only.
TEST(PocketMorySpare, KindsDifferOnlyInKindByteAndItsCode) {
    const Bytes main = Random(2048, 9);
    Bytes k0(64, 0xFF), k1(64, 0xFF);
    bbm::PocketMorySpareData(main.data(), 2048, k0.data(), 64, 0);
    bbm::PocketMorySpareData(main.data(), 2048, k1.data(), 64, 1);
    for (std::size_t i = 0; i < 64; ++i) {
        const bool may = i == 8 || (i >= 48 && i < 55) || (i >= 56 && i < 63);
        if (!may) {
            EXPECT_EQ(k0[i], k1[i]) << i;
        }
    }
    EXPECT_NE(Bytes(k0.begin() + 48, k0.begin() + 55), Bytes(k1.begin() + 48, k1.begin() + 55));
}

// Another main size gets bytes 0 to 3 only; a spare too short for its layout gets bytes 0 to 3
// and nothing past its end.
TEST(PocketMorySpare, OtherSizesAndShortSpares) {
    const struct {
        u32 main, spare;
        bool ok;
    } cases[] = {{512, 16, true}, {1024, 32, true}, {2048, 32, false}, {4096, 64, false}, {2048, 2, false}};
    for (const auto& c : cases) {
        const Bytes main = Random(c.main, 3);
        Bytes sp(c.spare + 8, 0xFF);
        EXPECT_EQ(bbm::PocketMorySpareData(main.data(), c.main, sp.data(), c.spare, 1), c.ok) << c.main;
        Bytes want(c.spare + 8, 0xFF);
        const std::uint8_t head[4] = {0xFF, 0x00, 0xFF, 0xFF};
        std::memcpy(want.data(), head, std::min<u32>(4, c.spare) );
        if (c.spare < 4) want[1] = 0xFF;  // a refused 4-byte write writes nothing
        EXPECT_EQ(sp, want) << c.main << " + " << c.spare;
    }
}
