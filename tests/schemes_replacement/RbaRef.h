// The replacement-area formats computed here from their definitions alone, for the tests to
// compare the module's pages and layouts with: the 3-byte ECC bit by bit, the RBA map page,
// the replacements of a reserve block by block, and the user block of a logical block.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

namespace rbaref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// The 3-byte ECC of 512 bytes, one data bit at a time: LPk0 / LPk1 (k = 0..8) the parity of
// the bits of the bytes whose index bit k is 0 / 1; CP0..CP5 the parity of the bits at bit
// positions {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} of every byte;
// byte 0 = LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00, byte 1 = LP71 .. LP40, byte 2 = CP5 CP4
// CP3 CP2 CP1 CP0 LP81 LP80 (bit 7 first); every bit complemented when inverted.
inline void Ecc3(const std::uint8_t* d, bool invert, std::uint8_t out[3]) {
    unsigned lp[9][2] = {};
    unsigned cp[6] = {};
    for (unsigned i = 0; i < 512; ++i) {
        for (unsigned b = 0; b < 8; ++b) {
            if (!((d[i] >> b) & 1u)) continue;
            for (unsigned k = 0; k < 9; ++k) lp[k][(i >> k) & 1u] ^= 1u;
            cp[(b & 1u) ? 1 : 0] ^= 1u;
            cp[(b & 2u) ? 3 : 2] ^= 1u;
            cp[(b & 4u) ? 5 : 4] ^= 1u;
        }
    }
    unsigned b0 = 0, b1 = 0;
    for (unsigned k = 0; k < 4; ++k) b0 |= (lp[k][0] << (2 * k)) | (lp[k][1] << (2 * k + 1));
    for (unsigned k = 4; k < 8; ++k) b1 |= (lp[k][0] << (2 * (k - 4))) | (lp[k][1] << (2 * (k - 4) + 1));
    unsigned b2 = lp[8][0] | (lp[8][1] << 1);
    for (unsigned c = 0; c < 6; ++c) b2 |= cp[c] << (c + 2);
    const unsigned mask = invert ? 0xFFu : 0u;
    out[0] = static_cast<std::uint8_t>(b0 ^ mask);
    out[1] = static_cast<std::uint8_t>(b1 ^ mask);
    out[2] = static_cast<std::uint8_t>(b2 ^ mask);
}

// The replacements of the listed blocks in ascending order: each takes the next block from
// `first` upward that is not listed, while one is left below `end`; none (0xFFFFFFFF) after.
inline std::vector<std::uint32_t> UpwardReplacements(const BadSet& bad, std::uint32_t first,
                                                     std::uint32_t end) {
    std::vector<std::uint32_t> r;
    std::uint32_t next = first;
    for (std::size_t j = 0; j < bad.size(); ++j) {
        while (next < end && bad.count(next)) ++next;
        r.push_back(next < end ? next++ : 0xFFFFFFFFu);
    }
    return r;
}

// A table page of `page_bytes` bytes: the two header bytes, the count and the {bad, replacement}
// pairs 16-bit most significant byte first, 0xFF after them.
inline Bytes PairTablePage(std::uint8_t h0, std::uint8_t h1, const BadSet& bad,
                           const std::vector<std::uint32_t>& repl, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    p[0] = h0;
    p[1] = h1;
    p[2] = static_cast<std::uint8_t>(bad.size() >> 8);
    p[3] = static_cast<std::uint8_t>(bad.size());
    std::size_t at = 4, j = 0;
    for (std::uint32_t b : bad) {
        const std::uint32_t v[2] = {b, repl[j++]};
        for (std::uint32_t x : v) {
            p[at++] = static_cast<std::uint8_t>(x >> 8);
            p[at++] = static_cast<std::uint8_t>(x);
        }
    }
    return p;
}

// The RBA map page of `page_bytes` bytes: the table page with FD FE, and the ECC of bytes 0-511
// in the last three bytes.
inline Bytes RbaMapPage(const BadSet& bad, const std::vector<std::uint32_t>& repl,
                        std::size_t page_bytes) {
    Bytes p = PairTablePage(0xFD, 0xFE, bad, repl, page_bytes);
    Ecc3(p.data(), false, &p[page_bytes - 3]);
    return p;
}

// The block of user block L: UBA start + L, plus the RBA when the UBA starts at or below the
// RBA and the block reaches it.
inline std::uint32_t UserBlock(std::uint32_t uba, std::uint32_t rba, std::uint32_t rba_blocks,
                               std::uint32_t l) {
    const std::uint32_t b = uba + l;
    return uba <= rba && b >= rba ? b + rba_blocks : b;
}

}  // namespace rbaref
