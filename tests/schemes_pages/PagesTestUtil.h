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

// Outside a program pass (the verify after programming, 10; a verify of its own, 13; a read,
// 6) the scheme delivers page p of logical block l as the framework gives it: one pointer
// into the window for all sockets.
inline void ExpectDeliveredOutsideProgram(harness::SchemeHarness& h, BadBlockMgr* m,
                                          std::uint32_t l, std::uint32_t p) {
    ImagePageInfo info = h.host().window_info(0, h.geometry().dev_blocks);
    for (std::uint32_t op : {10u, 13u, 6u}) {
        SCOPED_TRACE(op);
        h.host().set_current_op(op);
        DATA_MODE_E mode = DATA_MODE_SET;
        std::uint8_t* bufs[4] = {};
        m->PageDataGet(l, p, mode, bufs, info);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        for (std::uint8_t* b : bufs) EXPECT_EQ(b, ImagePage(h, l, p));
    }
}

}  // namespace pagestest
