// The linear bad-block table page computed here from its description alone, for the tests to
// compare the module's bytes with: the parity as a plain polynomial division of M(x) x^8 by
// g(x) over GF(2^9) (GaloisRef.h), symbols and parity bytes cut and packed bit by bit.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "GaloisRef.h"

namespace linbbtref {

using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kPageBytes = 528;

// GF(2^9) of x^9 + x^4 + 1.
using Field = gfref::Field<9, 0x211>;

// Bit `i` of the little-endian bit stream of `bytes`, each byte inverted.
inline std::uint32_t InvertedBit(const std::uint8_t* bytes, std::size_t i) {
    return ((~bytes[i / 8]) >> (i % 8)) & 1u;
}

// The nine stored parity bytes of bytes 0..518 of `page`: 462 symbols of 9 bits from the
// inverted stream (the last has 3 bits), M(x) x^8 mod g(x) by long division, the remainder's
// coefficients of x^7 down to x^0 into a 72-bit stream 9 bits each, least significant first,
// each of its 9 bytes inverted.
inline Bytes Parity(const std::uint8_t* page) {
    const std::size_t streamBits = 519 * 8;
    const std::size_t symbols = (streamBits + 8) / 9;  // 462
    std::vector<std::uint32_t> msg(symbols, 0);
    for (std::size_t k = 0; k < symbols; ++k)
        for (std::size_t j = 0; j < 9 && 9 * k + j < streamBits; ++j)
            msg[k] |= InvertedBit(page, 9 * k + j) << j;
    const std::vector<std::uint32_t> rem = Field::Remainder(msg, Field::Generator(1, 8));
    // rem[0] is the coefficient of x^7, rem[7] that of x^0.
    Bytes out(9, 0);
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t j = 0; j < 9; ++j)
            if ((rem[r] >> j) & 1u) out[(9 * r + j) / 8] |= 1u << ((9 * r + j) % 8);
    for (std::uint8_t& b : out) b = static_cast<std::uint8_t>(~b);
    return out;
}

// The whole page of a device with these bad blocks, on a bus of `word_bytes` (1 or 2).
inline Bytes Page(const std::set<std::uint32_t>& bad, unsigned word_bytes) {
    Bytes p(kPageBytes, 0xFF);
    for (std::uint32_t b : bad) p[b / 4] &= static_cast<std::uint8_t>(~(3u << (2 * (b % 4))));
    const std::uint8_t sig8[] = {'B', 'b', 't', '0'};
    for (unsigned i = 0; i < 4; ++i) p[512 + i] = word_bytes == 2 ? sig8[i ^ 1] : sig8[i];
    p[word_bytes == 2 ? 517 : 516] = 0x01;
    const Bytes par = Parity(p.data());
    for (unsigned i = 0; i < 9; ++i) p[519 + i] = par[i];
    return p;
}

}  // namespace linbbtref
