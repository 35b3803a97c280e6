// The table pages of the block-0 list schemes, computed here from their formats alone (byte
// by byte, with bit-by-bit CRCs), for the scheme tests and the end-to-end jobs to compare the
// module's pages with.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tableref {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// CRC-16/MCRF4XX, one bit at a time: reflected polynomial 0x8408, from 0xFFFF, no final XOR.
inline std::uint16_t Crc16Bitwise(const std::uint8_t* d, std::size_t n,
                                  std::uint16_t crc = 0xFFFF) {
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= d[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0x8408u : crc >> 1;
    }
    return crc;
}

// CRC-32/MPEG-2 one bit at a time: polynomial 0x04C11DB7, most significant bit first, from
// 0xFFFFFFFF, no final XOR.
inline std::uint32_t Mpeg2Bitwise(const std::uint8_t* d, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= static_cast<std::uint32_t>(d[i]) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// The shift-in CRC-32 of the list page (no bytes appended), through its equivalent form: NOT
// (the MPEG-2 CRC of all but the last four bytes XOR the last four bytes read big-endian).
inline std::uint32_t Crc32ShiftInRef(const std::uint8_t* d, std::size_t n) {
    const std::uint8_t* t = d + n - 4;
    const std::uint32_t last = (std::uint32_t{t[0]} << 24) | (std::uint32_t{t[1]} << 16) |
                               (std::uint32_t{t[2]} << 8) | t[3];
    return ~(Mpeg2Bitwise(d, n - 4) ^ last);
}

inline void Le(Bytes& b, std::size_t off, std::uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void Be(Bytes& b, std::size_t off, std::uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i)
        b[off + i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
}

// "EPROG Skip", block 0 page 0: the good blocks of 1..255, one byte each, then 0xFF.
inline Bytes Eprog(const BadSet& bad, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    std::size_t i = 0;
    for (std::uint32_t b = 1; b <= 255; ++b)
        if (!bad.count(b)) p[i++] = static_cast<std::uint8_t>(b);
    return p;
}

// "TIAC Skip", block 0 page 9 (half 0) or 10 (half 1): the bad blocks below `below` as 32-bit
// numbers, main_bytes / 4 to a page, in the stated order; 0xFF elsewhere.
inline Bytes Tiac(const BadSet& bad, std::uint64_t below, bool big_endian, unsigned half,
                  std::size_t main_bytes, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    const std::size_t per = main_bytes / 4;
    std::size_t i = 0;
    for (std::uint32_t b : bad) {
        if (b >= below) continue;
        if (i / per == half) {
            if (big_endian)
                Be(p, 4 * (i % per), b, 4);
            else
                Le(p, 4 * (i % per), b, 4);
        }
        ++i;
    }
    return p;
}

// "Vocera Skip with BB Table", block 0 page 63: the image page with the first 16 bad blocks
// (most significant byte first, FF FF for none) in the last 32 bytes of the main area.
inline Bytes Vocera(Bytes image_page, const BadSet& bad, std::size_t main_bytes) {
    std::size_t f = 0;
    for (std::size_t k = 0; k < 32; ++k) image_page[main_bytes - 32 + k] = 0xFF;
    for (std::uint32_t b : bad)
        if (f < 16) Be(image_page, main_bytes - 32 + 2 * f++, b, 2);
    return image_page;
}

// "Skip with BB list", block 0 page 0: the image page with byte 41 = the count's low byte.
inline Bytes BblHeader(Bytes image_page, std::size_t count) {
    image_page[41] = static_cast<std::uint8_t>(count);
    return image_page;
}

// Page 1: the bad blocks, most significant byte first, then 0xFF.
inline Bytes BblList(const BadSet& bad, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    std::size_t j = 0;
    for (std::uint32_t b : bad) Be(p, 2 * j++, b, 2);
    return p;
}

// "make BBtable and skip", block 0 page 31.
inline Bytes Xblks(const BadSet& bad, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    const char* sig = "XBLKS";
    for (int i = 0; i < 5; ++i) p[i] = static_cast<std::uint8_t>(sig[i]);
    p[5] = 0;
    Le(p, 6, static_cast<std::uint32_t>(bad.size()), 2);
    std::size_t c = 0;
    for (std::size_t k = 8; k < 88; ++k) p[k] = 0;
    for (std::uint32_t b : bad)
        if (c < 40) Le(p, 8 + 2 * c++, b, 2);
    Le(p, 88, Crc16Bitwise(p.data(), 88), 2);
    return p;
}

// "Skip PalmOne", block 0 page 15: tags, count and entries in the main area, its CRC-32 in the
// spare area (at spare byte 1 with 2048-byte pages, else at 0).
inline Bytes PalmOne(const BadSet& bad, std::size_t main_bytes, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    Be(p, 0, 0xCEFAADBAu, 4);
    Le(p, 4, static_cast<std::uint32_t>(bad.size()), 4);
    std::size_t j = 0;
    for (std::uint32_t b : bad) Le(p, 8 + 4 * j++, b, 4);
    Be(p, 8 + 4 * j, 0xAFDEFECAu, 4);
    Le(p, main_bytes + (main_bytes == 2048 ? 1 : 0), Crc32ShiftInRef(p.data(), main_bytes), 4);
    return p;
}

// Where two pages differ first, for messages ("" when equal).
inline std::string FirstDifference(const Bytes& got, const Bytes& want) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) +
                   " != " + std::to_string(want[i]);
    return "";
}

}  // namespace tableref
