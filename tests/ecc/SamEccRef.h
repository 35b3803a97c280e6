// The 3-byte code of the XSR control pages written from its table alone: P(k, v), the parity
// of the data bits whose bit address 8 x byte + bit has bit k equal to v, counted bit by bit,
// placed bit 7 first as the table prints it for each word size, every bit inverted. Shared by
// the code's own tests and those of the pages that carry it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace samref {

inline int P(const std::uint8_t* d, unsigned n, unsigned k, unsigned v) {
    int p = 0;
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = 0; j < 8; ++j)
            if ((((8 * i + j) >> k) & 1u) == v) p ^= (d[i] >> j) & 1;
    return p;
}

// 512 bytes at d; wide: the 16-bit device's table.
inline std::array<std::uint8_t, 3> Ecc(const std::uint8_t* d, bool wide) {
    static const unsigned k8[3][8][2] = {
        {{8, 1}, {8, 0}, {7, 1}, {7, 0}, {6, 1}, {6, 0}, {5, 1}, {5, 0}},
        {{0, 1}, {0, 0}, {11, 1}, {11, 0}, {10, 1}, {10, 0}, {9, 1}, {9, 0}},
        {{4, 1}, {4, 0}, {3, 1}, {3, 0}, {2, 1}, {2, 0}, {1, 1}, {1, 0}}};
    static const unsigned k16[3][8][2] = {
        {{9, 1}, {9, 0}, {8, 1}, {8, 0}, {7, 1}, {7, 0}, {6, 1}, {6, 0}},
        {{1, 1}, {1, 0}, {0, 1}, {0, 0}, {11, 1}, {11, 0}, {10, 1}, {10, 0}},
        {{5, 1}, {5, 0}, {4, 1}, {4, 0}, {3, 1}, {3, 0}, {2, 1}, {2, 0}}};
    const auto& t = wide ? k16 : k8;
    std::array<std::uint8_t, 3> out{};
    for (unsigned b = 0; b < 3; ++b) {
        unsigned v = 0;
        for (unsigned q = 0; q < 8; ++q) v |= static_cast<unsigned>(P(d, 512, t[b][q][0], t[b][q][1])) << (7 - q);
        out[b] = static_cast<std::uint8_t>(~v);
    }
    return out;
}

inline std::array<std::uint8_t, 3> Ecc(const std::vector<std::uint8_t>& d, bool wide) { return Ecc(d.data(), wide); }

}  // namespace samref
