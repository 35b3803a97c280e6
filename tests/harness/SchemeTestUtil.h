// Helpers that scheme tests of every family share: a small device, the debug lines of a
// destruction, the check of one placed block page by page, the socket failures reported, and
// the shared placement checker over a program pass.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "PlacementChecker.h"
#include "SchemeHarness.h"

namespace harness {

// A small device of the small-page kind (512 + 16 bytes, 8-bit bus): few blocks and pages, so
// that jobs run fast; the image covers the whole device.
inline Geometry SmallDevice(std::uint32_t blocks, std::uint32_t max_bad, std::uint32_t pages) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = pages;
    g.max_bad_blocks = max_bad;
    g.page_words = 512;
    g.spare_words = 16;
    g.data_width = 8;
    return g;
}

// The debug lines a destroy printed.
inline std::vector<std::string> DestroyLines(SchemeHarness& h) {
    h.plat().clear_debug();
    h.destroy();
    return h.plat().lines();
}

// Socket s's block `phys` holds every page of logical block `logical` as the image has it.
inline void ExpectHolds(const SchemeHarness& h, unsigned s, std::uint32_t phys,
                        std::uint32_t logical) {
    const Geometry& g = h.geometry();
    for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
        const WrittenPage* w = h.device(s).page(phys, p);
        ASSERT_NE(w, nullptr) << "socket " << s << " block " << phys << " page " << p;
        EXPECT_EQ(w->logical, logical) << "socket " << s << " block " << phys;
        const std::uint8_t* img =
            h.image().data() + (static_cast<std::size_t>(logical) * g.pages_per_block + p) *
                                   g.page_bytes();
        ASSERT_EQ(w->bytes.size(), g.page_bytes());
        EXPECT_TRUE(std::equal(w->bytes.begin(), w->bytes.end(), img))
            << "socket " << s << " logical " << logical << " page " << p;
    }
}

// Physical blocks of socket s that received any page.
inline std::set<std::uint32_t> WrittenBlocks(const SchemeHarness& h, unsigned s) {
    std::set<std::uint32_t> v;
    for (const auto& e : h.device(s).pages) v.insert(e.first.first);
    return v;
}

// The socket masks of the socket failures reported, in order; each must be a scheme's failure
// report (operation 6, address 0, data 1).
inline std::vector<unsigned> ReportMasks(const sim::SimHost& host) {
    std::vector<unsigned> v;
    for (const sim::MisCompareReport& r : host.miscompares()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
        v.push_back(r.mask);
    }
    return v;
}

// The shared checker over the harness's program pass: no violation expected.
inline void ExpectPlacementSound(const SchemeHarness& h) {
    const std::vector<std::string> v = CheckPlacement(h.placement());
    EXPECT_TRUE(v.empty()) << v.size() << " violations, first: " << (v.empty() ? "" : v[0]);
}

}  // namespace harness
