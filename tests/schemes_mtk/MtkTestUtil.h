// Helpers of the MTK layout tests: the 64 partition settings on a host, the layout stated
// independently of the scheme (the maps from sets of bad blocks, the region table, the
// generated pages built field by field with a bit-by-bit parity), and image pages.
#pragma once
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"
#include "SimHost.h"

namespace mtktest {

const std::uint32_t UNUSED = 0xFFFFFFFFu;
const std::uint32_t NONE = 0xFFFFFFFFu;  // no block in a reference map

// One partition as the host sets it.
struct MtkPart {
    std::uint32_t start, size, codeflag, mflag;
};

// "MTK Partition n Start|Size|CodeFlag|MFlag" for n = 1..16: the given partitions first,
// every further one unused (Start 0xFFFFFFFF, Size 0, CodeFlag 1, MFlag 0).
inline void SetMtk(sim::SimHost& host, const std::vector<MtkPart>& parts) {
    for (unsigned i = 0; i < 16; ++i) {
        const MtkPart p = i < parts.size() ? parts[i] : MtkPart{UNUSED, 0, 1, 0};
        const std::string n = "MTK Partition " + std::to_string(i + 1) + " ";
        host.set_param(n + "Start", p.start);
        host.set_param(n + "Size", p.size);
        host.set_param(n + "CodeFlag", p.codeflag);
        host.set_param(n + "MFlag", p.mflag);
    }
}

// The layout's figures, from the partitions as the settings give them.
struct Figures {
    std::uint32_t K = 0, F = 0, R = 0, L = 0;
};
inline Figures FiguresOf(const std::vector<MtkPart>& parts) {
    Figures f;
    for (std::uint32_t i = 0; i < parts.size(); ++i) {
        if (parts[i].codeflag != 0) continue;
        f.K = i;
        f.F = parts[i].start;
        f.R = parts[i].size / 256;
        f.L = parts[i].mflag;
        break;
    }
    return f;
}

// The n-th (0-based) block at or after `from` and below `end` that is not bad; NONE if
// there is none.
inline std::uint32_t NthGood(const std::set<std::uint32_t>& bad, std::uint32_t from,
                             std::uint32_t n, std::uint32_t end) {
    for (std::uint32_t b = from; b < end; ++b) {
        if (bad.count(b)) continue;
        if (n == 0) return b;
        --n;
    }
    return NONE;
}

inline std::uint32_t BadIn(const std::set<std::uint32_t>& bad, std::uint32_t lo, std::uint32_t hi) {
    std::uint32_t n = 0;
    for (std::uint32_t b : bad) n += (b >= lo && b <= hi) ? 1 : 0;
    return n;
}

// One socket's layout, stated from the definitions: the code area on the good blocks below
// F in order; region j = F + 256 j .. + 255 with its bad blocks; the pattern block of a
// region its first good block; FS block k in region r = the number of regions whose
// cumulative capacity (244 per region less its bad blocks) is at most table[k], at the next
// free position of that region (position 0 being the pattern block). NONE where the layout
// has no block.
struct RefLayout {
    std::vector<std::uint32_t> map;  // per image block
    std::vector<std::uint32_t> region_bad;
};
inline RefLayout RefMap(const std::set<std::uint32_t>& bad, const Figures& f,
                        std::uint32_t dev_blocks, const std::vector<std::uint32_t>& table) {
    RefLayout out;
    out.map.assign(dev_blocks, NONE);
    for (std::uint32_t k = 0; k < f.F; ++k) out.map[k] = NthGood(bad, 0, k, f.F);
    std::vector<std::int64_t> cap;
    std::int64_t sum = 0;
    for (std::uint32_t j = 0; j < f.R; ++j) {
        const std::uint32_t rs = f.F + 256 * j;
        out.region_bad.push_back(BadIn(bad, rs, rs + 255));
        sum += 244 - static_cast<std::int64_t>(out.region_bad.back());
        cap.push_back(sum);
        out.map[f.F + f.L + j] = NthGood(bad, rs, 0, rs + 256);
    }
    std::vector<std::uint32_t> used(f.R, 0);
    for (std::uint32_t k = 0; k < f.L; ++k) {
        std::uint32_t r = 0;
        for (std::int64_t c : cap) r += c <= static_cast<std::int64_t>(table[k]) ? 1 : 0;
        if (r >= f.R) continue;
        const std::uint32_t rs = f.F + 256 * r;
        out.map[f.F + k] = NthGood(bad, rs, ++used[r], rs + 256);
    }
    return out;
}

// The table's bytes: little-endian 32-bit values.
inline std::vector<std::uint8_t> TableBytes(const std::vector<std::uint32_t>& table) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t x : table)
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    return v;
}

// Socket s's page p of block `phys` in the program pass: page p of logical block l, one
// buffer per socket when the page is generated, the bytes `want`.
inline void ExpectWritten(const harness::SchemeHarness& h, unsigned s, std::uint32_t phys,
                          std::uint32_t l, std::uint32_t p, bool generated,
                          const std::vector<std::uint8_t>& want) {
    const harness::WrittenPage* w = h.device(s).page(phys, p);
    ASSERT_NE(w, nullptr) << "logical " << l << " page " << p;
    EXPECT_EQ(w->logical, l);
    EXPECT_EQ(w->mode, generated ? DATA_MODE_SET : DATA_MODE_GANG) << l << " " << p;
    ASSERT_EQ(w->bytes, want) << "logical " << l << " page " << p;
}

// A job's image: random main areas (erased spare areas) over the layout's F + L + R blocks of
// `pages` pages of `page_bytes` bytes (`main_bytes` main bytes), then the region table.
inline std::vector<std::uint8_t> RandomMainImage(const Figures& f,
                                                 const std::vector<std::uint32_t>& table,
                                                 std::uint32_t pages, std::uint32_t page_bytes,
                                                 std::uint32_t main_bytes, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> image(static_cast<std::size_t>(f.F + f.L + f.R) * pages * page_bytes,
                                    0xFF);
    for (std::size_t page = 0; page < image.size() / page_bytes; ++page)
        for (std::uint32_t i = 0; i < main_bytes; ++i)
            image[page * page_bytes + i] = static_cast<std::uint8_t>(rng());
    const std::vector<std::uint8_t> t = TableBytes(table);
    image.insert(image.end(), t.begin(), t.end());
    return image;
}

// ---- Generated pages, field by field.

inline void Le16(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Le32(std::vector<std::uint8_t>& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 4-byte code of 512 bytes, bit by bit: p0 bit k = XOR of the data bits whose 12-bit
// address (8 x byte + bit) has bit k = 0, p1 bit k those with bit k = 1; p0 then p1, each
// little-endian.
inline std::array<std::uint8_t, 4> RefEcc(const std::uint8_t* d) {
    unsigned p0 = 0, p1 = 0;
    for (unsigned a = 0; a < 4096; ++a) {
        if (!((d[a >> 3] >> (a & 7)) & 1)) continue;
        for (unsigned k = 0; k < 12; ++k) {
            if ((a >> k) & 1)
                p1 ^= 1u << k;
            else
                p0 ^= 1u << k;
        }
    }
    return {static_cast<std::uint8_t>(p0), static_cast<std::uint8_t>(p0 >> 8),
            static_cast<std::uint8_t>(p1), static_cast<std::uint8_t>(p1 >> 8)};
}

// The spare area of a generated page (main_bytes then the spare): small page (one unit):
// code at 8..11 and checksum at n-2 (ordinary), code at 0..3 and value at 12..15 (pattern);
// large page (2048 bytes): codes at 44 + 4u (4 units) and checksum, or codes at 8 + 16u (2
// units) and value at 4..7. The checksum adds the 16-bit little-endian words of spare bytes
// 0 .. n-3 after the codes.
inline void RefSpare(std::vector<std::uint8_t>& p, std::uint32_t main_bytes, bool pattern,
                     std::uint32_t value) {
    const bool large = main_bytes == 2048;
    const std::size_t sp = main_bytes;
    const std::size_t n = p.size() - main_bytes;
    const unsigned units = large ? (pattern ? 2 : 4) : 1;
    for (unsigned u = 0; u < units; ++u) {
        const std::array<std::uint8_t, 4> e = RefEcc(p.data() + 512 * u);
        const std::size_t at =
            sp + (large ? (pattern ? 8 + 16 * u : 44 + 4 * u) : (pattern ? 0 : 8));
        for (int i = 0; i < 4; ++i) p[at + i] = e[i];
    }
    if (pattern) {
        Le32(p, sp + (large ? 4 : 12), value);
        return;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 2 < n; i += 2) sum += p[sp + i] | (p[sp + i + 1] << 8);
    Le16(p, sp + n - 2, sum & 0xFFFF);
}

// Slot page: in each of the 8 slots of 64 bytes, six 16-bit values from byte 50: value j =
// the block of image block j while j is below partition 1's size, else 0.
inline void RefSlotPage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                        std::uint32_t size0, std::uint32_t main_bytes) {
    for (unsigned n = 0; n < 8; ++n)
        for (unsigned j = 1; j <= 6; ++j)
            Le16(p, 64 * n + 50 + 2 * (j - 1), j < size0 ? (map[j] & 0xFFFF) : 0);
    RefSpare(p, main_bytes, false, 0);
}

// Record page: record j = 1..10 at 8 + 8 (j - 1): the block of partition j's start while
// j < K, else 0, then "ENFB" where partition j's MFlag is 1; K - 1 as 16 bits at 88.
inline void RefRecordPage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                          const std::vector<MtkPart>& parts, std::uint32_t K,
                          std::uint32_t main_bytes) {
    for (unsigned j = 1; j <= 10; ++j) {
        const std::size_t at = 8 + 8 * (j - 1);
        Le32(p, at, j < K ? map[parts[j].start] : 0);
        const std::uint32_t mflag = j < parts.size() ? parts[j].mflag : 0;
        if (mflag == 1)
            for (int i = 0; i < 4; ++i) p[at + 4 + i] = static_cast<std::uint8_t>("ENFB"[i]);
    }
    Le16(p, 88, K - 1);
    RefSpare(p, main_bytes, false, 0);
}

// Page `page` of the block table of a partition (start, size): entries page x e .. up to
// the table's end (size), entry q the block of image block start + 1 + page x e + q.
inline void RefTablePage(std::vector<std::uint8_t>& p, const std::vector<std::uint32_t>& map,
                         const MtkPart& part, std::uint32_t page, std::uint32_t main_bytes) {
    const std::uint32_t e = main_bytes / 4;
    for (std::uint32_t q = 0; page * e + q < part.size && q < e; ++q)
        Le32(p, 4 * q, map[part.start + 1 + page * e + q]);
    RefSpare(p, main_bytes, false, 0);
}

// Pattern page of a region with `bad` bad blocks: bad + 12 at bytes 64 and 320 and in the
// spare.
inline void RefPatternPage(std::vector<std::uint8_t>& p, std::uint32_t bad,
                           std::uint32_t main_bytes) {
    Le32(p, 64, bad + 12);
    Le32(p, 320, bad + 12);
    RefSpare(p, main_bytes, true, bad + 12);
}

}  // namespace mtktest
