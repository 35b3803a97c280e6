// The pages of the skip schemes that write at the top of the device, computed here from their
// formats alone: the sector codes bit by bit, the walks over a bad-block set by counting, the
// header and boot pages field by field.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

namespace topref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// A sector code written from its definition, one data bit at a time: the block is `units`
// units of `unit_bits` bits (8, or 16 read least significant byte first); for every set bit of
// unit u at place b, the line parity of each index bit k of u (LPk0 when that bit is 0, LPk1
// when 1) and the column parity of each place bit j of b flip. Bit 2k + v of the code is LPkv
// (k < index_bits), bit column_at + 2j + v is CPjv (j < place_bits); then every bit of the
// code's `code_bits` is inverted.
inline std::uint32_t RefCode(const std::uint8_t* d, unsigned units, unsigned unit_bits,
                             unsigned index_bits, unsigned place_bits, unsigned column_at,
                             unsigned code_bits) {
    unsigned lp[16][2] = {}, cp[4][2] = {};
    for (unsigned u = 0; u < units; ++u) {
        const unsigned bytes = unit_bits / 8;
        unsigned value = 0;
        for (unsigned i = 0; i < bytes; ++i) value |= static_cast<unsigned>(d[u * bytes + i]) << (8 * i);
        for (unsigned b = 0; b < unit_bits; ++b) {
            if (!((value >> b) & 1u)) continue;
            for (unsigned k = 0; k < index_bits; ++k) lp[k][(u >> k) & 1u] ^= 1u;
            for (unsigned j = 0; j < place_bits; ++j) cp[j][(b >> j) & 1u] ^= 1u;
        }
    }
    std::uint32_t w = 0;
    for (unsigned k = 0; k < index_bits; ++k)
        w |= static_cast<std::uint32_t>(lp[k][0]) << (2 * k) |
             static_cast<std::uint32_t>(lp[k][1]) << (2 * k + 1);
    for (unsigned j = 0; j < place_bits; ++j)
        w |= static_cast<std::uint32_t>(cp[j][0]) << (column_at + 2 * j) |
             static_cast<std::uint32_t>(cp[j][1]) << (column_at + 2 * j + 1);
    const std::uint32_t mask = code_bits == 32 ? 0xFFFFFFFFu : (1u << code_bits) - 1u;
    return ~w & mask;
}

// The three codes as their layouts state them.
inline std::uint32_t Code512Byte(const std::uint8_t* d) { return RefCode(d, 512, 8, 9, 3, 18, 24); }
inline std::uint32_t Code256Word(const std::uint8_t* d) { return RefCode(d, 256, 16, 8, 4, 16, 24); }
inline std::uint32_t Code3Byte(const std::uint8_t* d, unsigned n) {
    return RefCode(d, n, 8, 3, 3, 8, 16);
}

inline void PutLe(Bytes& p, std::size_t at, std::uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint32_t GetLe32(const Bytes& p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

// Where logical block v lands under the skip rule from block 0: the (v + 1)-th block not in
// `bad`, counted without bound.
inline std::uint32_t SkipOf(const BadSet& bad, std::uint32_t v) {
    std::uint64_t good = 0;
    for (std::uint64_t b = 0;; ++b) {
        if (bad.count(static_cast<std::uint32_t>(b))) continue;
        if (good++ == v) return static_cast<std::uint32_t>(b);
    }
}

// The (k + 1)-th block not in `bad` counting down from `top`; none (0xFFFFFFFF) below 0.
inline std::uint32_t FromTop(const BadSet& bad, std::uint32_t top, std::uint32_t k) {
    std::uint32_t seen = 0;
    for (std::int64_t b = top; b >= 0; --b) {
        if (bad.count(static_cast<std::uint32_t>(b))) continue;
        if (seen++ == k) return static_cast<std::uint32_t>(b);
    }
    return 0xFFFFFFFFu;
}

// Byte offset of boot record i.
inline std::uint32_t RecordAt(std::uint32_t i) {
    return 96 + 48 * i + (96 + 48 * i > 512 ? 16 : 0);
}

// The sector codes of sectors 0 .. sectors - 1 of a buffer of 528-byte sectors: the 3-byte
// code of the data (`code` of its 512 bytes) at 518..520, and with `spare` the 2-byte code of
// bytes 512..517 at 521 and 522, least significant byte first.
template <class Code>
void PutSectorCodes(Bytes& p, unsigned sectors, Code code, bool spare) {
    for (unsigned k = 0; k < sectors; ++k) {
        const std::size_t at = 528u * k;
        PutLe(p, at + 518, code(p.data() + at), 3);
        if (spare) PutLe(p, at + 521, Code3Byte(p.data() + at + 512, 6), 2);
    }
}

}  // namespace topref
