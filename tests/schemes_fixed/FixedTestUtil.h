// Helpers of the fixed-layout scheme tests: small devices of many blocks, a scheme made through
// the registry, an image with data in chosen blocks, and the checks of a program pass against a
// layout computed in FixedRef.h.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FixedRef.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"
#include "SkipTestUtil.h"

namespace fixedtest {

using fixedref::BadSet;
using fixedref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;

// A small-page device of `blocks` blocks, `pages` pages per block (one keeps a program pass of
// thousands of blocks small).
inline Geometry Device(std::uint32_t blocks, std::uint32_t max_bad = 80, std::uint32_t pages = 1) {
    return harness::SmallDevice(blocks, max_bad, pages);
}

// The scheme through the registry, initialised; the event log cleared after it.
inline BadBlockMgr* Make(SchemeHarness& h, std::uint32_t id) {
    BadBlockMgr* m = h.construct_by_id(id);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    h.host().clear_event_log();
    return m;
}

// An image whose logical blocks `blocks` hold data (a pattern of their own in every main byte),
// 0xFF elsewhere.
inline void SetImageBlocks(SchemeHarness& h, const std::vector<std::uint32_t>& blocks) {
    const Geometry& g = h.geometry();
    std::uint32_t top = 0;
    for (std::uint32_t b : blocks) top = b + 1 > top ? b + 1 : top;
    Bytes img(static_cast<std::size_t>(top) * g.block_bytes(), 0xFF);
    for (std::uint32_t b : blocks)
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            for (std::uint32_t i = 0; i < g.main_bytes(); ++i)
                img[(static_cast<std::size_t>(b) * g.pages_per_block + p) * g.page_bytes() + i] =
                    static_cast<std::uint8_t>(b * 13 + p * 7 + i);
    h.set_image(img);
}

// The program pass against a layout: every logical block below the scheme's count on home(s,
// l) of each active socket, with its data (no block where home gives none), and the shared
// checker.
inline void ExpectLayout(const SchemeHarness& h,
                         const std::function<std::uint32_t(unsigned, std::uint32_t)>& home) {
    const std::uint32_t count = static_cast<std::uint32_t>(h.translation().size());
    skiptest::ExpectPlacement(h, count, home);
}

// The event-log lines of the schemes (the framework's listing left out).
using harness::SchemeLines;
using harness::Reports;

// The errors raised: code and text.
inline std::vector<std::pair<std::uint32_t, std::string>> Errors(const sim::SimHost& host) {
    std::vector<std::pair<std::uint32_t, std::string>> v;
    for (const sim::RaisedError& e : host.errors()) v.emplace_back(e.code, e.text);
    return v;
}

// A refusal in Initialize with this error, in both error modes of the host; afterwards the
// scheme counts nothing, every active socket fails after the power-up with the reason, nothing
// is programmed, and every host block goes back.
inline void ExpectRefusal(std::uint32_t id, const Geometry& g, std::uint64_t alloc_fail_at,
                          std::uint32_t code, const char* file, const char* text) {
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SchemeHarness h(g);
        const std::size_t live = h.host().live_blocks();
        h.host().set_memalloc_fail_at(alloc_fail_at);
        ASSERT_NE(h.construct_by_id(id), nullptr);
        h.host().set_error_mode(mode);
        EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
        h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, code, file, text);
        skiptest::ExpectRefused(h, text);
        EXPECT_EQ(h.host().errors().size(), 1u);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

}  // namespace fixedtest
