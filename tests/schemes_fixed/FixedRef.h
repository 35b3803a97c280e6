// The fixed layouts of "JCH 2500 Series", "Skip with BB Table" and "Skip BBM", their table pages
// and the table's 256-byte Hamming code, computed here from the formats alone: placements by
// counting good blocks, pages byte by byte, the code from its line and column parities bit by
// bit (no table), for the scheme tests and the job to compare the module's results with.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "RefSkip.h"

namespace fixedref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
const std::uint32_t kNone = 0xFFFFFFFFu;

// ---- "JCH 2500 Series"

// Logical block l: 0-20 and 2032-2047 on themselves, 21-2019 on the (l - 20)-th good block
// from 21 while it lies at or below 2031, nothing else.
inline std::uint32_t JchHome(const BadSet& bad, std::uint32_t l) {
    if (l <= 20 || (l >= 2032 && l <= 2047)) return l;
    if (l >= 21 && l <= 2019) return harness::RefSkip(bad, l, 21, 2032);
    return kNone;
}

// ---- "Skip with BB Table"

struct Zone {
    std::uint32_t first, last, data;  // blocks first..last, data blocks first..first+data-1
};

inline std::vector<Zone> Bbm1Zones(std::uint32_t n) {
    return {{0, 15, 15}, {16, 143, 117}, {144, 8167, 7974}, {8168, 8183, 15}, {8184, n - 1, n - 8184}};
}

// A data block on the good block of its zone (none past the zone), a padding block on itself.
inline std::uint32_t Bbm1Home(const BadSet& bad, std::uint32_t n, std::uint32_t l) {
    for (const Zone& z : Bbm1Zones(n)) {
        if (l < z.first || l > z.last) continue;
        if (l >= z.first + z.data) return l;
        return harness::RefSkip(bad, l, z.first, z.last + 1);
    }
    return kNone;
}

inline unsigned Bit(unsigned v, unsigned k) { return (v >> k) & 1u; }

// The 256-byte code as the format states it: per byte its column parities CP0-CP5 and its
// parity P; Q = XOR of the column parities; over the bytes with P = 1, X1 ^= i and X0 ^= i ^ FF;
// LP(2k+1) = bit k of X1, LP(2k) = bit k of X0. Byte 0 = NOT (LP07 .. LP00), byte 1 = NOT
// (LP15 .. LP08), bit 7 first; byte 2 = NOT Q (CP5 .. CP0) in bits 7 to 2, bits 1 and 0 set.
inline std::array<std::uint8_t, 3> Bbm1Ecc(const std::uint8_t* d) {
    unsigned q = 0, x1 = 0, x0 = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned v = d[i];
        const unsigned cp[6] = {
            Bit(v, 0) ^ Bit(v, 2) ^ Bit(v, 4) ^ Bit(v, 6), Bit(v, 1) ^ Bit(v, 3) ^ Bit(v, 5) ^ Bit(v, 7),
            Bit(v, 0) ^ Bit(v, 1) ^ Bit(v, 4) ^ Bit(v, 5), Bit(v, 2) ^ Bit(v, 3) ^ Bit(v, 6) ^ Bit(v, 7),
            Bit(v, 0) ^ Bit(v, 1) ^ Bit(v, 2) ^ Bit(v, 3), Bit(v, 4) ^ Bit(v, 5) ^ Bit(v, 6) ^ Bit(v, 7)};
        for (unsigned k = 0; k < 6; ++k) q ^= cp[k] << k;
        unsigned p = 0;
        for (unsigned k = 0; k < 8; ++k) p ^= Bit(v, k);
        if (p) {
            x1 ^= i;
            x0 ^= i ^ 0xFFu;
        }
    }
    unsigned lp[16];
    for (unsigned k = 0; k < 8; ++k) {
        lp[2 * k + 1] = Bit(x1, k);
        lp[2 * k] = Bit(x0, k);
    }
    unsigned b0 = 0, b1 = 0;
    for (unsigned j = 0; j < 8; ++j) {
        b0 |= lp[j] << j;      // LP07 in bit 7 .. LP00 in bit 0
        b1 |= lp[8 + j] << j;  // LP15 .. LP08
    }
    return {static_cast<std::uint8_t>(~b0), static_cast<std::uint8_t>(~b1),
            static_cast<std::uint8_t>(((~q & 0x3Fu) << 2) | 3u)};
}

// The table page: CD 00, the count (LE), 63 slots of the listed blocks (LE, FF FF unused), AA 00
// at 130, FF to the end; spare bytes 8-10 the code of bytes 256-511, 13-15 that of 0-255.
inline Bytes Bbm1Page(const std::vector<std::uint32_t>& listed, std::size_t main_bytes,
                      std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xCD;
    p[1] = 0x00;
    p[2] = static_cast<std::uint8_t>(listed.size());
    p[3] = static_cast<std::uint8_t>(listed.size() >> 8);
    for (std::size_t k = 0; k < listed.size() && k < 63; ++k) {
        p[4 + 2 * k] = static_cast<std::uint8_t>(listed[k]);
        p[5 + 2 * k] = static_cast<std::uint8_t>(listed[k] >> 8);
    }
    p[130] = 0xAA;
    p[131] = 0x00;
    const auto hi = Bbm1Ecc(p.data() + 256);
    const auto lo = Bbm1Ecc(p.data());
    for (unsigned k = 0; k < 3; ++k) {
        p[main_bytes + 8 + k] = hi[k];
        p[main_bytes + 13 + k] = lo[k];
    }
    return p;
}

// ---- "Skip BBM"

const std::uint32_t kBbmAreaFirst[5] = {0, 16, 144, 8168, 8194};

// Logical block l of an area on the good blocks from the area's first block, none past the
// area's end; 8194 on the first good block from 8194 on; nothing else.
inline std::uint32_t BbmHome(const BadSet& bad, std::uint32_t n, std::uint32_t l) {
    for (unsigned a = 0; a < 4; ++a)
        if (l >= kBbmAreaFirst[a] && l < kBbmAreaFirst[a + 1])
            return harness::RefSkip(bad, l, kBbmAreaFirst[a], kBbmAreaFirst[a + 1]);
    if (l == 8194) return harness::RefSkip(bad, 8194, 8194, n);
    return kNone;
}

// The table page: CD 00, the count (LE), the listed blocks (LE), FF, AA 00 at 128 or right after
// the entries when they reach past 127, FF to the end of the page.
inline Bytes BbmPage(const std::vector<std::uint32_t>& listed, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xCD;
    p[1] = 0x00;
    p[2] = static_cast<std::uint8_t>(listed.size());
    p[3] = static_cast<std::uint8_t>(listed.size() >> 8);
    std::size_t at = 4;
    for (std::uint32_t b : listed) {
        p[at++] = static_cast<std::uint8_t>(b);
        p[at++] = static_cast<std::uint8_t>(b >> 8);
    }
    if (at < 128) at = 128;
    p[at] = 0xAA;
    p[at + 1] = 0x00;
    return p;
}

}  // namespace fixedref
