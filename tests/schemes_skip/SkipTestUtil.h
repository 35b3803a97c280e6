// Helpers of the skip-scheme tests: the large-page and 16-bit small geometries, an independent
// skip layout, error checks, and the placement of a program pass against a layout (the small
// device, destructor lines and page-by-page block check come from the harness).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "PlacementChecker.h"
#include "RefSkip.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

namespace skiptest {

// A small large-page device (2048 + 64 bytes).
inline harness::Geometry SmallLarge(std::uint32_t blocks = 64, std::uint32_t max_bad = 6) {
    harness::Geometry g = harness::SmallDevice(blocks, max_bad, 2);
    g.page_words = 2048;
    g.spare_words = 64;
    return g;
}

// A small 16-bit device (512 + 16 words).
inline harness::Geometry Small16(std::uint32_t blocks = 64, std::uint32_t max_bad = 6) {
    harness::Geometry g = harness::SmallDevice(blocks, max_bad, 2);
    g.data_width = 16;
    return g;
}

// The independent skip layout of the harness.
using harness::RefSkip;

// Expects error `index` of the host to have this code, file and text (null: no text) and a
// line.
inline void ExpectError(const sim::SimHost& host, std::size_t index, std::uint32_t code,
                        const char* file, const char* text) {
    ASSERT_GT(host.errors().size(), index) << "errors raised";
    const sim::RaisedError& e = host.errors()[index];
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.file, file);
    EXPECT_NE(e.line, 0u);
    if (text) {
        EXPECT_TRUE(e.has_text);
        EXPECT_EQ(e.text, text);
    } else {
        EXPECT_FALSE(e.has_text) << e.text;
    }
}

// Every logical block below `count` is on the block `expect(s, L)` of each active socket, with
// the data of that logical block in its pages; the shared checker finds nothing.
template <class F>
void ExpectPlacement(const harness::SchemeHarness& h, std::uint32_t count, F expect) {
    ASSERT_EQ(h.translation().size(), count);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        for (std::uint32_t l = 0; l < count; ++l) {
            const std::uint32_t want = expect(s, l);
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want == BB_NO_BLOCK) continue;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
        }
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace skiptest
