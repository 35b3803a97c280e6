// Helpers of the skip-scheme tests: the large-page and 16-bit small geometries, an independent
// skip layout, error checks, the placement of a program pass against a layout and what a
// refused scheme shows (the small device, destructor lines and page-by-page block check come
// from the harness).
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

// After a refusal: no record, nothing to program or read, every active socket (0 to 2: socket
// 3 is left empty here) fails at power-up with "<reason> on Skt%d", and nothing is written.
inline void ExpectRefused(harness::SchemeHarness& h, const std::string& reason) {
    BadBlockMgr* m = h.scheme();
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_EQ(m->NumBlocksReadGet(), 0u);
    h.set_present(3, false);
    h.host().clear_event_log();
    h.host().clear_miscompares();
    EXPECT_FALSE(h.power_up());
    std::vector<std::string> fails;
    for (const std::string& l : h.host().event_log())
        if (l.find(" on Skt") != std::string::npos && l.find("bad blocks=") == std::string::npos)
            fails.push_back(l);
    EXPECT_EQ(fails, (std::vector<std::string>{reason + " on Skt4", reason + " on Skt3",
                                                reason + " on Skt2"}));
    ASSERT_EQ(h.host().miscompares().size(), 3u);
    for (unsigned s = 0; s < 3; ++s) {
        const sim::MisCompareReport& r = h.host().miscompares()[s];
        EXPECT_EQ(r.mask, 1u << s);
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
}

}  // namespace skiptest
