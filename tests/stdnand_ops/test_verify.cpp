// Verify on both device paths: a clean image, bit flips against "Error bits allowed in one
// page" (0, 1, 2 and 16, the last beyond the state machine's 4-bit counter), reports at the
// failing page's address, "Verify Level", "Verify After Programming", and the state
// machine's result when the device reset before the compare fails.
#include <gtest/gtest.h>

#include <cstdio>

#include "OpsRig.h"

namespace opstest {
namespace {

const u32 kBlocks = 4;

class VerifyTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        return o;
    }
    void Prepare(Rig& rig) {
        rig.SetImage(rig.MakeImage(kBlocks, 21));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, kBlocks);
        ASSERT_EQ(rig.Program(0, kBlocks), 0);
        ASSERT_TRUE(rig.host().miscompares().empty());
    }
    bool sm() const { return GetParam() == Path::SM; }
};

// n bits flipped in page `page` of logical block `logical` of socket d: bit k % 8 of byte
// 10 + k, k = 0 .. n - 1.
void Flip(Rig& rig, unsigned d, u32 logical, u32 page, u32 n) {
    for (u32 k = 0; k < n; ++k) rig.nand(d).add_bit_flip(rig.SkipBlock(d, logical), page, 10 + k, k % 8);
}

TEST_P(VerifyTest, ProgrammedImageVerifiesClean) {
    Rig rig(Options());
    rig.SetBadBlocks(0, {1});
    rig.SetBadBlocks(3, {2, 3});
    Prepare(rig);
    EXPECT_EQ(rig.Verify(0, kBlocks), 0);
    EXPECT_EQ(rig.Verify(0, kBlocks, 13), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

struct FlipCase {
    u32 allowed;
    u32 flips[4];
    u8 fail;
};

TEST_P(VerifyTest, BitFlipsAgainstTheAllowance) {
    const FlipCase cases[] = {
        {0, {0, 1, 0, 0}, 0x2},
        {1, {1, 0, 0, 2}, 0x8},
        {2, {0, 1, 0, 3}, 0x8},
        {16, {16, 0, 17, 15}, 0x4},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE("allowed " + std::to_string(c.allowed));
        Rig rig(Options());
        rig.SetBadBlocks(1, {1});
        rig.host().set_param("Error bits allowed in one page", c.allowed);
        Prepare(rig);
        for (unsigned d = 0; d < 4; ++d) Flip(rig, d, 2, 4, c.flips[d]);
        EXPECT_EQ(rig.Verify(0, kBlocks), 0);
        const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].mask, c.fail);
        EXPECT_EQ(reports[0].address, (2u << 12) | 4u);
        EXPECT_EQ(rig.host().failed_mask(), c.fail);
        for (unsigned d = 0; d < 4; ++d) {
            char line[128];
            const bool failing = (c.fail >> d) & 1;
            if (!sm()) {
                // The software path logs where the allowance was passed (socket index d).
                std::snprintf(line, sizeof line,
                              "Dut#%u found ErrorBits#%u till byte#%u (in one page), "
                              "block=#2, page=#4\n",
                              d, c.allowed + 1, 10 + c.allowed);
                EXPECT_EQ(rig.Logged(line), failing && c.allowed != 0) << line;
            } else if (c.allowed && c.flips[d] && c.flips[d] < 15) {
                std::snprintf(line, sizeof line, "Verify blk 2 page 4 - %s DUT%u (%u bit-errors)",
                              failing ? "fail" : "pass", d + 1, c.flips[d]);
                EXPECT_TRUE(rig.Debug(line)) << line;
            }
        }
    }
}

TEST_P(VerifyTest, RefusedFailureEndsWithEleven) {
    Rig rig(Options());
    Prepare(rig);
    Flip(rig, 1, 1, 3, 1);
    Flip(rig, 0, 3, 3, 1);
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.Verify(0, kBlocks), 11);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::VERIFY).size(), 1u);
}

// A failing last page of a block is reported once, at its own address.
TEST_P(VerifyTest, LastPageOfABlockReportedOnce) {
    Rig rig(Options());
    Prepare(rig);
    Flip(rig, 3, 1, 31, 2);
    EXPECT_EQ(rig.Verify(0, kBlocks), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
    EXPECT_EQ(reports[0].address, (1u << 12) | 31u);
}

// "Verify Level" 50: the state machine verifies pages 0 to 15 of each block; the software
// path every page.
TEST_P(VerifyTest, VerifyLevelOnTheStateMachine) {
    Rig rig(Options());
    rig.host().set_param("Verify Level", 50);
    Prepare(rig);
    Flip(rig, 0, 1, 15, 1);
    Flip(rig, 2, 1, 16, 1);
    EXPECT_EQ(rig.Verify(0, kBlocks), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), sm() ? 1u : 2u);
    EXPECT_EQ(reports[0].mask, 0x1);
    EXPECT_EQ(reports[0].address, (1u << 12) | 15u);
    EXPECT_EQ(rig.Debug("StdNand::Verify_SM() - Verifying 16 device pages per device block"),
              sm());
}

// With "Verify After Programming" the verify after the program still compares.
TEST_P(VerifyTest, VerifyAfterProgrammingStillCompares) {
    Rig rig(Options());
    rig.host().set_param("Verify After Programming", 1);
    Prepare(rig);
    Flip(rig, 1, 0, 2, 1);
    EXPECT_EQ(rig.Verify(0, kBlocks, 10), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, 2u);
}

TEST_P(VerifyTest, HostAbortReturnsOne) {
    Rig rig(Options());
    Prepare(rig);
    rig.host().set_sysevt_at(rig.host().count(sim::HostOp::SysEvtChk) + 2);
    EXPECT_EQ(rig.Verify(0, kBlocks), 1);
}

// The state-machine verify starts with a device reset. A socket that stays busy after it is
// reported (READ, address 0): a host that refuses ends the verify with the verify failure
// 11 before any page is compared; a host that accepts drops the socket and the others are
// verified.
TEST(VerifyStateMachine, ResetFailureBeforeTheCompare) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        RigOptions o;
        o.path = Path::SM;
        Rig rig(o);
        rig.SetImage(rig.MakeImage(kBlocks, 27));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, kBlocks);
        ASSERT_EQ(rig.Program(0, kBlocks), 0);
        ASSERT_TRUE(rig.host().miscompares().empty());
        // Socket 2 stays busy after a reset far beyond the reset polls; socket 0 has a
        // flipped bit that a compare would report.
        rig.nand(2).timing().reset = 1000000;
        Flip(rig, 0, 1, 3, 1);
        rig.host().set_miscompare_answer(accept);
        EXPECT_EQ(rig.Verify(0, kBlocks), accept ? 0 : 11);
        const auto resets = rig.Reports(AlgorithmTypes::READ);
        ASSERT_FALSE(resets.empty());
        for (const sim::MisCompareReport& r : resets) {
            EXPECT_EQ(r.mask, 0x4);
            EXPECT_EQ(r.address, 0u);
        }
        const auto compares = rig.Reports(AlgorithmTypes::VERIFY);
        if (!accept) {
            EXPECT_TRUE(compares.empty());
            EXPECT_EQ(rig.host().failed_mask(), 0);
            continue;
        }
        EXPECT_EQ(resets.size(), 1u);
        ASSERT_EQ(compares.size(), 1u);
        EXPECT_EQ(compares[0].mask, 0x1);
        EXPECT_EQ(compares[0].address, (1u << 12) | 3u);
        EXPECT_EQ(rig.host().failed_mask(), 0x5);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VerifyTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
