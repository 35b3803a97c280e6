// The layouts of the file-system map schemes with a dump area and of those whose table lists
// every bad block, computed here from their definitions alone for the tests to compare the
// module's translation and pages with. The replacement rule is the family's, as it is worded
// (fsmapref::Replacements: one candidate per listed block, one pass over the list each, the
// skip count carried over), unbounded: a value at or past the reserve's end is what the rule
// gives, and the tests expect the socket to fail there.
#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "schemes_fsmap2/FsMap2Ref.h"

namespace dumpref {

using fsmapref::BadSet;
using fsmapref::Bytes;
using fsmapref::kNone;

// How the two 16-bit numbers of an entry are stored.
enum Order {
    kLowFirst,    // bad low, bad high, replacement low, replacement high
    kHighFirst,   // bad high, bad low, replacement high, replacement low
    kSwappedHigh  // replacement high, replacement low, bad high, bad low
};

inline void PutEntry(Bytes& t, std::size_t at, std::uint32_t bad, std::uint64_t to, Order o) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(bad), static_cast<std::uint8_t>(bad >> 8),
                               static_cast<std::uint8_t>(to), static_cast<std::uint8_t>(to >> 8)};
    const int idx[3][4] = {{0, 1, 2, 3}, {1, 0, 3, 2}, {3, 2, 1, 0}};
    for (int i = 0; i < 4; ++i) t[at + i] = b[idx[o][i]];
}

// ---- Dump area: reserve of 20 blocks per whole 1024 at the top, D = "Dump Area Start Block".

// Logical blocks the scheme counts: min(image, N), or N - (D - 1) - R when that plus D - 1
// passes the device.
inline std::uint32_t DumpCount(std::uint32_t image_blocks, std::uint32_t n, std::uint32_t d) {
    const std::uint32_t c = std::min(image_blocks, n);
    if (c + (d - 1) > n) return n - (d - 1) - fsmapref::Reserve(n);
    return c;
}

// Physical block of logical block l: logical 0 on block 0, l >= 1 on l + D - 1; past the user
// area none; a listed block its replacement.
inline std::uint32_t DumpBlock(const BadSet& bad, std::uint32_t n, std::uint32_t d,
                               std::uint32_t l) {
    const std::uint32_t p = l == 0 ? 0 : l + d - 1;
    const std::uint32_t start = fsmapref::Start(n);
    if (p >= start) return kNone;
    if (!bad.count(p)) return p;
    const std::vector<std::uint64_t> r = fsmapref::Replacements(bad, start);
    return static_cast<std::uint32_t>(
        r[static_cast<std::size_t>(std::distance(bad.begin(), bad.find(p)))]);
}

// The table: one entry per reserve block; the listed blocks below the reserve, FF after them.
inline Bytes DumpTable(const BadSet& bad, std::uint32_t n, Order o) {
    const std::uint32_t start = fsmapref::Start(n);
    const std::vector<std::uint64_t> r = fsmapref::Replacements(bad, start);
    Bytes t(4u * fsmapref::Reserve(n), 0xFF);
    std::size_t at = 0, e = 0;
    for (std::uint32_t b : bad) {
        const std::uint64_t to = r[e++];
        if (b >= start) continue;
        PutEntry(t, at, b, to, o);
        at += 4;
    }
    return t;
}

// Page 0 of block 0: the image's page with as much of the table as fits from byte `offset` to
// the end of the main area; page 1, when the table continues: its rest from byte 0, FF
// elsewhere.
inline Bytes DumpPage0(Bytes page, const Bytes& table, std::uint32_t offset, std::uint32_t main) {
    const std::size_t k = std::min<std::size_t>(table.size(), main - offset);
    std::copy(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(k), page.begin() + offset);
    return page;
}
inline bool DumpContinues(const Bytes& table, std::uint32_t offset, std::uint32_t main) {
    return table.size() > main - offset;
}
inline Bytes DumpPage1(const Bytes& table, std::uint32_t offset, std::uint32_t main,
                       std::uint32_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    if (DumpContinues(table, offset, main))
        std::copy(table.begin() + static_cast<std::ptrdiff_t>(main - offset), table.end(),
                  p.begin());
    return p;
}

// ---- Tables of every listed block: reserve [start, start + count), the image over it.

// Physical block of logical block l: l below the reserve, l + count from its start on; a listed
// block its replacement (kNone when the rule's replacement lies past the reserve).
inline std::uint32_t ListBlock(const BadSet& bad, std::uint32_t start, std::uint32_t count,
                               std::uint32_t l) {
    const std::uint32_t p = l < start ? l : l + count;
    if (!bad.count(p)) return p;
    const std::uint64_t to = fsmapref::Replacements(bad, start)[static_cast<std::size_t>(
        std::distance(bad.begin(), bad.find(p)))];
    return to < std::uint64_t{start} + count ? static_cast<std::uint32_t>(to) : kNone;
}

// True when every listed block's replacement lies inside the reserve.
inline bool ListFits(const BadSet& bad, std::uint32_t start, std::uint32_t count) {
    for (std::uint64_t to : fsmapref::Replacements(bad, start))
        if (to >= std::uint64_t{start} + count) return false;
    return true;
}

// `entries` entries of 4 bytes from byte `at` of `t`: every listed block in list order, FF
// after them.
inline void ListEntries(Bytes& t, std::size_t at, const BadSet& bad, std::uint32_t start,
                        Order o) {
    const std::vector<std::uint64_t> r = fsmapref::Replacements(bad, start);
    std::size_t e = 0;
    for (std::uint32_t b : bad) PutEntry(t, at + 4 * e, b, r[e], o), ++e;
}

}  // namespace dumpref
