// The pages of "Samsung GBBM2 PIA For File" computed here from their definitions alone, for the
// tests to compare the module's pages with: the XSR partition table page from a list of
// partitions, the five generated pages of a socket (the headers and tables of the GBBM2 layout,
// the locked table with flag 0x00, the partition table as kind 1) with their spare bytes per
// geometry, and every page of the control blocks as a socket receives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "schemes_gbbm2/Gbbm2Ref.h"

namespace piaref {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using gbbm2ref::Form;
using gbbm2ref::SocketLayout;

struct Partition {
    std::uint32_t id, attribute, start, length;
};

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The page's main area (`main` bytes): "XSRPARTI", the version 0x00011000, the count and one
// 16-byte entry per partition listed, 32-bit little-endian, Start and Length divided by
// `divisor` (1: as they are), 0xFF after the last entry.
inline Bytes XsrMain(const std::vector<Partition>& listed, std::uint32_t divisor, std::size_t main) {
    Bytes p(main, 0xFF);
    const char sig[] = "XSRPARTI";
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    Le32(p, 8, 0x00011000);
    Le32(p, 12, static_cast<std::uint32_t>(listed.size()));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        Le32(p, 16 + 16 * i, listed[i].id);
        Le32(p, 20 + 16 * i, listed[i].attribute);
        Le32(p, 24 + 16 * i, listed[i].start / divisor);
        Le32(p, 28 + 16 * i, listed[i].length / divisor);
    }
    return p;
}

// The five generated pages of a socket: kind 0 the "ULOCKPCH" header naming UPCB#2, 1 the
// partition table page (its 512 bytes `xsr`), 2 the "LOCKPCHD" header naming the LPCB, 3 the
// unlocked table FE FC 01 00, 4 the locked table FE FC 00 00; the spare bytes: 8-bit 512-byte
// pages the control spare bytes with their ECC (none on kind 1), 16-bit 512-word pages 0xFE at
// spare bytes 5 and 21, 1024-word pages the large-page bytes; then the exchange of every 16-bit
// word on a 16-bit device without the host's byte swap.
inline gbbm2ref::GeneratedPages Generate(Form form, const Areas& a, std::uint32_t dev_blocks,
                                         std::uint32_t ppb, const BadSet& bad, const SocketLayout& l,
                                         const Bytes& xsr, bool hw_swap) {
    const std::size_t bytes = form == Form::Small8 ? 528 : form == Form::Small16 ? 1056 : 2112;
    const std::size_t main = form == Form::Small8 ? 512 : form == Form::Small16 ? 1024 : 2048;
    gbbm2ref::GeneratedPages g;
    g.kind[0] = gbbm2ref::HeaderPage("ULOCKPCH", l.upcb2, bytes);
    g.kind[1] = Bytes(bytes, 0xFF);
    for (std::size_t i = 0; i < 512; ++i) g.kind[1][i] = xsr[i];
    g.kind[2] = gbbm2ref::HeaderPage("LOCKPCHD", l.lpcb, bytes);
    g.kind[3] = gbbm2ref::TablePage(bad, l, a.unlocked, a.rba, a.rba, bytes);
    g.kind[4] = gbbm2ref::TablePage(bad, l, 0, a.unlocked, a.rba, bytes);
    g.kind[4][2] = 0x00;
    for (int k = 0; k < 5; ++k) {
        Bytes& p = g.kind[k];
        if (form == Form::Small8) gbbm2ref::Spare512(p, k, a.rba, dev_blocks, ppb);
        if (form == Form::Small16) p[main + 5] = p[main + 21] = 0xFE;
        if (form == Form::Large16) gbbm2ref::SpareLarge(p, main);
        if (form != Form::Small8 && !hw_swap) gbbm2ref::Swap16(p);
    }
    return g;
}

// A generated 1056-byte page with its first 512 bytes in both halves of the main area.
inline Bytes Doubled(const Bytes& b) {
    Bytes p = b;
    for (std::size_t i = 0; i < 512; ++i) p[512 + i] = b[i];
    return p;
}

// The LPCB's first 2048-byte page: sectors and spare groups 0 and 1 from the header, 2 and 3
// from the partition table page.
inline Bytes ComposePair(const Bytes& header, const Bytes& table) {
    Bytes p(header.size(), 0xFF);
    for (std::size_t i = 0; i < 512; ++i) {
        p[i] = p[512 + i] = header[i];
        p[1024 + i] = p[1536 + i] = table[i];
    }
    for (std::size_t i = 0; i < 16; ++i) {
        p[2048 + i] = p[2064 + i] = header[2048 + i];
        p[2080 + i] = p[2096 + i] = table[2048 + i];
    }
    return p;
}

// Page `page` of control block k (0 UPCB#1, 1 UPCB#2, 2 LPCB) as a socket receives it.
inline Bytes ServedPage(Form form, const gbbm2ref::GeneratedPages& g, std::uint32_t k, std::uint32_t page) {
    const Bytes blank(g.kind[0].size(), 0xFF);
    if (k == 1) return blank;
    const bool upcb = k == 0;
    switch (form) {
        case Form::Small8:
            if (page < 2) return g.kind[upcb ? 0 : 2];
            if (page < 4) return upcb ? blank : g.kind[1];
            return g.kind[upcb ? 3 : 4];
        case Form::Small16:
            if (page == 0) return Doubled(g.kind[upcb ? 0 : 2]);
            if (page == 1) return upcb ? blank : Doubled(g.kind[1]);
            if (page < 4) return Doubled(g.kind[upcb ? 3 : 4]);
            return blank;
        case Form::Large16:
            if (page == 0) return upcb ? gbbm2ref::ComposeHeader(g.kind[0]) : ComposePair(g.kind[2], g.kind[1]);
            if (page == 1) return gbbm2ref::ComposeTable(g.kind[upcb ? 3 : 4]);
            return blank;
    }
    return blank;
}

// The names of partition n's settings (n from 1).
inline std::string Setting(unsigned n, const char* field) {
    return "Partition " + std::to_string(n) + " " + field;
}

}  // namespace piaref
