// An independent form of the PocketMory code and spare area for the tests: the BCH remainder by
// plain long division, bit by bit, and the spare layout written out from its table.
#pragma once
#include <cstdint>
#include <vector>

namespace pmref {

using Bytes = std::vector<std::uint8_t>;

// The remainder of M(x) x x^53 mod g(x), M's bits first byte first, most significant bit first,
// left-aligned in 7 bytes.
inline Bytes Bch(const std::uint8_t* data, std::size_t n) {
    const std::uint64_t g = 0x3CF650C4FC8BFDull;
    const std::uint64_t mask = (std::uint64_t{1} << 53) - 1;
    std::uint64_t r = 0;  // 53 bits
    for (std::size_t i = 0; i < n; ++i)
        for (unsigned bit = 8; bit-- > 0;) {
            const std::uint64_t feedback = ((static_cast<std::uint64_t>(data[i]) >> bit) ^ (r >> 52)) & 1u;
            r = ((r << 1) ^ (g & (0 - feedback))) & mask;
        }
    const std::uint64_t v = r << 3;
    Bytes out(7);
    for (int i = 0; i < 7; ++i) out[i] = static_cast<std::uint8_t>(v >> (48 - 8 * i));
    return out;
}
inline Bytes Bch(const Bytes& d) { return Bch(d.data(), d.size()); }

// The spare area (spare_bytes, starting all 0xFF) of a generated page with `main` main bytes.
inline Bytes Spare(const Bytes& main, std::size_t spare_bytes, unsigned kind) {
    Bytes sp(spare_bytes, 0xFF);
    sp[1] = 0x00;
    const std::size_t sectors = main.size() / 512;
    if (main.size() != 2048 && main.size() != 4096) return sp;
    const std::size_t first = sectors == 4 ? 16 : 24, wcode = sectors == 4 ? 48 : 88;
    sp[8] = kind == 1 ? 0x00 : 0xFF;
    for (std::size_t i = 0; i < sectors; ++i) {
        const Bytes c = Bch(main.data() + 512 * i, 512);
        for (int k = 0; k < 7; ++k) sp[first + 8 * i + k] = c[k];
        sp[first + 8 * i + 7] = 0x00;
    }
    Bytes w(512, 0xFF);
    for (std::size_t k = 4; k < wcode; ++k) w[k - 4] = sp[k];
    const Bytes c = Bch(w);
    for (int k = 0; k < 7; ++k) sp[wcode + k] = sp[wcode + 8 + k] = c[k];
    sp[wcode + 7] = sp[wcode + 15] = 0x00;
    return sp;
}

}  // namespace pmref
