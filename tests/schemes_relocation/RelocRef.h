// Reference computations of the relocation tests, written from the formats' own tables: the
// 6-byte sector ECC bit by bit (words, the two streams, each parity by its definition, the
// packing order), the NR table's bytes, and a page's ECC bytes in the spare area.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace relocref {

using Bytes = std::vector<std::uint8_t>;
using Ecc = std::array<std::uint8_t, 6>;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The ECC of the 512 bytes at d, word size 1 (low byte first) or 2 (high byte first).
inline Ecc SectorEcc(const std::uint8_t* d, unsigned word_size) {
    std::uint8_t stream[2][256];  // [0] even word bits, [1] odd word bits
    for (unsigned w = 0; w < 256; ++w) {
        const unsigned word = word_size == 1 ? d[2 * w] + 256u * d[2 * w + 1]
                                             : 256u * d[2 * w] + d[2 * w + 1];
        stream[0][w] = stream[1][w] = 0;
        for (unsigned m = 0; m < 8; ++m) {
            stream[0][w] |= static_cast<std::uint8_t>(((word >> (2 * m)) & 1u) << m);
            stream[1][w] |= static_cast<std::uint8_t>(((word >> (2 * m + 1)) & 1u) << m);
        }
    }
    // Parity q of a stream in the packing order CP0 CP2 CP4 LP00..LP70 CP1 CP3 CP5 LP01..LP71.
    auto parity = [](const std::uint8_t* x, unsigned q) {
        auto bits = [](std::uint8_t v, std::initializer_list<unsigned> which) {
            unsigned p = 0;
            for (unsigned b : which) p ^= (v >> b) & 1u;
            return p;
        };
        unsigned p = 0;
        for (unsigned w = 0; w < 256; ++w) {
            const std::uint8_t v = x[w];
            switch (q) {
                case 0: p ^= bits(v, {0, 2, 4, 6}); break;   // CP0
                case 1: p ^= bits(v, {0, 1, 4, 5}); break;   // CP2
                case 2: p ^= bits(v, {0, 1, 2, 3}); break;   // CP4
                case 11: p ^= bits(v, {1, 3, 5, 7}); break;  // CP1
                case 12: p ^= bits(v, {2, 3, 6, 7}); break;  // CP3
                case 13: p ^= bits(v, {4, 5, 6, 7}); break;  // CP5
                default: {
                    const bool set = q >= 14;
                    const unsigned n = set ? q - 14 : q - 3;
                    if (((w >> n) & 1u) == (set ? 1u : 0u))
                        p ^= bits(v, {0, 1, 2, 3, 4, 5, 6, 7});
                }
            }
        }
        return p;
    };
    Ecc e{};
    for (unsigned q = 0; q < 22; ++q) {
        for (unsigned st = 0; st < 2; ++st) {
            const unsigned bit = 2 * q + st;
            e[bit / 8] |= static_cast<std::uint8_t>(parity(stream[st], q) << (bit % 8));
        }
    }
    return e;
}

// The NR table's bytes: header, count, pairs, in the 8-bit form or every word exchanged.
inline Bytes NrTable(const Pairs& pairs, bool swapped) {
    Bytes b;
    auto put16 = [&](std::uint32_t v) {
        const std::uint8_t lo = static_cast<std::uint8_t>(v), hi = static_cast<std::uint8_t>(v >> 8);
        if (swapped) {
            b.push_back(hi);
            b.push_back(lo);
        } else {
            b.push_back(lo);
            b.push_back(hi);
        }
    };
    b.push_back(swapped ? 0x52 : 0x4E);
    b.push_back(swapped ? 0x4E : 0x52);
    put16(static_cast<std::uint32_t>(pairs.size()));
    for (const auto& p : pairs) {
        put16(p.first);
        put16(p.second);
    }
    return b;
}

// The page's sector ECCs put into its spare area at 40 + 6k (pairs exchanged with word size 2).
inline void PutPageEcc(Bytes& page, std::uint32_t main_bytes, unsigned word_size) {
    for (std::uint32_t k = 0; k < main_bytes / 512; ++k) {
        const Ecc e = SectorEcc(page.data() + 512 * k, word_size);
        for (unsigned i = 0; i < 6; ++i)
            page[main_bytes + 40 + 6 * k + i] = e[word_size == 2 ? i ^ 1u : i];
    }
}

}  // namespace relocref
