// The GBBM map page of the schemes on the RBA base, built here from its definition alone:
// FE FD 01 00, the {bad block, replacement} pairs 16-bit least significant byte first, 0xFF,
// the inverted ECC of bytes 0-511 (computed bit by bit) 10 bytes before the page's end; for
// the DWORD-swap form every 4-byte group of the finished page reversed.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "RbaRef.h"

namespace gbbmref {

inline rbaref::Bytes MapPage(const rbaref::BadSet& bad, const std::vector<std::uint32_t>& repl,
                             std::size_t page_bytes, bool swap) {
    rbaref::Bytes p(page_bytes, 0xFF);
    const std::uint8_t head[] = {0xFE, 0xFD, 0x01, 0x00};
    std::copy(head, head + 4, p.begin());
    std::size_t at = 4, j = 0;
    for (std::uint32_t b : bad) {
        const std::uint32_t v[2] = {b, repl[j++]};
        for (std::uint32_t x : v) {
            p[at++] = static_cast<std::uint8_t>(x);
            p[at++] = static_cast<std::uint8_t>(x >> 8);
        }
    }
    rbaref::Ecc3(p.data(), true, &p[page_bytes - 10]);
    if (swap)
        for (std::size_t i = 0; i + 4 <= page_bytes; i += 4) std::reverse(p.begin() + i, p.begin() + i + 4);
    return p;
}

}  // namespace gbbmref
