// The aligned buffer pool and the error entries of LM_Phapi.
#include <cstdint>
#include <vector>

#include "FrameFixture.h"

namespace {

using frametest::FrameFixture;

const u32 G = LM_Phapi::POOL_GRANULE;

u32 RoundUp(u32 n) { return (n + G - 1) / G * G; }

std::uintptr_t Addr(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class Pool : public FrameFixture {};

TEST_F(Pool, GranuleIsTheControllerWordOn32BitBuilds) {
    if (sizeof(void*) == 4) {
        EXPECT_EQ(G, 4u);
    } else {
        EXPECT_EQ(G, sizeof(void*));
    }
}

TEST_F(Pool, ServesThirteenBlocksAndRefusesTheFourteenthChangingNothing) {
    LM_Phapi::LMRegisterAPI(&host);
    std::vector<void*> blocks;
    for (int i = 0; i < 13; ++i) {
        void* b = LM_Phapi::AlignedBufGet(16);
        ASSERT_NE(b, nullptr) << "block " << i;
        EXPECT_EQ(Addr(b) % G, 0u);
        if (!blocks.empty()) {
            EXPECT_EQ(Addr(b) - Addr(blocks.back()), 16u);
        }
        blocks.push_back(b);
    }
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(LM_Phapi::AlignedBufGet(16), nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, 31u);
    EXPECT_EQ(host.errors[0].line, 128);
    EXPECT_EQ(host.errors[0].file, "LM_Phapi.cpp");
    EXPECT_EQ(host.errors[0].text, "too many elements allocated");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 13u);
    // The refusal left the free space where it was: after one release the same block comes
    // back.
    LM_Phapi::AlignedBufFree(blocks.back());
    EXPECT_EQ(LM_Phapi::AlignedBufGet(16), blocks.back());
    // The pool raises to the host only; nothing reaches the debug port.
    EXPECT_EQ(debug_errors(), 0u);
}

TEST_F(Pool, RequestPastTheEndIsRefusedWithTheRequestedSize) {
    LM_Phapi::LMRegisterAPI(&host);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(14337), nullptr);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].code, 31u);
    EXPECT_EQ(host.errors[0].line, 145);
    EXPECT_EQ(host.errors[0].text, "unable to alloc 14337 bytes");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);

    // The whole buffer fits exactly; then even a request of 0 (counted as 1) does not.
    void* all = LM_Phapi::AlignedBufGet(14336);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(0), nullptr);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[1].line, 145);
    EXPECT_EQ(host.errors[1].text, "unable to alloc 1 bytes");
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);

    // A block that ends exactly at the end fits; one more granule does not.
    LM_Phapi::AlignedBufFree(all);
    void* a = LM_Phapi::AlignedBufGet(100);
    const u32 left = 14336 - RoundUp(100);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(left + 1), nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(left), nullptr);
    EXPECT_EQ(Addr(a) % G, 0u);
}

TEST_F(Pool, BlockSizesAreRoundedToTheGranuleAndZeroCountsAsOne) {
    LM_Phapi::LMRegisterAPI(&host);
    // Each request's block start minus the previous one is the previous size rounded up.
    const u32 sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13};
    std::vector<void*> b;
    for (u32 s : sizes) b.push_back(LM_Phapi::AlignedBufGet(s));
    for (std::size_t i = 1; i < b.size(); ++i) {
        const u32 prev = sizes[i - 1] == 0 ? 1 : sizes[i - 1];
        EXPECT_EQ(Addr(b[i]) - Addr(b[i - 1]), RoundUp(prev)) << "after size " << prev;
    }
    if (G == 4) {
        // The controller's word: sizes 1 to 4 take 4 bytes each.
        EXPECT_EQ(Addr(b[2]) - Addr(b[1]), 4u);
        EXPECT_EQ(Addr(b[5]) - Addr(b[4]), 4u);
    }
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Pool, FreeReleasesTheNewestBlockWhateverItIsGiven) {
    void* a = LM_Phapi::AlignedBufGet(40);
    void* b = LM_Phapi::AlignedBufGet(40);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    LM_Phapi::AlignedBufFree(a);  // not the newest: b is released all the same
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), b);
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    LM_Phapi::AlignedBufFree(nullptr);  // nothing live: nothing changes
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
}

// --- error routing -------------------------------------------------------------------------

class Errors : public FrameFixture {};

TEST_F(Errors, LayerErrorsWithoutAHostGoToTheDebugPort) {
    for (int i = 0; i < 13; ++i) LM_Phapi::AlignedBufGet(4);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 13u);
    EXPECT_TRUE(plat.has_line("Error at LM_Phapi.cpp line 128: too many elements allocated"));
    LM_Phapi::SetFPGAAccessWS(16);  // no host, so no board type either
    EXPECT_TRUE(plat.has_line("Error at LM_Phapi.cpp line 276: unknown Controller Board type"));
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Errors, ExcErrorMsgWithoutAHostPrintsAndTouchesNothing) {
    bus.trace(true);
    ExcErrorMsg(553, 769, "stdnand", "m_pinSE must be A9 on adapter K388");
    ExcErrorMsg(40, 1144, "bbm/BadBlockMgr", nullptr);
    ASSERT_EQ(plat.lines().size(), 2u);
    EXPECT_EQ(plat.lines()[0], "Error at stdnand line 769: m_pinSE must be A9 on adapter K388");
    EXPECT_EQ(plat.lines()[1], "Error at bbm/BadBlockMgr line 1144");
    EXPECT_TRUE(bus.traced().empty());
    EXPECT_FALSE(LM_Phapi::IsInitialized());
}

TEST_F(Errors, ExcErrorMsgSetsTheLayerUpOnceThenRaisesToTheHostUnchanged) {
    LM_Phapi::LMRegisterAPI(&host);
    static const char kFile[] = "schemes/skip/BBMgr_Example";
    ExcErrorMsg(32, 177, kFile, "assert failed: fpQuery!=NULL");
    ASSERT_TRUE(LM_Phapi::IsInitialized());
    const std::size_t setup_calls = host.calls.size();
    EXPECT_EQ(setup_calls, 10u);  // the ten address queries of the set-up
    ExcErrorMsg(41, 12, kFile, nullptr);
    EXPECT_EQ(host.calls.size(), setup_calls);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].code, 32u);
    EXPECT_EQ(host.errors[0].line, 177);
    EXPECT_EQ(host.errors[0].file, kFile);
    EXPECT_EQ(host.errors[0].text, "assert failed: fpQuery!=NULL");
    EXPECT_EQ(host.errors[1].code, 41u);
    EXPECT_FALSE(host.errors[1].has_text);
    EXPECT_EQ(debug_errors(), 0u);
}

}  // namespace
