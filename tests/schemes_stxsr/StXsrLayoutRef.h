// The ST XSR layout computed here from its definition alone: the partitions' values, each
// socket's map by the format's steps (every cursor skipping listed blocks), and page 1 of a
// loader block as the loader reads it back (pointers moved to physical blocks, the inverted
// 3-byte code of each sector at spare bytes 16i + 2, the 16-bit words exchanged around it).
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "StXsrRef.h"
#include "schemes_replacement/RbaRef.h"

namespace stxsrref {

const std::uint32_t kNone = 0xFFFFFFFFu;

struct Part {
    std::uint32_t id, attribute, start, length;
};

inline std::string Setting(unsigned i, const char* field) {
    return "ST770 Partition " + std::to_string(i) + " " + field;
}

struct Layout {
    std::uint32_t S, rba, second, length0, unlocked, dev;
};
inline Layout LayoutOf(const std::vector<Part>& p, std::uint32_t dev) {
    Layout l{0, 0, p[1].start, p[0].length, 0, dev};
    for (const Part& x : p) {
        if (x.start == kNone) break;
        if ((x.attribute & 0xFFFFFF) == 0x22) l.unlocked = x.start + x.length + 1;
        if (x.attribute == 0x30000000) {
            l.S = x.start;
            l.rba = x.length;
        }
    }
    return l;
}

// A socket's map; a partition 0 block whose skip reaches partition 1 has none.
inline std::vector<std::uint32_t> RefMap(const Layout& l, const std::set<std::uint32_t>& bad) {
    auto listed = [&](std::uint32_t b) { return bad.count(b) != 0; };
    std::vector<std::uint32_t> m(l.dev, kNone);
    for (std::uint32_t b = 0; b < 4; ++b) m[b] = b;
    std::uint32_t p = 4;
    for (std::uint32_t L = 4; L <= l.length0; ++L) {
        while (listed(p)) ++p;
        m[L] = p < l.second ? p : kNone;
        ++p;
    }
    std::uint32_t top = l.dev - 1;
    while (listed(top)) --top;
    m[l.S + 4] = top--;
    while (listed(top)) --top;
    m[l.S + 5] = top;
    std::uint32_t bottom = l.S;
    for (std::uint32_t j = 0; j < 4; ++j) {
        while (listed(bottom)) ++bottom;
        m[l.S + j] = bottom++;
    }
    top = m[l.S + 5] - 1;
    for (std::uint32_t b = l.second; b < l.S; ++b) m[b] = b;
    for (std::uint32_t b : bad) {
        if (b < l.second || b >= l.S) continue;
        if (b < l.unlocked) {
            while (listed(top)) --top;
            m[b] = top--;
        } else {
            while (listed(bottom)) ++bottom;
            m[b] = bottom++;
        }
    }
    return m;
}

// Page 1 of loader block L (2048 + 64 bytes, blocks of 0x20000 bytes) as served to a socket
// with map m: pointers whose block the map does not place are kept.
inline Bytes LoaderPage(Bytes p, std::uint32_t L, const std::vector<std::uint32_t>& m, std::uint32_t length0) {
    const std::uint64_t B = 0x20000, base = 0x800;
    gbbm2ref::Swap16(p);
    auto at = [&](std::uint32_t off) {
        return static_cast<std::uint32_t>(p[off] | p[off + 1] << 8 | p[off + 2] << 16 |
                                          static_cast<std::uint32_t>(p[off + 3]) << 24);
    };
    if (L == 0 && m[length0] != kNone) Le32(p, 0x10, m[length0]);
    for (std::uint32_t off = 0x100; off < 0x2C0; off += 32) {
        const std::uint32_t a = at(off);
        if (a == 0 || a == 0xFFFFFFFF) break;
        const std::uint64_t x = a + L * B + base;
        if (x / B >= m.size() || m[x / B] == kNone) continue;
        Le32(p, off, static_cast<std::uint32_t>(m[x / B] * B + x % B - L * B - base));
    }
    for (std::size_t i = 2048; i < p.size(); ++i) p[i] = 0xFF;
    for (std::size_t i = 0; i < 4; ++i) rbaref::Ecc3(p.data() + 512 * i, true, p.data() + 2048 + 16 * i + 2);
    gbbm2ref::Swap16(p);
    return p;
}

}  // namespace stxsrref
