// "Samsung GBBM2 with 3 partition" computed here from its description alone, for the tests to
// compare the module with: the three partitions of a geometry (the RBA size by rounding
// n x 5/256 in floating point), each socket's control blocks and replacements by walking the
// blocks, the five page kinds with their spare bytes (the 3-byte ECC computed bit by bit), the
// 16-bit exchange, and every page of a control block as the socket receives it.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "SchemeHarness.h"
#include "schemes_gbbm2/Gbbm2Ref.h"
#include "schemes_gbbm2_pia/PiaRef.h"
#include "schemes_replacement/RbaRef.h"

namespace xsrref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

struct Partition {
    std::uint32_t start, last, n, r, rba, user;
};
using Partitions = std::array<Partition, 3>;

inline std::uint32_t RbaSize(std::uint32_t n) {
    return static_cast<std::uint32_t>(std::floor(n * 5.0 / 256.0 + 0.5)) + 3;
}

inline Partitions Divide(const harness::Geometry& g) {
    const std::uint64_t block = std::uint64_t{g.main_bytes()} * g.pages_per_block;
    const std::uint64_t starts[3] = {0x20000 / block, 0x2000000 / block, 0x4000000 / block};
    Partitions p{};
    for (int j = 0; j < 3; ++j) {
        const std::uint32_t start = static_cast<std::uint32_t>(starts[j]);
        const std::uint32_t end = j < 2 ? static_cast<std::uint32_t>(starts[j + 1]) : g.dev_blocks;
        const std::uint32_t n = end - start, r = RbaSize(n);
        p[j] = {start, end - 1, n, r, end - r, end - r - start};
    }
    return p;
}

struct Layout {
    std::uint32_t upcb1[3], upcb2[3], lpcb[3];
    std::map<std::uint32_t, std::uint32_t> repl;
    bool overflow = false;
};

// Per partition: the LPCB the highest unlisted block from its last one down, UPCB#1 and UPCB#2
// the two lowest unlisted blocks from its RBA start; its user blocks' replacements upward from
// above UPCB#2, one unlisted block each, in ascending order; its RBA's bad blocks themselves.
inline Layout Place(const Partitions& parts, const BadSet& bad) {
    Layout l;
    auto listed = [&](std::uint32_t b) { return bad.count(b) != 0; };
    for (int j = 0; j < 3; ++j) {
        const Partition& p = parts[j];
        std::uint32_t lpcb = p.last, u1 = p.rba;
        while (listed(lpcb)) --lpcb;
        while (listed(u1)) ++u1;
        std::uint32_t u2 = u1 + 1;
        while (listed(u2)) ++u2;
        std::uint32_t bottom = u2 + 1;
        for (std::uint32_t b : bad) {
            if (b >= p.start && b < p.rba) {
                while (listed(bottom)) ++bottom;
                l.repl[b] = bottom++;
            } else if (b >= p.rba && b <= p.last) {
                l.repl[b] = b;
            }
        }
        l.overflow = l.overflow || bottom - 1 >= lpcb;
        l.upcb1[j] = u1;
        l.upcb2[j] = u2;
        l.lpcb[j] = lpcb;
    }
    return l;
}

enum class Form { Small, Large };

inline Form FormOf(const harness::Geometry& g) { return g.page_words == 512 ? Form::Small : Form::Large; }

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Page kind k of partition j on a socket, with its spare bytes and the exchange.
inline Bytes Kind(const harness::Geometry& g, const Partitions& parts, const BadSet& bad, const Layout& l,
                  int j, int k, bool hw_swap) {
    const Partition& p = parts[j];
    const std::size_t bytes = g.page_bytes(), main = g.main_bytes();
    Bytes b(bytes, 0xFF);
    switch (k) {
        case 0: b = gbbm2ref::HeaderPage("LOCKPCHD", l.lpcb[j], bytes); break;
        case 2: b = gbbm2ref::HeaderPage("ULOCKPCH", l.upcb2[j], bytes); break;
        case 1: {
            const char sig[] = "XSRPARTI";
            for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(sig[i]);
            Le32(b, 8, 0x00011000);
            Le32(b, 12, 1);
            Le32(b, 16, 8);
            Le32(b, 20, 1);
            Le32(b, 24, p.start);
            Le32(b, 28, p.user);
            break;
        }
        case 3:
        case 4: {
            const std::uint8_t head[4] = {0xFE, 0xFC, 0x01, 0x00};
            for (int i = 0; i < 4; ++i) b[i] = head[i];
            std::size_t at = 4;
            for (std::uint32_t x : bad) {
                if (k == 4 || x < p.start || x >= p.rba) continue;
                const std::uint32_t v[2] = {x, l.repl.at(x) - p.rba};
                for (std::uint32_t w : v) {
                    b[at++] = static_cast<std::uint8_t>(w);
                    b[at++] = static_cast<std::uint8_t>(w >> 8);
                }
            }
            break;
        }
    }
    std::uint8_t ecc[3];
    if (FormOf(g) == Form::Small) {
        if (k != 1) {
            rbaref::Ecc3(b.data(), false, ecc);
            std::size_t at = main;
            if (k != 4) {
                const std::uint32_t addr = k == 0   ? p.rba * g.pages_per_block
                                           : k == 2 ? (p.last - 1) * g.pages_per_block
                                                    : p.rba * g.pages_per_block + 2;
                for (int i = 0; i < 3; ++i) b[at++] = static_cast<std::uint8_t>(addr >> (8 * i));
            }
            const std::uint8_t group[13] = {0xFE, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            for (int i = 0; i < 13; ++i) b[at + i] = group[i];
        }
    } else {
        rbaref::Ecc3(b.data(), true, ecc);
        b[main + 5] = 0xFE;
        for (int i = 0; i < 3; ++i) b[main + 8 + i] = ecc[i];
    }
    if (g.data_width == 16 && !hw_swap) gbbm2ref::Swap16(b);
    return b;
}

// Page `page` of control block c (0 UPCB#1, 1 UPCB#2, 2 LPCB) of partition j as a socket
// receives it.
inline Bytes Served(const harness::Geometry& g, const Partitions& parts, const BadSet& bad, const Layout& l,
                    int j, std::uint32_t c, std::uint32_t page, bool hw_swap) {
    const Bytes blank(g.page_bytes(), 0xFF);
    auto kind = [&](int k) { return Kind(g, parts, bad, l, j, k, hw_swap); };
    if (c == 1) return blank;
    if (FormOf(g) == Form::Small) {
        if (page < 2) return kind(c == 0 ? 0 : 2);
        if (page < 4) return c == 0 ? blank : kind(1);
        return kind(c == 0 ? 3 : 4);
    }
    if (page == 0) {
        return c == 0 ? gbbm2ref::ComposeHeader(kind(2)) : piaref::ComposePair(kind(0), kind(1));
    }
    if (page == 1) return gbbm2ref::ComposeTable(kind(c == 0 ? 3 : 4));
    return blank;
}

}  // namespace xsrref
