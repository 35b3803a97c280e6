// Helpers of the fixed-table and EFS scheme tests: images with data in chosen logical blocks,
// the independent skip walks the layouts are checked against, and the errors raised.
#pragma once
#include <gtest/gtest.h>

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

// Socket s's answer of a translation.
inline std::uint32_t Phys(BadBlockMgr* m, std::uint32_t logical, unsigned s) {
    u32 phys[4] = {0, 0, 0, 0};
    m->BlockNumTranslate(logical, phys);
    return phys[s];
}

// The errors raised, as "code text" each.
inline std::vector<std::string> Errors(const sim::SimHost& host) {
    std::vector<std::string> v;
    for (const sim::RaisedError& e : host.errors()) v.push_back(std::to_string(e.code) + " " + e.text);
    return v;
}

}  // namespace efstest
