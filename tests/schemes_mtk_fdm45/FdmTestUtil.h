// Helpers of the MTK FDM 4.5 tests: the 82 settings on a host, the layout stated
// independently of the scheme (the reserved placement of the code area beside the FS area of
// the MTK helpers), and the generated pages built field by field: the super-block header,
// the record page with its two markers, and the version-2 spare area with its codes computed
// bit by bit.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "SimHost.h"
#include "schemes_mtk/MtkTestUtil.h"

namespace fdmtest {

using mtktest::Le32;
using mtktest::NONE;
using mtktest::NthGood;
using mtktest::UNUSED;

// A block the layout has to place and cannot (past its room): no block on that socket.
const std::uint32_t NOROOM = 0xFFFFFFFEu;

// One partition as the host sets it.
struct FdmPart {
    std::uint32_t start, size, codeflag, mrflag, max;
};

inline std::vector<FdmPart> Padded(const std::vector<FdmPart>& parts) {
    std::vector<FdmPart> v = parts;
    while (v.size() < 16) v.push_back(FdmPart{UNUSED, 0, 1, 0, 0});
    return v;
}

// "MTK Partition n Start|Size|CodeFlag|MRFlag|Max blocks" for n = 1..16 (the given
// partitions, then unused ones: Start 0xFFFFFFFF, CodeFlag 1, the others 0), "Version",
// "Feature set".
inline void SetFdm(sim::SimHost& host, const std::vector<FdmPart>& parts, std::uint32_t version,
                   std::uint32_t features) {
    const std::vector<FdmPart> all = Padded(parts);
    for (unsigned i = 0; i < 16; ++i) {
        const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
        host.set_param(n + "Start", all[i].start);
        host.set_param(n + "Size", all[i].size);
        host.set_param(n + "CodeFlag", all[i].codeflag);
        host.set_param(n + "MRFlag", all[i].mrflag);
        host.set_param(n + "Max blocks", all[i].max);
    }
    host.set_param("Version", version);
    host.set_param("Feature set", features);
}

// The figures, as the MTK helpers have them (the FS partition's count is its Max blocks).
inline mtktest::Figures FiguresOf(const std::vector<FdmPart>& parts) {
    std::vector<mtktest::MtkPart> m;
    for (const FdmPart& p : parts) m.push_back({p.start, p.size, p.codeflag, p.max});
    return mtktest::FiguresOf(m);
}

// The code area of one socket under feature set bit 0 = 0, from the rules: e = the first
// partition from index 2 that is not a code partition; f = the first of 2 .. e - 1 with Max
// blocks; the image blocks below partition f (below F when f = e) on the good blocks from
// block 0; partition i = f .. e - 1 on the good blocks from b0 = the previous partition's
// first block + its Max blocks (or its last block + 1 without Max blocks). A block past the
// room it may use (partition f's b0 for those below f; first block + Max blocks for a
// partition with Max blocks; F) is NOROOM; blocks no rule places are NONE.
inline std::vector<std::uint32_t> RefReservedCode(const std::set<std::uint32_t>& bad,
                                                  const std::vector<FdmPart>& parts,
                                                  std::uint32_t K, std::uint32_t F) {
    std::vector<std::uint32_t> map(F, NONE);
    std::uint32_t e = 2;
    while (e < K && parts[e].codeflag == 1) ++e;
    std::uint32_t f = 2;
    while (f < e && parts[f].max == 0) ++f;
    auto place = [&](std::uint32_t l, std::uint32_t from, std::uint32_t t, std::uint64_t end) {
        const std::uint32_t b = from < F ? NthGood(bad, from, t, F) : NONE;
        map[l] = (b == NONE || b >= end) ? NOROOM : b;
    };
    auto next = [&](std::uint32_t i) -> std::uint64_t {
        const FdmPart& p = parts[i];
        const std::uint32_t b = map[p.max ? p.start : p.start + p.size - 1];
        if (b == NONE || b == NOROOM) return F;
        return static_cast<std::uint64_t>(b) + (p.max ? p.max : 1);
    };
    const std::uint32_t below = f < e ? parts[f].start : F;
    for (std::uint32_t l = 0; l < below; ++l) place(l, 0, l, F);
    if (f == e) return map;
    std::uint64_t b0 = next(f - 1);
    for (std::uint32_t l = 0; l < below; ++l)
        if (map[l] != NOROOM && map[l] >= b0) map[l] = NOROOM;
    for (std::uint32_t i = f; i < e; ++i) {
        const FdmPart& p = parts[i];
        const std::uint32_t first =
            b0 < F ? NthGood(bad, static_cast<std::uint32_t>(b0), 0, F) : NONE;
        const std::uint64_t end = p.max && first != NONE ? std::uint64_t(first) + p.max : F;
        for (std::uint32_t t = 0; t < p.size; ++t)
            place(p.start + t, static_cast<std::uint32_t>(b0 < F ? b0 : F), t, end);
        b0 = next(i);
    }
    return map;
}

// The whole map of one socket: the FS area as the MTK helpers lay it out, the code area by
// the reserved placement (feature set bit 0 = 0) or by the MTK rule.
inline mtktest::RefLayout RefFdmMap(const std::set<std::uint32_t>& bad,
                                    const std::vector<FdmPart>& parts, std::uint32_t dev_blocks,
                                    const std::vector<std::uint32_t>& table, bool reserved) {
    const mtktest::Figures f = FiguresOf(parts);
    mtktest::RefLayout ref = mtktest::RefMap(bad, f, dev_blocks, table);
    if (reserved) {
        const std::vector<std::uint32_t> code = RefReservedCode(bad, Padded(parts), f.K, f.F);
        for (std::uint32_t l = 0; l < f.F; ++l) ref.map[l] = code[l];
    }
    return ref;
}

// ---- Codes, bit by bit.

// p0 bit k = XOR of the data bits whose address (8 x byte + bit) has bit k = 0, p1 those
// with bit k = 1, k below `bits`.
inline std::pair<unsigned, unsigned> RefParity(const std::uint8_t* d, unsigned n, unsigned bits) {
    unsigned p0 = 0, p1 = 0;
    for (unsigned a = 0; a < 8 * n; ++a) {
        if (!((d[a >> 3] >> (a & 7)) & 1)) continue;
        for (unsigned k = 0; k < bits; ++k) {
            if ((a >> k) & 1)
                p1 ^= 1u << k;
            else
                p0 ^= 1u << k;
        }
    }
    return {p0, p1};
}
// 3 bytes over 256: W = (~p0 & 0x7FF) << 12 | (~p1 & 0x7FF), most significant byte first.
inline std::array<std::uint8_t, 3> RefEcc256(const std::uint8_t* d) {
    const auto p = RefParity(d, 256, 11);
    const unsigned w = (~p.first & 0x7FFu) << 12 | (~p.second & 0x7FFu);
    return {std::uint8_t(w >> 16), std::uint8_t(w >> 8), std::uint8_t(w)};
}
// 2 bytes over 8: (~Q & 1) << 6 | (~p0 & 0x3F), 0x40 | (~p1 & 0x3F), Q = parity of 64 bits.
inline std::array<std::uint8_t, 2> RefEcc8(const std::uint8_t* d) {
    const auto p = RefParity(d, 8, 6);
    unsigned q = 0;
    for (unsigned i = 0; i < 64; ++i) q ^= (d[i >> 3] >> (i & 7)) & 1u;
    return {std::uint8_t((~q & 1u) << 6 | (~p.first & 0x3Fu)),
            std::uint8_t(0x40u | (~p.second & 0x3Fu))};
}

// The version-2 spare area of a generated page (main_bytes then the spare): per unit u
// (small page: 1; 2048 bytes: 4, on a pattern page 2) the codes of main 512u.. and
// 512u + 256.. at spare 16u + 8 and 16u + 11; on a pattern page the code of spare 16u ..
// 16u + 7 at 16u + 14. Nothing else changes.
inline void RefSpareV2(std::vector<std::uint8_t>& p, std::uint32_t main_bytes, bool pattern) {
    const bool large = main_bytes == 2048;
    const unsigned units = large ? (pattern ? 2 : 4) : 1;
    std::uint8_t* sp = p.data() + main_bytes;
    for (unsigned u = 0; u < units; ++u) {
        const auto a = RefEcc256(p.data() + 512 * u);
        const auto b = RefEcc256(p.data() + 512 * u + 256);
        for (int i = 0; i < 3; ++i) {
            sp[16 * u + 8 + i] = a[i];
            sp[16 * u + 11 + i] = b[i];
        }
        if (!pattern) continue;
        const auto c = RefEcc8(sp + 16 * u);
        sp[16 * u + 14] = c[0];
        sp[16 * u + 15] = c[1];
    }
}

// The spare area of a generated page for the version: 2 the version-2 area, else the MTK one.
inline void RefSpareOf(std::vector<std::uint8_t>& p, std::uint32_t main_bytes, bool pattern,
                       std::uint32_t value, std::uint32_t version) {
    if (version == 2)
        RefSpareV2(p, main_bytes, pattern);
    else
        mtktest::RefSpare(p, main_bytes, pattern, value);
}

inline std::uint32_t At(const std::vector<std::uint32_t>& map, std::uint32_t l) {
    return l < map.size() && map[l] != NONE && map[l] != NOROOM ? map[l] : 0xFFFFFFFFu;
}

inline void Marker(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t mrflag) {
    const char* m = mrflag == 1 ? "ENFB" : mrflag == 2 ? "RESB" : nullptr;
    if (m)
        for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(m[i]);
}

// Header page 0: the 31 characters at bytes 0 to 30, nothing else.
inline void RefHeader0(std::vector<std::uint8_t>& p) {
    const std::string t = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    for (std::size_t i = 0; i < t.size(); ++i) p[i] = static_cast<std::uint8_t>(t[i]);
}

// Header page 1: K - 2 at 4; the 12-byte records of partitions j = 2..11 from 8 and j =
// 12..15 from 144 (first block, last block, last block of the room: first + Max - 1, or the
// last block without Max blocks; 0 for j >= K); 0xFF at 128..143; 0 at 192..267; at 268 the
// sum of the 67 little-endian words before it.
inline void RefHeader1(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                       const std::vector<FdmPart>& parts, std::uint32_t K, std::uint32_t main_bytes,
                       std::uint32_t version) {
    const std::vector<FdmPart> all = Padded(parts);
    Le32(p, 4, K - 2);
    for (std::uint32_t j = 2; j <= 15; ++j) {
        const std::size_t at = j <= 11 ? 8 + 12 * (j - 2) : 144 + 12 * (j - 12);
        std::uint32_t first = 0, last = 0, room = 0;
        if (j < K) {
            first = At(map, all[j].start);
            last = At(map, all[j].start + all[j].size - 1);
            room = all[j].max ? first + all[j].max - 1 : last;
        }
        Le32(p, at, first);
        Le32(p, at + 4, last);
        Le32(p, at + 8, room);
    }
    for (std::size_t i = 128; i < 144; ++i) p[i] = 0xFF;
    for (std::size_t i = 192; i < 268; ++i) p[i] = 0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < 268; i += 4)
        sum += p[i] | p[i + 1] << 8 | p[i + 2] << 16 | std::uint32_t(p[i + 3]) << 24;
    Le32(p, 268, static_cast<std::uint32_t>(sum));
    RefSpareOf(p, main_bytes, false, 0, version);
}

// Ten 8-byte records from byte 8 for partitions j = first .. first + 9 (first block for
// j < K, else 0; then the marker of its MRFlag) and `count` as 32 bits at 88: header page 2
// (from j = 2, K - 2) and the record page of feature set bit 0 = 1 (from j = 1, K - 1).
inline void RefStartRecords(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                            const std::vector<FdmPart>& parts, std::uint32_t K, std::uint32_t first,
                            std::uint32_t count, std::uint32_t main_bytes, std::uint32_t version) {
    const std::vector<FdmPart> all = Padded(parts);
    for (std::uint32_t j = first; j < first + 10; ++j) {
        const std::size_t at = 8 + 8 * (j - first);
        Le32(p, at, j < K ? At(map, all[j].start) : 0);
        Marker(p, at + 4, all[j].mrflag);
    }
    Le32(p, 88, count);
    RefSpareOf(p, main_bytes, false, 0, version);
}
inline void RefHeader2(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                       const std::vector<FdmPart>& parts, std::uint32_t K, std::uint32_t main_bytes,
                       std::uint32_t version) {
    RefStartRecords(p, map, parts, K, 2, K - 2, main_bytes, version);
}
inline void RefRecordPage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                          const std::vector<FdmPart>& parts, std::uint32_t K,
                          std::uint32_t main_bytes, std::uint32_t version) {
    RefStartRecords(p, map, parts, K, 1, K - 1, main_bytes, version);
}

// The slot page, a block-table page and a pattern page, with the version's spare area.
inline void RefSlotPage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                        std::uint32_t size0, std::uint32_t main_bytes, std::uint32_t version) {
    for (unsigned n = 0; n < 8; ++n)
        for (unsigned j = 1; j <= 6; ++j)
            mtktest::Le16(p, 64 * n + 50 + 2 * (j - 1), j < size0 ? (At(map, j) & 0xFFFF) : 0);
    RefSpareOf(p, main_bytes, false, 0, version);
}
inline void RefTablePage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                         const FdmPart& part, std::uint32_t page, std::uint32_t main_bytes,
                         std::uint32_t version) {
    const std::uint32_t e = main_bytes / 4;
    for (std::uint32_t q = 0; page * e + q < part.size && q < e; ++q)
        Le32(p, 4 * q, At(map, part.start + 1 + page * e + q));
    RefSpareOf(p, main_bytes, false, 0, version);
}
inline void RefPatternPage(std::vector<std::uint8_t>& p, std::uint32_t bad,
                           std::uint32_t main_bytes, std::uint32_t version) {
    Le32(p, 64, bad + 12);
    Le32(p, 320, bad + 12);
    RefSpareOf(p, main_bytes, true, bad + 12, version);
}

}  // namespace fdmtest
