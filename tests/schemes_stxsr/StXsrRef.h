// The ST XSR control pages computed here from their format alone, for the tests to compare the
// module's pages with: the 528-byte headers, partition pages and replacement tables, their
// spare bytes by geometry (the 3-byte codes computed bit by bit), the 16-bit exchange, the BMS
// blank page and the A, B composition of the served pages.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "ecc/SamEccRef.h"
#include "schemes_gbbm2/Gbbm2Ref.h"

namespace stxsrref {

using Bytes = std::vector<std::uint8_t>;
using Map = std::map<std::uint32_t, std::uint32_t>;

const std::size_t kPage = 528;

inline void Le16(Bytes& p, std::size_t at, std::uint32_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline Bytes Header(const char* sig, std::uint32_t age, std::uint32_t alt) {
    Bytes p(kPage, 0xFF);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    Le16(p, 8, age);
    Le16(p, 10, alt);
    for (int i = 12; i < 20; ++i) p[i] = 0;
    return p;
}

struct Entry {
    std::uint32_t w[4];
};
inline Bytes Partitions(const std::vector<Entry>& e) {
    Bytes p(kPage, 0xFF);
    const char* sig = "XSRPARTI";
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    Le32(p, 8, 0x00011000);
    Le32(p, 12, static_cast<std::uint32_t>(e.size()));
    for (std::size_t i = 0; i < e.size(); ++i)
        for (int w = 0; w < 4; ++w) Le32(p, 16 + 16 * i + 4 * w, e[i].w[w]);
    return p;
}

// FE FC flag 00, then {b, map[b] - s} of the listed b with lo <= b < end.
inline Bytes Table(std::uint8_t flag, const std::set<std::uint32_t>& bad, const Map& map,
                   std::uint32_t lo, std::uint32_t end, std::uint32_t s) {
    Bytes p(kPage, 0xFF);
    p[0] = 0xFE;
    p[1] = 0xFC;
    p[2] = flag;
    p[3] = 0;
    std::size_t at = 4;
    for (std::uint32_t b : bad) {
        if (b < lo || b >= end) continue;
        Le16(p, at, b);
        Le16(p, at + 2, map.at(b) - s);
        at += 4;
    }
    return p;
}

enum class Geo { X8, X16, Large8, Large16 };

// Spare bytes of kind k at byte 512.
inline void Spare(Bytes& p, Geo g, int k, std::uint32_t rba, std::uint32_t dev_blocks, std::uint32_t ppb) {
    switch (g) {
        case Geo::X8: gbbm2ref::Spare512(p, k <= 3 ? k : 4, rba, dev_blocks, ppb); return;
        case Geo::X16: p[512 + 5] = 0xFE; return;
        case Geo::Large8:
        case Geo::Large16: {
            p[512 + 5] = 0xFE;
            const auto e = samref::Ecc(p.data(), g == Geo::Large16);
            for (int i = 0; i < 3; ++i) p[520 + i] = e[i];
            return;
        }
    }
}

inline bool Wide(Geo g) { return g == Geo::X16 || g == Geo::Large16; }

inline void Finish(Bytes& p, Geo g, int k, std::uint32_t rba, std::uint32_t dev_blocks, std::uint32_t ppb,
                   bool hw_swap) {
    Spare(p, g, k, rba, dev_blocks, ppb);
    if (Wide(g) && !hw_swap) gbbm2ref::Swap16(p);
}

inline Bytes Bms(int kind, Geo g, bool hw_swap) {
    Bytes p(kPage, 0xFF);
    if (kind == 100 || kind == 200 || kind == 300) {
        p[0] = 0xFE;
        p[1] = 0xFC;
        p[2] = kind == 200 ? 0x02 : 0x01;
        p[3] = 0x00;
    }
    p[512 + 5] = 0xFE;
    const auto e = samref::Ecc(p.data(), Wide(g));
    for (int i = 0; i < 3; ++i) p[520 + i] = e[i];
    if (Wide(g) && !hw_swap) gbbm2ref::Swap16(p);
    return p;
}

// The served page of A and B on a main area of `main` bytes (512, 1024 or 2048) and `page`
// bytes: sectors and their spare groups, the first half from A, the second from B.
inline Bytes Compose(const Bytes& a, const Bytes& b, std::size_t main, std::size_t page) {
    Bytes p(page, 0xFF);
    const std::size_t n = main / 512;
    for (std::size_t i = 0; i < n; ++i) {
        const Bytes& from = n == 1 || i < n / 2 ? a : b;
        for (std::size_t j = 0; j < 512; ++j) p[512 * i + j] = from[j];
        for (std::size_t j = 0; j < 16; ++j) p[main + 16 * i + j] = from[512 + j];
    }
    return p;
}

}  // namespace stxsrref
