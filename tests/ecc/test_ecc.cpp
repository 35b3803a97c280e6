// Tests of the shared spare-area ECC generators.
//
// Expected bytes come from three sources, none of them the code under test:
//   - the worked examples that define the codes (tables below, bytes as given there);
//   - a reference written here straight from the definitions: every parity computed bit by
//     bit over the bytes it covers, and every output bit placed by a table of parity names
//     laid out exactly as the bit tables of the codes;
//   - closed forms for a single set bit (a one at byte i, bit j sets LPk(bit k of i) and
//     CP(2m + bit m of j)), used to sweep every bit position.
#include "EccGen.h"
#include "Parity3Ref.h"
#include "SamEccRef.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::uint8_t> Bytes;
typedef std::array<std::uint8_t, 3> Ecc3;
typedef std::array<std::uint8_t, 16> Spare16;

// ---------------------------------------------------------------------------------------
// Reference, bit by bit.
namespace ref {

int bit(unsigned v, unsigned n) { return static_cast<int>((v >> n) & 1u); }

// A parity of the code: line parity LPkv, column parity CPj, or a constant zero bit.
struct Name {
    char kind;  // 'L', 'C' or '0'
    int k;      // LP: index bit; CP: number 0..5
    int v;      // LP: 0 or 1
};
Name LP(int k, int v) { return Name{'L', k, v}; }
Name CP(int j) { return Name{'C', j, 0}; }
const Name ZERO{'0', 0, 0};

// Value of one parity over n bytes, straight from its definition.
int parity_of(const std::uint8_t* d, unsigned n, const Name& name) {
    if (name.kind == '0') return 0;
    if (name.kind == 'L') {
        int r = 0;
        for (unsigned i = 0; i < n; ++i)
            if (bit(i, static_cast<unsigned>(name.k)) == name.v)
                for (unsigned j = 0; j < 8; ++j) r ^= bit(d[i], j);
        return r;
    }
    static const unsigned kColumnBits[6][4] = {
        {0, 2, 4, 6}, {1, 3, 5, 7}, {0, 1, 4, 5}, {2, 3, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}};
    unsigned c = 0;
    for (unsigned i = 0; i < n; ++i) c ^= d[i];
    int r = 0;
    for (unsigned b : kColumnBits[name.k]) r ^= bit(c, b);
    return r;
}

// Value of a parity when the only set bit of the block is bit j of byte i.
int single_bit_parity(unsigned i, unsigned j, const Name& name) {
    if (name.kind == '0') return 0;
    if (name.kind == 'L') return bit(i, static_cast<unsigned>(name.k)) == name.v ? 1 : 0;
    // CP(2m + w) covers the column bits whose bit m equals w.
    const unsigned m = static_cast<unsigned>(name.k) / 2, w = static_cast<unsigned>(name.k) % 2;
    return bit(j, m) == static_cast<int>(w) ? 1 : 0;
}

typedef std::function<int(const Name&)> ParityFn;

// The 3-byte layout, each row from bit 7 to bit 0.
const Name kEcc3Layout[3][8] = {
    {LP(3, 1), LP(3, 0), LP(2, 1), LP(2, 0), LP(1, 1), LP(1, 0), LP(0, 1), LP(0, 0)},
    {LP(7, 1), LP(7, 0), LP(6, 1), LP(6, 0), LP(5, 1), LP(5, 0), LP(4, 1), LP(4, 0)},
    {CP(5), CP(4), CP(3), CP(2), CP(1), CP(0), LP(8, 1), LP(8, 0)},
};

Ecc3 pack3(const ParityFn& p, bool invert) {
    Ecc3 out{};
    for (unsigned r = 0; r < 3; ++r) {
        unsigned byte = 0;
        for (unsigned q = 0; q < 8; ++q) byte |= static_cast<unsigned>(p(kEcc3Layout[r][q])) << (7 - q);
        out[r] = static_cast<std::uint8_t>(invert ? ~byte : byte);
    }
    return out;
}

Ecc3 ecc3(const Bytes& d, bool invert) {
    return pack3([&](const Name& n) { return parity_of(d.data(), 512, n); }, invert);
}

// The block read as little-endian 32-bit words: byte i stands where byte i ^ 3 stood.
Ecc3 ecc3_words(const Bytes& d) {
    Bytes w(512);
    for (unsigned i = 0; i < 512; ++i) w[i] = d[i ^ 3u];
    return ecc3(w, false);
}

// The 6-byte layout in spare bytes 8..13; each row lists the parity of the bit pairs
// 7/6, 5/4, 3/2, 1/0 (stream a on the odd bit, stream b on the even bit below it).
const Name kYaffsLayout[6][4] = {
    {LP(4, 0), LP(3, 0), LP(2, 0), LP(1, 0)},
    {LP(0, 0), CP(4), CP(2), CP(0)},
    {LP(1, 1), LP(0, 1), CP(5), CP(3)},
    {CP(1), LP(7, 0), LP(6, 0), LP(5, 0)},
    {ZERO, ZERO, LP(7, 1), LP(6, 1)},
    {LP(5, 1), LP(4, 1), LP(3, 1), LP(2, 1)},
};

Spare16 pack_yaffs(const ParityFn& pa, const ParityFn& pb) {
    Spare16 out;
    out.fill(0xFF);
    for (unsigned r = 0; r < 6; ++r) {
        unsigned byte = 0;
        for (unsigned q = 0; q < 4; ++q) {
            byte |= static_cast<unsigned>(pa(kYaffsLayout[r][q])) << (7 - 2 * q);
            byte |= static_cast<unsigned>(pb(kYaffsLayout[r][q])) << (6 - 2 * q);
        }
        out[8 + r] = static_cast<std::uint8_t>(byte);
    }
    return out;
}

Spare16 yaffs(const Bytes& a, const Bytes& b) {
    return pack_yaffs([&](const Name& n) { return parity_of(a.data(), 256, n); },
                      [&](const Name& n) { return parity_of(b.data(), 256, n); });
}

void split(const Bytes& words, Bytes& a, Bytes& b) {
    a.assign(256, 0);
    b.assign(256, 0);
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned v = words[2 * i] + 256u * words[2 * i + 1];
        for (unsigned j = 0; j < 8; ++j) {
            a[i] = static_cast<std::uint8_t>(a[i] | bit(v, 2 * j + 1) << j);
            b[i] = static_cast<std::uint8_t>(b[i] | bit(v, 2 * j) << j);
        }
    }
}

Spare16 imi6b(const Bytes& words) {
    Bytes a, b;
    split(words, a, b);
    return yaffs(a, b);
}

}  // namespace ref

// ---------------------------------------------------------------------------------------
// Helpers.

Bytes filled(unsigned n, std::uint8_t value) { return Bytes(n, value); }

Bytes with_byte(unsigned n, unsigned index, std::uint8_t value) {
    Bytes d(n, 0);
    d[index] = value;
    return d;
}

// Pseudo-random bytes: x = (x * 1103515245 + 12345) mod 2^31, byte = bits 16..23 of x.
Bytes lcg_bytes(unsigned n, std::uint32_t seed) {
    Bytes d(n);
    std::uint32_t x = seed;
    for (unsigned i = 0; i < n; ++i) {
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        d[i] = static_cast<std::uint8_t>((x >> 16) & 0xFFu);
    }
    return d;
}

Ecc3 gen3(const Bytes& d, bool invert) {
    EccGen3(d.data(), invert);
    return Ecc3{ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Ecc3 gen512(const Bytes& d) {
    make_ecc_512(d.data());
    return Ecc3{ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Ecc3 gen_s(const Bytes& d) {
    Ecc3 out{};
    EccGen_S(d.data(), out.data());
    return out;
}

Spare16 gen_yaffs(const Bytes& a, const Bytes& b) {
    Spare16 out{};
    yaffs_ECCCalculate(a.data(), b.data(), out.data());
    return out;
}

Spare16 gen_imi(const Bytes& d) {
    Spare16 out{};
    EccGen_IMI6B(d.data(), out.data());
    return out;
}

Ecc3 xor3(const Ecc3& x, const Ecc3& y) { return Ecc3{std::uint8_t(x[0] ^ y[0]), std::uint8_t(x[1] ^ y[1]), std::uint8_t(x[2] ^ y[2])}; }

std::string hex(const std::uint8_t* p, unsigned n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& a) { return hex(a.data(), N); }
std::string hex(const Bytes& v) { return hex(v.data(), static_cast<unsigned>(v.size())); }

// Blocks used by the sweeps over many inputs.
std::vector<std::pair<std::string, Bytes>> sample_blocks(unsigned n) {
    std::vector<std::pair<std::string, Bytes>> v;
    v.push_back({"all 0x00", filled(n, 0x00)});
    v.push_back({"all 0xFF", filled(n, 0xFF)});
    v.push_back({"all 0xA5", filled(n, 0xA5)});
    v.push_back({"byte 0 = 0x01", with_byte(n, 0, 0x01)});
    v.push_back({"last byte = 0x80", with_byte(n, n - 1, 0x80)});
    v.push_back({"byte 3 = 0x7F", with_byte(n, 3, 0x7F)});
    v.push_back({"byte 170 = 0x3C", with_byte(n, 170, 0x3C)});
    Bytes ramp(n);
    for (unsigned i = 0; i < n; ++i) ramp[i] = static_cast<std::uint8_t>(i * 7 + 3);
    v.push_back({"ramp i*7+3", ramp});
    Bytes erased_with_header = filled(n, 0xFF);
    erased_with_header[0] = 0x52;
    erased_with_header[1] = 0x4E;
    erased_with_header[2] = 0x00;
    erased_with_header[3] = 0x05;
    v.push_back({"FF page with a 4-byte header", erased_with_header});
    for (std::uint32_t seed : {1u, 2u, 7u, 12345u, 0xDEADBEEFu, 0x13579BDFu, 424242u, 99u})
        v.push_back({"lcg seed " + std::to_string(seed), lcg_bytes(n, seed)});
    return v;
}

// ---------------------------------------------------------------------------------------
// Worked examples.

struct Case3 {
    const char* what;
    Bytes data;
    bool invert;
    Ecc3 expected;
};

TEST(EccGen3, WorkedExamples) {
    const std::vector<Case3> cases = {
        {"512 zero bytes", filled(512, 0x00), false, {0x00, 0x00, 0x00}},
        {"512 zero bytes", filled(512, 0x00), true, {0xFF, 0xFF, 0xFF}},
        {"512 bytes 0xFF", filled(512, 0xFF), false, {0x00, 0x00, 0x00}},
        {"512 bytes 0xFF", filled(512, 0xFF), true, {0xFF, 0xFF, 0xFF}},
        {"byte 0 = 0x01", with_byte(512, 0, 0x01), false, {0x55, 0x55, 0x55}},
        {"byte 0 = 0x01", with_byte(512, 0, 0x01), true, {0xAA, 0xAA, 0xAA}},
        {"byte 511 = 0x80", with_byte(512, 511, 0x80), false, {0xAA, 0xAA, 0xAA}},
        {"byte 256 = 0x01", with_byte(512, 256, 0x01), false, {0x55, 0x55, 0x56}},
    };
    for (const Case3& c : cases) {
        EXPECT_EQ(hex(gen3(c.data, c.invert)), hex(c.expected)) << c.what << (c.invert ? " inverted" : "");
        EXPECT_EQ(hex(ref::ecc3(c.data, c.invert)), hex(c.expected)) << "reference: " << c.what;
        if (c.invert) {
            EXPECT_EQ(hex(gen_s(c.data)), hex(c.expected)) << "EccGen_S: " << c.what;
        }
    }
}

// The GBBM 2.2 spare code: the format's worked examples, a vector computed from its definition
// (byte 1 = 0x01: line parities LPE_0 and LPO_1 .. LPO_8 even except those with index 1, so
// A9 AA AA and an odd block, A0), and a sweep against the bit-by-bit reference with the total
// parity counted bit by bit.
TEST(GetECC, WorkedExamplesAndReference) {
    struct Case {
        const char* what;
        Bytes data;
        std::array<std::uint8_t, 4> expected;
    };
    Bytes ramp(512);
    for (unsigned i = 0; i < 512; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    const std::vector<Case> cases = {
        {"512 zero bytes", filled(512, 0x00), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"512 bytes 0xFF", filled(512, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
        {"byte 0 = 0x01", with_byte(512, 0, 0x01), {0xAA, 0xAA, 0xAA, 0xA0}},
        {"byte 300 = 0x40", with_byte(512, 300, 0x40), {0x5A, 0xA6, 0x59, 0xA0}},
        {"0x00 to 0xFF twice", ramp, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"byte 1 = 0x01", with_byte(512, 1, 0x01), {0xA9, 0xAA, 0xAA, 0xA0}},
        {"byte 7 = 0x03", with_byte(512, 7, 0x03), {0xFF, 0xFF, 0xF3, 0xF0}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 4> out{};
        GetECC(c.data.data(), out.data());
        EXPECT_EQ(hex(out), hex(c.expected)) << c.what;
    }
    for (const auto& s : sample_blocks(512)) {
        std::array<std::uint8_t, 4> out{};
        GetECC(s.second.data(), out.data());
        const Ecc3 lines = ref::ecc3(s.second, true);
        int total = 0;
        for (std::uint8_t b : s.second)
            for (unsigned j = 0; j < 8; ++j) total ^= ref::bit(b, j);
        const std::array<std::uint8_t, 4> want = {lines[0], lines[1], lines[2],
                                                  static_cast<std::uint8_t>(total ? 0xA0 : 0xF0)};
        EXPECT_EQ(hex(out), hex(want)) << s.first;
    }
    std::uint8_t untouched[4] = {1, 2, 3, 4};
    GetECC(nullptr, untouched);
    EXPECT_EQ(hex(untouched, 4), "01 02 03 04");
}

TEST(MakeEcc512, WorkedExamples) {
    const std::vector<Case3> cases = {
        {"byte 3 = 0x01", with_byte(512, 3, 0x01), false, {0x55, 0x55, 0x55}},
        {"byte 0 = 0x01", with_byte(512, 0, 0x01), false, {0x5A, 0x55, 0x55}},
        {"512 zero bytes", filled(512, 0x00), false, {0x00, 0x00, 0x00}},
        {"512 bytes 0xFF", filled(512, 0xFF), false, {0x00, 0x00, 0x00}},
    };
    for (const Case3& c : cases) {
        EXPECT_EQ(hex(gen512(c.data)), hex(c.expected)) << c.what;
        EXPECT_EQ(hex(ref::ecc3_words(c.data)), hex(c.expected)) << "reference: " << c.what;
    }
}

TEST(YaffsEccCalculate, WorkedExamples) {
    struct Case {
        const char* what;
        Bytes a, b;
        Spare16 expected;
    };
    const std::vector<Case> cases = {
        {"zero streams", filled(256, 0), filled(256, 0),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}},
        {"a[0] = 0x01", with_byte(256, 0, 0x01), filled(256, 0),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0x00, 0x2A, 0x00, 0x00, 0xFF, 0xFF}},
        {"b[0] = 0x01", filled(256, 0), with_byte(256, 0, 0x01),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0x00, 0x15, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(gen_yaffs(c.a, c.b)), hex(c.expected)) << c.what;
        EXPECT_EQ(hex(ref::yaffs(c.a, c.b)), hex(c.expected)) << "reference: " << c.what;
    }
}

TEST(StreamSplit, WorkedExamples) {
    struct Case {
        std::uint8_t lo, hi, a, b;
    };
    const Case cases[] = {
        {0x55, 0x55, 0x00, 0xFF},
        {0xFF, 0x00, 0x0F, 0x0F},
        // The same word with its bytes the other way round: byte 2i is the low byte.
        {0x00, 0xFF, 0xF0, 0xF0},
        {0xAA, 0xAA, 0xFF, 0x00},
        {0x02, 0x00, 0x01, 0x00},
        {0x00, 0x80, 0x80, 0x00},
        {0x00, 0x40, 0x00, 0x80},
    };
    for (const Case& c : cases) {
        Bytes words(512, 0);
        for (unsigned i = 0; i < 256; ++i) {
            words[2 * i] = c.lo;
            words[2 * i + 1] = c.hi;
        }
        Bytes a(256, 0x33), b(256, 0x33);
        stream_split(words.data(), a.data(), b.data());
        EXPECT_EQ(hex(a), hex(filled(256, c.a))) << hex(&c.lo, 1) << " " << hex(&c.hi, 1);
        EXPECT_EQ(hex(b), hex(filled(256, c.b))) << hex(&c.lo, 1) << " " << hex(&c.hi, 1);
        Bytes ra, rb;
        ref::split(words, ra, rb);
        EXPECT_EQ(ra, a);
        EXPECT_EQ(rb, b);
    }
}

// The table page of the "RN" replacement scheme without entries: 52 4E 00 00, then 0xFF;
// its 16-byte spare image on a 512 + 16-byte page is given as a worked example.
TEST(EccGenIMI6B, EmptyReplacementTablePage) {
    Bytes page = filled(512, 0xFF);
    page[0] = 0x52;
    page[1] = 0x4E;
    page[2] = 0x00;
    page[3] = 0x00;
    const Spare16 expected = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xAA, 0xAD, 0x01, 0xEA, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(hex(gen_imi(page)), hex(expected));
    EXPECT_EQ(hex(ref::imi6b(page)), hex(expected));
}

// Values worked out with a separate script from the same definitions (the LCG of
// lcg_bytes; seed 1 starts C6 7E 81 6B 4B FB E2 FB).
TEST(EccGenerators, SeparatelyComputedVectors) {
    EXPECT_EQ(hex(lcg_bytes(8, 1)), "C6 7E 81 6B 4B FB E2 FB");
    EXPECT_EQ(hex(lcg_bytes(4, 7)), "6C 4E 74 92");

    struct Case {
        const char* what;
        Bytes data;
        const char* ecc3_false;
        const char* ecc3_true;  // null: not given
        const char* words512;   // null: not given
        const char* imi_8_13;
    };
    Bytes v9 = lcg_bytes(512, 1);
    EXPECT_EQ(v9[511], 0x79);
    v9[511] ^= 0x01;
    const std::vector<Case> cases = {
        {"byte 100 = 0x10", with_byte(512, 100, 0x10), "65 69 95", nullptr, "6A 69 95", "14 51 41 14 00 50"},
        {"lcg seed 1", lcg_bytes(512, 1), "33 3F 3C", "CC C0 C3", "33 3F 3C", "9D D2 8B 7E 00 58"},
        {"lcg seed 7", lcg_bytes(512, 7), "CC 00 33", nullptr, nullptr, "0B 7D DF 5C 07 02"},
        {"lcg seed 1, last byte ^ 0x01", v9, "99 95 6A", "66 6A 95", "96 95 6A", "9D D7 DF 7E 05 0D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(gen3(c.data, false)), c.ecc3_false) << c.what;
        if (c.ecc3_true) {
            EXPECT_EQ(hex(gen3(c.data, true)), c.ecc3_true) << c.what;
            EXPECT_EQ(hex(gen_s(c.data)), c.ecc3_true) << c.what;
        }
        if (c.words512) {
            EXPECT_EQ(hex(gen512(c.data)), c.words512) << c.what;
        }
        const Spare16 s = gen_imi(c.data);
        EXPECT_EQ(hex(s.data() + 8, 6), c.imi_8_13) << c.what;
        EXPECT_EQ(hex(s.data(), 8), "FF FF FF FF FF FF FF FF") << c.what;
        EXPECT_EQ(hex(s.data() + 14, 2), "FF FF") << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Sweeps against the reference.

TEST(EccGen3, MatchesReferenceOnSampleBlocks) {
    for (const auto& s : sample_blocks(512)) {
        EXPECT_EQ(hex(gen3(s.second, false)), hex(ref::ecc3(s.second, false))) << s.first;
        EXPECT_EQ(hex(gen3(s.second, true)), hex(ref::ecc3(s.second, true))) << s.first;
    }
}

TEST(EccGen3, EverySingleBitPosition) {
    for (unsigned i = 0; i < 512; ++i) {
        for (unsigned j = 0; j < 8; ++j) {
            const Bytes d = with_byte(512, i, static_cast<std::uint8_t>(1u << j));
            const Ecc3 expected = ref::pack3([&](const ref::Name& n) { return ref::single_bit_parity(i, j, n); }, false);
            ASSERT_EQ(hex(gen3(d, false)), hex(expected)) << "byte " << i << " bit " << j;
            const Ecc3 inverted = {std::uint8_t(~expected[0]), std::uint8_t(~expected[1]), std::uint8_t(~expected[2])};
            ASSERT_EQ(hex(gen3(d, true)), hex(inverted)) << "byte " << i << " bit " << j;
        }
    }
}

// The uninverted code is linear: one flipped bit on any data changes the ECC by that bit's
// single-bit pattern (one of each parity pair).
TEST(EccGen3, SingleBitFlipOnRandomData) {
    const Bytes base = lcg_bytes(512, 31337);
    const Ecc3 e0 = gen3(base, false);
    const unsigned positions[][2] = {{0, 0}, {1, 1}, {2, 7}, {3, 3}, {64, 5}, {127, 0}, {128, 6},
                                     {255, 7}, {256, 0}, {257, 2}, {300, 4}, {383, 1}, {510, 6}, {511, 7}};
    for (const auto& p : positions) {
        Bytes d = base;
        d[p[0]] = static_cast<std::uint8_t>(d[p[0]] ^ (1u << p[1]));
        const Ecc3 delta = ref::pack3([&](const ref::Name& n) { return ref::single_bit_parity(p[0], p[1], n); }, false);
        EXPECT_EQ(hex(gen3(d, false)), hex(xor3(e0, delta))) << "byte " << p[0] << " bit " << p[1];
        EXPECT_EQ(hex(gen3(d, false)), hex(ref::ecc3(d, false))) << "byte " << p[0] << " bit " << p[1];
    }
}

TEST(EccGen3, ReadsExactly512Bytes) {
    // Bytes outside the block do not take part.
    Bytes big = lcg_bytes(520, 5);
    const Bytes block(big.begin() + 4, big.begin() + 516);
    const Ecc3 expected = ref::ecc3(block, false);
    EccGen3(big.data() + 4, false);
    EXPECT_EQ(hex(ecc_gen, 3), hex(expected));
}

TEST(EccGenS, EqualsInvertedEccGen3AndLeavesResultBufferAlone) {
    for (const auto& s : sample_blocks(512)) {
        const Ecc3 inv = gen3(s.second, true);
        ecc_gen[0] = 0x12;
        ecc_gen[1] = 0x34;
        ecc_gen[2] = 0x56;
        std::uint8_t out[7];
        std::memset(out, 0xC3, sizeof out);
        EccGen_S(s.second.data(), out + 2);
        EXPECT_EQ(hex(out + 2, 3), hex(inv)) << s.first;
        EXPECT_EQ(hex(out + 2, 3), hex(ref::ecc3(s.second, true))) << s.first;
        EXPECT_EQ(out[0], 0xC3);
        EXPECT_EQ(out[1], 0xC3);
        EXPECT_EQ(out[5], 0xC3);
        EXPECT_EQ(out[6], 0xC3);
        EXPECT_EQ(hex(ecc_gen, 3), "12 34 56") << s.first;
    }
}

// The spare of a 2048-byte main area: 0xFF, and each sector's inverted code at 16i + 2..4.
TEST(EccGenSSpare2048, EachSectorsCodeInItsGroup) {
    Bytes main;
    const Bytes sectors[4] = {with_byte(512, 0, 0x01), filled(512, 0xFF),
                              with_byte(512, 511, 0x80), filled(512, 0x00)};
    for (const Bytes& b : sectors) main.insert(main.end(), b.begin(), b.end());
    Bytes want = filled(64, 0xFF);
    // The worked examples: AA AA AA, FF FF FF, (the inverse of AA AA AA) 55 55 55, FF FF FF.
    const std::uint8_t codes[4] = {0xAA, 0xFF, 0x55, 0xFF};
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 3; ++j) want[16 * i + 2 + j] = codes[i];

    // 64 spare bytes and 4 guard bytes the call does not own.
    Bytes spare = filled(68, 0x5A);
    EXPECT_EQ(EccGen_S_Spare2048(main.data(), spare.data(), 64), 0);
    EXPECT_EQ(hex(spare.data(), 64), hex(want));
    EXPECT_EQ(hex(spare.data() + 64, 4), "5A 5A 5A 5A");

    // A spare of 20 bytes holds the first group's code and 0xFF (the second group's code
    // would cross its end); nothing past it is written.
    Bytes small = filled(24, 0x5A);
    EXPECT_EQ(EccGen_S_Spare2048(main.data(), small.data(), 20), 0);
    Bytes want_small = filled(20, 0xFF);
    want_small[2] = want_small[3] = want_small[4] = 0xAA;
    EXPECT_EQ(hex(small.data(), 20), hex(want_small));
    EXPECT_EQ(hex(small.data() + 20, 4), "5A 5A 5A 5A");

    // Null pointers: -1 and nothing written.
    Bytes untouched = filled(64, 0x5A);
    EXPECT_EQ(EccGen_S_Spare2048(nullptr, untouched.data(), 64), -1);
    EXPECT_EQ(EccGen_S_Spare2048(main.data(), nullptr, 64), -1);
    EXPECT_EQ(hex(untouched), hex(filled(64, 0x5A)));
}

TEST(MakeEcc512, MatchesReferenceOnSampleBlocks) {
    for (const auto& s : sample_blocks(512))
        EXPECT_EQ(hex(gen512(s.second)), hex(ref::ecc3_words(s.second))) << s.first;
}

TEST(MakeEcc512, EverySingleBitPosition) {
    for (unsigned i = 0; i < 512; ++i) {
        for (unsigned j = 0; j < 8; ++j) {
            const Bytes d = with_byte(512, i, static_cast<std::uint8_t>(1u << j));
            const Ecc3 expected =
                ref::pack3([&](const ref::Name& n) { return ref::single_bit_parity(i ^ 3u, j, n); }, false);
            ASSERT_EQ(hex(gen512(d)), hex(expected)) << "byte " << i << " bit " << j;
        }
    }
}

// The byte order only moves the line parities of index bits 0 and 1, and only when the
// block has odd total parity; with even total parity both codes agree.
TEST(MakeEcc512, AgreesWithEccGen3ExactlyWhenTotalParityIsEven) {
    for (const auto& s : sample_blocks(512)) {
        unsigned total = 0;
        for (std::uint8_t v : s.second)
            for (unsigned j = 0; j < 8; ++j) total ^= (v >> j) & 1u;
        const Ecc3 a = gen3(s.second, false), b = gen512(s.second);
        if (total == 0) {
            EXPECT_EQ(hex(a), hex(b)) << s.first;
        } else {
            EXPECT_NE(hex(a), hex(b)) << s.first;
        }
        EXPECT_EQ(a[1], b[1]) << s.first;
        EXPECT_EQ(a[2], b[2]) << s.first;
        EXPECT_EQ(a[0] & 0xF0, b[0] & 0xF0) << s.first;
    }
}

TEST(YaffsEccCalculate, MatchesReferenceOnSampleStreams) {
    const auto as = sample_blocks(256);
    for (std::size_t n = 0; n < as.size(); ++n) {
        const auto& a = as[n];
        const auto& b = as[(n * 5 + 3) % as.size()];
        EXPECT_EQ(hex(gen_yaffs(a.second, b.second)), hex(ref::yaffs(a.second, b.second)))
            << "a: " << a.first << ", b: " << b.first;
    }
}

TEST(YaffsEccCalculate, EverySingleBitPositionOfEitherStream) {
    const ref::ParityFn none = [](const ref::Name&) { return 0; };
    for (unsigned i = 0; i < 256; ++i) {
        for (unsigned j = 0; j < 8; ++j) {
            const Bytes one = with_byte(256, i, static_cast<std::uint8_t>(1u << j));
            const Bytes zero = filled(256, 0);
            const ref::ParityFn single = [&](const ref::Name& n) { return ref::single_bit_parity(i, j, n); };
            ASSERT_EQ(hex(gen_yaffs(one, zero)), hex(ref::pack_yaffs(single, none))) << "a byte " << i << " bit " << j;
            ASSERT_EQ(hex(gen_yaffs(zero, one)), hex(ref::pack_yaffs(none, single))) << "b byte " << i << " bit " << j;
        }
    }
}

TEST(YaffsEccCalculate, WritesExactly16Bytes) {
    std::uint8_t out[20];
    std::memset(out, 0x3C, sizeof out);
    const Bytes a = lcg_bytes(256, 8), b = lcg_bytes(256, 9);
    yaffs_ECCCalculate(a.data(), b.data(), out + 2);
    EXPECT_EQ(out[0], 0x3C);
    EXPECT_EQ(out[1], 0x3C);
    EXPECT_EQ(out[18], 0x3C);
    EXPECT_EQ(out[19], 0x3C);
    EXPECT_EQ(hex(out + 2, 16), hex(ref::yaffs(a, b)));
    // Bits 7 to 4 of spare byte 12 carry nothing.
    EXPECT_EQ(out[2 + 12] & 0xF0, 0);
}

TEST(StreamSplit, MatchesReferenceAndWritesExactly256BytesEach) {
    for (const auto& s : sample_blocks(512)) {
        std::vector<std::uint8_t> a(260, 0x77), b(260, 0x77);
        stream_split(s.second.data(), a.data() + 2, b.data() + 2);
        Bytes ra, rb;
        ref::split(s.second, ra, rb);
        EXPECT_EQ(Bytes(a.begin() + 2, a.begin() + 258), ra) << s.first;
        EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 258), rb) << s.first;
        for (unsigned k : {0u, 1u, 258u, 259u}) {
            EXPECT_EQ(a[k], 0x77) << s.first;
            EXPECT_EQ(b[k], 0x77) << s.first;
        }
    }
}

// The word-pointer forms read the words' bytes in memory order, so a word buffer that
// holds the same bytes as a byte buffer gives the same results on every platform.
TEST(StreamSplit, WordFormReadsMemoryBytes) {
    const Bytes d = lcg_bytes(512, 77);
    std::vector<unsigned short> words(256);
    std::memcpy(words.data(), d.data(), 512);
    Bytes a1(256), b1(256), a2(256), b2(256);
    stream_split(d.data(), a1.data(), b1.data());
    stream_split(words.data(), a2.data(), b2.data());
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);

    Spare16 s1{}, s2{};
    EccGen_IMI6B(d.data(), s1.data());
    EccGen_IMI6B(words.data(), s2.data());
    EXPECT_EQ(hex(s1), hex(s2));
}

TEST(EccGenIMI6B, MatchesReferenceOnSampleBlocks) {
    for (const auto& s : sample_blocks(512)) {
        const Spare16 got = gen_imi(s.second);
        EXPECT_EQ(hex(got), hex(ref::imi6b(s.second))) << s.first;
        Bytes a(256), b(256);
        stream_split(s.second.data(), a.data(), b.data());
        EXPECT_EQ(hex(got), hex(gen_yaffs(a, b))) << s.first;
    }
}

// Byte 2i + h, bit j is bit n = 8h + j of word i: stream a's bit (n - 1) / 2 of byte i when
// n is odd, stream b's bit n / 2 when n is even.
TEST(EccGenIMI6B, EverySingleBitPosition) {
    const ref::ParityFn none = [](const ref::Name&) { return 0; };
    for (unsigned p = 0; p < 512; ++p) {
        for (unsigned j = 0; j < 8; ++j) {
            const Bytes d = with_byte(512, p, static_cast<std::uint8_t>(1u << j));
            const unsigned i = p / 2, n = 8 * (p % 2) + j;
            const unsigned stream_bit = n / 2;
            const ref::ParityFn single = [&](const ref::Name& nm) { return ref::single_bit_parity(i, stream_bit, nm); };
            const Spare16 expected = (n % 2) ? ref::pack_yaffs(single, none) : ref::pack_yaffs(none, single);
            ASSERT_EQ(hex(gen_imi(d)), hex(expected)) << "byte " << p << " bit " << j;
        }
    }
}

TEST(EccGenerators, NullPointersWriteNothing) {
    ecc_gen[0] = 0x01;
    ecc_gen[1] = 0x02;
    ecc_gen[2] = 0x03;
    EccGen3(nullptr, true);
    make_ecc_512(nullptr);
    EXPECT_EQ(hex(ecc_gen, 3), "01 02 03");

    const Bytes d = filled(512, 0);
    std::uint8_t out[16];
    std::memset(out, 0x5A, sizeof out);
    EccGen_S(static_cast<const unsigned char*>(nullptr), out);
    EccGen_S(d.data(), nullptr);
    EccGen_IMI6B(static_cast<const unsigned char*>(nullptr), out);
    EccGen_IMI6B(static_cast<const unsigned short*>(nullptr), out);
    EccGen_IMI6B(d.data(), nullptr);
    yaffs_ECCCalculate(nullptr, d.data(), out);
    yaffs_ECCCalculate(d.data(), nullptr, out);
    yaffs_ECCCalculate(d.data(), d.data(), nullptr);
    std::uint8_t a[256], b[256];
    stream_split(static_cast<const unsigned char*>(nullptr), a, b);
    stream_split(d.data(), nullptr, b);
    stream_split(d.data(), a, nullptr);
    EXPECT_EQ(hex(out, 16), hex(filled(16, 0x5A)));
}

// ---------------------------------------------------------------------------------------
// Bit-address parity and its 4-byte code over 512 bytes.

// p0 and p1 straight from the definition: each set data bit at address a = 8 x byte + bit
// toggles, for every address bit k below `bits`, bit k of p1 when bit k of a is 1 and bit k
// of p0 when it is 0.
std::pair<unsigned, unsigned> ref_bit_address(const Bytes& d, unsigned bits) {
    unsigned p0 = 0, p1 = 0;
    for (unsigned a = 0; a < 8 * d.size(); ++a) {
        if (!ref::bit(d[a / 8], a % 8)) continue;
        for (unsigned k = 0; k < bits; ++k) {
            if (ref::bit(a, k))
                p1 ^= 1u << k;
            else
                p0 ^= 1u << k;
        }
    }
    return {p0, p1};
}

std::array<std::uint8_t, 4> get_ecc_val(const Bytes& d) {
    std::array<std::uint8_t, 4> out{};
    GetECCVal(d.data(), out.data());
    return out;
}

// The 4-byte code: p0 then p1, each as a little-endian 16-bit word.
std::array<std::uint8_t, 4> ref_ecc4(const Bytes& d) {
    const auto p = ref_bit_address(d, 12);
    return {std::uint8_t(p.first), std::uint8_t(p.first >> 8), std::uint8_t(p.second),
            std::uint8_t(p.second >> 8)};
}

TEST(GetECCVal, WorkedExamples) {
    struct Case {
        const char* what;
        Bytes data;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"512 zero bytes", filled(512, 0x00), "00 00 00 00"},
        {"512 bytes 0xFF", filled(512, 0xFF), "00 00 00 00"},
        {"bit 0 of byte 0", with_byte(512, 0, 0x01), "FF 0F 00 00"},
        {"bit 0 of byte 1", with_byte(512, 1, 0x01), "F7 0F 08 00"},
        {"bit 1 of byte 0", with_byte(512, 0, 0x02), "FE 0F 01 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(get_ecc_val(c.data)), c.expected) << c.what;
        EXPECT_EQ(hex(ref_ecc4(c.data)), c.expected) << "reference: " << c.what;
    }
}

// A single set bit at address a: p0 = ~a & 0x0FFF, p1 = a.
TEST(GetECCVal, EverySingleBitPosition) {
    for (unsigned a = 0; a < 4096; ++a) {
        const Bytes d = with_byte(512, a / 8, static_cast<std::uint8_t>(1u << (a % 8)));
        const unsigned p0 = ~a & 0x0FFFu;
        const std::array<std::uint8_t, 4> want = {std::uint8_t(p0), std::uint8_t(p0 >> 8),
                                                  std::uint8_t(a), std::uint8_t(a >> 8)};
        ASSERT_EQ(hex(get_ecc_val(d)), hex(want)) << "address " << a;
    }
}

TEST(GetECCVal, MatchesReferenceOnSampleBlocks) {
    std::vector<std::pair<std::string, Bytes>> blocks = sample_blocks(512);
    blocks.push_back({"lcg seed 1", lcg_bytes(512, 1)});
    blocks.push_back({"lcg seed 99", lcg_bytes(512, 99)});
    for (const auto& s : blocks) EXPECT_EQ(hex(get_ecc_val(s.second)), hex(ref_ecc4(s.second))) << s.first;
}

// The routine's other widths: 11 bits over 256 bytes, 6 bits over 8 bytes, and lengths that
// are no power of two, against the definition.
TEST(BitAddressParity, OtherBlockSizes) {
    struct Size {
        unsigned bytes, bits;
    } sizes[] = {{256, 11}, {8, 6}, {1, 3}, {3, 5}, {100, 10}, {512, 12}};
    for (const Size& z : sizes) {
        for (std::uint32_t seed : {1u, 5u, 77u}) {
            const Bytes d = lcg_bytes(z.bytes, seed);
            const BitAddressParity p = bit_address_parity(d.data(), z.bytes);
            const auto want = ref_bit_address(d, z.bits);
            EXPECT_EQ(p.p0, want.first) << z.bytes << " bytes, seed " << seed;
            EXPECT_EQ(p.p1, want.second) << z.bytes << " bytes, seed " << seed;
        }
    }
    const BitAddressParity none = bit_address_parity(nullptr, 512);
    EXPECT_EQ(none.p0 | none.p1, 0u);
    std::uint8_t out[4] = {1, 2, 3, 4};
    GetECCVal(nullptr, out);
    EXPECT_EQ(hex(out, 4), "01 02 03 04");
}

// The 256-byte and 8-byte codes pack the same parities inverted (W = (~p0 & 0x7FF) << 12 |
// (~p1 & 0x7FF), most significant byte first; and (~Q & 1) << 6 | (~p0 & 0x3F), 0x40 |
// (~p1 & 0x3F) with Q the parity of all 64 bits). Packed here from the bit-by-bit parities.
std::array<std::uint8_t, 3> ref_ecc256(const Bytes& d) {
    const auto p = ref_bit_address(d, 11);
    const unsigned w = (~p.first & 0x7FFu) << 12 | (~p.second & 0x7FFu);
    return {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)};
}
std::array<std::uint8_t, 2> ref_ecc8(const Bytes& d) {
    const auto p = ref_bit_address(d, 6);
    unsigned q = 0;
    for (std::uint8_t b : d)
        for (unsigned k = 0; k < 8; ++k) q ^= ref::bit(b, k);
    return {std::uint8_t((~q & 1u) << 6 | (~p.first & 0x3Fu)),
            std::uint8_t(0x40u | (~p.second & 0x3Fu))};
}

// Their worked examples: from the two generators, from the reference, and packed from the
// routine.
TEST(BitAddressParity, WorkedExamplesOfTheInvertedForms) {
    Bytes abc256 = filled(256, 0);
    abc256[0] = 'a';
    abc256[1] = 'b';
    abc256[2] = 'c';
    const std::vector<std::pair<Bytes, const char*>> w256 = {
        {filled(256, 0), "7F F7 FF"},
        {with_byte(256, 0, 0x01), "00 07 FF"},
        {with_byte(256, 1, 0x01), "00 87 F7"},
        {with_byte(256, 0, 0x80), "00 77 F8"},
        {abc256, "7F 47 F4"},
    };
    for (const auto& c : w256) {
        std::uint8_t ecc[3] = {};
        make_ecc_256_ECC2(ecc, c.first.data());
        EXPECT_EQ(hex(ecc, 3), c.second);
        EXPECT_EQ(hex(ref_ecc256(c.first)), c.second);
        const BitAddressParity p = bit_address_parity(c.first.data(), 256);
        const unsigned w = (~p.p0 & 0x7FFu) << 12 | (~p.p1 & 0x7FFu);
        const std::uint8_t out[3] = {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)};
        EXPECT_EQ(hex(out, 3), c.second);
    }
    Bytes abc8 = filled(8, 0);
    abc8[0] = 'a';
    abc8[1] = 'b';
    abc8[2] = 'c';
    const std::vector<std::pair<Bytes, const char*>> w8 = {
        {filled(8, 0), "7F 7F"}, {with_byte(8, 0, 0x01), "00 7F"}, {with_byte(8, 1, 0x01), "08 77"}, {abc8, "74 74"}};
    for (const auto& c : w8) {
        std::uint8_t ecc[2] = {};
        make_ecc_8_ECC2(ecc, c.first.data());
        EXPECT_EQ(hex(ecc, 2), c.second);
        EXPECT_EQ(hex(ref_ecc8(c.first)), c.second);
        const BitAddressParity p = bit_address_parity(c.first.data(), 8);
        const unsigned q = (p.p0 ^ p.p1) & 1u;
        const std::uint8_t out[2] = {std::uint8_t((~q & 1u) << 6 | (~p.p0 & 0x3Fu)),
                                     std::uint8_t(0x40u | (~p.p1 & 0x3Fu))};
        EXPECT_EQ(hex(out, 2), c.second);
    }
}

// Both generators against the reference: every single bit, the sample blocks and random
// blocks; null pointers write nothing.
TEST(BitAddressParity, InvertedFormsMatchReference) {
    for (unsigned a = 0; a < 2048; ++a) {
        const Bytes d = with_byte(256, a / 8, static_cast<std::uint8_t>(1u << (a % 8)));
        std::uint8_t ecc[3];
        make_ecc_256_ECC2(ecc, d.data());
        ASSERT_EQ(hex(ecc, 3), hex(ref_ecc256(d))) << "address " << a;
    }
    std::vector<std::pair<std::string, Bytes>> blocks = sample_blocks(256);
    for (std::uint32_t seed : {3u, 41u, 1234u}) blocks.push_back({"lcg", lcg_bytes(256, seed)});
    for (const auto& b : blocks) {
        std::uint8_t ecc[3];
        make_ecc_256_ECC2(ecc, b.second.data());
        EXPECT_EQ(hex(ecc, 3), hex(ref_ecc256(b.second))) << b.first;
        for (unsigned off = 0; off + 8 <= 256; off += 56) {
            const Bytes d(b.second.begin() + off, b.second.begin() + off + 8);
            std::uint8_t e8[2];
            make_ecc_8_ECC2(e8, d.data());
            EXPECT_EQ(hex(e8, 2), hex(ref_ecc8(d))) << b.first << " at " << off;
        }
    }
    std::uint8_t out[3] = {1, 2, 3};
    make_ecc_256_ECC2(out, nullptr);
    make_ecc_8_ECC2(out, nullptr);
    make_ecc_256_ECC2(nullptr, blocks[0].second.data());
    make_ecc_8_ECC2(nullptr, blocks[0].second.data());
    EXPECT_EQ(hex(out, 3), "01 02 03");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The 3-byte parity code of up to 255 bytes, as its ECC word (tools_calculate_ecc).

namespace {

// The code written from its definition, independently of the generators.
std::uint32_t ref_parity3_word(const Bytes& d) {
    return parity3ref::EccWord(d.data(), static_cast<unsigned>(d.size()));
}

std::string word_hex(std::uint32_t w) {
    const std::uint8_t b[4] = {std::uint8_t(w >> 24), std::uint8_t(w >> 16), std::uint8_t(w >> 8),
                               std::uint8_t(w)};
    return hex(b, 4);
}

std::uint32_t parity3(const Bytes& d) {
    return tools_calculate_ecc(d.data(), static_cast<unsigned char>(d.size()));
}

}  // namespace

// The worked examples ("abc"; 128 bytes of 0xFF) and vectors worked out with a separate
// script from the definition: the management page's address of block 65 on this build's
// device, and the lengths around the 4-byte rule (the same bytes with one more byte give
// other line parities).
TEST(Parity3Code, WorkedAndSeparatelyComputedVectors) {
    struct Case {
        const char* what;
        Bytes data;
        const char* word;
    };
    const std::vector<Case> cases = {
        {"\"abc\"", {0x61, 0x62, 0x63}, "00 0F 00 03"},
        {"128 bytes 0xFF", filled(128, 0xFF), "00 00 00 00"},
        {"address 00 10 40 00", {0x00, 0x10, 0x40, 0x00}, "00 0C 00 0F"},
        {"address 00 14 C0 00", {0x00, 0x14, 0xC0, 0x00}, "00 3F 00 00"},
        {"address 02 94 C0 00", {0x02, 0x94, 0xC0, 0x00}, "00 03 00 03"},
        {"4 bytes 01 00 00 00", {0x01, 0x00, 0x00, 0x00}, "00 15 00 05"},
        {"5 bytes 01 00 00 00 00", {0x01, 0x00, 0x00, 0x00, 0x00}, "00 15 15 55"},
        {"4 bytes 10 20 30 40", {0x10, 0x20, 0x30, 0x40}, "00 29 00 09"},
        {"5 bytes 10 20 30 40 50", {0x10, 0x20, 0x30, 0x40, 0x50}, "00 25 15 59"},
        {"1 byte 0x80", {0x80}, "00 2A 00 05"},
        {"255 bytes 0, 1, ..., 254", [] {
             Bytes d(255);
             for (unsigned i = 0; i < 255; ++i) d[i] = static_cast<std::uint8_t>(i);
             return d;
         }(), "00 00 00 00"},
        {"no bytes", {}, "00 00 00 00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(word_hex(parity3(c.data)), c.word) << c.what;
        EXPECT_EQ(word_hex(ref_parity3_word(c.data)), c.word) << "reference: " << c.what;
    }
    EXPECT_EQ(tools_calculate_ecc(nullptr, 5), 0u);
}

// Every length from 0 to 255 on pseudo-random and patterned data, and every single set bit
// at the lengths where the rule changes and at the longest, against the reference: bytes
// past the length never count, and index bit 7 never does.
TEST(Parity3Code, MatchesTheDefinitionAtEveryLength) {
    const Bytes random = lcg_bytes(256, 2024);
    Bytes ramp(256);
    for (unsigned i = 0; i < 256; ++i) ramp[i] = static_cast<std::uint8_t>(i * 13 + 1);
    for (unsigned n = 0; n <= 255; ++n) {
        const Bytes* const sources[] = {&random, &ramp};
        for (const Bytes* src : sources) {
            const Bytes d(src->begin(), src->begin() + n);
            // The buffer holds one more byte than the length: it must not take part.
            ASSERT_EQ(tools_calculate_ecc(src->data(), static_cast<unsigned char>(n)),
                      ref_parity3_word(d))
                << "length " << n;
        }
    }
    for (unsigned n : {1u, 2u, 3u, 4u, 5u, 6u, 128u, 129u, 255u}) {
        for (unsigned i = 0; i < n; ++i) {
            for (unsigned j = 0; j < 8; ++j) {
                const Bytes d = with_byte(n, i, static_cast<std::uint8_t>(1u << j));
                ASSERT_EQ(word_hex(parity3(d)), word_hex(ref_parity3_word(d)))
                    << "length " << n << " byte " << i << " bit " << j;
            }
        }
    }
    // Bytes 128 apart share their line parities: swapping them leaves the code as it is.
    Bytes a = filled(200, 0xFF), b = a;
    a[5] = 0x00;
    b[133] = 0x00;
    EXPECT_EQ(parity3(a), parity3(b));
}

// ---------------------------------------------------------------------------------------
// The XSR control pages' code: P(k, v) over bit addresses, packed per word size.


Ecc3 sam(const Bytes& d, unsigned word_size) {
    Ecc3 out{};
    GetSAMECC(d.data(), out.data(), word_size);
    return out;
}

// Vectors of the format (all 0xFF, bit 0 of byte 0, bit 0 of byte 1) and vectors computed
// separately from its table; each also against the bit-by-bit form of the table.
TEST(GetSAMECC, WorkedAndSeparatelyComputedVectors) {
    struct Case {
        const char* what;
        Bytes data;
        const char* x8;
        const char* x16;
    };
    Bytes ramp(512);
    for (unsigned i = 0; i < 512; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    const std::vector<Case> cases = {
        {"512 bytes 0xFF", filled(512, 0xFF), "FF FF FF", "FF FF FF"},
        {"512 zero bytes", filled(512, 0x00), "FF FF FF", "FF FF FF"},
        {"byte 0 = 0x01", with_byte(512, 0, 0x01), "AA AA AA", "AA AA AA"},
        {"byte 1 = 0x01", with_byte(512, 1, 0x01), "AA AA 9A", "AA AA A6"},
        {"byte 2 = 0x01", with_byte(512, 2, 0x01), "AA AA 6A", "AA AA 9A"},
        {"byte 5 = 0x10", with_byte(512, 5, 0x10), "A9 AA 96", "AA AA 65"},
        {"byte 300 = 0x40", with_byte(512, 300, 0x40), "65 9A A5", "99 66 69"},
        {"0x00 to 0xFF twice", ramp, "FF FF FF", "FF FF FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(sam(c.data, 1)), c.x8) << c.what;
        EXPECT_EQ(hex(sam(c.data, 2)), c.x16) << c.what;
        EXPECT_EQ(hex(samref::Ecc(c.data, false)), c.x8) << "reference: " << c.what;
        EXPECT_EQ(hex(samref::Ecc(c.data, true)), c.x16) << "reference: " << c.what;
    }
    for (const auto& s : sample_blocks(512)) {
        EXPECT_EQ(hex(sam(s.second, 1)), hex(samref::Ecc(s.second, false))) << s.first;
        EXPECT_EQ(hex(sam(s.second, 2)), hex(samref::Ecc(s.second, true))) << s.first;
    }
    // Null pointers and other word sizes write nothing.
    std::uint8_t out[3] = {1, 2, 3};
    GetSAMECC(nullptr, out, 1);
    GetSAMECC(filled(512, 0).data(), out, 4);
    EXPECT_EQ(hex(out, 3), "01 02 03");
}
