// The map pages of the block-map skip schemes and their 256-byte Hamming code, computed here
// from the formats alone (the code by its byte table and bit interleave, the placements by
// counting good blocks), for the scheme tests and the end-to-end jobs to compare the module's
// pages with.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "RefSkip.h"

namespace mapref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

inline unsigned Parity(unsigned v, unsigned mask) {
    unsigned n = 0;
    for (unsigned b = 0; b < 8; ++b) n += (v & mask) >> b & 1u;
    return n & 1u;
}

// The column-parity table: bit 0 = parity of bits 0,2,4,6 of v; bit 1 = bits 1,3,5,7; bit 2 =
// bits 0,1,4,5; bit 3 = bits 2,3,6,7; bit 4 = bits 0-3; bit 5 = bits 4-7; bit 6 = all eight.
inline std::uint8_t ColumnTable(unsigned v) {
    const unsigned masks[7] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0xFF};
    unsigned t = 0;
    for (unsigned k = 0; k < 7; ++k) t |= Parity(v, masks[k]) << k;
    return static_cast<std::uint8_t>(t);
}

// The inverted 256-byte code of the block manage table: c = XOR of the table's entries, r3 =
// XOR of the indexes whose entry has bit 6, r2 = NOT r3 when c has bit 6; X and Y interleave
// r3 and r2 (bits 7..4, then 3..0); bytes NOT X, NOT Y, ((NOT c) << 2 | 3).
inline std::array<std::uint8_t, 3> Ecc256Inverted(const std::uint8_t* d) {
    unsigned c = 0, r3 = 0;
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned t = ColumnTable(d[i]);
        c ^= t;
        if (t & 0x40u) r3 ^= i;
    }
    const unsigned r2 = (c & 0x40u) ? (~r3 & 0xFFu) : r3;
    unsigned x = 0, y = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const unsigned hi = 0x80u >> k, lo = 0x08u >> k;
        if (r3 & hi) x |= 1u << (7 - 2 * k);
        if (r2 & hi) x |= 1u << (6 - 2 * k);
        if (r3 & lo) y |= 1u << (7 - 2 * k);
        if (r2 & lo) y |= 1u << (6 - 2 * k);
    }
    return {static_cast<std::uint8_t>(~x), static_cast<std::uint8_t>(~y),
            static_cast<std::uint8_t>((~c << 2 | 3u) & 0xFFu)};
}

// Physical block of logical block l on a device of `blocks` blocks with these bad blocks, or
// none (0xFFFFFFFF) at or beyond `end`.
inline std::uint32_t Skip(const BadSet& bad, std::uint32_t l, std::uint32_t end) {
    return harness::RefSkip(bad, l, 0, end);
}

inline void Put16(Bytes& p, std::size_t off, std::uint32_t v, bool big_endian) {
    p[off + (big_endian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
    p[off + (big_endian ? 1 : 0)] = static_cast<std::uint8_t>(v);
}

// "SKIP CUSTOMER TYPE2" (0x29), block 0 page `page`: entries 256 x page on (the map of N
// blocks: the skip target, FF FF when it is N or beyond), least significant byte first.
inline Bytes Penman2Page(const BadSet& bad, std::uint32_t n, std::uint32_t page,
                         std::size_t page_bytes, std::uint32_t per_page = 256) {
    Bytes p(page_bytes, 0xFF);
    for (std::uint32_t j = 0; j < per_page; ++j) {
        const std::uint32_t l = page * per_page + j;
        if (l >= n) break;
        const std::uint32_t b = Skip(bad, l, n);
        if (b != 0xFFFFFFFFu) Put16(p, 2 * j, b, false);
    }
    return p;
}

// "SKIP CUSTOMER TYPE2" (0x2d), page `page` (0 to 15) of a table block on a 4096-block device:
// page 0 entries 0-249, page p the 256 from 256p - 6, most significant byte first, entries
// without a block below 4094 (and past 3999) FF FF; the spare area from the code of each half.
inline Bytes BmtPage(const BadSet& bad, std::uint32_t page) {
    Bytes p(528, 0xFF);
    const std::uint32_t first = page == 0 ? 0 : 256 * page - 6;
    const std::uint32_t count = page == 0 ? 250 : 256;
    for (std::uint32_t j = 0; j < count; ++j) {
        const std::uint32_t l = first + j;
        if (l > 3999) break;
        const std::uint32_t b = Skip(bad, l, 4094);
        if (b != 0xFFFFFFFFu) Put16(p, 2 * j, b, true);
    }
    const auto a = Ecc256Inverted(p.data());
    const auto b = Ecc256Inverted(p.data() + 256);
    const std::uint8_t spare[8] = {a[0], a[1], a[2], b[0], 0x00, 0xFF, b[1], b[2]};
    for (unsigned k = 0; k < 8; ++k) p[512 + k] = spare[k];
    return p;
}

// "GSL Skip", block 0 page 16 on: position l < n of the map: FF at 256 + 0..7 (and at each
// further multiple of 256), else the next logical block's place; two bytes per position,
// least significant first, over the whole page.
inline Bytes GslPage(const BadSet& bad, std::uint32_t n, std::uint32_t blocks,
                     std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    std::uint32_t logical = 0;
    for (std::uint32_t l = 0; l < n && 2 * l < page_bytes; ++l) {
        if (l >= 256 && l % 256 < 8) continue;
        const std::uint32_t b = Skip(bad, logical++, blocks);
        if (b != 0xFFFFFFFFu) Put16(p, 2 * l, b, false);
    }
    return p;
}

}  // namespace mapref
