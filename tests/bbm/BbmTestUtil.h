// Helpers of the framework tests: registry snapshots, stand-in registry rows, error checks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"

namespace bbmtest {

const char* const kFrameworkFile = "..\\BadBlockMgr.cpp";
const char* const kSkipFile = "..\\BBMgr_Skip.cpp";
const char* const kNoneFile = "..\\BBMgr_None.cpp";

// Restores the registry to what it held at construction.
class RegistrySnapshot {
public:
    RegistrySnapshot() : count_(BadBlockMgr::iNumBBQEntries) {
        std::copy(BadBlockMgr::BBQ_Ptrs, BadBlockMgr::BBQ_Ptrs + BB_REGISTRY_SLOTS, slots_);
    }
    ~RegistrySnapshot() {
        std::copy(slots_, slots_ + BB_REGISTRY_SLOTS, BadBlockMgr::BBQ_Ptrs);
        BadBlockMgr::iNumBBQEntries = count_;
    }
    s32 count() const { return count_; }

private:
    s32 count_;
    BB_QUERY_FN slots_[BB_REGISTRY_SLOTS];
};

// Expects exactly one error with this code, line, file and text (null text: no text).
inline void ExpectOneError(const sim::SimHost& host, std::uint32_t code, std::uint16_t line,
                           const char* file, const char* text) {
    ASSERT_EQ(host.errors().size(), 1u) << "errors raised";
    const sim::RaisedError& e = host.errors()[0];
    EXPECT_EQ(e.code, code);
    EXPECT_EQ(e.line, line);
    EXPECT_EQ(e.file, file);
    if (text) {
        EXPECT_TRUE(e.has_text);
        EXPECT_EQ(e.text, text);
    } else {
        EXPECT_FALSE(e.has_text) << e.text;
    }
}

// A scheme of the bare contract: no bad-block handling of its own, counts as set.
class PlainScheme : public BadBlockMgr {
public:
    PlainScheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                u32 page_size, u32 spare_size, FlashProgAPI* api, u8 width, u32 a, u32 b,
                u32 c, u32 d, u32 e, u32 mark)
        : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                      spare_size, api, width, a, b, c, d, e, mark),
          prog_count(image_blocks),
          read_count(image_blocks) {}
    void BlockNumTranslate(u32 logical, u32* phys) override {
        for (int s = 0; s < 4; ++s) phys[s] = logical;
    }
    u32 NumBlocksProgGet() override { return prog_count; }
    u32 NumBlocksReadGet() override { return read_count; }
    u32 prog_count;
    u32 read_count;
};

inline BB_SCHEME_PARAMS ParamsFor(const harness::Geometry& g, FlashProgAPI* api) {
    BB_SCHEME_PARAMS p{};
    p.dev_blocks = g.dev_blocks;
    p.image_blocks = g.image_blocks;
    p.pages_per_block = g.pages_per_block;
    p.max_bad_blocks = g.max_bad_blocks;
    p.page_size = g.page_words;
    p.spare_size = g.spare_words;
    p.flashapi_p = api;
    p.data_width = g.data_width;
    p.die_avail_start = g.die_avail_start;
    p.die_image_start = g.die_image_start;
    p.die_avail_end = g.die_avail_end;
    p.die_image_end = g.die_image_end;
    p.max_avail_bytes = g.max_avail_bytes;
    return p;
}

// Independent form of the skip rule from block 0: the physical block with exactly `logical`
// good blocks before it.
inline std::uint32_t NthGoodBlock(const std::vector<std::uint32_t>& bad, std::uint32_t logical) {
    std::uint32_t good = 0;
    for (std::uint32_t b = 0;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
        if (good == logical) return b;
        ++good;
    }
}

}  // namespace bbmtest
