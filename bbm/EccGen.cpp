// Spare-area ECC generators shared by the bad-block schemes (see EccGen.h for the codes).
//
// Every generator is one pass over the block. A byte of odd parity flips the total parity
// and XORs its index into an accumulator; afterwards bit k of the accumulator is LPk1 and,
// since LPk0 ^ LPk1 is the total parity, LPk0 = LPk1 ^ total. The column parities come from
// the XOR of all bytes. Everything is done on bytes, so no native word order enters.
#include "EccGen.h"

unsigned char ecc_gen[3];

namespace {

const unsigned kBlockBytes = 512;
const unsigned kStreamBytes = 256;
// EccGen_S_Spare2048: four sectors, one 16-byte spare group each, the code at byte 2 of it.
const unsigned kSpareSectors = 4;
const unsigned kSpareGroupBytes = 16;
const unsigned kSpareEccOffset = 2;

// Parity of a 4-bit value.
const unsigned char kNibbleParity[16] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0};

constexpr unsigned parity8(unsigned v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

// Bit j (0..5) = CPj of a column sum c.
constexpr unsigned column_parities(unsigned c) {
    return parity8(c & 0x55u) | parity8(c & 0xAAu) << 1 | parity8(c & 0x33u) << 2 |
           parity8(c & 0xCCu) << 3 | parity8(c & 0x0Fu) << 4 | parity8(c & 0xF0u) << 5;
}

// Line and column parities of a block, in the form described at the top of the file.
struct Parities {
    unsigned index_xor_acc = 0;  // XOR of the (remapped) indices of odd-parity bytes
    unsigned total = 0;          // parity of the whole block
    unsigned column = 0;         // XOR of all bytes
};

// Pass over n bytes; the line parities use byte index i ^ index_map, so that index_map 3
// gives the parities of a block read as little-endian 32-bit words.
Parities block_parities(const unsigned char* d, unsigned n, unsigned index_map) {
    Parities p;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned v = d[i];
        p.column ^= v;
        const unsigned odd = kNibbleParity[v & 0x0Fu] ^ kNibbleParity[v >> 4];
        if (odd) {
            p.index_xor_acc ^= i ^ index_map;
            p.total ^= 1u;
        }
    }
    return p;
}

// The line parities of index bits 0..bits-1: bit 2k = LPk0, bit 2k + 1 = LPk1.
unsigned line_parities(const Parities& p, unsigned bits) {
    unsigned line = 0;
    for (unsigned k = 0; k < bits; ++k) {
        const unsigned lp1 = (p.index_xor_acc >> k) & 1u;
        line |= (lp1 ^ p.total) << (2 * k) | lp1 << (2 * k + 1);
    }
    return line;
}

// The 3-byte layout: for k = 0..3 LPk0 at bit 2k and LPk1 at bit 2k + 1 of byte 0, the
// same for k = 4..7 in byte 1; byte 2 holds LP80, LP81, then CP0..CP5 in bits 2..7.
void pack3(const Parities& p, bool invert, unsigned char* out) {
    const unsigned line = line_parities(p, 9);
    const unsigned mask = invert ? 0xFFu : 0x00u;
    out[0] = static_cast<unsigned char>((line & 0xFFu) ^ mask);
    out[1] = static_cast<unsigned char>(((line >> 8) & 0xFFu) ^ mask);
    out[2] = static_cast<unsigned char>((((line >> 16) & 0x03u) | column_parities(p.column) << 2) ^
                                        mask);
}

// Parity identifiers of one stream: LPk0 = 2k, LPk1 = 2k + 1 (k = 0..7), CPj = 16 + j.
// The set of a stream is a 22-bit mask with bit id = that parity: the 256-byte core's y, x
// and the CP bits of its c, in that order.
constexpr int LP(int k, int v) { return 2 * k + v; }
constexpr int CP(int j) { return 16 + j; }
const int kZero = -1;

unsigned stream_parity_set(const unsigned char* d) {
    const Hamming256 h = hamming_256(d);
    return static_cast<unsigned>(h.y) | static_cast<unsigned>(h.x) << 8 |
           (static_cast<unsigned>(h.c) & 0x3Fu) << CP(0);
}

// Spare bytes 8..13: for each byte, the parity carried by the bit pairs 7/6, 5/4, 3/2, 1/0
// (stream a on the upper, odd bit of each pair, stream b on the lower, even bit).
const int kYaffsLayout[6][4] = {
    {LP(4, 0), LP(3, 0), LP(2, 0), LP(1, 0)}, {LP(0, 0), CP(4), CP(2), CP(0)},
    {LP(1, 1), LP(0, 1), CP(5), CP(3)},       {CP(1), LP(7, 0), LP(6, 0), LP(5, 0)},
    {kZero, kZero, LP(7, 1), LP(6, 1)},       {LP(5, 1), LP(4, 1), LP(3, 1), LP(2, 1)},
};

// The 6-byte code's ecc[0..5]: for each byte, the parity carried by the bit pairs 1/0, 3/2,
// 5/4, 7/6 (the even stream on the lower, even bit of each pair, the odd stream on the upper).
const int kMonahansLayout[6][4] = {
    {CP(0), CP(2), CP(4), LP(0, 0)},          {LP(1, 0), LP(2, 0), LP(3, 0), LP(4, 0)},
    {LP(5, 0), LP(6, 0), LP(7, 0), CP(1)},    {CP(3), CP(5), LP(0, 1), LP(1, 1)},
    {LP(2, 1), LP(3, 1), LP(4, 1), LP(5, 1)}, {LP(6, 1), LP(7, 1), kZero, kZero},
};

// Gathers the bits of v at positions first, first + 2, ..., first + 14 into bits 0..7.
unsigned gather_alternate_bits(unsigned v, unsigned first) {
    unsigned x = (v >> first) & 0x5555u;
    x = (x | (x >> 1)) & 0x3333u;
    x = (x | (x >> 2)) & 0x0F0Fu;
    x = (x | (x >> 4)) & 0x00FFu;
    return x;
}

}  // namespace

Hamming256 hamming_256(const unsigned char* data) {
    Hamming256 h = {0, 0, 0};
    if (!data) return h;
    const Parities p = block_parities(data, kStreamBytes, 0);
    const unsigned line = line_parities(p, 8);
    h.x = static_cast<unsigned char>(line >> 8);
    h.y = static_cast<unsigned char>(line);
    h.c = static_cast<unsigned char>(column_parities(p.column) | p.total << 6);
    return h;
}

void hamming_256_set_clear(const unsigned char* data, unsigned char* out) {
    if (!data || !out) return;
    const Hamming256 h = hamming_256(data);
    const unsigned line = static_cast<unsigned>(h.x) << 8 | h.y;  // bit 2k LPk0, 2k + 1 LPk1
    unsigned set = 0, clear = 0;
    for (unsigned i = 0; i < 3; ++i) {
        set |= ((h.c >> (2 * i + 1)) & 1u) << i;
        clear |= ((h.c >> (2 * i)) & 1u) << i;
    }
    for (unsigned k = 0; k < 8; ++k) {
        set |= ((line >> (2 * k + 1)) & 1u) << (k + 3);
        clear |= ((line >> (2 * k)) & 1u) << (k + 3);
    }
    out[0] = static_cast<unsigned char>(set);
    out[1] = static_cast<unsigned char>(set >> 8);
    out[2] = static_cast<unsigned char>(clear);
    out[3] = static_cast<unsigned char>(clear >> 8);
}

void hamming_256_inverted(const Hamming256& h, unsigned char* out) {
    if (!out) return;
    out[0] = static_cast<unsigned char>(~h.x);
    out[1] = static_cast<unsigned char>(~h.y);
    out[2] = static_cast<unsigned char>((~static_cast<unsigned>(h.c) << 2 | 3u) & 0xFFu);
}

void EccGen3(const unsigned char* data, bool invert) {
    if (!data) return;
    pack3(block_parities(data, kBlockBytes, 0), invert, ecc_gen);
}

void EccGen_S(const unsigned char* data, unsigned char* out) {
    if (!data || !out) return;
    pack3(block_parities(data, kBlockBytes, 0), true, out);
}

void GetECC(const unsigned char* data, unsigned char* out) {
    if (!data || !out) return;
    const Parities p = block_parities(data, kBlockBytes, 0);
    pack3(p, true, out);
    out[3] = p.total ? 0xA0 : 0xF0;
}

int EccGen_S_Spare2048(const unsigned char* data, unsigned char* spare, unsigned spare_bytes) {
    return EccGen_S_SpareGroups(data, spare, spare_bytes, kSpareEccOffset);
}

int EccGen_S_SpareGroups(const unsigned char* data, unsigned char* spare, unsigned spare_bytes,
                         unsigned offset) {
    if (!data || !spare) return -1;
    for (unsigned n = 0; n < spare_bytes; ++n) spare[n] = 0xFF;
    for (unsigned i = 0; i < kSpareSectors; ++i) {
        const unsigned at = kSpareGroupBytes * i + offset;
        if (offset > kSpareGroupBytes - 3 || at + 3 > spare_bytes) break;
        EccGen_S(data + kBlockBytes * i, spare + at);
    }
    return 0;
}

void make_ecc_512(const unsigned char* data) {
    if (!data) return;
    pack3(block_parities(data, kBlockBytes, 3), false, ecc_gen);
}

std::uint32_t tools_calculate_ecc(const unsigned char* data, unsigned char length) {
    if (!data) return 0;
    const Parities p = block_parities(data, length, 0);
    // Index bits 0 and 1 only for up to 4 bytes, bits 0..6 otherwise (bit 7 never counts).
    const unsigned line = line_parities(p, length > 4 ? 7 : 2);
    return static_cast<std::uint32_t>(column_parities(p.column)) << 16 |
           static_cast<std::uint32_t>((line >> 8) & 0x3Fu) << 8 | (line & 0xFFu);
}

void stream_split(const unsigned char* bytes, unsigned char* a, unsigned char* b) {
    if (!bytes || !a || !b) return;
    for (unsigned i = 0; i < kStreamBytes; ++i) {
        const unsigned v =
            static_cast<unsigned>(bytes[2 * i]) | static_cast<unsigned>(bytes[2 * i + 1]) << 8;
        a[i] = static_cast<unsigned char>(gather_alternate_bits(v, 1));
        b[i] = static_cast<unsigned char>(gather_alternate_bits(v, 0));
    }
}

void stream_split(const unsigned short* words, unsigned char* a, unsigned char* b) {
    // The words are read as the bytes they occupy in memory (byte 2i low, 2i + 1 high).
    stream_split(reinterpret_cast<const unsigned char*>(words), a, b);
}

void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* out) {
    if (!a || !b || !out) return;
    const unsigned set_a = stream_parity_set(a);
    const unsigned set_b = stream_parity_set(b);
    for (unsigned n = 0; n < 16; ++n) out[n] = 0xFF;
    for (unsigned r = 0; r < 6; ++r) {
        unsigned byte = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const int id = kYaffsLayout[r][q];
            if (id == kZero) continue;
            byte |= ((set_a >> id) & 1u) << (7 - 2 * q) | ((set_b >> id) & 1u) << (6 - 2 * q);
        }
        out[8 + r] = static_cast<unsigned char>(byte);
    }
}

void EccGen_IMI6B(const unsigned char* bytes, unsigned char* out) {
    if (!bytes || !out) return;
    unsigned char a[kStreamBytes];
    unsigned char b[kStreamBytes];
    stream_split(bytes, a, b);
    yaffs_ECCCalculate(a, b, out);
}

void EccGen_IMI6B(const unsigned short* words, unsigned char* out) {
    EccGen_IMI6B(reinterpret_cast<const unsigned char*>(words), out);
}

void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char word_size) {
    if (!data || !ecc || (word_size != 1 && word_size != 2)) return;
    // Word size 2 takes each word high byte first: the same split over the pairs exchanged.
    unsigned char swapped[kBlockBytes];
    const unsigned char* words = data;
    if (word_size == 2) {
        for (unsigned i = 0; i < kBlockBytes; i += 2) {
            swapped[i] = data[i + 1];
            swapped[i + 1] = data[i];
        }
        words = swapped;
    }
    unsigned char odd[kStreamBytes];
    unsigned char even[kStreamBytes];
    stream_split(words, odd, even);
    const unsigned set_o = stream_parity_set(odd);
    const unsigned set_e = stream_parity_set(even);
    for (unsigned r = 0; r < 6; ++r) {
        unsigned byte = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const int id = kMonahansLayout[r][q];
            if (id == kZero) continue;
            byte |= ((set_e >> id) & 1u) << (2 * q) | ((set_o >> id) & 1u) << (2 * q + 1);
        }
        ecc[r] = static_cast<unsigned char>(byte);
    }
}

BitAddressParity bit_address_parity(const unsigned char* data, unsigned bytes) {
    BitAddressParity r = {0, 0};
    if (!data || bytes == 0) return r;
    // The address's bits 0..2 are the bit number, its higher bits the byte index: p1 holds
    // the XOR of the odd-parity bytes' indices above the bit-number parities of the column
    // sum (bit j: the sum's bits whose number has bit j set); p0 = p1 ^ the whole parity.
    const Parities p = block_parities(data, bytes, 0);
    const unsigned c = p.column;
    r.p1 = p.index_xor_acc << 3 | parity8(c & 0xAAu) | parity8(c & 0xCCu) << 1 |
           parity8(c & 0xF0u) << 2;
    unsigned bits = 3;
    while (bits < 32 && ((bytes - 1u) >> (bits - 3)) != 0) ++bits;
    const unsigned mask = bits < 32 ? (1u << bits) - 1u : 0xFFFFFFFFu;
    r.p0 = (r.p1 ^ (p.total ? mask : 0u)) & mask;
    return r;
}

void GetECCVal(const unsigned char* data, unsigned char* ecc) {
    if (!data || !ecc) return;
    const BitAddressParity p = bit_address_parity(data, kBlockBytes);
    ecc[0] = static_cast<unsigned char>(p.p0);
    ecc[1] = static_cast<unsigned char>(p.p0 >> 8);
    ecc[2] = static_cast<unsigned char>(p.p1);
    ecc[3] = static_cast<unsigned char>(p.p1 >> 8);
}

void GetSAMECC(const unsigned char* data, unsigned char* out, unsigned word_size) {
    if (!data || !out || (word_size != 1 && word_size != 2)) return;
    // The k of each byte's pairs from bit 7 down, for the 8-bit form; the 16-bit form takes
    // each k one higher.
    static const unsigned kPairs[3][4] = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};
    const BitAddressParity p = bit_address_parity(data, kBlockBytes);
    for (unsigned i = 0; i < 3; ++i) {
        unsigned byte = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned k = (kPairs[i][q] + word_size - 1) % 12;
            byte |= ((p.p1 >> k) & 1u) << (7 - 2 * q) | ((p.p0 >> k) & 1u) << (6 - 2 * q);
        }
        out[i] = static_cast<unsigned char>(~byte);
    }
}

void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
    if (!data || !ecc) return;
    const BitAddressParity p = bit_address_parity(data, 256);
    const unsigned w = (~p.p0 & 0x7FFu) << 12 | (~p.p1 & 0x7FFu);
    ecc[0] = static_cast<unsigned char>(w >> 16);
    ecc[1] = static_cast<unsigned char>(w >> 8);
    ecc[2] = static_cast<unsigned char>(w);
}

void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
    if (!data || !ecc) return;
    const BitAddressParity p = bit_address_parity(data, 8);
    const unsigned q = (p.p0 ^ p.p1) & 1u;  // the parity of all 64 bits
    ecc[0] = static_cast<unsigned char>((~q & 1u) << 6 | (~p.p0 & 0x3Fu));
    ecc[1] = static_cast<unsigned char>(0x40u | (~p.p1 & 0x3Fu));
}

void make_ecc_512byte(const unsigned char* data, unsigned char* out) { EccGen_S(data, out); }

void make_ecc_256word(const unsigned char* data, unsigned char* out) {
    if (!data || !out) return;
    // One pass over the bytes: byte index 2i + h is half h of word i, so the index bits from
    // 1 up are the word index, and bit 0 of the accumulator (the odd-parity bytes at odd
    // indices) is the parity of the high bytes. The bit places 0..7 of both halves are those
    // of the byte's column sum.
    const Parities p = block_parities(data, kBlockBytes, 0);
    Parities words = p;
    words.index_xor_acc = p.index_xor_acc >> 1;
    const unsigned high = p.index_xor_acc & 1u;
    const unsigned column = column_parities(p.column) | (high ^ p.total) << 6 | high << 7;
    const unsigned w = ~(line_parities(words, 8) | column << 16) & 0xFFFFFFu;
    out[0] = static_cast<unsigned char>(w);
    out[1] = static_cast<unsigned char>(w >> 8);
    out[2] = static_cast<unsigned char>(w >> 16);
}

void make_ecc_3byte(const unsigned char* data, unsigned length, unsigned char* out) {
    if (!data || !out || length == 0 || length > 8) return;
    const Parities p = block_parities(data, length, 0);
    const unsigned w = ~(line_parities(p, 3) | column_parities(p.column) << 8) & 0xFFFFu;
    out[0] = static_cast<unsigned char>(w);
    out[1] = static_cast<unsigned char>(w >> 8);
}

namespace {

// Bits k of the Q (clear) and P (set) parities side by side: Q in bit 0, P in bit 1.
unsigned qp(const BitAddressParity& p, unsigned k) {
    return (p.p0 >> k & 1u) | (p.p1 >> k & 1u) << 1;
}

}  // namespace

void Make4BYTEECC(const unsigned char* data, unsigned char* ecc) {
    if (!data || !ecc) return;
    // Byte j of word w holds the word's bits 8 x (3 - j) up: its bits' word addresses are their
    // byte addresses with address bits 3 and 4 inverted, which exchanges P and Q for k = 3, 4.
    BitAddressParity p = bit_address_parity(data, kBlockBytes);
    const unsigned swap = (p.p0 ^ p.p1) & 0x18u;
    p.p0 ^= swap;
    p.p1 ^= swap;
    unsigned b0 = 0, b1 = 0;
    for (unsigned k = 0; k < 4; ++k) {
        b0 |= qp(p, 3 + k) << (2 * k);
        b1 |= qp(p, 7 + k) << (2 * k);
    }
    const unsigned b2 = qp(p, 11) | qp(p, 0) << 2 | qp(p, 1) << 4 | qp(p, 2) << 6;
    const unsigned b3 = (qp(p, 11) | qp(p, 11) << 2) << 4;
    ecc[0] = static_cast<unsigned char>(~b0);
    ecc[1] = static_cast<unsigned char>(~b1);
    ecc[2] = static_cast<unsigned char>(~b2);
    ecc[3] = static_cast<unsigned char>(b3 ^ 0xF0u);
}

void Make2BYTEECC(const unsigned char* data, unsigned char* ecc) {
    if (!data || !ecc) return;
    const BitAddressParity p = bit_address_parity(data, 4);
    unsigned b0 = 0;
    for (unsigned k = 0; k < 4; ++k) b0 |= qp(p, 1 + k) << (2 * k);
    const unsigned b1 = qp(p, 0) << 6;
    ecc[0] = static_cast<unsigned char>(~b0);
    ecc[1] = static_cast<unsigned char>(~b1 & 0xFCu);
}

void CalculateSpareData(const unsigned char* page, unsigned char* spare) {
    if (!page || !spare) return;
    static const unsigned char kFrame[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    0,
                                             0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0xFF, 0xFC};
    for (unsigned i = 0; i < 16; ++i) spare[i] = kFrame[i];
    Make4BYTEECC(page, spare + 4);
    Make2BYTEECC(spare + 4, spare + 12);
}

unsigned mphalnand_ECCCalculate(const unsigned char* data, unsigned long len) {
    if (!data) return 0;
    unsigned x = 0, p = 0;
    for (unsigned long i = 0; i < len; ++i) {
        x ^= data[i];
        if (parity8(data[i])) p ^= static_cast<unsigned>(i);
    }
    const auto bit = [x](unsigned k) { return x >> k & 1u; };
    const unsigned e0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
    const unsigned e1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    const unsigned e2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
    const unsigned e3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return e0 | e1 << 1 | e2 << 2 | e3 << 3 | p << 4;
}

void GenerateEcc(const unsigned char* data, unsigned len, unsigned char* out) {
    if (!data || !out || len % 4 != 0 || len > 256) return;
    unsigned lp[6][2] = {}, cp[5][2] = {};
    for (unsigned i = 0; i < len / 4; ++i) {
        const unsigned long w = static_cast<unsigned long>(data[4 * i]) |
                                static_cast<unsigned long>(data[4 * i + 1]) << 8 |
                                static_cast<unsigned long>(data[4 * i + 2]) << 16 |
                                static_cast<unsigned long>(data[4 * i + 3]) << 24;
        unsigned par = 0;
        for (unsigned p = 0; p < 32; ++p) {
            const unsigned b = static_cast<unsigned>(w >> p & 1u);
            par ^= b;
            for (unsigned j = 0; j < 5; ++j) cp[j][p >> j & 1u] ^= b;
        }
        for (unsigned k = 0; k < 6; ++k) lp[k][i >> k & 1u] ^= par;
    }
    unsigned long W =
        lp[0][0] | lp[0][1] << 1 | cp[0][0] << 2 | cp[0][1] << 3 | cp[1][0] << 4 | cp[1][1] << 5;
    for (unsigned k = 1; k < 6; ++k)
        W |= static_cast<unsigned long>(lp[k][0]) << (6 + 2 * (k - 1)) |
             static_cast<unsigned long>(lp[k][1]) << (7 + 2 * (k - 1));
    for (unsigned j = 2; j < 5; ++j)
        W |= static_cast<unsigned long>(cp[j][0]) << (18 + 2 * (j - 2)) |
             static_cast<unsigned long>(cp[j][1]) << (19 + 2 * (j - 2));
    W = ~W;
    out[0] = static_cast<unsigned char>(W);
    out[1] = static_cast<unsigned char>(W >> 8);
    out[2] = static_cast<unsigned char>(W >> 16);
}
