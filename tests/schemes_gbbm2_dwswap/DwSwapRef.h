// The pages of the GBBM2 layout for a target that reads 32-bit words of the other byte order,
// computed here from the format's description: the control pages of the GBBM2 layout
// (schemes_gbbm2/Gbbm2Ref.h) with their own spare bytes (0xFE at spare byte 3 on 512-word pages,
// the inverted 3-byte ECC computed bit by bit at bytes 8 to 10; the large-page bytes otherwise),
// the 16-bit exchange of a 16-bit device without the host's byte swap, and the four bytes of
// every 32-bit word reversed when served.
#pragma once
#include <algorithm>

#include "schemes_gbbm2/Gbbm2Ref.h"

namespace dwswapref {

using gbbm2ref::Bytes;

struct Form {
    std::size_t main_bytes, page_bytes;
    bool small;  // 512-word pages (either bus)
    bool wide;   // 16-bit bus
};

// Each 4-byte group reversed.
inline Bytes Reverse32(Bytes p) {
    for (std::size_t i = 0; i + 3 < p.size(); i += 4) {
        std::swap(p[i], p[i + 3]);
        std::swap(p[i + 1], p[i + 2]);
    }
    return p;
}

// Page kind k (0 UPCB header, 2 LPCB header, 3 unlocked table, 4 locked table) as generated.
inline Bytes Generated(const Form& f, int k, const gbbm2ref::Areas& a, const gbbm2ref::BadSet& bad,
                       const gbbm2ref::SocketLayout& l, bool hw_swap) {
    Bytes p = k == 0   ? gbbm2ref::HeaderPage("ULOCKPCH", l.upcb2, f.page_bytes)
              : k == 2 ? gbbm2ref::HeaderPage("LOCKPCHD", l.lpcb, f.page_bytes)
              : k == 3 ? gbbm2ref::TablePage(bad, l, a.unlocked, a.rba, a.rba, f.page_bytes)
                       : gbbm2ref::TablePage(bad, l, 0, a.unlocked, a.rba, f.page_bytes);
    if (f.small) {
        p[f.main_bytes + 3] = 0xFE;
        rbaref::Ecc3(p.data(), true, &p[f.main_bytes + 8]);
    } else {
        gbbm2ref::SpareLarge(p, f.main_bytes);
    }
    if (f.wide && !hw_swap) gbbm2ref::Swap16(p);
    return p;
}

// Page `page` of control block k (0 UPCB#1, 1 UPCB#2, 2 LPCB) as a socket receives it; `image`
// is the image's page of logical block U + 2.
inline Bytes Served(const Form& f, std::uint32_t k, std::uint32_t page, const gbbm2ref::Areas& a,
                    const gbbm2ref::BadSet& bad, const gbbm2ref::SocketLayout& l, bool hw_swap,
                    const Bytes& image) {
    if (k == 1 || (page >= 2 && page < 4 && k == 0) || page >= 8) return Bytes(f.page_bytes, 0xFF);
    if (page >= 2 && page < 4) return image;
    const int kind = page < 2 ? (k == 0 ? 0 : 2) : (k == 0 ? 3 : 4);
    return Reverse32(Generated(f, kind, a, bad, l, hw_swap));
}

}  // namespace dwswapref
