// Helpers of the tests of the schemes that leave pages out: what a refused scheme must show,
// and whether a page of an image buffer is erased.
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

}  // namespace pagestest
