// The FS map layout computed here from its definition alone, for the tests to compare the
// module's translation and pages with: the reserve's size and start, the replacement rule as
// the format words it (one candidate per listed block, one pass over the whole list per
// candidate, the skip count carried over), the table of pairs and the two pages of block 0.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace fsmapref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
const std::uint32_t kNone = 0xFFFFFFFFu;

// 20 reserve blocks per whole 1024 device blocks, at the top of the device.
inline std::uint32_t Reserve(std::uint32_t dev_blocks) { return (dev_blocks / 1024) * 20; }
inline std::uint32_t Start(std::uint32_t dev_blocks) { return dev_blocks - Reserve(dev_blocks); }

// The replacement of each listed block in list (ascending) order: entry e's candidate is
// start + e + f; one walk over the whole list, and each listed block equal to the candidate
// adds one to f (the candidate with it); f is never reset. Unbounded: a value past the device
// is what the rule gives, not a block.
inline std::vector<std::uint64_t> Replacements(const BadSet& bad, std::uint32_t start) {
    std::vector<std::uint64_t> r;
    std::uint64_t f = 0;
    for (std::uint64_t e = 0; e < bad.size(); ++e) {
        for (std::uint32_t b : bad)
            if (start + e + f == b) ++f;
        r.push_back(start + e + f);
    }
    return r;
}

// Physical block of logical block l on a socket with these bad blocks: below the reserve, l or
// the replacement of a listed l; the reserve's own logical blocks have none.
inline std::uint32_t Block(const BadSet& bad, std::uint32_t dev_blocks, std::uint32_t l) {
    const std::uint32_t start = Start(dev_blocks);
    if (l >= start) return kNone;
    if (!bad.count(l)) return l;
    const std::vector<std::uint64_t> r = Replacements(bad, start);
    return static_cast<std::uint32_t>(
        r[static_cast<std::size_t>(std::distance(bad.begin(), bad.find(l)))]);
}

// The table: one 4-byte entry per reserve block; the listed blocks below the reserve in list
// order, each "bad low, bad high, replacement low, replacement high"; FF in every other byte.
inline Bytes Table(const BadSet& bad, std::uint32_t dev_blocks) {
    const std::uint32_t start = Start(dev_blocks);
    const std::vector<std::uint64_t> r = Replacements(bad, start);
    Bytes t(4u * Reserve(dev_blocks), 0xFF);
    std::size_t at = 0, e = 0;
    for (std::uint32_t b : bad) {
        const std::uint64_t to = r[e++];
        if (b >= start) continue;
        t[at++] = static_cast<std::uint8_t>(b);
        t[at++] = static_cast<std::uint8_t>(b >> 8);
        t[at++] = static_cast<std::uint8_t>(to);
        t[at++] = static_cast<std::uint8_t>(to >> 8);
    }
    return t;
}

// Page 0 of block 0: the image's page with as much of the table as fits from byte 12 to the
// end of the main area.
inline Bytes Page0(Bytes image_page, const Bytes& table, std::uint32_t main_bytes) {
    const std::size_t n = std::min<std::size_t>(table.size(), main_bytes - 12);
    std::copy(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n),
              image_page.begin() + 12);
    return image_page;
}

// Page 1 of block 0 when the table continues there: its rest from byte 0, FF elsewhere.
inline Bytes Page1(const Bytes& table, std::uint32_t main_bytes, std::uint32_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    const std::size_t first = main_bytes - 12;
    if (table.size() > first)
        std::copy(table.begin() + static_cast<std::ptrdiff_t>(first), table.end(), p.begin());
    return p;
}

inline bool Continues(const Bytes& table, std::uint32_t main_bytes) {
    return table.size() > main_bytes - 12;
}

}  // namespace fsmapref
