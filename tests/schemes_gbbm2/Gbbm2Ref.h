// The GBBM2 layout and control pages computed here from their definitions alone, for the tests
// to compare the module's layouts and pages with: the control blocks and replacements by the
// two cursors as the format describes them (each skipping listed blocks), the user blocks, the
// PCB header and replacement table pages, their spare bytes with the 3-byte ECC computed bit by
// bit, the 16-bit exchange and the 2048-byte compositions.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "schemes_replacement/RbaRef.h"

namespace gbbm2ref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

struct Areas {
    std::uint32_t rba, rba_blocks, uba, unlocked;
};

// One socket's control blocks and the replacement of each listed block.
struct SocketLayout {
    std::uint32_t upcb1, upcb2, lpcb;
    std::map<std::uint32_t, std::uint32_t> repl;
    bool overflow;  // the last block given from below reached the last one given from above
};

// The replacements, in ascending order of the listed blocks: locked-area blocks from `top`
// down, unlocked-area blocks from `bottom` up (each skipping listed blocks), RBA blocks
// themselves. True when the last block given from below reached the last one from above.
inline bool Replace(const Areas& a, const BadSet& bad, long long top, long long bottom,
                    std::map<std::uint32_t, std::uint32_t>& repl) {
    auto listed = [&](long long b) { return b >= 0 && bad.count(static_cast<std::uint32_t>(b)) != 0; };
    for (std::uint32_t b : bad) {
        if (b < a.unlocked) {
            while (listed(top)) --top;
            repl[b] = static_cast<std::uint32_t>(top--);
        } else if (b < a.rba) {
            while (listed(bottom)) ++bottom;
            repl[b] = static_cast<std::uint32_t>(bottom++);
        } else {
            repl[b] = b;
        }
    }
    return bottom - 1 >= top + 1;
}

// LPCB: the highest unlisted block from the device's last one down; UPCB#1 and UPCB#2 the two
// lowest unlisted blocks from the RBA start up; then, in ascending order of the listed blocks,
// locked-area blocks from LPCB - 1 down, unlocked-area blocks from UPCB#2 + 1 up, RBA blocks
// themselves.
inline SocketLayout Place(const Areas& a, std::uint32_t dev_blocks, const BadSet& bad) {
    auto listed = [&](long long b) { return b >= 0 && bad.count(static_cast<std::uint32_t>(b)) != 0; };
    SocketLayout l{};
    long long lpcb = dev_blocks - 1;
    while (listed(lpcb)) --lpcb;
    long long u1 = a.rba;
    while (listed(u1)) ++u1;
    long long u2 = u1 + 1;
    while (listed(u2)) ++u2;
    l.overflow = Replace(a, bad, lpcb - 1, u2 + 1, l.repl);
    l.upcb1 = static_cast<std::uint32_t>(u1);
    l.upcb2 = static_cast<std::uint32_t>(u2);
    l.lpcb = static_cast<std::uint32_t>(lpcb);
    return l;
}

// U: the image's blocks less the UBA start, less the RBA when the RBA lies above the UBA start.
inline std::uint32_t UserBlocks(const Areas& a, std::uint32_t image_blocks) {
    return image_blocks - a.uba - (a.rba > a.uba ? a.rba_blocks : 0);
}

// The block of logical block L on a socket: user blocks from the UBA start, over the RBA, to
// their replacement when listed; U, U + 1, U + 2 the control blocks.
inline std::uint32_t Block(const Areas& a, std::uint32_t u, const BadSet& bad, const SocketLayout& l,
                           std::uint32_t logical) {
    if (logical >= u) {
        const std::uint32_t k = logical - u;
        return k == 0 ? l.upcb1 : k == 1 ? l.upcb2 : l.lpcb;
    }
    std::uint32_t p = a.uba + logical;
    if (a.uba <= a.rba && a.rba <= p) p += a.rba_blocks;
    return bad.count(p) ? l.repl.at(p) : p;
}

// A page of 0xFF with the header fields: signature, nAge 1 and the block, 16-bit little-endian,
// eight bytes 0.
inline Bytes HeaderPage(const char* sig, std::uint32_t block, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    p[8] = 1;
    p[9] = 0;
    p[10] = static_cast<std::uint8_t>(block);
    p[11] = static_cast<std::uint8_t>(block >> 8);
    for (int i = 12; i < 20; ++i) p[i] = 0;
    return p;
}

// A page of 0xFF with FE FC 01 00 and the pairs {b, replacement - rba} of the listed blocks b
// with lo <= b < end, 16-bit little-endian.
inline Bytes TablePage(const BadSet& bad, const SocketLayout& l, std::uint32_t lo, std::uint32_t end,
                       std::uint32_t rba, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xFE;
    p[1] = 0xFC;
    p[2] = 0x01;
    p[3] = 0x00;
    std::size_t at = 4;
    for (std::uint32_t b : bad) {
        if (b < lo || b >= end) continue;
        const std::uint32_t v[2] = {b, l.repl.at(b) - rba};
        for (std::uint32_t x : v) {
            p[at++] = static_cast<std::uint8_t>(x);
            p[at++] = static_cast<std::uint8_t>(x >> 8);
        }
    }
    return p;
}

// The 512-byte control spare bytes of page kind k (0 UPCB header, 1 partition table, 2 LPCB
// header, 3 unlocked table, 4 locked table) into the spare area at byte 512: a 24-bit
// little-endian page address then FE FF FF E0 E1 E2 00 00 FF FF FF FF FF (k 0, 2, 3), the group
// alone from spare byte 0 (k 4), nothing (k 1).
inline void Spare512(Bytes& p, int k, std::uint32_t rba, std::uint32_t dev_blocks, std::uint32_t ppb) {
    if (k == 1) return;
    std::uint8_t ecc[3];
    rbaref::Ecc3(p.data(), false, ecc);
    std::size_t g = 512;
    if (k != 4) {
        const std::uint32_t addr = k == 0 ? rba * ppb : k == 2 ? (dev_blocks - 1) * ppb : rba * ppb + 2;
        p[512] = static_cast<std::uint8_t>(addr);
        p[513] = static_cast<std::uint8_t>(addr >> 8);
        p[514] = static_cast<std::uint8_t>(addr >> 16);
        g = 515;
    }
    const std::uint8_t group[13] = {0xFE, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < 13; ++i) p[g + i] = group[i];
}

// The large-page spare bytes: FF FF FF FF FF FE FF FF at the spare area's start.
inline void SpareLarge(Bytes& p, std::size_t main_bytes) { p[main_bytes + 5] = 0xFE; }

// The two bytes of every 16-bit word exchanged.
inline void Swap16(Bytes& p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
}

// The 2048-byte compositions (four sectors of 512 bytes, four spare groups of 16 bytes at byte
// 2048) of a generated buffer `b` whose control page is in bytes 0..511 and its spare bytes at
// 2048.. : the header form, the table form, and the header over an image page.
inline Bytes ComposeHeader(const Bytes& b) {
    Bytes p(b.size(), 0xFF);
    for (std::size_t i = 0; i < 512; ++i) p[i] = p[512 + i] = b[i];
    for (std::size_t i = 0; i < 16; ++i) p[2048 + i] = p[2064 + i] = b[2048 + i];
    return p;
}
inline Bytes ComposeTable(const Bytes& b) {
    Bytes p(b.size(), 0xFF);
    for (std::size_t i = 0; i < 512; ++i) p[i] = p[512 + i] = b[i];
    for (std::size_t i = 0; i < 4; ++i) p[1024 + i] = p[1536 + i] = b[i];
    for (std::size_t g = 0; g < 4; ++g)
        for (std::size_t i = 0; i < 16; ++i) p[2048 + 16 * g + i] = b[2048 + i];
    return p;
}
inline Bytes ComposeOnImage(const Bytes& image, const Bytes& b) {
    Bytes p = image;
    for (std::size_t i = 0; i < 512; ++i) p[i] = p[512 + i] = b[i];
    for (std::size_t i = 0; i < 16; ++i) p[2048 + i] = p[2064 + i] = b[2048 + i];
    return p;
}

// Page geometry of the control pages.
enum class Form { Small8, Small16, Large16 };

// The five generated pages of a socket, as the format builds them: main fields, spare bytes,
// then the exchange on a 16-bit device without the host's byte swap.
struct GeneratedPages {
    Bytes kind[5];
};
inline GeneratedPages Generate(Form form, const Areas& a, std::uint32_t dev_blocks, std::uint32_t ppb,
                               const BadSet& bad, const SocketLayout& l, bool hw_swap) {
    const std::size_t bytes = form == Form::Small8 ? 528 : form == Form::Small16 ? 1056 : 2112;
    const std::size_t main = form == Form::Small8 ? 512 : form == Form::Small16 ? 1024 : 2048;
    GeneratedPages g;
    g.kind[0] = HeaderPage("ULOCKPCH", l.upcb2, bytes);
    g.kind[1] = Bytes(bytes, 0xFF);
    g.kind[2] = HeaderPage("LOCKPCHD", l.lpcb, bytes);
    g.kind[3] = TablePage(bad, l, a.unlocked, a.rba, a.rba, bytes);
    g.kind[4] = TablePage(bad, l, 0, a.unlocked, a.rba, bytes);
    for (int k = 0; k < 5; ++k) {
        if (form == Form::Small8) Spare512(g.kind[k], k, a.rba, dev_blocks, ppb);
        if (form == Form::Large16) SpareLarge(g.kind[k], main);
        if (form != Form::Small8 && !hw_swap) Swap16(g.kind[k]);
    }
    return g;
}

// Page `page` of control block k (0 UPCB#1, 1 UPCB#2, 2 LPCB) as a socket receives it;
// `image` is the image's page `page` of logical block U + 2 (the LPCB's pages from the image).
inline Bytes ServedPage(Form form, const GeneratedPages& g, std::uint32_t k, std::uint32_t page,
                        const Bytes& image) {
    const Bytes blank(g.kind[0].size(), 0xFF);
    if (k == 1) return blank;
    if (form != Form::Large16) {
        if (page < 2) return g.kind[k == 0 ? 0 : 2];
        if (page < 4) return k == 0 ? blank : image;
        return g.kind[k == 0 ? 3 : 4];
    }
    if (page == 0) return k == 0 ? ComposeHeader(g.kind[0]) : ComposeOnImage(image, g.kind[2]);
    if (page == 1) return ComposeTable(g.kind[k == 0 ? 3 : 4]);
    return blank;
}

}  // namespace gbbm2ref
