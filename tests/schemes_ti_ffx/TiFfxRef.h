// The five-partition TI layout and the FlashFX pages of the two TI FlashFX schemes computed here
// from their definitions: the settings by name, each boot partition's skip walk, the header of
// each page and its entries from the walks of FfxRef.h.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FfxRef.h"
#include "SchemeTestUtil.h"

namespace tiffxref {

using ffxref::BadSet;
using ffxref::Bytes;
const std::uint32_t kNoBlock = 0xFFFFFFFFu;

// The errors raised so far, as "<code> <text>".
inline std::vector<std::string> ErrorTexts(harness::SchemeHarness& h) {
    std::vector<std::string> v;
    for (const sim::RaisedError& e : h.host().errors()) v.push_back(std::to_string(e.code) + " " + e.text);
    return v;
}

struct Part {
    std::uint32_t start, end, length;
};
using Layout = std::array<Part, 5>;
// Partitions 1 .. 4 on 1-9, 10-29, 30-49, 50-99, the file system from 100 with an End equal to
// the size of a 1024-block device.
const Layout kLayout = {{{1, 9, 6}, {10, 29, 15}, {30, 49, 18}, {50, 99, 40}, {100, 1024, 900}}};

inline std::map<std::string, std::uint32_t> Named(const Layout& p) {
    std::map<std::string, std::uint32_t> m;
    for (unsigned n = 0; n < 5; ++n) {
        const std::string base = "TI Partition " + std::to_string(n + 1) + " ";
        m[base + "Start"] = p[n].start;
        m[base + "End"] = p[n].end;
        m[base + "Length"] = p[n].length;
    }
    return m;
}

// Boot partition n's logical blocks Start .. End onto the good blocks counted from Start, none
// past End; the data blocks (Start .. Start + Length - 1) that get none stay without a block.
inline std::vector<std::uint32_t> BootMap(const Layout& p, const BadSet& bad) {
    std::vector<std::uint32_t> map(p[4].start, kNoBlock);
    for (unsigned n = 0; n < 4; ++n) {
        std::uint32_t b = p[n].start;
        for (std::uint32_t k = p[n].start; k <= p[n].end; ++k) {
            while (bad.count(b)) ++b;
            map[k] = b <= p[n].end ? b : kNoBlock;
            ++b;
        }
    }
    return map;
}

inline std::uint32_t RelativeOr(std::uint32_t bad, std::uint32_t fs) { return (bad - fs) | 0x80000000u; }

// The page of copy c: 0xFF, the header (V32 = D - fs - P, V16 = page words x pages, R16 = P,
// each with odd parity; page word 512), 120 entries from the walks with base fs, byte 515 0x1E.
inline Bytes Page(const harness::Geometry& g, std::uint32_t fs, std::uint32_t pool, const BadSet& bad, unsigned c) {
    const ffxref::Map m = ffxref::Walks(g.dev_blocks, g.dev_blocks - pool, bad, fs, RelativeOr);
    const ffxref::Header h = {
        ffxref::OddParity(g.dev_blocks - fs - pool, 31, true),
        static_cast<std::uint16_t>(ffxref::OddParity((g.page_words * g.pages_per_block) & 0xFFFFu, 15, true)),
        512, true, static_cast<std::uint16_t>(ffxref::OddParity(pool, 15, true))};
    Bytes p = ffxref::Page(g.page_bytes(), 0xFF, h, c, m.entries, 120, 512, g.spare_words);
    p[515] = 0x1E;
    return p;
}

// The header of the newer page in the file-system-area profile from fs: N = D - fs, R = (3 x
// N) / 128, V32 = N - R and V16 = page words x pages with their odd-parity bits, page word 512,
// R16 = R.
inline ffxref::Header FsHeader(const harness::Geometry& g, std::uint32_t fs) {
    const std::uint32_t n = g.dev_blocks - fs, r = (3 * n) / 128;
    return {ffxref::OddParity(n - r, 31, true),
            static_cast<std::uint16_t>(ffxref::OddParity((g.page_words * g.pages_per_block) & 0xFFFFu, 15, true)),
            512, true, static_cast<std::uint16_t>(ffxref::OddParity(r, 15, true))};
}

}  // namespace tiffxref
