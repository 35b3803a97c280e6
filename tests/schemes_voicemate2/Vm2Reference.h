// An independent model of the two Voicemate2 layouts, written from their tables block by
// block: the regions of a socket, where each logical block goes (the k-th good block of an
// area, none past its end), the bytes of the socket's management page with its ECC words, and
// the socket's copies of the table blocks with their addresses moved.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "ecc/Parity3Ref.h"

namespace vm2ref {

const std::uint32_t kNone = 0xFFFFFFFFu;

// The 3-byte parity code of the management page's ECC words.
using parity3ref::EccWord;

// Which of the two layouts, on a device of n blocks.
struct Layout {
    bool v1;              // BBMgr_Voicemate2_1
    std::uint32_t n;      // device blocks
    std::uint32_t langs;  // static regions of BBMgr_Voicemate2_1
    std::uint32_t statics() const { return v1 ? langs : 3; }
    std::uint32_t d() const { return v1 ? n - 398 * langs : n - 1524; }
    std::uint32_t region_area_last() const { return v1 ? 127 : 191; }
    std::vector<std::uint32_t> dyn_sizes() const {
        if (v1) return {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};
        return {2, 2, 2, 2, 2, 2, 2, 3};
    }
};

// One socket's bad blocks.
struct Socket {
    std::set<std::uint32_t> bad;
    std::uint32_t n;
    bool good(std::uint32_t b) const { return b < n && !bad.count(b); }
    // The (k+1)-th good block of from .. last.
    std::uint32_t nth_good(std::uint32_t from, std::uint32_t k, std::uint32_t last) const {
        for (std::uint32_t b = from; b <= last && b < n; ++b) {
            if (!good(b)) continue;
            if (k == 0) return b;
            --k;
        }
        return kNone;
    }
    std::uint32_t first_good(std::uint32_t from) const { return nth_good(from, 0, n - 1); }
    // The first b from `from` with b .. b + len - 1 good, ending at or before last.
    std::uint32_t run(std::uint32_t from, std::uint32_t len, std::uint32_t last) const {
        for (std::uint32_t b = from; b + len - 1 <= last; ++b) {
            bool all = true;
            for (std::uint32_t i = 0; i < len && all; ++i) all = good(b + i);
            if (all) return b;
        }
        return kNone;
    }
};

struct Regions {
    std::vector<std::uint32_t> dyn;   // first blocks of the dynamic regions
    std::vector<std::uint32_t> a, b;  // pairs A and B of each static region
    bool fits = true;
};

inline Regions RegionsOf(const Layout& l, const Socket& s) {
    Regions r;
    std::uint32_t from = 65;
    for (std::uint32_t size : l.dyn_sizes()) {
        const std::uint32_t first = from == kNone ? kNone : s.run(from, size, l.region_area_last());
        r.dyn.push_back(first);
        from = first == kNone ? kNone : first + size;
    }
    for (std::uint32_t k = 0; k < l.statics(); ++k) {
        const std::uint32_t R = l.d() + 398 * k;
        const std::uint32_t a = s.run(R, 2, R + 67);
        r.a.push_back(a);
        r.b.push_back(a == kNone ? kNone : s.run(a + 2, 2, R + 67));
    }
    for (std::uint32_t v : r.dyn) r.fits = r.fits && v != kNone;
    for (std::uint32_t v : r.b) r.fits = r.fits && v != kNone;
    return r;
}

// Where logical block L goes on the socket (kNone: no block).
inline std::uint32_t Phys(const Layout& l, const Socket& s, const Regions& r, std::uint32_t L) {
    auto skip = [&](std::uint32_t first, std::uint32_t start, std::uint32_t last) {
        return s.nth_good(start, L - first, last);
    };
    auto region = [&](std::uint32_t first, std::uint32_t offset) {
        return first == kNone ? kNone : first + offset;
    };
    const std::uint32_t n = l.n, d = l.d();
    if (L == 0) return skip(0, 0, 0);
    if (L <= 64) return skip(1, 1, 64);
    if (L >= d && L < d + 398 * l.statics()) {
        const std::uint32_t e = (L - d) / 398, R = d + 398 * e, c = L - R;
        if (c < 2) return region(r.a[e], c);
        if (c < 4) return region(r.b[e], c - 2);
        if (c < 68) return r.b[e] == kNone ? kNone : s.nth_good(r.b[e] + 2, c - 4, R + 67);
        return s.nth_good(R + 68, c - 68, R + 397);
    }
    if (!l.v1) {
        if (L <= 78) return region(r.dyn[(L - 65) / 2], L % 2 ? 0 : 1);
        if (L <= 81) return region(r.dyn[7], L - 79);
        if (L <= 191) return kNone;
        if (L == 192) return s.good(192) ? 192 : kNone;
        if (L <= 448) return skip(193, 193, 448);
        if (L <= 512) return skip(449, 449, 512);
        if (L < d) return skip(513, 513, d - 1);
        return skip(n - 330, n - 330, n - 1);
    }
    if (L == 65) return r.dyn[0];
    if (L <= 79) return region(r.dyn[(L - 64) / 2], L % 2 ? 1 : 0);
    if (L <= 83) return region(r.dyn[8], L - 80);
    if (L <= 87) return region(r.dyn[9], L - 84);
    if (L <= 127) return kNone;
    if (L == 128) return s.good(128) ? 128 : kNone;
    if (L <= 384) return skip(129, 129, 384);
    if (L <= 448) return skip(385, 385, 448);
    return skip(449, 449, d - 1);
}

// The management page of the socket (page_bytes bytes), addresses block x block_bytes; the bad
// blocks listed in `listed` order.
inline std::vector<std::uint8_t> Page(const Layout& l, const Socket& s, const Regions& r,
                                      const std::vector<std::uint32_t>& listed,
                                      std::uint32_t page_bytes, std::uint32_t block_bytes) {
    std::vector<std::uint8_t> p(page_bytes, 0xFF);
    std::memcpy(p.data(), "Voicemate2", 10);
    auto put = [&](std::uint32_t entry, std::uint32_t block) {
        std::uint32_t off = entry < 100   ? 10 + 4 * entry
                            : entry < 200 ? 128 + 4 * (entry - 100)
                                          : 256 + 4 * (entry - 200);
        const std::uint32_t v = block * block_bytes;
        p.at(off) = std::uint8_t(v >> 24);
        p.at(off + 1) = std::uint8_t(v >> 16);
        p.at(off + 2) = std::uint8_t(v >> 8);
        p.at(off + 3) = std::uint8_t(v);
    };
    auto put_word = [&](std::uint32_t off, std::uint32_t w) {
        for (int i = 0; i < 4; ++i) p[off + i] = std::uint8_t(w >> (24 - 8 * i));
    };
    const std::uint32_t n = l.n;
    put(0, s.first_good(1));
    put(1, 65);
    if (!l.v1) {
        for (std::uint32_t i = 0; i < 7; ++i) {
            put(2 + 2 * i, r.dyn[i]);
            put(3 + 2 * i, r.dyn[i] + 2);
        }
        put(16, r.dyn[7]);
        put(17, r.dyn[7] + 3);
        put(18, r.dyn[7] + 3);
        put(19, 193);
        put(20, s.first_good(193));
        put(21, 449);
        put(22, s.first_good(449));
        put(23, 513);
        put(24, n - 330);
        put(25, n);
    } else {
        put(2, r.dyn[0]);
        for (std::uint32_t i = 1; i <= 7; ++i) {
            put(1 + 2 * i, r.dyn[i]);
            put(2 + 2 * i, r.dyn[i] + 2);
        }
        put(17, r.dyn[8]);
        put(18, r.dyn[8] + 4);
        put(19, r.dyn[9]);
        put(20, r.dyn[9] + 4);
        put(21, r.dyn[9] + 4);
        put(22, 129);
        put(23, s.first_good(129));
        put(24, 385);
        put(25, s.first_good(385));
        put(26, 449);
    }
    put_word(124, EccWord(p.data(), 128));
    for (std::uint32_t k = 0; k < l.statics(); ++k) {
        const std::uint32_t R = l.d() + 398 * k, e = 100 + 6 * k;
        const std::uint32_t g = s.first_good(R + 68);
        put(e, r.a[k]);
        put(e + 1, r.b[k]);
        put(e + 2, R + 68);
        put(e + 3, g);
        put(e + 4, s.first_good(g + 1));
        put(e + 5, R + 398);
    }
    put_word(252, EccWord(p.data() + 128, 128));
    for (std::uint32_t i = 0; i < listed.size(); ++i) put(200 + i, listed[i]);
    return p;
}

// A table block holding addresses, the block holding their ECC words, and (fixed blocks) the
// logical block the addresses point into.
struct TableBlock {
    std::uint32_t address, companion;
    bool fixed;
    std::uint32_t target;
};

// The layout's table blocks, as the tables of the two classes list them.
inline std::vector<TableBlock> TableBlocks(const Layout& l) {
    std::vector<TableBlock> v;
    if (l.v1) {
        v.push_back({80, 81, true, 82});
        v.push_back({84, 85, true, 86});
    } else {
        v.push_back({79, 80, true, 81});
    }
    for (std::uint32_t k = 0; k < l.statics(); ++k) {
        const std::uint32_t R = l.d() + 398 * k;
        v.push_back({R, R + 2, false, 0});
        v.push_back({R + 1, R + 3, false, 0});
        v.push_back({R + 68, R + 69, false, 0});
    }
    return v;
}

inline std::uint32_t GetBe32(const std::vector<std::uint8_t>& p, std::size_t off) {
    return std::uint32_t(p[off]) << 24 | std::uint32_t(p[off + 1]) << 16 |
           std::uint32_t(p[off + 2]) << 8 | p[off + 3];
}
inline void PutBe32(std::vector<std::uint8_t>& p, std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[off + i] = std::uint8_t(v >> (24 - 8 * i));
}

// The socket's copy of every table block (logical block -> its block_bytes bytes, pages whole
// as the image holds them; 0xFF past the image's end). Every 4-byte word of an address block
// (main and spare bytes), but 0xFFFFFFFF, is an address a = block x span + offset; on a socket
// where that block (a fixed block: its target) lies on physical block p other than itself, the
// copy holds a + (p - block) x span, and the companion's copy the ECC word of those four bytes
// at the same offset. A static block's word naming a block at or beyond the device end stays.
inline std::map<std::uint32_t, std::vector<std::uint8_t>> Copies(
    const Layout& l, const Socket& s, const Regions& r, const std::vector<std::uint8_t>& image,
    std::uint32_t block_bytes, std::uint32_t span) {
    auto block = [&](std::uint32_t L) {
        std::vector<std::uint8_t> b(block_bytes, 0xFF);
        for (std::size_t i = 0; i < block_bytes; ++i) {
            const std::size_t at = std::size_t(L) * block_bytes + i;
            if (at < image.size()) b[i] = image[at];
        }
        return b;
    };
    std::map<std::uint32_t, std::vector<std::uint8_t>> out;
    const std::vector<TableBlock> tables = TableBlocks(l);
    for (const TableBlock& t : tables) {
        out[t.address] = block(t.address);
        out[t.companion] = block(t.companion);
    }
    for (const TableBlock& t : tables) {
        const std::vector<std::uint8_t> from = block(t.address);
        for (std::size_t off = 0; off + 4 <= block_bytes; off += 4) {
            const std::uint32_t a = GetBe32(from, off);
            if (a == 0xFFFFFFFFu) continue;
            const std::uint32_t named = t.fixed ? t.target : a / span;
            if (named >= l.n) continue;
            const std::uint32_t p = Phys(l, s, r, named);
            if (p == kNone || p == named) continue;
            const std::uint32_t moved = a + (p - named) * span;
            PutBe32(out[t.address], off, moved);
            const std::uint8_t bytes[4] = {std::uint8_t(moved >> 24), std::uint8_t(moved >> 16),
                                           std::uint8_t(moved >> 8), std::uint8_t(moved)};
            PutBe32(out[t.companion], off, EccWord(bytes, 4));
        }
    }
    return out;
}

}  // namespace vm2ref
