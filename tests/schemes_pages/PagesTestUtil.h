// Helpers of the tests of the schemes that leave pages out: whether a page of an image buffer
// is erased, and where a page of the harness's image lies.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"
#include "schemes_skip/SkipTestUtil.h"

namespace pagestest {

// True when the `bytes` bytes at p are all 0xFF.
inline bool Erased(const std::uint8_t* p, std::size_t bytes) {
    return std::all_of(p, p + bytes, [](std::uint8_t v) { return v == 0xFF; });
}

// Page p of logical block l of the harness's image buffer.
inline const std::uint8_t* ImagePage(const harness::SchemeHarness& h, std::uint32_t l,
                                     std::uint32_t p) {
    const harness::Geometry& g = h.geometry();
    return h.image().data() + (static_cast<std::size_t>(l) * g.pages_per_block + p) * g.page_bytes();
}

}  // namespace pagestest
