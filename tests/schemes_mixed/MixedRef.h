// The mixed-style multiple-partition layout computed here from its design alone: each style's
// block for a data block, and a socket's table bytes with the Reed-Solomon code as a polynomial
// division (OknfsRef.h).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "OknfsRef.h"
#include "SchemeHarness.h"

namespace mixedref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

const std::uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    std::uint32_t start, end, length, style, attribute, maxbb;
};

// The table partition (2 copies), a skip partition, a recorded skip partition with its own
// bound, a partition in place.
inline const std::vector<Part> kParts = {
    {0, 3, 2, 0, 1, 0}, {4, 23, 16, 1, 0, 0}, {24, 47, 20, 2, 0, 3}, {48, 71, 18, 3, 0, 0}};

// The host settings of a layout: Start, End, Length and Style of all 16 partitions (unused
// ones Start and End 0xFFFFFFFF), Attribute and maxBB where not 0.
inline std::vector<std::pair<std::string, std::uint32_t>> Settings(const std::vector<Part>& parts) {
    std::vector<std::pair<std::string, std::uint32_t>> v;
    for (std::uint32_t n = 0; n < 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n + 1) + " ";
        const Part q = n < parts.size() ? parts[n] : Part{kNone, kNone, 0, 0, 0, 0};
        v.emplace_back(p + "Start", q.start);
        v.emplace_back(p + "End", q.end);
        v.emplace_back(p + "Length", q.length);
        v.emplace_back(p + "Style", q.style);
        if (q.attribute) v.emplace_back(p + "Attribute", q.attribute);
        if (q.maxbb) v.emplace_back(p + "maxBB", q.maxbb);
    }
    return v;
}

inline void SetParts(harness::SchemeHarness& h, const std::vector<Part>& parts) {
    for (const auto& s : Settings(parts)) h.host().set_param(s.first, s.second);
}

// ---- The layout, from the styles' definitions.

// Physical block of data block l on a socket with these bad blocks; kNone: no block.
inline std::uint32_t Block(const std::vector<Part>& parts, const BadSet& bad, std::uint32_t l) {
    for (const Part& p : parts) {
        if (l < p.start || l >= p.start + p.length) continue;
        if (p.style == 0) return bad.count(l) ? kNone : l;
        if (p.style == 3) {
            if (!bad.count(l)) return l;
            // The k-th bad data block takes the k-th good reserve block.
            std::uint32_t k = 0;
            for (std::uint32_t b = p.start; b < l; ++b) k += bad.count(b);
            for (std::uint32_t b = p.start + p.length; b <= p.end; ++b)
                if (!bad.count(b) && k-- == 0) return b;
            return kNone;
        }
        std::uint32_t t = l - p.start;
        for (std::uint32_t b = p.start; b <= p.end; ++b)
            if (!bad.count(b) && t-- == 0) return b;
        return kNone;
    }
    return kNone;
}

inline void Le16(Bytes& p, std::size_t at, std::uint32_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The socket's 528 table bytes: "MSPT", version 1, entries, device blocks, 0, the counts of the
// style 2 and 3 partitions, their entries (block, replacement) then the other bad blocks, 0xFF
// to byte 519, the code.
inline Bytes Table(const std::vector<Part>& parts, const BadSet& bad, std::uint32_t dev_blocks) {
    Bytes t(528, 0xFF);
    t[0] = 'M', t[1] = 'S', t[2] = 'P', t[3] = 'T';
    Le16(t, 4, 1);
    Le32(t, 8, dev_blocks);
    Le32(t, 12, 0);
    std::uint32_t e = 0;
    BadSet entered;
    for (std::uint32_t n = 0; n < 16; ++n) {
        std::uint32_t count = 0;
        if (n < parts.size() && (parts[n].style == 2 || parts[n].style == 3)) {
            const Part& p = parts[n];
            for (std::uint32_t b : bad) {
                if (b < p.start || b > p.end) continue;
                const bool data = b < p.start + p.length;
                Le32(t, 48 + 8 * e, b);
                Le32(t, 52 + 8 * e, p.style == 3 && data ? Block(parts, bad, b) : kNone);
                ++e, ++count;
                entered.insert(b);
            }
        }
        Le16(t, 16 + 2 * n, count);
    }
    for (std::uint32_t b : bad) {
        if (entered.count(b)) continue;
        Le32(t, 48 + 8 * e, b);
        Le32(t, 52 + 8 * e, kNone);
        ++e;
    }
    Le16(t, 6, e);
    const Bytes ecc = oknfsref::Ecc(t.data(), 520);
    std::copy(ecc.begin(), ecc.end(), t.begin() + 520);
    return t;
}

}  // namespace mixedref
