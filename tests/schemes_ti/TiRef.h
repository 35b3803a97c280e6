// The TI boot layout computed here from its definition alone: each area's logical blocks in
// order onto the next block from the area's first block that is not bad, never reaching the
// next area's first block; the paddings' logical blocks without a block. Beside it, the scheme
// on the harness with its settings and each socket's bad blocks.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FfxRef.h"
#include "SchemeTestUtil.h"

namespace tiref {

using ffxref::BadSet;
using ffxref::Bytes;
const std::uint32_t kNoBlock = 0xFFFFFFFFu;

struct Settings {
    std::uint32_t s1 = 1, s2 = 88, fs = 128, c1 = 85, c2 = 25;
};

// Logical blocks 0 .. fs-1: their blocks (kNoBlock for a padding block and for a block its
// area has no room for); `overflow` the areas that ran out of room (0 area 0, 1 image 1, 2
// image 2).
struct Boot {
    std::vector<std::uint32_t> block;
    std::set<int> overflow;
};

inline Boot BootLayout(const BadSet& bad, const Settings& t) {
    Boot b;
    b.block.assign(t.fs, kNoBlock);
    auto area = [&](int id, std::uint32_t first, std::uint32_t count, std::uint32_t end) {
        std::uint32_t p = first;  // the area's first block is also its first logical block
        for (std::uint32_t i = 0; i < count; ++i) {
            while (bad.count(p)) ++p;
            if (p >= end) {
                b.overflow.insert(id);
                return;
            }
            b.block[first + i] = p++;
        }
    };
    area(0, 0, t.s1, t.s1);
    area(1, t.s1, t.c1, t.s2);
    area(2, t.s2, t.c2, t.fs);
    return b;
}

// The header of the scheme's page: V32 = D - P and V16 = page words x pages (low 16 bits), each
// with its odd-parity bit, page-size word 512, no reserve count.
inline ffxref::Header Header(std::uint32_t dev_blocks, std::uint32_t pool, std::uint32_t page_words,
                             std::uint32_t pages) {
    return {ffxref::OddParity(dev_blocks - pool, 31, true),
            static_cast<std::uint16_t>(ffxref::OddParity((page_words * pages) & 0xFFFFu, 15, true)),
            512, false, 0};
}

// The page of copy c of socket s: the buffer's fill 0x50 + 2s + c, 120 entries from the walks
// over the whole device (area base 0), spare_len bytes of 0xFF from byte 512.
inline Bytes Page(const harness::Geometry& g, std::uint32_t pool, const BadSet& bad, unsigned s,
                  unsigned c, std::size_t spare_len) {
    const ffxref::Map m = ffxref::Walks(g.dev_blocks, g.dev_blocks - pool, bad, 0, ffxref::OrEntry);
    return ffxref::Page(g.page_bytes(), static_cast<std::uint8_t>(0x50 + 2 * s + c),
                        Header(g.dev_blocks, pool, g.page_words, g.pages_per_block), c, m.entries, 120,
                        512, spare_len);
}

// A TI scheme (0x46 unless `id` says otherwise) on a harness: the settings given (the others
// missing), initialised, powered up with each socket's bad blocks.
struct Rig {
    Rig(const harness::Geometry& g, const std::array<BadSet, 4>& bad,
        const std::map<std::string, std::uint32_t>& settings = {}, bool accept = true,
        unsigned id = 0x46)
        : h(g) {
        harness::SetAllBad(h, bad);
        for (const auto& kv : settings) h.host().set_param(kv.first, kv.second);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        h.host().clear_event_log();
        refused = h.power_up();
    }
    std::array<u32, 4> Tr(std::uint32_t logical) {
        std::array<u32, 4> p{};
        m->BlockNumTranslate(logical, p.data());
        return p;
    }
    std::uint32_t K() { return m->NumBlocksReadGet(); }
    // Page 0 of copy c as served to socket s (empty when the socket gets none).
    Bytes Copy(unsigned c, unsigned s) {
        const harness::Delivery d = harness::Deliver(h, K() + c, 0);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        return d.pages[s];
    }
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// The settings by their names (the first one's name is spelled as the host has it).
inline std::map<std::string, std::uint32_t> Named(const Settings& t) {
    return {{"TI Parition: 1st Image Start Block", t.s1},
            {"TI Partition: 2nd Image Start Block", t.s2},
            {"TI Partition: FS Image Start Block", t.fs},
            {"TI Partition: 1st Image Code Size (blocks)", t.c1},
            {"TI Partition: 2nd Image Code Size (blocks)", t.c2}};
}

}  // namespace tiref
