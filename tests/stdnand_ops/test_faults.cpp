// Host memory that is not there, and socket time-outs of the state machine: never a null
// block used, masks that reach the host cut to the four sockets.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

// The next MemAlloc call answers null.
void FailNextAlloc(Rig& rig) { rig.host().set_memalloc_fail_at(rig.host().alloc_calls() + 1); }

TEST(MemoryFaults, StateMachineBlankCheckWithoutItsPageBuffer) {
    RigOptions o;
    o.path = Path::SM;
    Rig rig(o);
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    FailNextAlloc(rig);
    EXPECT_EQ(rig.BlankCheck(), 3);  // nothing was checked: not blank
    EXPECT_TRUE(rig.Raised(553, "memory not available")) << rig.ErrorsText();
    ASSERT_NE(rig.prog().sm(), nullptr);
    EXPECT_FALSE(rig.prog().sm()->holds_pins());
    // The next blank check works.
    EXPECT_EQ(rig.BlankCheck(), 0);
}

TEST(MemoryFaults, FillWithoutItsPageBuffer) {
    Rig rig;
    rig.SetBadBlocks(1, {6});
    rig.host().set_param("Fill bad block with zero", 1);
    rig.SetImage(rig.MakeImage(2, 1));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    FailNextAlloc(rig);
    EXPECT_EQ(rig.Program(0, 2), 0);
    EXPECT_TRUE(rig.Raised(553, "memory not available")) << rig.ErrorsText();
    EXPECT_EQ(rig.nand(1).program_count(6, 0), 0u);
    rig.ExpectSkipLayout(1, 2, 2);
}

TEST(MemoryFaults, PreProgrammingWithoutItsBlockBuffer) {
    RigOptions o;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    rig.SetImage(rig.MakeImage(2, 1));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    g_ops.preprog = {1};
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    // The flags are taken first (none at Initialize: the count was 0 then), then the block.
    rig.host().set_memalloc_fail_at(rig.host().alloc_calls() + 2);
    EXPECT_EQ(rig.Program(0, 2), 6);
    EXPECT_TRUE(rig.Raised(553, "No Enough Memory!")) << rig.ErrorsText();
    EXPECT_TRUE(rig.host().selected(BLOCK_SELECT_PROG, 1));
    EXPECT_EQ(rig.nand(0).program_count(1, 0), 0u);
    // The next Program does the one-time work again and succeeds.
    EXPECT_EQ(rig.Program(0, 2), 0);
    rig.ExpectSkipLayout(0, 2, 2);
}

// A socket that times out in the state machine's ready wait: the result byte carries the
// socket twice (0x22); the host receives the socket's bit only, once, at the page's address.
TEST(StateMachineFaults, SocketTimeoutReportedWithItsBitOnly) {
    RigOptions o;
    o.path = Path::SM;
    Rig rig(o);
    rig.SetImage(rig.MakeImage(2, 1));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    rig.prog().sm()->set_forced_timeouts(0x2);
    EXPECT_EQ(rig.Program(0, 2), 0);
    rig.prog().sm()->set_forced_timeouts(0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, 0u);  // block 0, page 0
    EXPECT_TRUE(rig.host().faults().empty());
    rig.ExpectSkipLayout(0, 2, 2);
}

TEST(StateMachineFaults, CompareTimeoutFailsTheSocket) {
    RigOptions o;
    o.path = Path::SM;
    Rig rig(o);
    rig.host().set_param("Error bits allowed in one page", 4);
    rig.SetImage(rig.MakeImage(2, 1));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    ASSERT_EQ(rig.Program(0, 2), 0);
    rig.prog().sm()->set_forced_timeouts(0x8);
    EXPECT_EQ(rig.Verify(0, 2), 0);
    rig.prog().sm()->set_forced_timeouts(0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
    EXPECT_EQ(reports[0].address, 0u);
    EXPECT_TRUE(rig.host().faults().empty());
}

}  // namespace
}  // namespace opstest
