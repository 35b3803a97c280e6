// The FlashFX block map computed here from its definition alone, for the tests to compare the
// module's pages and layouts with: the parity bit counted bit by bit, the walks as the format
// states them (the top walk's T, t and k; the sweep's candidate D - 1 - t - (l - b) - f, moved
// down past the listed blocks it meets, entries written at k), and the page assembled field by
// field from the layout's table.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace ffxref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// Bit `bit` of v made the odd-parity bit of the value (counting every other bit one at a time);
// clear_first: the bit is cleared before, otherwise a bit already set stays set.
inline std::uint32_t OddParity(std::uint32_t v, unsigned bit, bool clear_first) {
    if (clear_first) v &= ~(1u << bit);
    unsigned ones = 0;
    for (unsigned i = 0; i < 32; ++i)
        if (i != bit && ((v >> i) & 1u)) ++ones;
    if (ones % 2 == 0) v |= 1u << bit;
    return v;
}

// The block-size code: a block of 2^15 .. 2^21 bytes is given as the power (15 .. 21), any
// other size as itself.
inline std::uint32_t BlockSizeCode(std::uint32_t bytes) {
    const std::uint32_t sizes[] = {0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000};
    for (std::uint32_t i = 0; i < 7; ++i)
        if (bytes == sizes[i]) return 15 + i;
    return bytes;
}

// Remap entry forms.
inline std::uint32_t RemapOr(std::uint32_t bad) { return bad | 0x80000000u; }

// The walks of one socket. `entries` holds as many entries as the walks write (it may pass the
// page's NE): 0xFFFFFFFF where nothing was written.
struct Map {
    std::vector<std::uint32_t> entries;
    std::uint32_t copy0 = 0;                      // T - 1
    std::map<std::uint32_t, std::uint32_t> repl;  // listed block -> replacement
    std::uint32_t k = 0;                          // entries written (the next index)
};

// D device blocks, pool start S, area base B, remap entry form.
inline Map Walks(std::uint32_t D, std::uint32_t S, const BadSet& bad, std::uint32_t B,
                 std::uint32_t (*remap)(std::uint32_t, std::uint32_t)) {
    const std::vector<std::uint32_t> L(bad.begin(), bad.end());
    const std::int64_t n = static_cast<std::int64_t>(L.size());
    Map m;
    m.entries.assign(D, 0xFFFFFFFFu);
    auto put = [&](std::int64_t i, std::uint32_t v) {
        if (i >= 0 && i < static_cast<std::int64_t>(D)) m.entries[static_cast<std::size_t>(i)] = v;
    };
    const std::int64_t last = D - 1;
    std::int64_t T = last, t = 2, k = 0;
    for (std::int64_t j = n - 1; j >= 0; --j) {
        if (L[j] == T) {
            put(k, 0x7FFFFFFEu);
            k += 1;
            T -= 1;
            t += 1;
        } else if (L[j] == T - 1) {
            put(k, 0x7FFFFFFEu);
            put(k + 1, 0x7FFFFFFEu);
            k += 2;
            T -= 2;
            t += 2;
        } else {
            break;
        }
    }
    put(k, 0x7FFFFFFFu);
    put(k + 1, 0x7FFFFFFFu);
    k += 2;
    m.copy0 = static_cast<std::uint32_t>(T - 1);
    if (n > 0 && L[0] <= S) {
        std::int64_t b = 0, f = 0;
        for (std::int64_t l = 0; l < n && L[l] <= S; ++l) {
            if (L[l] < B) {
                ++b;
                continue;
            }
            for (std::int64_t x = n - 1; x >= 0; --x) {
                if (L[x] == last - t - (l - b) - f) {
                    put(k, 0x7FFFFFFEu);
                    k += 1;
                    f += 1;
                }
            }
            const std::int64_t r = last - t - (l - b) - f;
            m.repl[L[l]] = static_cast<std::uint32_t>(r);
            if (L[l] < S) {
                put(k, remap(L[l], B));
                k += 1;
            }
        }
    }
    m.k = static_cast<std::uint32_t>(k);
    return m;
}

inline std::uint32_t OrEntry(std::uint32_t bad, std::uint32_t) { return RemapOr(bad); }
inline std::uint32_t RelativeEntry(std::uint32_t bad, std::uint32_t B) {
    return OddParity(bad - B, 31, true);
}

// Header fields of a page (the parity bits already in).
struct Header {
    std::uint32_t v32;
    std::uint16_t v16;
    std::uint16_t page_word;
    bool has_r16;
    std::uint16_t r16;
};

inline void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Le16(Bytes& p, std::size_t at, std::uint16_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The page of copy `copy` from the layout's table: `fill` everywhere first, the header, the
// first ne entries, then spare_len bytes of 0xFF from spare_at.
inline Bytes Page(std::size_t page_bytes, std::uint8_t fill, const Header& h, unsigned copy,
                  const std::vector<std::uint32_t>& entries, std::size_t ne, std::size_t spare_at,
                  std::size_t spare_len) {
    Bytes p(page_bytes, fill);
    const std::uint8_t sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    for (unsigned i = 0; i < 8; ++i) p[i] = sig[i];
    Le32(p, 8, h.v32);
    Le16(p, 12, h.v16);
    Le16(p, 14, copy ? 0xFFFF : 0x0000);
    Le32(p, 16, h.v32);
    Le16(p, 20, h.v16);
    Le16(p, 22, h.page_word);
    for (unsigned i = 24; i < 32; ++i) p[i] = 0xFF;
    if (h.has_r16) {
        Le16(p, 26, h.r16);
        Le16(p, 28, h.r16);
    }
    for (std::size_t i = 0; i < ne; ++i) Le32(p, 32 + 4 * i, i < entries.size() ? entries[i] : 0xFFFFFFFFu);
    for (std::size_t i = 0; i < spare_len; ++i) p[spare_at + i] = 0xFF;
    return p;
}

// The two bytes of every 16-bit word of the first main_bytes bytes exchanged.
inline Bytes SwapWords(Bytes p, std::size_t main_bytes) {
    for (std::size_t i = 0; i + 1 < main_bytes; i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

}  // namespace ffxref
