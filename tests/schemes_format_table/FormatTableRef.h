// The block map format computed here from its definition alone: the two page
// codes bit by bit from their tables, the replacement rule, the remap table,
// the reserve states, the checksums and the table pages of block 0.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace ftref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

struct Layout {
    std::uint32_t blocks, user, reserve, pages;
};
inline Layout LayoutOf(std::uint32_t blocks) {
    return blocks == 2048 ? Layout{2048, 1978, 70, 8} : Layout{8192, 7912, 280, 32};
}

// P[k] and Q[k]: the XOR of the data bits whose address has bit k set, and
// clear.
struct PQ {
    unsigned p[12] = {}, q[12] = {};
};
template <class Addr>
PQ Parities(const Bytes& d, unsigned bits, Addr addr) {
    PQ r;
    for (std::size_t i = 0; i < d.size(); ++i)
        for (unsigned b = 0; b < 8; ++b) {
            if (!(d[i] >> b & 1u)) continue;
            const unsigned a = addr(static_cast<unsigned>(i), b);
            for (unsigned k = 0; k < bits; ++k) (a >> k & 1u ? r.p[k] : r.q[k]) ^= 1u;
        }
    return r;
}

// Bits from bit 0 up.
inline std::uint8_t Byte(std::initializer_list<unsigned> bits) {
    unsigned v = 0, i = 0;
    for (unsigned b : bits) v |= (b & 1u) << i++;
    return static_cast<std::uint8_t>(v);
}

// 512 bytes as 128 big-endian words: byte 4w + j holds bits 8(3 - j) .. 8(3 -
// j) + 7 of word w.
inline Bytes Ecc4(const Bytes& d) {
    const PQ x =
        Parities(d, 12, [](unsigned i, unsigned b) { return 32 * (i / 4) + 8 * (3 - i % 4) + b; });
    const auto& P = x.p;
    const auto& Q = x.q;
    Bytes e = {Byte({Q[3], P[3], Q[4], P[4], Q[5], P[5], Q[6], P[6]}),
               Byte({Q[7], P[7], Q[8], P[8], Q[9], P[9], Q[10], P[10]}),
               Byte({Q[11], P[11], Q[0], P[0], Q[1], P[1], Q[2], P[2]}),
               Byte({0, 0, 0, 0, Q[11], P[11], Q[11], P[11]})};
    for (int i = 0; i < 3; ++i) e[i] = static_cast<std::uint8_t>(~e[i]);
    e[3] ^= 0xF0;
    return e;
}

inline Bytes Ecc2(const Bytes& d) {
    const PQ x = Parities(d, 5, [](unsigned i, unsigned b) { return 8 * i + b; });
    const auto& P = x.p;
    const auto& Q = x.q;
    Bytes e = {Byte({Q[1], P[1], Q[2], P[2], Q[3], P[3], Q[4], P[4]}),
               Byte({0, 0, 0, 0, 0, 0, Q[0], P[0]})};
    e[0] = static_cast<std::uint8_t>(~e[0]);
    e[1] = static_cast<std::uint8_t>(~e[1] & 0xFC);
    return e;
}

inline Bytes Spare(const Bytes& main) {
    Bytes s = {0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes e4 = Ecc4(main);
    s.insert(s.end(), e4.begin(), e4.end());
    s.insert(s.end(), {0xFF, 0xFF, 0xFF, 0xF0});
    const Bytes e2 = Ecc2(e4);
    s.insert(s.end(), e2.begin(), e2.end());
    s.insert(s.end(), {0xFF, 0xFC});
    return s;
}

// Entry e's replacement: candidate U + e + f, one pass over the whole list per
// entry, f never reset.
inline std::vector<std::uint32_t> Replacements(const BadSet& bad, std::uint32_t start) {
    std::vector<std::uint32_t> r;
    std::uint32_t f = 0, e = 0;
    for (auto it = bad.begin(); it != bad.end(); ++it, ++e) {
        for (std::uint32_t b : bad)
            if (start + e + f == b) ++f;
        r.push_back(start + e + f);
    }
    return r;
}

struct Tables {
    std::vector<std::uint32_t> remap;  // U entries
    Bytes states;                      // R bytes
    std::uint32_t sum = 0, x = 0;
    Bytes stream;
};

inline Tables Build(const BadSet& bad, std::uint32_t blocks) {
    const Layout l = LayoutOf(blocks);
    Tables t;
    t.remap.resize(l.user);
    for (std::uint32_t i = 0; i < l.user; ++i) t.remap[i] = i;
    t.states.assign(l.reserve, 2);
    for (std::uint32_t b : bad)
        if (b >= l.user) t.states[b - l.user] = 0;
    const std::vector<std::uint32_t> r = Replacements(bad, l.user);
    std::size_t e = 0;
    for (std::uint32_t b : bad) {
        const std::uint32_t to = r[e++];
        if (b >= l.user) continue;
        t.states[to - l.user] = 1;
        t.remap[b] = to;
    }
    // The checksums: every word summed and XORed in shifted by 7, 6, .. 1, 7, ...
    std::vector<std::uint32_t> words;
    for (std::uint32_t v : t.remap) words.push_back(v + (v << 16));
    for (std::uint8_t b : t.states) words.push_back(b + 256u * b + 65536u * b);
    t.x = 0x12345678u;
    for (std::size_t i = 0; i < words.size(); ++i) {
        t.sum += words[i];
        t.x ^= words[i] << (7 - i % 7);
    }
    auto le32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) t.stream.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (std::uint32_t v : t.remap) {
        t.stream.push_back(static_cast<std::uint8_t>(v));
        t.stream.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    t.stream.insert(t.stream.end(), t.states.begin(), t.states.end());
    if (blocks == 2048) t.stream.insert(t.stream.end(), {0xFF, 0xFF});
    le32(t.sum);
    le32(t.x);
    return t;
}

// Table page `page` of block 0: its 512 bytes of the stream (00 past its end),
// the spare.
inline Bytes Page(const Tables& t, std::uint32_t page) {
    Bytes main(512, 0x00);
    for (std::size_t i = 0; i < 512 && 512u * page + i < t.stream.size(); ++i)
        main[i] = t.stream[512u * page + i];
    const Bytes spare = Spare(main);
    main.insert(main.end(), spare.begin(), spare.end());
    return main;
}

// Physical block of logical block l: entry l below U, none from U on.
const std::uint32_t kNone = 0xFFFFFFFFu;
inline std::uint32_t Block(const Tables& t, std::uint32_t l) {
    return l < t.remap.size() ? t.remap[l] : kNone;
}

}  // namespace ftref
