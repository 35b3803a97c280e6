// What the tests of the RBA2 and P10 RBA schemes share: the three area settings, a scheme of
// the family on the scheme harness initialised and powered up, and the P10 map page computed
// from its format.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SchemeTestUtil.h"
#include "schemes_replacement/RbaRef.h"

namespace zoned {

using rbaref::BadSet;
using rbaref::Bytes;

struct Areas {
    std::uint32_t rba, rba_blocks, uba;
};

// The scheme `id` through the registry with these settings and bad blocks, an image of random
// data over `data_blocks` blocks (none: an erased image), initialised without an error and
// powered up (`refused`: the notification's result).
struct Rig {
    Rig(std::uint32_t id, const harness::Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        std::uint32_t data_blocks, bool accept = true)
        : h(g) {
        h.host().set_param("RBA area: Start block", a.rba);
        h.host().set_param("RBA area: Number of blocks", a.rba_blocks);
        h.host().set_param("UBA area: Start block", a.uba);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        if (data_blocks) h.set_random_image(id, data_blocks);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    // Socket s's block of logical block l.
    u32 Translate(std::uint32_t l, int s) {
        u32 phys[4];
        m->BlockNumTranslate(l, phys);
        return phys[s];
    }
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// The P10 map page of a page of main_bytes + spare_bytes: FE FD, n + 1, the {bad block,
// replacement} pairs, all 16-bit least significant byte first, 0xFF; with `spare_ecc` the spare
// bytes 8 + 3k hold EccGen3 inverted (computed bit by bit) of main bytes 512k to 512k + 511, for
// the chunks k = 0 to 3 inside the main area.
inline Bytes P10Page(const BadSet& bad, const std::vector<std::uint32_t>& repl,
                     std::size_t main_bytes, std::size_t spare_bytes, bool spare_ecc) {
    Bytes p(main_bytes + spare_bytes, 0xFF);
    auto put = [&](std::size_t at, std::uint32_t v) {
        p[at] = static_cast<std::uint8_t>(v);
        p[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    p[0] = 0xFE;
    p[1] = 0xFD;
    put(2, static_cast<std::uint32_t>(bad.size() + 1));
    std::size_t j = 0;
    for (std::uint32_t b : bad) {
        put(4 + 4 * j, b);
        put(6 + 4 * j, repl[j]);
        ++j;
    }
    if (spare_ecc)
        for (std::size_t k = 0; k < 4 && 512 * (k + 1) <= main_bytes; ++k)
            rbaref::Ecc3(p.data() + 512 * k, true, &p[main_bytes + 8 + 3 * k]);
    return p;
}

}  // namespace zoned
