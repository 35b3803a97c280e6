// Helpers of the skip-scheme tests: small geometries, an independent skip layout, error and
// debug-line checks, and a job run through the scheme harness.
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

namespace skiptest {

// A small device of the small-page kind: few blocks and pages, so that jobs run fast.
inline harness::Geometry Small(std::uint32_t blocks = 64, std::uint32_t max_bad = 6,
                               std::uint32_t pages = 4) {
    harness::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = pages;
    g.max_bad_blocks = max_bad;
    g.page_words = 512;
    g.spare_words = 16;
    g.data_width = 8;
    return g;
}

// A small large-page device (2048 + 64 bytes).
inline harness::Geometry SmallLarge(std::uint32_t blocks = 64, std::uint32_t max_bad = 6) {
    harness::Geometry g = Small(blocks, max_bad, 2);
    g.page_words = 2048;
    g.spare_words = 64;
    return g;
}

// A small 16-bit device (512 + 16 words).
inline harness::Geometry Small16(std::uint32_t blocks = 64, std::uint32_t max_bad = 6) {
    harness::Geometry g = Small(blocks, max_bad, 2);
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

// The debug lines a destroy printed.
inline std::vector<std::string> DestroyLines(harness::SchemeHarness& h) {
    h.plat().clear_debug();
    h.destroy();
    return h.plat().lines();
}

// Every logical block below `count` is on the block `expect(s, L)` of each active socket, with
// the data of that logical block in its pages; the shared checker finds nothing.
template <class F>
void ExpectPlacement(const harness::SchemeHarness& h, std::uint32_t count, F expect) {
    const harness::Geometry& g = h.geometry();
    ASSERT_EQ(h.translation().size(), count);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        for (std::uint32_t l = 0; l < count; ++l) {
            const std::uint32_t want = expect(s, l);
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want == BB_NO_BLOCK) continue;
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const harness::WrittenPage* w = h.device(s).page(want, p);
                ASSERT_NE(w, nullptr) << "socket " << s << " block " << want << " page " << p;
                EXPECT_EQ(w->logical, l);
                const std::uint8_t* img =
                    h.image().data() +
                    (static_cast<std::size_t>(l) * g.pages_per_block + p) * g.page_bytes();
                ASSERT_EQ(w->bytes.size(), g.page_bytes());
                EXPECT_TRUE(std::equal(w->bytes.begin(), w->bytes.end(), img))
                    << "socket " << s << " logical " << l << " page " << p;
            }
        }
    }
    std::vector<std::string> faults = harness::CheckPlacement(h.placement());
    EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults[0]);
}

}  // namespace skiptest
