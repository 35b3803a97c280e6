// The GBBM 1.x layout and pages computed here from their definitions alone, for the tests to
// compare the module's with: the five special blocks by walks that skip listed blocks (three
// down from the device's last block, two up from the RBA start and one more passed over), the
// replacements by the two cursors, the user blocks, the map pages of both forms, the partition
// info pages and the spare bytes with the 3-byte ECC computed bit by bit.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "schemes_replacement/RbaRef.h"

namespace gbbmref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

struct Areas {
    std::uint32_t rba, rba_blocks, uba, os_start, os_blocks;
    std::uint32_t unlocked() const { return os_start + os_blocks; }
};

struct SocketLayout {
    std::uint32_t special[5];  // U .. U + 4
    std::uint32_t third;       // the RBA block passed over
    std::map<std::uint32_t, std::uint32_t> repl;
};

inline SocketLayout Place(const Areas& a, std::uint32_t dev_blocks, const BadSet& bad) {
    SocketLayout l{};
    long long top = dev_blocks - 1;
    for (int k = 4; k >= 2; --k) {
        while (bad.count(static_cast<std::uint32_t>(top))) --top;
        l.special[k] = static_cast<std::uint32_t>(top--);
    }
    std::uint32_t bottom = a.rba;
    std::uint32_t low[3];
    for (std::uint32_t& b : low) {
        while (bad.count(bottom)) ++bottom;
        b = bottom++;
    }
    l.special[0] = low[0];
    l.special[1] = low[1];
    l.third = low[2];
    for (std::uint32_t b : bad) {
        if (b < a.unlocked()) {
            while (bad.count(static_cast<std::uint32_t>(top))) --top;
            l.repl[b] = static_cast<std::uint32_t>(top--);
        } else if (b < a.rba) {
            while (bad.count(bottom)) ++bottom;
            l.repl[b] = bottom++;
        } else {
            l.repl[b] = b;
        }
    }
    return l;
}

// U: the image's blocks less the UBA start, less the RBA when the RBA lies above the UBA start.
inline std::uint32_t UserBlocks(const Areas& a, std::uint32_t image_blocks) {
    return image_blocks - a.uba - (a.rba > a.uba ? a.rba_blocks : 0);
}

inline std::uint32_t Block(const Areas& a, std::uint32_t u, const BadSet& bad, const SocketLayout& l,
                           std::uint32_t logical) {
    if (logical >= u) return l.special[logical - u];
    std::uint32_t p = a.uba + logical;
    if (a.uba <= a.rba && a.rba <= p) p += a.rba_blocks;
    return bad.count(p) ? l.repl.at(p) : p;
}

inline void Le16(Bytes& p, std::size_t at, std::uint32_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The spare bytes at the spare area's start (byte `main`): FF x 6, the ECC of bytes 0 to 511,
// 00 00, then 0xFF.
inline void Spare(Bytes& p, std::size_t main) {
    std::uint8_t ecc[3];
    rbaref::Ecc3(p.data(), false, ecc);
    for (int i = 0; i < 3; ++i) p[main + 6 + i] = ecc[i];
    p[main + 9] = 0;
    p[main + 10] = 0;
}

// A map page: FE FD 01 00, then the pairs of the listed blocks b with lo <= b < end.
inline Bytes MapPage(const BadSet& bad, const SocketLayout& l, std::uint32_t lo, std::uint32_t end,
                     std::size_t page_bytes, std::size_t main) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xFE;
    p[1] = 0xFD;
    p[2] = 0x01;
    p[3] = 0x00;
    std::size_t at = 4;
    for (std::uint32_t b : bad) {
        if (b < lo || b >= end) continue;
        Le16(p, at, b);
        Le16(p, at + 2, l.repl.at(b));
        at += 4;
    }
    Spare(p, main);
    return p;
}

// The V1.8 form: the pairs, then the trailer from byte 484, the spare bytes and byte 515 0xFE.
inline Bytes MapPageV18(const BadSet& bad, const SocketLayout& l, std::uint32_t lo, std::uint32_t end,
                        bool ubmp, std::uint32_t dev_blocks, std::size_t page_bytes, std::size_t main) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xFE;
    p[1] = 0xFD;
    p[2] = 0x01;
    p[3] = 0x00;
    std::size_t at = 4;
    for (std::uint32_t b : bad) {
        if (b < lo || b >= end) continue;
        Le16(p, at, b);
        Le16(p, at + 2, l.repl.at(b));
        at += 4;
    }
    Le32(p, 484, 0);
    Le16(p, 488, l.third);
    Le16(p, 492, dev_blocks - 1);
    Le16(p, 494, l.special[ubmp ? 1 : 3]);
    Le32(p, 496, 1);
    const char* tag = ubmp ? "UBMP" : "LBMP";
    for (int i = 0; i < 4; ++i) p[500 + i] = static_cast<std::uint8_t>(tag[i]);
    Spare(p, main);
    p[515] = 0xFE;
    return p;
}

// The partition info page of the settings' values.
struct PartInfo {
    std::uint32_t sig_a, sig_b, version, v0, v1;
};
inline Bytes PartInfoPage(const Areas& a, const PartInfo& pi, std::uint32_t dev_blocks,
                          std::size_t page_bytes, std::size_t main) {
    Bytes p(page_bytes, 0xFF);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(pi.sig_a >> (24 - 8 * i));
        p[4 + i] = static_cast<std::uint8_t>(pi.sig_b >> (24 - 8 * i));
    }
    const std::uint32_t u = a.unlocked();
    const std::uint32_t fields[] = {pi.version, u, 2, a.os_start, a.os_blocks, 0, pi.v0,
                                    u, dev_blocks - a.rba_blocks - u, 1, pi.v1};
    for (std::size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) Le32(p, 8 + 4 * i, fields[i]);
    Spare(p, main);
    return p;
}

inline Bytes PartInfoPageV18(const Areas& a, std::uint32_t unlocked_setting, std::uint32_t dev_blocks,
                             std::size_t page_bytes, std::size_t main) {
    Bytes p(page_bytes, 0xFF);
    const char* head = "GBBM002";  // and its terminating zero
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(head[i]);
    const std::uint32_t u = a.unlocked();
    const std::uint32_t fields[] = {0x10000, unlocked_setting, 2, a.os_start, a.os_blocks, 0, 0x10000,
                                    u, dev_blocks - a.rba_blocks - u, 1, 0x10000};
    for (std::size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) Le32(p, 8 + 4 * i, fields[i]);
    Spare(p, main);
    p[515] = 0xFE;
    return p;
}

}  // namespace gbbmref
