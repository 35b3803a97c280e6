// The layouts and control pages of "Samsung GBBM2_1" (four control blocks) and "Samsung GBBM2.2
// For PIA File" (six) computed here from their definitions alone, for the tests to compare the
// module's with: the control blocks found by walking the socket's listed blocks from the RBA
// start up and from the device end down, the replacements by the two cursors, the five
// generated pages of a socket with their spare bytes (the 3-byte ECC and the total parity
// counted bit by bit), the 16-bit exchange, and every page of the control blocks as a socket
// receives it.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "schemes_gbbm2/Gbbm2Ref.h"
#include "schemes_gbbm2_pia/PiaRef.h"

namespace cbref {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;

enum class Scheme { Gbbm2_1, Rfs121 };

// The control pages' geometry: 512 + 16 bytes, 1024 + 32 bytes (16-bit 512-word pages), or a
// 2048-byte main area with 64 spare bytes (16-bit 1024-word or 8-bit 2048-word pages).
enum class Form { Small8, Small16, Large };

inline std::uint32_t ControlBlocks(Scheme sc) { return sc == Scheme::Gbbm2_1 ? 4 : 6; }

struct Layout {
    std::vector<std::uint32_t> ctl;  // control block k = logical block U + k
    std::map<std::uint32_t, std::uint32_t> repl;
};

// Low blocks: the lowest unlisted ones from the RBA start up (2 or 4); high: the highest
// unlisted block from the device end and the next one below it. GBBM2_1 orders them UPCB#1,
// UPCB#2, LPCB2 (lower), LPCB (higher); GBBM 2.2 reserved 1, 2, first and second UPCB, first
// LPCB (higher), second LPCB (lower). Locked-area blocks are replaced from below the lower high
// block down, unlocked-area blocks from above the last low block up, RBA blocks by themselves.
inline Layout Place(Scheme sc, const Areas& a, std::uint32_t dev_blocks, const BadSet& bad) {
    auto listed = [&](long long b) { return b >= 0 && bad.count(static_cast<std::uint32_t>(b)) != 0; };
    const unsigned lows = sc == Scheme::Gbbm2_1 ? 2 : 4;
    std::vector<std::uint32_t> low;
    for (long long b = a.rba; low.size() < lows; ++b)
        if (!listed(b)) low.push_back(static_cast<std::uint32_t>(b));
    long long hi = dev_blocks - 1;
    while (listed(hi)) --hi;
    long long hi2 = hi - 1;
    while (listed(hi2)) --hi2;
    Layout l;
    l.ctl = low;
    if (sc == Scheme::Gbbm2_1) {
        l.ctl.push_back(static_cast<std::uint32_t>(hi2));
        l.ctl.push_back(static_cast<std::uint32_t>(hi));
    } else {
        l.ctl.push_back(static_cast<std::uint32_t>(hi));
        l.ctl.push_back(static_cast<std::uint32_t>(hi2));
    }
    long long top = hi2 - 1, bottom = low.back() + 1;
    for (std::uint32_t b : bad) {
        if (b < a.unlocked) {
            while (listed(top)) --top;
            l.repl[b] = static_cast<std::uint32_t>(top--);
        } else if (b < a.rba) {
            while (listed(bottom)) ++bottom;
            l.repl[b] = static_cast<std::uint32_t>(bottom++);
        } else {
            l.repl[b] = b;
        }
    }
    return l;
}

// The block of logical block L: user blocks over the RBA to their replacements, then the
// control blocks.
inline std::uint32_t Block(const Areas& a, std::uint32_t u, const BadSet& bad, const Layout& l,
                           std::uint32_t logical) {
    if (logical >= u) return l.ctl.at(logical - u);
    std::uint32_t p = a.uba + logical;
    if (a.uba <= a.rba && a.rba <= p) p += a.rba_blocks;
    return bad.count(p) ? l.repl.at(p) : p;
}

// The partition table page's 512 bytes with the scheme's version word.
inline Bytes XsrMain(Scheme sc, const std::vector<piaref::Partition>& listed, std::uint32_t divisor) {
    Bytes p = piaref::XsrMain(listed, divisor, 512);
    if (sc == Scheme::Gbbm2_1) piaref::Le32(p, 8, 0x00011100);
    return p;
}

// The four bytes of the GBBM 2.2 spare code: the inverted 3-byte ECC, then F0 for an even and
// A0 for an odd number of one bits in the 512 bytes.
inline void Ecc4(const std::uint8_t* d, std::uint8_t out[4]) {
    gbbm2ref::Bytes copy(d, d + 512);
    rbaref::Ecc3(copy.data(), true, out);
    unsigned ones = 0;
    for (std::uint8_t b : copy)
        for (unsigned j = 0; j < 8; ++j) ones += (b >> j) & 1u;
    out[3] = ones % 2 ? 0xA0 : 0xF0;
}

// The five generated pages of a socket: kind 0 the "ULOCKPCH" header naming UPCB#2 (GBBM2_1) or
// the second UPCB, 1 the partition table page, 2 the "LOCKPCHD" header naming RBA start + RBA
// blocks - 2 (GBBM2_1) or the first LPCB, 3 the unlocked table FE FC 01 00, 4 the locked table
// FE FC 00 00 (GBBM2_1) or FE FC 01 00; the spare bytes per geometry; the exchange on a 16-bit
// bus without the host's byte swap.
inline gbbm2ref::GeneratedPages Generate(Scheme sc, Form form, bool wide, const Areas& a,
                                         std::uint32_t dev_blocks, std::uint32_t ppb, const BadSet& bad,
                                         const Layout& l, const Bytes& xsr, bool hw_swap) {
    const std::size_t bytes = form == Form::Small8 ? 528 : form == Form::Small16 ? 1056 : 2112;
    const std::size_t main = form == Form::Small8 ? 512 : form == Form::Small16 ? 1024 : 2048;
    const bool four = sc == Scheme::Gbbm2_1;
    gbbm2ref::SocketLayout t{};  // the tables' view of the replacements
    t.repl = l.repl;
    gbbm2ref::GeneratedPages g;
    g.kind[0] = gbbm2ref::HeaderPage("ULOCKPCH", four ? l.ctl[1] : l.ctl[3], bytes);
    g.kind[1] = Bytes(bytes, 0xFF);
    for (std::size_t i = 0; i < 512; ++i) g.kind[1][i] = xsr[i];
    g.kind[2] = gbbm2ref::HeaderPage("LOCKPCHD", four ? a.rba + a.rba_blocks - 2 : l.ctl[4], bytes);
    g.kind[3] = gbbm2ref::TablePage(bad, t, a.unlocked, a.rba, a.rba, bytes);
    g.kind[4] = gbbm2ref::TablePage(bad, t, 0, a.unlocked, a.rba, bytes);
    if (four) g.kind[4][2] = 0x00;
    for (int k = 0; k < 5; ++k) {
        Bytes& p = g.kind[k];
        if (form == Form::Small8) gbbm2ref::Spare512(p, k, a.rba, dev_blocks, ppb);
        const bool pattern16 = form == Form::Small16 || (four && form == Form::Large && wide);
        if (pattern16) p[main + 5] = p[main + 21] = 0xFE;
        if (form == Form::Large && !pattern16) p[main + 5] = 0xFE;
        if (form == Form::Large && !four) Ecc4(p.data(), &p[main + 8]);
        if (wide && !hw_swap) gbbm2ref::Swap16(p);
    }
    return g;
}

// Page `page` of control block k as a socket receives it.
inline Bytes ServedPage(Scheme sc, Form form, const gbbm2ref::GeneratedPages& g, std::uint32_t k,
                        std::uint32_t page) {
    const Bytes blank(g.kind[0].size(), 0xFF);
    const bool four = sc == Scheme::Gbbm2_1;
    // The block with the UPCB pages, and the one with the LPCB pages in this geometry.
    const std::uint32_t upcb = four ? 0 : 2;
    const std::uint32_t lpcb = four ? (form == Form::Small8 ? 2 : 3) : 4;
    if (k != upcb && k != lpcb) return blank;
    const bool u = k == upcb;
    // The last page of the tables on 16-bit 512-word pages: 7 (GBBM2_1) or 3.
    const std::uint32_t table_end = four ? 7 : 3;
    switch (form) {
        case Form::Small8:
            if (page < 2) return g.kind[u ? 0 : 2];
            if (page < 4) return u ? blank : g.kind[1];
            return g.kind[u ? 3 : 4];
        case Form::Small16:
            if (page == 0) return piaref::Doubled(g.kind[u ? 0 : 2]);
            if (page == 1) return u ? blank : piaref::Doubled(g.kind[1]);
            if (page <= table_end) return piaref::Doubled(g.kind[u ? 3 : 4]);
            return blank;
        case Form::Large:
            if (page == 0) return u ? gbbm2ref::ComposeHeader(g.kind[0]) : piaref::ComposePair(g.kind[2], g.kind[1]);
            if (page == 1) return gbbm2ref::ComposeTable(g.kind[u ? 3 : 4]);
            return blank;
    }
    return blank;
}

}  // namespace cbref
