// The OKNFS formats computed here from their description alone, for the tests to compare the
// module's bytes with: the Reed-Solomon code as a polynomial division over GF(2^10)
// (GaloisRef.h: shift-and-add, no tables, no register loop), the sector, the system block's
// content from its table of fields, and its page image.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "GaloisRef.h"

namespace oknfsref {

using Bytes = std::vector<std::uint8_t>;

// GF(2^10) of x^10 + x^3 + 1.
using Field = gfref::Field<10, 0x409>;

inline std::uint32_t Log(std::uint32_t v) { return Field::Log(v); }

// g(x) = (x + alpha^0)(x + alpha^1)...(x + alpha^5), coefficients highest degree first
// (g[0] = 1).
inline std::array<std::uint32_t, 7> Generator() {
    const std::vector<std::uint32_t> g = Field::Generator(0, 6);
    std::array<std::uint32_t, 7> out{};
    for (std::size_t k = 0; k < 7; ++k) out[k] = g[k];
    return out;
}

// A byte as a symbol: its bits reversed over 10 bits.
inline std::uint32_t Symbol(std::uint8_t b) {
    std::uint32_t s = 0;
    for (int j = 0; j < 8; ++j)
        if ((b >> j) & 1) s |= 1u << (9 - j);
    return s;
}

// The 8 ECC bytes of `data`: the remainder of M(x) x^6 divided by g(x), M's first symbol the
// highest-degree coefficient; the six remainder coefficients from the highest degree, each
// bit 0 first, behind 4 zero bits, read as 8 bytes.
inline Bytes Ecc(const std::uint8_t* data, std::size_t n) {
    std::vector<std::uint32_t> msg(n);
    for (std::size_t i = 0; i < n; ++i) msg[i] = Symbol(data[i]);
    const std::vector<std::uint32_t> rem = Field::Remainder(msg, Field::Generator(0, 6));
    std::string bits = "0000";
    for (std::size_t k = 0; k < 6; ++k)
        for (int b = 0; b < 10; ++b) bits += ((rem[k] >> b) & 1u) ? '1' : '0';
    Bytes out(8, 0);
    for (std::size_t i = 0; i < 64; ++i)
        if (bits[i] == '1') out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | (0x80u >> (i % 8)));
    return out;
}
inline Bytes Ecc(const Bytes& d) { return Ecc(d.data(), d.size()); }

// A 528-byte sector from its 520-byte input: each group of four bytes reversed, then the ECC
// of the 520 bytes as written.
inline Bytes Sector(const Bytes& input) {
    Bytes s(528, 0);
    for (std::size_t i = 0; i < 520; ++i) s[i] = input[(i / 4) * 4 + 3 - i % 4];
    const Bytes e = Ecc(s.data(), 520);
    for (std::size_t i = 0; i < 8; ++i) s[520 + i] = e[i];
    return s;
}

inline void Le32(Bytes& b, std::size_t off, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Text(Bytes& b, std::size_t off, const std::string& t, bool terminated) {
    for (std::size_t i = 0; i < t.size(); ++i) b[off + i] = static_cast<std::uint8_t>(t[i]);
    if (terminated) b[off + t.size()] = 0;
}

// The content buffer (0x4000 bytes) with the given table entries (the stored values, bad
// block x 16) of partitions 0, 1, 2.
inline Bytes Content(const std::array<std::vector<std::uint32_t>, 3>& entries) {
    Bytes c(0x4000, 0xFF);
    Text(c, 0x0000, "OKNFS_SYS_FAT_100S", true);
    const std::pair<std::size_t, std::uint32_t> fixed[] = {
        {0x200, 3},          {0x204, 13},     {0x208, 11},
        {0x210, 0x00010001}, {0x214, 16},     {0x218, 6128},
        {0x2B4, 0x00010001}, {0x2B8, 6144},   {0x2BC, 10240},
        {0x358, 0x00010001}, {0x35C, 0x4000}, {0x360, 0x4000}};
    for (const auto& f : fixed) Le32(c, f.first, f.second);
    for (std::size_t p = 0; p < 3; ++p) {
        const std::size_t base = 0x0A00 + 0x800 * p;
        Text(c, base, "OKNFS1S0", false);
        Le32(c, base + 8, static_cast<std::uint32_t>(entries[p].size()));
        for (std::size_t i = 0; i < entries[p].size(); ++i)
            Le32(c, base + 12 + 4 * i, entries[p][i]);
        Text(c, 0x11F8 + 0x800 * p, "OKNFS1S0", false);
    }
    Text(c, 0x3E00, "OKNFS_SYS_FAT_100S", true);
    return c;
}

// The page image (8 x 2112 bytes) of a content buffer.
inline Bytes PageImage(const Bytes& content) {
    Bytes img;
    for (std::size_t page = 0; page < 8; ++page) {
        const std::uint8_t* c = content.data() + 2048 * page;
        for (std::size_t k = 0; k < 4; ++k) {
            Bytes in(c + 512 * k, c + 512 * k + 512);
            in.resize(520, 0xFF);
            if (page < 2 && k == 0)
                for (std::size_t i = 0; i < 4; ++i) in[512 + i] = c[2000 + i];
            if (page < 2 && k == 3)
                for (std::size_t i = 0; i < 4; ++i) in[464 + i] = 0xFF;
            const Bytes s = Sector(in);
            img.insert(img.end(), s.begin(), s.end());
        }
    }
    return img;
}

}  // namespace oknfsref
