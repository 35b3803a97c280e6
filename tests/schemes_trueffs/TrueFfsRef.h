// The TrueFFS layout stated independently of the scheme: the transfer budget and its shares,
// the walks (partitions 1 to 3 from their Start, the later ones packed behind the previous
// walk), the two table blocks at the top of the table partition, the unit tables that the
// partition table page records, and the settings on the host and the image templates.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"

namespace tffs {

const std::uint32_t UNUSED = 0xFFFFFFFFu;

struct TPart {
    std::uint32_t start, end, length, attr;
};

// The 64 settings: the given partitions first, every further one unused.
inline void SetParts(sim::SimHost& host, const std::vector<TPart>& parts) {
    for (unsigned i = 0; i < 16; ++i) {
        const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
        const TPart p = i < parts.size() ? parts[i] : TPart{UNUSED, UNUSED, UNUSED, 0};
        host.set_param(n + "Start", p.start);
        host.set_param(n + "End", p.end);
        host.set_param(n + "Length", p.length);
        host.set_param(n + "Attribute", p.attr);
    }
}

// TotalGU, VirtualU, TransU, SparU, QuickMUs, FirstU, LastU, FirstQMU.
using Units = std::array<std::uint32_t, 8>;

struct Layout {
    std::vector<std::uint32_t> map;  // logical -> physical, BB_NO_BLOCK: none
    std::vector<Units> units;        // per partition
    std::int64_t c = 0, F = 0;       // the budget
};

// One socket's layout on a device of n blocks with the listed bad blocks; the partitions are
// all used, in order, the last the table partition.
inline Layout Ref(std::uint32_t n, const std::vector<TPart>& parts,
                  const std::set<std::uint32_t>& bad) {
    Layout r;
    const std::size_t P = parts.size();
    r.c = std::int64_t{n} * 98 / 100 - 1;
    const std::int64_t room = std::int64_t{n} - r.c - 10;
    const std::int64_t nb = static_cast<std::int64_t>(bad.size());
    r.F = room < nb ? 0 : room - nb;
    std::vector<std::int64_t> V(P), T(P), S(P), Q(P), tot(P);
    for (std::size_t p = 0; p < P; ++p) {
        V[p] = parts[p].length;
        S[p] = (parts[p].attr >> 8) & 0xFF;
        Q[p] = (parts[p].attr >> 16) & 0xFF;
    }
    const std::size_t h = std::min<std::size_t>(P, 14);
    std::int64_t sum = 0;
    for (std::size_t p = 0; p < h; ++p) {
        T[p] = r.F * (V[p] + S[p] + Q[p]) / r.c;
        tot[p] = V[p] + T[p] + S[p] + Q[p];
        sum += T[p];
    }
    T[h - 2] += r.F - sum;
    auto badIn = [&](std::uint32_t lo, std::uint32_t hi) {
        std::int64_t k = 0;
        for (std::uint32_t b : bad) k += b >= lo && b <= hi;
        return k;
    };

    r.map.assign(n, BB_NO_BLOCK);
    r.units.assign(P, Units{});
    std::vector<std::int64_t> fq(P), fu(P), lu(P);
    std::uint32_t last = 0;
    for (std::size_t p = 0; p + 1 < P; ++p) {
        fq[p] = p <= 2 ? parts[p].start : last + 1;
        std::uint32_t b = static_cast<std::uint32_t>(fq[p]);
        for (std::int64_t k = 0; k < Q[p] + V[p] + T[p] + S[p]; ++k) {
            while (bad.count(b)) ++b;
            r.map[parts[p].start + k] = b;
            last = b++;
        }
        lu[p] = last;
        fu[p] = fq[p] + Q[p];
    }
    const TPart& tp = parts[P - 1];
    std::vector<std::uint32_t> top;
    for (std::int64_t b = tp.end; b >= tp.start && top.size() < 2; --b)
        if (!bad.count(static_cast<std::uint32_t>(b))) top.push_back(static_cast<std::uint32_t>(b));
    r.map[n - 1] = top[0];
    r.map[n - 2] = top[1];
    const std::size_t q = P - 2;
    lu[q] = top[1] - 1;
    tot[q] = top[1] - badIn(parts[q].start, parts[q].end) - fq[q];
    V[q] = tot[q] - T[q] - Q[q] - S[q];
    // Bad blocks between the first quick-mount unit and the first unit.
    for (std::size_t p = 0; p + 1 < P; ++p)
        for (std::uint32_t b : bad)
            if (b >= fq[p] && b < fu[p]) ++fu[p];
    for (std::size_t p = 0; p + 1 < P; ++p)
        r.units[p] = Units{static_cast<std::uint32_t>(tot[p]), static_cast<std::uint32_t>(V[p]),
                           static_cast<std::uint32_t>(T[p]),   static_cast<std::uint32_t>(S[p]),
                           static_cast<std::uint32_t>(Q[p]),   static_cast<std::uint32_t>(fu[p]),
                           static_cast<std::uint32_t>(lu[p]),  static_cast<std::uint32_t>(fq[p])};
    return r;
}

// The templates in the image: "BBTABLE" at byte `sig_offset` of pages 0 and 1 of block n - 1,
// "CNAND" at the start of pages 0 and 1 of block n - 2; random main areas elsewhere.
inline void SetTemplates(harness::SchemeHarness& h, std::uint32_t sig_offset, std::uint32_t seed = 7) {
    const harness::Geometry& g = h.geometry();
    h.set_random_image(seed, g.image_blocks);
    std::vector<std::uint8_t> img = h.image();
    for (std::uint32_t pg = 0; pg < 2; ++pg) {
        const std::size_t bbt =
            (std::size_t{g.dev_blocks - 1} * g.pages_per_block + pg) * g.page_bytes();
        std::copy_n("BBTABLE", 7, img.begin() + static_cast<std::ptrdiff_t>(bbt + sig_offset));
        const std::size_t cn =
            (std::size_t{g.dev_blocks - 2} * g.pages_per_block + pg) * g.page_bytes();
        std::copy_n("CNAND", 5, img.begin() + static_cast<std::ptrdiff_t>(cn));
    }
    h.set_image(img);
}

// The bitmap page: the image's page with the bit of each bad block cleared (bit b mod 8 of
// byte b / 8), then, on a 16-bit bus, the bytes of every 16-bit unit exchanged.
inline std::vector<std::uint8_t> BbtPage(std::vector<std::uint8_t> page,
                                         const std::set<std::uint32_t>& bad, bool wide) {
    for (std::uint32_t b : bad) page[b / 8] = static_cast<std::uint8_t>(page[b / 8] & ~(1u << (b % 8)));
    if (wide)
        for (std::size_t i = 0; i + 1 < page.size(); i += 2) std::swap(page[i], page[i + 1]);
    return page;
}

// The partition table page: the image's page with one record per TrueFFS partition (3 to
// P - 1) from byte 60, 56 bytes apart, eight little-endian words each.
inline std::vector<std::uint8_t> CnandPage(std::vector<std::uint8_t> page, const Layout& r) {
    for (std::size_t p = 2; p + 1 < r.units.size(); ++p)
        for (std::size_t i = 0; i < 8; ++i)
            for (std::size_t b = 0; b < 4; ++b)
                page[60 + 56 * (p - 2) + 4 * i + b] =
                    static_cast<std::uint8_t>(r.units[p][i] >> (8 * b));
    return page;
}

}  // namespace tffs
