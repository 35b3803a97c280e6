// The sector codes of the boot headers and boot blocks (make_ecc_512byte, make_ecc_256word,
// make_ecc_3byte): the erased and all-zero blocks, single bits worked out by hand from each
// layout, every single bit and random blocks against the bit-by-bit reference of TopRef.h, and
// the null pointers.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "EccGen.h"
#include "TopRef.h"

namespace {

using topref::Bytes;

// A code's bytes as a number, least significant byte first.
std::uint32_t Value(const unsigned char* out, unsigned n) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(out[i]) << (8 * i);
    return v;
}

struct Code {
    const char* name;
    unsigned bytes;   // block length
    unsigned width;   // code bytes
    std::uint32_t (*run)(const std::uint8_t* d, unsigned n);
    std::uint32_t (*ref)(const std::uint8_t* d, unsigned n);
};

const Code kCodes[] = {
    {"make_ecc_512byte", 512, 3,
     [](const std::uint8_t* d, unsigned) {
         unsigned char o[3] = {0x11, 0x22, 0x33};
         make_ecc_512byte(d, o);
         return Value(o, 3);
     },
     [](const std::uint8_t* d, unsigned) { return topref::Code512Byte(d); }},
    {"make_ecc_256word", 512, 3,
     [](const std::uint8_t* d, unsigned) {
         unsigned char o[3] = {0x11, 0x22, 0x33};
         make_ecc_256word(d, o);
         return Value(o, 3);
     },
     [](const std::uint8_t* d, unsigned) { return topref::Code256Word(d); }},
    {"make_ecc_3byte", 6, 2,
     [](const std::uint8_t* d, unsigned n) {
         unsigned char o[2] = {0x11, 0x22};
         make_ecc_3byte(d, n, o);
         return Value(o, 2);
     },
     [](const std::uint8_t* d, unsigned n) { return topref::Code3Byte(d, n); }},
};

}  // namespace

// Worked out by hand from the layouts: a set bit at byte index i, bit b of a zero block
// sets the line parity of each index bit (LPk0 for a 0, LPk1 for a 1) and the column parities
// of its place; the code is the inverse.
TEST(BootSectorCodes, WorkedVectors) {
    struct Case {
        unsigned code;  // index into kCodes
        unsigned byte;
        std::uint8_t value;
        std::uint32_t want;  // bytes least significant first
    };
    const Case cases[] = {
        // 512 bytes: all LPk0 and CP0, CP2, CP4 (byte 0 bit 0), all LPk1 and CP1, CP3, CP5.
        {0, 0, 0x01, 0xAAAAAA},
        {0, 511, 0x80, 0x555555},
        // Words: byte 0 bit 0 is word 0 place 0; byte 1 bit 7 is word 0 place 15 (every CPj1);
        // byte 510 bit 0 is word 255 place 0; byte 511 bit 7 word 255 place 15.
        {1, 0, 0x01, 0xAAAAAA},
        {1, 1, 0x80, 0x55AAAA},
        {1, 510, 0x01, 0xAA5555},
        {1, 511, 0x80, 0x555555},
        // Six bytes: byte 0 bit 0; byte 5 bit 7 (index 101: LP01, LP10, LP21; CP1, CP3, CP5).
        {2, 0, 0x01, 0xEAEA},
        {2, 5, 0x80, 0xD5D9},
    };
    for (const Case& c : cases) {
        const Code& code = kCodes[c.code];
        SCOPED_TRACE(std::string(code.name) + " byte " + std::to_string(c.byte));
        Bytes d(code.bytes, 0x00);
        d[c.byte] = c.value;
        EXPECT_EQ(code.run(d.data(), code.bytes), c.want);
        EXPECT_EQ(code.ref(d.data(), code.bytes), c.want);
    }
}

TEST(BootSectorCodes, ErasedAndZeroBlocksGiveAllOnes) {
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.name);
        const std::uint32_t ones = code.width == 3 ? 0xFFFFFFu : 0xFFFFu;
        EXPECT_EQ(code.run(Bytes(code.bytes, 0xFF).data(), code.bytes), ones);
        EXPECT_EQ(code.run(Bytes(code.bytes, 0x00).data(), code.bytes), ones);
    }
}

// Every single set bit in a zero block, single clear bits spread over an erased one, then
// random blocks; make_ecc_3byte also over its other lengths.
TEST(BootSectorCodes, MatchTheBitByBitReference) {
    std::mt19937 rng(27);
    for (const Code& code : kCodes) {
        SCOPED_TRACE(code.name);
        for (std::uint8_t background : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
            // Every bit of the zero block; every 61st bit of the erased one.
            const unsigned step = background ? 61 : 1;
            for (unsigned bit = 0; bit < 8 * code.bytes; bit += step) {
                Bytes d(code.bytes, background);
                d[bit / 8] = static_cast<std::uint8_t>(d[bit / 8] ^ (1u << (bit % 8)));
                ASSERT_EQ(code.run(d.data(), code.bytes), code.ref(d.data(), code.bytes))
                    << "bit " << bit << " on " << int(background);
            }
        }
        for (int i = 0; i < 50; ++i) {
            Bytes d(code.bytes);
            for (auto& b : d) b = static_cast<std::uint8_t>(rng());
            ASSERT_EQ(code.run(d.data(), code.bytes), code.ref(d.data(), code.bytes));
        }
    }
    for (unsigned n = 1; n <= 8; ++n) {
        Bytes d(n);
        for (int i = 0; i < 20; ++i) {
            for (auto& b : d) b = static_cast<std::uint8_t>(rng());
            EXPECT_EQ(kCodes[2].run(d.data(), n), topref::Code3Byte(d.data(), n)) << n;
        }
    }
}

// The 512-byte code is the 512-byte Hamming code of EccGen3, inverted.
TEST(BootSectorCodes, Code512IsInvertedEccGen3) {
    std::mt19937 rng(5);
    Bytes d(512);
    for (auto& b : d) b = static_cast<std::uint8_t>(rng());
    unsigned char out[3];
    make_ecc_512byte(d.data(), out);
    EccGen3(d.data(), true);
    EXPECT_EQ(Value(out, 3), Value(ecc_gen, 3));
}

TEST(BootSectorCodes, NullPointersAndBadLengthsWriteNothing) {
    const Bytes d(512, 0x00);
    unsigned char out[3] = {0x12, 0x34, 0x56};
    make_ecc_512byte(nullptr, out);
    make_ecc_256word(nullptr, out);
    make_ecc_3byte(nullptr, 6, out);
    make_ecc_3byte(d.data(), 0, out);
    make_ecc_3byte(d.data(), 9, out);
    EXPECT_EQ(Value(out, 3), 0x563412u);
    make_ecc_512byte(d.data(), nullptr);
    make_ecc_256word(d.data(), nullptr);
    make_ecc_3byte(d.data(), 6, nullptr);
}
