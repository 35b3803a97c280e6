// The formats of these replacement schemes computed here from their definitions alone: the
// 16-byte spare image of the IMI table page (its two 256-byte streams and their line and column
// parities, bit by bit), the "RN" table page, the replacements of an area handed out from its
// top down, and the replaced-block mark.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "schemes_replacement/RbaRef.h"

namespace imiref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
const std::uint32_t kNone = 0xFFFFFFFFu;

// The parities of one 256-byte stream: lp[k][0] / lp[k][1] the parity of the bits of the bytes
// whose index has bit k = 0 / = 1 (k = 0..7); cp[0..5] = CP0..CP5, the parity of the bits at
// places {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7}, {0,1,2,3}, {4,5,6,7} of every byte.
struct StreamParity {
    unsigned lp[8][2] = {};
    unsigned cp[6] = {};
};

inline StreamParity ParityOf(const std::uint8_t* d) {
    StreamParity p;
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (!((d[i] >> b) & 1u)) continue;
            for (unsigned k = 0; k < 8; ++k) p.lp[k][(i >> k) & 1u] ^= 1u;
            p.cp[(b & 1u) ? 1 : 0] ^= 1u;
            p.cp[(b & 2u) ? 3 : 2] ^= 1u;
            p.cp[(b & 4u) ? 5 : 4] ^= 1u;
        }
    return p;
}

// The spare image of 512 bytes: word i = byte 2i + 256 x byte 2i + 1; stream a takes its odd
// bits (bit 2k + 1 as bit k), stream b its even bits (bit 2k as bit k). Bytes 0-7 and 14-15 are
// FF; bytes 8-13 pair a's parity on bit 2n + 1 with b's on bit 2n, by the table (bit 7/6 first):
//   8: LP40 LP30 LP20 LP10   9: LP00 CP4 CP2 CP0   10: LP11 LP01 CP5 CP3
//   11: CP1 LP70 LP60 LP50   12: 0 0 LP71 LP61      13: LP51 LP41 LP31 LP21
inline Bytes SpareImage(const std::uint8_t* page) {
    std::uint8_t a[256], b[256];
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned v = page[2 * i] | (page[2 * i + 1] << 8);
        a[i] = b[i] = 0;
        for (unsigned k = 0; k < 8; ++k) {
            a[i] = static_cast<std::uint8_t>(a[i] | (((v >> (2 * k + 1)) & 1u) << k));
            b[i] = static_cast<std::uint8_t>(b[i] | (((v >> (2 * k)) & 1u) << k));
        }
    }
    const StreamParity pa = ParityOf(a), pb = ParityOf(b);
    // Each out byte: four parities, the first on bits 7 (a) and 6 (b), the last on bits 1, 0.
    // A parity is named by kind (0 line, 1 column, 2 zero) and index.
    struct Bit {
        int kind, k, side;
    };
    const Bit table[6][4] = {
        {{0, 4, 0}, {0, 3, 0}, {0, 2, 0}, {0, 1, 0}},
        {{0, 0, 0}, {1, 4, 0}, {1, 2, 0}, {1, 0, 0}},
        {{0, 1, 1}, {0, 0, 1}, {1, 5, 0}, {1, 3, 0}},
        {{1, 1, 0}, {0, 7, 0}, {0, 6, 0}, {0, 5, 0}},
        {{2, 0, 0}, {2, 0, 0}, {0, 7, 1}, {0, 6, 1}},
        {{0, 5, 1}, {0, 4, 1}, {0, 3, 1}, {0, 2, 1}},
    };
    auto get = [](const StreamParity& p, const Bit& x) -> unsigned {
        return x.kind == 0 ? p.lp[x.k][x.side] : x.kind == 1 ? p.cp[x.k] : 0u;
    };
    Bytes out(16, 0xFF);
    for (unsigned o = 0; o < 6; ++o) {
        unsigned v = 0;
        for (unsigned q = 0; q < 4; ++q) {
            const unsigned hi = 7 - 2 * q;
            v |= get(pa, table[o][q]) << hi;
            v |= get(pb, table[o][q]) << (hi - 1);
        }
        out[8 + o] = static_cast<std::uint8_t>(v);
    }
    return out;
}

// The replacements of the listed blocks in ascending order: each takes the next unlisted block
// from `top` downward while one is left at or above `low`; none (kNone) after.
inline std::vector<std::uint32_t> DownwardReplacements(const BadSet& bad, std::uint32_t top,
                                                       std::uint32_t low) {
    std::vector<std::uint32_t> r;
    std::int64_t next = top;
    for (std::size_t j = 0; j < bad.size(); ++j) {
        while (next >= low && bad.count(static_cast<std::uint32_t>(next))) --next;
        r.push_back(next >= low ? static_cast<std::uint32_t>(next--) : kNone);
    }
    return r;
}

// The "RN" page of `page_bytes` bytes: 52 4E, the count and the {bad, replacement} pairs 16-bit
// most significant byte first, 0xFF, and the spare image of bytes 0-511 in the last 16 bytes.
inline Bytes RnPage(const BadSet& bad, const std::vector<std::uint32_t>& repl,
                    std::size_t page_bytes) {
    Bytes p = rbaref::PairTablePage(0x52, 0x4E, bad, repl, page_bytes);
    const Bytes spare = SpareImage(p.data());
    for (std::size_t i = 0; i < 16; ++i) p[page_bytes - 16 + i] = spare[i];
    return p;
}

// Bytes from .. from + n - 1 of `b`.
inline Bytes Slice(const Bytes& b, std::size_t from, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The image page with the replaced-block mark of logical block `l` in spare bytes 0-3 (at
// `main_bytes`): its low 16 bits low byte first (`high_first` false) or high byte first, then
// 00 00.
inline Bytes Marked(Bytes page, std::uint32_t main_bytes, std::uint32_t l, bool high_first) {
    page[main_bytes + 0] = static_cast<std::uint8_t>(high_first ? l >> 8 : l);
    page[main_bytes + 1] = static_cast<std::uint8_t>(high_first ? l : l >> 8);
    page[main_bytes + 2] = 0;
    page[main_bytes + 3] = 0;
    return page;
}

}  // namespace imiref
