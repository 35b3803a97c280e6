// Helpers of the fixed-table and EFS scheme tests: images with data in chosen logical blocks,
// the independent skip walks the layouts are checked against, and the errors raised.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "PartitionTestUtil.h"
#include "SchemeHarness.h"

namespace efstest {

using namespace parttest;
using harness::SchemeHarness;

// An image of the harness's geometry, all 0xFF but for one data byte at the start of each
// listed logical block.
inline std::vector<std::uint8_t> DataIn(const harness::Geometry& g,
                                        const std::vector<std::uint32_t>& blocks) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(g.image_blocks) * g.block_bytes(), 0xFF);
    for (std::uint32_t l : blocks) img[static_cast<std::size_t>(l) * g.block_bytes()] = 0x5A;
    return img;
}

// The (t+1)-th block at or after `from` that is not bad, when it lies below `bound`; none
// otherwise. Stated independently of the module's walks.
inline std::uint32_t RefGood(const std::set<std::uint32_t>& bad, std::uint32_t from,
                             std::uint32_t t, std::uint32_t bound) {
    std::uint32_t good = 0;
    for (std::uint64_t b = from; b < bound; ++b) {
        if (bad.count(static_cast<std::uint32_t>(b))) continue;
        if (good++ == t) return static_cast<std::uint32_t>(b);
    }
    return BB_NO_BLOCK;
}

// The three layouts of the EFS schemes.
enum Layout { STANDARD, SKIP_GAP, SB120 };

// The layout stated independently, logical blocks 0 to count - 1: boot/code blocks on the
// good blocks from block 0 below the device file-system start (SB120: image 0 to 63 from
// block 0, then from block 64), the gap without a block (the skip variant: gap blocks that
// still fit below the device file-system start continue the boot walk), file-system blocks
// on the good blocks from the device file-system start, below the device end.
inline std::vector<u32> RefEfs(Layout layout, const std::set<u32>& bad, u32 dev_fs, u32 img_fs,
                               u32 boot, u32 dev, u32 count) {
    auto good = [&](u32 from, u32 bound) {
        std::vector<u32> g;
        for (u32 b = from; b < std::min(bound, dev); ++b)
            if (!bad.count(b)) g.push_back(b);
        return g;
    };
    const std::vector<u32> low = good(0, dev_fs), mid = good(64, dev_fs), fs = good(dev_fs, dev);
    auto at = [](const std::vector<u32>& g, u32 i) { return i < g.size() ? g[i] : BB_NO_BLOCK; };
    const u32 boot_end = layout == SB120 ? std::max(boot, 64u) : boot;
    const u32 fs_first = std::max(boot_end, img_fs);
    std::vector<u32> v(count, BB_NO_BLOCK);
    for (u32 k = 0; k < count; ++k) {
        if (k >= fs_first)
            v[k] = at(fs, k - fs_first);
        else if (layout == SB120 && k >= 64 && k < boot)
            v[k] = at(mid, k - 64);
        else if (k < boot_end || layout == SKIP_GAP)
            v[k] = at(low, k);
    }
    return v;
}

// Socket s's answer of a translation.
inline std::uint32_t Phys(BadBlockMgr* m, std::uint32_t logical, unsigned s) {
    u32 phys[4] = {0, 0, 0, 0};
    m->BlockNumTranslate(logical, phys);
    return phys[s];
}

// The errors raised, as "code text" each.
inline std::vector<std::string> Errors(const sim::SimHost& host) {
    std::vector<std::string> v;
    for (const sim::RaisedError& e : host.errors())
        v.push_back(std::to_string(e.code) + " " + e.text);
    return v;
}

}  // namespace efstest
