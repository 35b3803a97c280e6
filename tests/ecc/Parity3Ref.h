// An independent form of the 3-byte parity code of up to 255 bytes, written from its
// definition (accumulators per index bit, parities of the accumulated bytes), as its ECC word
// 00 column high low. Shared by the code's own tests and those of the pages that carry it.
#pragma once
#include <cstdint>

namespace parity3ref {

// The 3-byte parity code as its definition reads, as the ECC word 00 column high low.
inline std::uint32_t EccWord(const std::uint8_t* d, unsigned n) {
    unsigned x = 0, l[7][2] = {};
    for (unsigned i = 0; i < n; ++i) {
        x ^= d[i];
        l[0][i & 1u] ^= d[i];
        l[1][(i >> 1) & 1u] ^= d[i];
        if (n > 4)
            for (unsigned k = 2; k < 7; ++k) l[k][(i >> k) & 1u] ^= d[i];
    }
    auto bit = [](unsigned v, unsigned j) { return (v >> j) & 1u; };
    auto parity = [&](unsigned v) {
        unsigned p = 0;
        for (unsigned j = 0; j < 8; ++j) p ^= bit(v, j);
        return p;
    };
    const unsigned cp[6] = {bit(x, 0) ^ bit(x, 2) ^ bit(x, 4) ^ bit(x, 6),
                            bit(x, 1) ^ bit(x, 3) ^ bit(x, 5) ^ bit(x, 7),
                            bit(x, 0) ^ bit(x, 1) ^ bit(x, 4) ^ bit(x, 5),
                            bit(x, 2) ^ bit(x, 3) ^ bit(x, 6) ^ bit(x, 7),
                            bit(x, 0) ^ bit(x, 1) ^ bit(x, 2) ^ bit(x, 3),
                            bit(x, 4) ^ bit(x, 5) ^ bit(x, 6) ^ bit(x, 7)};
    unsigned lp[14] = {};
    for (unsigned k = 0; k < (n > 4 ? 7u : 2u); ++k) {
        lp[2 * k] = parity(l[k][0]);
        lp[2 * k + 1] = parity(l[k][1]);
    }
    unsigned column = 0, high = 0, low = 0;
    for (unsigned j = 0; j < 6; ++j) column |= cp[j] << j;
    for (unsigned j = 0; j < 6; ++j) high |= lp[8 + j] << j;
    for (unsigned j = 0; j < 8; ++j) low |= lp[j] << j;
    return column << 16 | high << 8 | low;
}

}  // namespace parity3ref
