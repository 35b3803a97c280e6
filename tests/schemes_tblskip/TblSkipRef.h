// The pages of the table-block skip schemes computed here from their formats alone: the IBT0
// table block, the boot-code block-map pages with their plain 256-byte code, and the inverted
// 3-byte code of a 512-byte sector that the EMP image check compares.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "MapRef.h"

namespace tblref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// The plain 256-byte code with its first two bytes exchanged: Y, X, (c << 2 | 3). Derived
// from the inverted form of the block manage table (NOT X, NOT Y, (NOT c) << 2 | 3).
inline std::array<std::uint8_t, 3> Ecc256Plain(const std::uint8_t* d) {
    const std::array<std::uint8_t, 3> inv = mapref::Ecc256Inverted(d);
    return {static_cast<std::uint8_t>(~inv[1]), static_cast<std::uint8_t>(~inv[0]),
            static_cast<std::uint8_t>(~inv[2] | 3)};
}

// One IBT0 table block: `pages` pages of `main` + `spare` bytes. Entry of block b: page 0 at
// 12 + 4b for b <= E - 4, then E blocks per page from byte 0 (E = main / 4). Byte 0 0xFF for
// a bad block, byte 2 for the table block t1, byte 3 for the second one t2; the spare 0xFF
// but the inverted code of main 0-255 in spare 0, 1, 2 and of main 256-511 in spare 3, 6, 7.
inline std::vector<Bytes> LinuxFsTable(const BadSet& bad, std::uint32_t t1, std::uint32_t t2,
                                       std::uint32_t pages, std::uint32_t main,
                                       std::uint32_t spare) {
    std::vector<Bytes> t(pages, Bytes(main + spare, 0x00));
    for (Bytes& p : t)
        for (std::uint32_t i = main; i < main + spare; ++i) p[i] = 0xFF;
    t[0][0] = 'I';
    t[0][1] = 'B';
    t[0][2] = 'T';
    t[0][3] = '0';
    t[0][8] = 1;
    const std::uint32_t e = main / 4;
    auto entry = [&](std::uint32_t b, std::uint32_t byte) {
        std::uint32_t page = 0, off = 12 + 4 * b;
        if (b > e - 4) {
            page = 1 + (b - (e - 3)) / e;
            off = 4 * ((b - (e - 3)) % e);
        }
        t.at(page).at(off + byte) = 0xFF;
    };
    for (std::uint32_t b : bad) entry(b, 0);
    entry(t1, 2);
    entry(t2, 3);
    for (Bytes& p : t) {
        const auto a = mapref::Ecc256Inverted(p.data());
        const auto b = mapref::Ecc256Inverted(p.data() + 256);
        p[main + 0] = a[0];
        p[main + 1] = a[1];
        p[main + 2] = a[2];
        p[main + 3] = b[0];
        p[main + 6] = b[1];
        p[main + 7] = b[2];
    }
    return t;
}

// Page `page` (0 or 1) of a boot-code block map: entries E x page on (E = main / 2) of the
// 500-entry map, least significant byte first, 0xFF past entry 499; spare 0-2 and 3-5 the
// plain code of main 0-255 and 256-511, the rest 0xFF. map[j] = 0xFFFF for an unset entry.
inline Bytes BootMapPage(const std::vector<std::uint32_t>& map, std::uint32_t page,
                         std::uint32_t main, std::uint32_t spare) {
    Bytes p(main + spare, 0xFF);
    const std::uint32_t e = main / 2;
    for (std::uint32_t j = 0; j < e; ++j) {
        const std::uint32_t k = page * e + j;
        if (k >= 500) break;
        p[2 * j] = static_cast<std::uint8_t>(map[k]);
        p[2 * j + 1] = static_cast<std::uint8_t>(map[k] >> 8);
    }
    const auto a = Ecc256Plain(p.data());
    const auto b = Ecc256Plain(p.data() + 256);
    for (unsigned i = 0; i < 3; ++i) {
        p[main + i] = a[i];
        p[main + 3 + i] = b[i];
    }
    return p;
}

// The 3-byte code of 512 bytes, inverted: LPk0 / LPk1 the parity of the bytes whose index bit
// k is 0 / 1 (k = 0..8), CP0..CP5 the column parities of the XOR of all bytes; byte 0 = LP31
// LP30 LP21 LP20 LP11 LP10 LP01 LP00, byte 1 = LP71 .. LP40, byte 2 = CP5 .. CP0 LP81 LP80
// (bit 7 first), every bit complemented.
inline std::array<std::uint8_t, 3> Sector512Inverted(const std::uint8_t* d) {
    unsigned lp[9][2] = {};
    unsigned col = 0;
    for (unsigned i = 0; i < 512; ++i) {
        col ^= d[i];
        const unsigned par = mapref::Parity(d[i], 0xFF);
        for (unsigned k = 0; k < 9; ++k) lp[k][(i >> k) & 1u] ^= par;
    }
    unsigned b[3] = {0, 0, 0};
    for (unsigned k = 0; k < 4; ++k) {
        b[0] |= lp[k][0] << (2 * k) | lp[k][1] << (2 * k + 1);
        b[1] |= lp[k + 4][0] << (2 * k) | lp[k + 4][1] << (2 * k + 1);
    }
    const unsigned cpm[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    b[2] = lp[8][0] | lp[8][1] << 1;
    for (unsigned k = 0; k < 6; ++k) b[2] |= mapref::Parity(col, cpm[k]) << (k + 2);
    return {static_cast<std::uint8_t>(~b[0]), static_cast<std::uint8_t>(~b[1]),
            static_cast<std::uint8_t>(~b[2])};
}

}  // namespace tblref
