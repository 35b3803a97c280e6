// The pages of the GBBM 2.2 partition-table layout for a target of the other byte order,
// computed here from the format's description: on the six control blocks of the GBBM 2.2
// layout, header, table and partition table pages with their fields most significant byte
// first, the spare bytes per geometry with the four-byte ECC computed bit by bit, the 16-bit
// exchanges by the host's option, and the pages each socket receives.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "schemes_gbbm2_cb/CbRef.h"
#include "schemes_gbbm2_pia/PiaRef.h"

namespace dw22ref {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using piaref::Partition;

// The six control blocks and the replacements, as computed for the GBBM 2.2 PIA scheme
// (schemes_gbbm2_cb/CbRef.h): ctl[k] is logical block U + k.
using SocketLayout = cbref::Layout;
inline SocketLayout Place(const Areas& a, std::uint32_t dev_blocks, const BadSet& bad) {
    return cbref::Place(cbref::Scheme::Rfs121, a, dev_blocks, bad);
}
using cbref::Block;

inline void Be32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The GBBM2 header and table pages (schemes_gbbm2/Gbbm2Ref.h) with each 16-bit field's two
// bytes exchanged, the table header FC FE 00 01.
inline Bytes Header(const char* sig, std::uint32_t block, std::size_t bytes) {
    Bytes p = gbbm2ref::HeaderPage(sig, block, bytes);
    std::swap(p[8], p[9]);
    std::swap(p[10], p[11]);
    return p;
}

inline Bytes Table(const BadSet& bad, const SocketLayout& l, std::uint32_t lo, std::uint32_t end,
                   std::uint32_t rba, std::size_t bytes) {
    gbbm2ref::SocketLayout g{};
    g.repl = l.repl;
    Bytes p = gbbm2ref::TablePage(bad, g, lo, end, rba, bytes);
    std::size_t at = 4;
    for (std::uint32_t b : bad)
        if (b >= lo && b < end) at += 4;
    for (std::size_t i = 0; i < at; i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// The partition table page's main area: "XSRPARTI", 00 01 10 00, the count, the entries.
inline Bytes Xsr(const std::vector<Partition>& listed, std::size_t main) {
    Bytes p(main, 0xFF);
    const char sig[] = "XSRPARTI";
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    Be32(p, 8, 0x00011000);
    Be32(p, 12, static_cast<std::uint32_t>(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        Be32(p, 16 + 16 * i, listed[i].id);
        Be32(p, 20 + 16 * i, listed[i].attribute);
        Be32(p, 24 + 16 * i, listed[i].start);
        Be32(p, 28 + 16 * i, listed[i].length);
    }
    return p;
}

// The four-byte spare ECC: the inverted 3-byte ECC computed bit by bit, then F0 for an even
// number of one bits in the 512 bytes, A0 for an odd one.
inline void Ecc4(const std::uint8_t* d, std::uint8_t out[4]) {
    rbaref::Ecc3(d, true, out);
    unsigned ones = 0;
    for (int i = 0; i < 512; ++i)
        for (int b = 0; b < 8; ++b) ones += (d[i] >> b) & 1u;
    out[3] = ones % 2 ? 0xA0 : 0xF0;
}

struct Form {
    std::size_t main, bytes;
    bool small;  // 512-word pages
    bool wide;   // 16-bit bus
};

// The five generated pages of a socket (0 UPCB header, 1 partition table, 2 LPCB header,
// 3 unlocked table, 4 locked table), `option` the host's OPT_HW_BYTE_SWAP.
inline std::vector<Bytes> Generate(const Form& f, const Areas& a, std::uint32_t dev_blocks, std::uint32_t ppb,
                                   const BadSet& bad, const SocketLayout& l, const Bytes& xsr, int option) {
    std::vector<Bytes> g(5);
    g[0] = Header("ULOCKPCH", l.ctl[3], f.bytes);
    g[1] = Bytes(f.bytes, 0xFF);
    for (std::size_t i = 0; i < 512; ++i) g[1][i] = xsr[i];
    g[2] = Header("LOCKPCHD", l.ctl[4], f.bytes);
    g[3] = Table(bad, l, a.unlocked, a.rba, a.rba, f.bytes);
    g[4] = Table(bad, l, 0, a.unlocked, a.rba, f.bytes);
    for (int k = 0; k < 5; ++k) {
        Bytes& p = g[k];
        if (f.small && !f.wide) gbbm2ref::Spare512(p, k, a.rba, dev_blocks, ppb);
        if (f.small && f.wide) p[f.main + 4] = p[f.main + 20] = 0xFE;
        if (!f.small) {
            p[f.main + 5] = 0xFE;
            Ecc4(p.data(), &p[f.main + 8]);
        }
        if (f.wide && option == 0) gbbm2ref::Swap16(p);
        if (f.wide && option != 0)
            for (std::size_t i = f.main; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    }
    return g;
}

// Page `page` of control block k (0 to 5) as a socket receives it.
inline Bytes Served(const Form& f, const std::vector<Bytes>& g, std::uint32_t k, std::uint32_t page) {
    const Bytes blank(f.bytes, 0xFF);
    if (k != 2 && k != 4) return blank;
    const bool upcb = k == 2;
    if (f.small && !f.wide) {
        if (page < 2) return g[upcb ? 0 : 2];
        if (page < 4) return upcb ? blank : g[1];
        return g[upcb ? 3 : 4];
    }
    if (f.small) {
        if (page == 0) return piaref::Doubled(g[upcb ? 0 : 2]);
        if (page == 1) return upcb ? blank : piaref::Doubled(g[1]);
        if (page < 4) return piaref::Doubled(g[upcb ? 3 : 4]);
        return blank;
    }
    if (page == 0) return upcb ? gbbm2ref::ComposeHeader(g[0]) : piaref::ComposePair(g[2], g[1]);
    if (page == 1) return gbbm2ref::ComposeTable(g[upcb ? 3 : 4]);
    return blank;
}

// An image page as served: spare bytes 4 and 5 of each 16-byte group the spare area holds, at
// most four, exchanged.
inline Bytes ExchangedImage(Bytes p, std::size_t main) {
    for (std::size_t g = 0; g < 4 && main + 16 * g + 16 <= p.size(); ++g)
        std::swap(p[main + 16 * g + 4], p[main + 16 * g + 5]);
    return p;
}

}  // namespace dw22ref
