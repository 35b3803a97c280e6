// The 256-byte Hamming code: the shared core and the block manage table's inverted packing on
// the format's own vectors, and on single bits and sample blocks against the table-driven
// reference of MapRef.h (the same bytes on either byte order of the build).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "EccGen.h"
#include "MapRef.h"

namespace {

using Ecc = std::array<std::uint8_t, 3>;

Ecc Module(const std::vector<std::uint8_t>& d) {
    Ecc out{};
    hamming_256_inverted(hamming_256(d.data()), out.data());
    return out;
}

std::string Hex(const Ecc& e) {
    char t[16];
    std::snprintf(t, sizeof t, "%02X %02X %02X", e[0], e[1], e[2]);
    return t;
}

// 256 bytes of `fill`, byte `at` = `value`.
std::vector<std::uint8_t> Block(std::uint8_t fill) { return std::vector<std::uint8_t>(256, fill); }
std::vector<std::uint8_t> Block(std::uint8_t fill, std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> d = Block(fill);
    d[at] = value;
    return d;
}

}  // namespace

// The reference's column table begins as the format gives it.
TEST(Hamming256, ReferenceTableStartsAsGiven) {
    const std::uint8_t want[8] = {0x00, 0x55, 0x56, 0x03, 0x59, 0x0C, 0x0F, 0x5A};
    for (unsigned v = 0; v < 8; ++v) EXPECT_EQ(mapref::ColumnTable(v), want[v]) << v;
}

// The format's vectors, and one each side of the bytes' exchange (byte 1 = 01 gives the
// second byte A9, where a code with its bytes swapped would give it first).
TEST(Hamming256, FormatVectors) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        const char* want;
    };
    const Case cases[] = {
        {"all 0xFF", Block(0xFF), "FF FF FF"},
        {"all zero", Block(0x00), "FF FF FF"},
        {"byte 0 = 01", Block(0x00, 0, 0x01), "AA AA AB"},
        {"byte 255 = 80", Block(0x00, 255, 0x80), "55 55 57"},
        {"byte 1 = 01", Block(0x00, 1, 0x01), "AA A9 AB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Module(c.data)), c.want) << c.what;
        EXPECT_EQ(Hex(mapref::Ecc256Inverted(c.data.data())), c.want) << "reference: " << c.what;
    }
}

// Every single set bit and every single cleared bit, then random blocks: the module's bytes are
// the reference's. The core's own bytes: c's bit 6 is the block's parity, x and y the
// interleaved index parities.
TEST(Hamming256, EverySingleBitAndSampleBlocks) {
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned b = 0; b < 8; ++b) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << b);
            const auto one = Block(0x00, i, bit);
            ASSERT_EQ(Hex(Module(one)), Hex(mapref::Ecc256Inverted(one.data())))
                << "byte " << i << " bit " << b;
            const auto cleared = Block(0xFF, i, static_cast<std::uint8_t>(~bit));
            ASSERT_EQ(Hex(Module(cleared)), Hex(mapref::Ecc256Inverted(cleared.data())))
                << "byte " << i << " cleared bit " << b;
            const Hamming256 h = hamming_256(one.data());
            // One odd-parity byte at index i: LPk1 = bit k of i, LPk0 its complement.
            unsigned x = 0, y = 0;
            for (unsigned k = 0; k < 4; ++k) {
                x |= ((i >> (4 + k)) & 1u) << (2 * k + 1) | (((~i) >> (4 + k)) & 1u) << (2 * k);
                y |= ((i >> k) & 1u) << (2 * k + 1) | (((~i) >> k) & 1u) << (2 * k);
            }
            ASSERT_EQ(h.x, x) << i;
            ASSERT_EQ(h.y, y) << i;
            ASSERT_EQ(h.c, mapref::ColumnTable(bit)) << b;
        }
    }
    std::mt19937 rng(7);
    for (int n = 0; n < 64; ++n) {
        std::vector<std::uint8_t> d(256);
        for (auto& v : d) v = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(Hex(Module(d)), Hex(mapref::Ecc256Inverted(d.data()))) << "sample " << n;
    }
}

// A null block gives the code of nothing; a null destination is left alone.
TEST(Hamming256, NullPointers) {
    const Hamming256 h = hamming_256(nullptr);
    EXPECT_EQ(h.x | h.y | h.c, 0);
    hamming_256_inverted(h, nullptr);
}
