// The skip rule computed independently of the module, by counting good blocks, for the
// expected layouts of any scheme test.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

#include "BadBlockMgr.h"

namespace harness {

// Logical block `logical` (>= start) goes to the (logical - start + 1)-th block at or after
// `start` that is not bad; BB_NO_BLOCK when that block is not below `end`. A logical block
// below start stays where it is.
inline std::uint32_t RefSkip(const std::set<std::uint32_t>& bad, std::uint32_t logical,
                             std::uint32_t start, std::uint32_t end) {
    if (logical < start) return logical < end ? logical : BB_NO_BLOCK;
    std::uint32_t good = 0;
    for (std::uint64_t b = start; b < end; ++b) {
        if (bad.count(static_cast<std::uint32_t>(b))) continue;
        if (good == logical - start) return static_cast<std::uint32_t>(b);
        ++good;
    }
    return BB_NO_BLOCK;
}

// The same over a list of bad blocks.
inline std::uint32_t RefSkip(const std::vector<std::uint32_t>& bad, std::uint32_t logical,
                             std::uint32_t start, std::uint32_t end) {
    return RefSkip(std::set<std::uint32_t>(bad.begin(), bad.end()), logical, start, end);
}

}  // namespace harness
