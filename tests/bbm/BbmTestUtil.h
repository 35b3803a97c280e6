// Helpers of the framework tests: registry snapshots, stand-in registry rows, error checks.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "BareScheme.h"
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
using PlainScheme = harness::BareScheme;

}  // namespace bbmtest
