// The layout and pages of "GBBM v2.2 for SMD Image Format" computed here from their definitions
// alone, for the tests to compare the module's with: the six control blocks by the two cursors
// (each skipping listed blocks), the seven generated pages of a socket with their spare bytes
// and the 16-bit exchange, the four-sector tables, the information page, the doubled and the
// composed pages with the inverted ECC of each sector computed bit by bit.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "schemes_gbbm2/Gbbm2Ref.h"
#include "schemes_gbbm2_pia/PiaRef.h"

namespace smdref {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;

// Control blocks of a socket: reserved 1, reserved 2, first UPCB, second UPCB, first LPCB,
// second LPCB (logical U to U + 5), and the replacement of each listed block.
struct Layout {
    std::uint32_t blk[6];
    std::map<std::uint32_t, std::uint32_t> repl;
};

inline Layout Place(const Areas& a, std::uint32_t dev_blocks, const BadSet& bad) {
    auto listed = [&](long long b) { return b >= 0 && bad.count(static_cast<std::uint32_t>(b)) != 0; };
    Layout l{};
    long long up = a.rba;
    for (int k = 0; k < 4; ++k) {
        while (listed(up)) ++up;
        l.blk[k] = static_cast<std::uint32_t>(up++);
    }
    long long down = dev_blocks - 1;
    for (int k = 4; k < 6; ++k) {
        while (listed(down)) --down;
        l.blk[k] = static_cast<std::uint32_t>(down--);
    }
    gbbm2ref::Replace(a, bad, l.blk[5] - 1, l.blk[3] + 1, l.repl);
    return l;
}

inline std::uint32_t Block(const Areas& a, std::uint32_t u, const BadSet& bad, const Layout& l,
                           std::uint32_t logical) {
    if (logical >= u) return l.blk[logical - u];
    std::uint32_t p = a.uba + logical;
    if (a.uba <= a.rba && a.rba <= p) p += a.rba_blocks;
    return bad.count(p) ? l.repl.at(p) : p;
}

enum class Form { Small8, Small16, Q1024, Q2048 };

struct Geo {
    Form form;
    std::size_t main, bytes;
    bool wide;  // 16-bit bus
};

inline Geo GeoOf(Form f) {
    switch (f) {
        case Form::Small8: return {f, 512, 528, false};
        case Form::Small16: return {f, 1024, 1056, true};
        case Form::Q1024: return {f, 2048, 2112, true};
        case Form::Q2048: return {f, 2048, 2112, false};
    }
    return {f, 512, 528, false};
}

// A table of the listed blocks b with lo <= b < end over the sectors the main area holds (at
// most four): each 512-byte sector FE FC 01 00 and the next 127 pairs {b, replacement - rba}.
inline Bytes Table(const BadSet& bad, const Layout& l, std::uint32_t lo, std::uint32_t end,
                   std::uint32_t rba, const Geo& g) {
    Bytes p(g.bytes, 0xFF);
    const std::size_t sectors = std::min<std::size_t>(4, g.main / 512);
    for (std::size_t s = 0; s < sectors; ++s) {
        p[512 * s] = 0xFE;
        p[512 * s + 1] = 0xFC;
        p[512 * s + 2] = 0x01;
        p[512 * s + 3] = 0x00;
    }
    std::size_t i = 0;
    for (std::uint32_t b : bad) {
        if (b < lo || b >= end) continue;
        const std::size_t at = 512 * (i / 127) + 4 + 4 * (i % 127);
        ++i;
        if (at + 4 > g.main) continue;
        const std::uint32_t r = l.repl.at(b) - rba;
        p[at] = static_cast<std::uint8_t>(b);
        p[at + 1] = static_cast<std::uint8_t>(b >> 8);
        p[at + 2] = static_cast<std::uint8_t>(r);
        p[at + 3] = static_cast<std::uint8_t>(r >> 8);
    }
    return p;
}

// The information page: id and size 32-bit little-endian, 252 bytes of each text (zero bytes
// past a shorter text's end), 0xFF from byte 512.
inline Bytes Epia(std::uint32_t id, std::uint32_t size, const std::string& t1, const std::string& t2,
                  const Geo& g) {
    Bytes p(g.bytes, 0xFF);
    piaref::Le32(p, 0, id);
    piaref::Le32(p, 4, size);
    for (std::size_t i = 0; i < 252; ++i) {
        p[8 + i] = i < t1.size() ? static_cast<std::uint8_t>(t1[i]) : 0;
        p[260 + i] = i < t2.size() ? static_cast<std::uint8_t>(t2[i]) : 0;
    }
    return p;
}

struct Info {
    std::uint32_t id, size;
    std::string t1, t2;
};

// The seven pages of a socket: main fields, spare bytes, then the exchange of every 16-bit word
// on a 16-bit bus without the host's byte swap.
inline std::vector<Bytes> Generate(Form f, const Areas& a, std::uint32_t dev_blocks, std::uint32_t ppb,
                                   const BadSet& bad, const Layout& l, const Bytes& xsr,
                                   const Info& info, bool hw_swap) {
    const Geo g = GeoOf(f);
    std::vector<Bytes> k(7);
    k[0] = gbbm2ref::HeaderPage("ULOCKPCH", l.blk[3], g.bytes);
    k[1] = Bytes(g.bytes, 0xFF);
    for (std::size_t i = 0; i < 512; ++i) k[1][i] = xsr[i];
    k[2] = gbbm2ref::HeaderPage("LOCKPCHD", l.blk[5], g.bytes);
    k[3] = Table(bad, l, a.unlocked, a.rba, a.rba, g);
    k[4] = Table(bad, l, 0, a.unlocked, a.rba, g);
    k[5] = gbbm2ref::HeaderPage("ULOCKPCH", l.blk[2], g.bytes);
    k[6] = Epia(info.id, info.size, info.t1, info.t2, g);
    for (int i = 0; i < 7; ++i) {
        Bytes& p = k[i];
        if (f == Form::Small8) gbbm2ref::Spare512(p, i > 4 ? 4 : i, a.rba, dev_blocks, ppb);
        if (f == Form::Small16) p[g.main + 5] = p[g.main + 21] = 0xFE;
        if (f == Form::Q1024 || f == Form::Q2048) p[g.main + 5] = 0xFE;
        if (g.wide && !hw_swap) gbbm2ref::Swap16(p);
    }
    return k;
}

inline Bytes Doubled(const Bytes& b) {
    Bytes p = b;
    for (std::size_t i = 0; i < 512; ++i) p[512 + i] = b[i];
    return p;
}

// Q: sectors 0 and 1 sector xs of x, 2 and 3 sector zs of z (none: 0xFF); the groups x's and z's
// first 16 spare bytes, each with the inverted ECC of its sector at its byte 8.
inline Bytes Q(const Bytes& x, std::size_t xs, const Bytes* z, std::size_t zs) {
    Bytes p(x.size(), 0xFF);
    for (std::size_t h = 0; h < 4; ++h) {
        const Bytes* src = h < 2 ? &x : z;
        if (!src) continue;
        const std::size_t from = 512 * (h < 2 ? xs : zs);
        for (std::size_t i = 0; i < 512; ++i) p[512 * h + i] = (*src)[from + i];
        for (std::size_t i = 0; i < 16; ++i) p[2048 + 16 * h + i] = (*src)[2048 + i];
        rbaref::Ecc3(&p[512 * h], true, &p[2048 + 16 * h + 8]);
    }
    return p;
}

// Page `page` of control block k (0 .. 5) as a socket receives it.
inline Bytes Served(Form f, const std::vector<Bytes>& k, std::uint32_t c, std::uint32_t page) {
    const Bytes blank(k[0].size(), 0xFF);
    switch (f) {
        case Form::Small8:
            if (c == 2) return page < 2 ? k[0] : page < 4 ? blank : k[3];
            if (c == 4) return page < 2 ? k[2] : page < 4 ? k[1] : k[4];
            return blank;
        case Form::Small16:
            if (c == 2) return page == 0 ? Doubled(k[0]) : page == 1 || page > 3 ? blank : Doubled(k[3]);
            if (c == 4) return page == 0 ? Doubled(k[2]) : page == 1 ? Doubled(k[1]) : page < 4 ? Doubled(k[4]) : blank;
            return blank;
        case Form::Q1024:
            if (c == 2) return page == 0 ? Q(k[0], 0, nullptr, 0) : page == 1 ? Q(k[3], 0, &k[3], 1) : blank;
            if (c == 4) return page == 0 ? Q(k[2], 0, &k[1], 0) : page == 1 ? Q(k[4], 0, &k[4], 1) : blank;
            return blank;
        case Form::Q2048:
            if (c == 2 || c == 3)
                return page == 0 ? Q(k[c == 2 ? 0 : 5], 0, &k[6], 0) : page == 1 ? Q(k[3], 0, &k[3], 1) : blank;
            if (c == 4) return page == 0 ? Q(k[2], 0, &k[1], 0) : page == 1 ? Q(k[4], 0, &k[4], 1) : blank;
            return blank;
    }
    return blank;
}

}  // namespace smdref
