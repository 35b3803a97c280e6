// The table-block pages of the WSP scheme, built here from the format: the image page with
// the next candidate at bytes 12-13 (page 0), the bit mask (page 3) or a slice of the bad-block
// table (pages 4 on), the 256-byte parity code of the first 2048 main bytes in the spare area
// on large pages, and the word exchange of a 16-bit bus around it all.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace wspref {

using Bytes = std::vector<std::uint8_t>;

// Pset (bits whose number has bit i set) and Pclear of a 256-byte chunk, bit by bit.
inline Bytes ParityCode(const std::uint8_t* chunk) {
    unsigned set = 0, clear = 0;
    for (unsigned a = 0; a < 2048; ++a) {
        const unsigned bit = (chunk[a / 8] >> (a % 8)) & 1;
        for (unsigned i = 0; i < 11; ++i) {
            if ((a >> i) & 1)
                set ^= bit << i;
            else
                clear ^= bit << i;
        }
    }
    return {static_cast<std::uint8_t>(set), static_cast<std::uint8_t>(set >> 8),
            static_cast<std::uint8_t>(clear), static_cast<std::uint8_t>(clear >> 8)};
}

inline void SwapWords(Bytes& p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
}

// The mask of `mask_bytes` bytes and the table of `bbt_bytes` bytes of a socket whose listed
// blocks below the RBA start `rba` are those of `bad`.
inline Bytes Mask(const std::set<std::uint32_t>& bad, std::uint32_t rba, std::uint32_t mask_bytes) {
    Bytes m(mask_bytes, 0xFF);
    for (std::uint32_t b : bad)
        if (b < rba) m[b / 8] = static_cast<std::uint8_t>(m[b / 8] & ~(1u << (b % 8)));
    return m;
}
inline Bytes Table(const std::set<std::uint32_t>& bad, std::uint32_t rba, std::uint32_t bbt_bytes) {
    Bytes t(bbt_bytes, 0xFF);
    std::size_t at = 0;
    for (std::uint32_t b : bad)
        if (b < rba) {
            t[at++] = static_cast<std::uint8_t>(b);
            t[at++] = static_cast<std::uint8_t>(b >> 8);
        }
    return t;
}

struct Format {
    std::uint32_t main_bytes;
    bool wide;   // 16-bit bus
    bool coded;  // pages above 512 words carry the parity code
};

// Page `page` of a table block from the image page: next = the next candidate.
inline Bytes TablePage(Bytes page, std::uint32_t p, const Format& f, std::uint32_t next,
                       const Bytes& mask, const Bytes& table) {
    if (f.wide) SwapWords(page);
    if (p == 0) {
        page[12] = static_cast<std::uint8_t>(next);
        page[13] = static_cast<std::uint8_t>(next >> 8);
    } else if (p == 3) {
        std::copy(mask.begin(), mask.end(), page.begin());
    } else {
        const std::size_t h = f.main_bytes / 2, from = (p - 4) * h;
        const std::size_t n = std::min(h, table.size() - from);
        std::copy(table.begin() + from, table.begin() + from + n, page.begin());
    }
    if (f.coded)
        for (unsigned c = 0; c < 8; ++c) {
            const Bytes code = ParityCode(page.data() + 256 * c);
            std::copy(code.begin(), code.end(),
                      page.begin() + f.main_bytes + 16 * (c / 2) + 8 + 4 * (c % 2));
        }
    if (f.wide) SwapWords(page);
    return page;
}

}  // namespace wspref
