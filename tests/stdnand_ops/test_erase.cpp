// Erase: the whole device with sockets left out around their factory bad blocks, the erase
// through the scheme, status failures and their reports, host aborts.
#include <gtest/gtest.h>

#include "OpsRig.h"

namespace opstest {
namespace {

const u32 kMark = 517;

// Puts data into a page of socket d, as an earlier job would have left it.
void Dirty(Rig& rig, unsigned d, u32 block, u32 page = 3) {
    rig.nand(d).set_byte(block, page, 100, 0x5A);
}
bool IsDirty(Rig& rig, unsigned d, u32 block, u32 page = 3) {
    return rig.nand(d).byte(block, page, 100) == 0x5A;
}

TEST(Erase, WholeDeviceLeavesFactoryBadBlocksAlone) {
    Rig rig;
    rig.SetBadBlocks(2, {4});
    rig.Init();
    rig.PowerUp();
    for (unsigned d = 0; d < 4; ++d) Dirty(rig, d, 4);
    for (unsigned d = 0; d < 4; ++d) Dirty(rig, d, 40);  // above the scheme's program count

    EXPECT_EQ(rig.Erase(), 0);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(IsDirty(rig, d, 4), d == 2) << "socket " << d;
        EXPECT_FALSE(IsDirty(rig, d, 40)) << "socket " << d;
        EXPECT_EQ(rig.nand(d).erase_count(4), d == 2 ? 0u : 1u);
    }
    // Socket 2's mark survives; it is back in the job afterwards.
    EXPECT_EQ(rig.nand(2).byte(4, 0, kMark), 0x00);
    EXPECT_EQ(rig.host().socket_state(2), 1u);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

TEST(Erase, NoneSchemeErasesFactoryBadBlocksToo) {
    RigOptions o;
    o.scheme = 0;
    Rig rig(o);
    rig.SetBadBlocks(2, {4});
    rig.Init();
    rig.PowerUp();
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.nand(2).erase_count(4), 1u);
    EXPECT_EQ(rig.nand(2).byte(4, 0, kMark), 0xFF);
}

TEST(Erase, BlocksBelowTheProgramCountOnlyWhenTheHostSelectsThem) {
    Rig rig;  // 48 blocks, 6 bad allowed: the scheme programs 42
    rig.Init();
    rig.PowerUp();
    rig.host().select_range(BLOCK_SELECT_ERASE, 3, 2);
    for (u32 b : {2u, 3u, 4u, 5u, 41u, 42u, 47u}) Dirty(rig, 0, b);
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_TRUE(IsDirty(rig, 0, 2));
    EXPECT_FALSE(IsDirty(rig, 0, 3));
    EXPECT_FALSE(IsDirty(rig, 0, 4));
    EXPECT_TRUE(IsDirty(rig, 0, 5));
    EXPECT_TRUE(IsDirty(rig, 0, 41));
    EXPECT_FALSE(IsDirty(rig, 0, 42));  // at or above the count: always erased
    EXPECT_FALSE(IsDirty(rig, 0, 47));
}

TEST(Erase, StatusFailureIsReportedAndTheSocketDropped) {
    Rig rig;
    rig.Init();
    rig.PowerUp();
    rig.nand(1).add_erase_fail(9);
    for (unsigned d = 0; d < 4; ++d) Dirty(rig, d, 20);
    EXPECT_EQ(rig.Erase(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::ERASE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, 9u << 12);
    EXPECT_EQ(reports[0].data, 0x40 | 0x80);  // ready, not write-protected, not failed
    EXPECT_TRUE(rig.host().socket_failed(1));
    // The others go on to the end of the device.
    for (unsigned d : {0u, 2u, 3u}) EXPECT_FALSE(IsDirty(rig, d, 20));
    EXPECT_TRUE(IsDirty(rig, 1, 20));
}

TEST(Erase, RefusedFailureEndsTheJobWithTen) {
    Rig rig;
    rig.Init();
    rig.PowerUp();
    rig.nand(3).add_erase_fail(9);
    rig.host().set_miscompare_answer(false);
    Dirty(rig, 0, 20);
    EXPECT_EQ(rig.Erase(), 10);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::ERASE).size(), 1u);
    EXPECT_TRUE(IsDirty(rig, 0, 20));  // not reached
}

// A failure of a socket that takes part is not ignored because another socket was left out
// of the same block around its bad block.
TEST(Erase, FailureIsNotHiddenByASocketLeftOut) {
    Rig rig;
    rig.SetBadBlocks(0, {9});
    rig.Init();
    rig.PowerUp();
    rig.nand(3).add_erase_fail(9);
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.Erase(), 10);
    const auto reports = rig.Reports(AlgorithmTypes::ERASE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
    // The socket left out is back in the job.
    EXPECT_EQ(rig.host().socket_state(0), 1u);
    EXPECT_EQ(rig.nand(0).erase_count(9), 0u);
}

TEST(Erase, ThroughTheSchemeErasesEachSocketsOwnBlocks) {
    RigOptions o;
    o.alg_flags = ALGF_ERASE_BBM;
    Rig rig(o);
    rig.SetBadBlocks(0, {2});
    rig.SetBadBlocks(1, {1});
    rig.Init();
    rig.PowerUp();
    rig.host().select_range(BLOCK_SELECT_ERASE, 0, 3);
    for (unsigned d = 0; d < 4; ++d)
        for (u32 b = 0; b < 6; ++b) Dirty(rig, d, b);
    EXPECT_EQ(rig.Erase(), 0);
    for (unsigned d = 0; d < 4; ++d) {
        std::set<u32> erased;
        for (u32 l = 0; l < 3; ++l) erased.insert(rig.SkipBlock(d, l));
        for (u32 b = 0; b < 6; ++b)
            EXPECT_EQ(IsDirty(rig, d, b), !erased.count(b)) << "socket " << d << " block " << b;
    }
    // Socket 0: logical 0, 1, 2 on 0, 1, 3; its bad block 2 keeps its mark.
    EXPECT_EQ(rig.nand(0).erase_count(2), 0u);
    EXPECT_EQ(rig.nand(0).byte(2, 0, kMark), 0x00);
}

TEST(Erase, HostAbortReturnsOneWithTheBlocksBeforeErased) {
    RigOptions o;
    o.alg_flags = ALGF_ERASE_BBM;
    Rig rig(o);
    rig.Init();
    rig.PowerUp();
    for (u32 b = 0; b < 6; ++b) Dirty(rig, 0, b);
    // SysEvtChk is asked once per selected block: the fourth call reports the event.
    const std::uint64_t before = rig.host().count(sim::HostOp::SysEvtChk);
    rig.host().set_sysevt_at(before + 4);
    EXPECT_EQ(rig.Erase(), 1);
    for (u32 b = 0; b < 6; ++b) EXPECT_EQ(IsDirty(rig, 0, b), b >= 3) << "block " << b;
}

TEST(Erase, ResetOnceAtTheEndWithOpFlagsBit3) {
    Rig rig;
    rig.Init();
    rig.PowerUp();
    rig.alg().DevParms()->OpFlags = OPF_ERASE_VARIANT;
    rig.nand(0).trace_commands(true);
    EXPECT_EQ(rig.Erase(), 0);
    const auto& cmds = rig.nand(0).commands();
    unsigned resets = 0;
    for (u8 c : cmds) resets += c == 0xFF;
    EXPECT_EQ(resets, 1u);
}

}  // namespace
}  // namespace opstest
