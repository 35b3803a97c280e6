// Blank check on both device paths: non-blank pages reported once at their page's address,
// "Verify Level" on the state-machine path, the scheme-directed socket selection, the
// state machine's address words and the sockets a page delivery keeps.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

class BlankTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        return o;
    }
    // Power-up, erase and a program selection of the first `blocks` blocks (the blank check
    // walks the selected blocks).
    void Prepare(Rig& rig, u32 blocks = 8) {
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, blocks);
    }
};

TEST_P(BlankTest, ErasedDevicesPass) {
    Rig rig(Options());
    rig.SetBadBlocks(1, {3});
    Prepare(rig);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

TEST_P(BlankTest, NonBlankPageReportedOnceAtItsPage) {
    Rig rig(Options());
    rig.SetBadBlocks(1, {3});
    Prepare(rig);
    // Logical block 4 lies on block 5 of socket 1 (its block 3 is bad).
    const u32 phys = rig.SkipBlock(1, 4);
    ASSERT_EQ(phys, 5u);
    rig.nand(1).set_byte(phys, 7, 100, 0x00);
    rig.nand(1).set_byte(phys, 7, 300, 0x7F);
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, (4u << 12) | 7u);
    EXPECT_EQ(reports[0].data, 0xFFFF);
    EXPECT_TRUE(rig.host().socket_failed(1));
    EXPECT_EQ(rig.host().failed_mask(), 0x2);
}

TEST_P(BlankTest, SpareAreaIsCheckedToo) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(3).set_byte(2, 0, 527, 0xFE);  // last spare byte of page 0
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
    EXPECT_EQ(reports[0].address, 2u << 12);
}

TEST_P(BlankTest, RefusedFailureEndsWithThree) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(0).set_byte(1, 2, 0, 0x00);
    rig.nand(0).set_byte(6, 2, 0, 0x00);
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.BlankCheck(), 3);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::BLANKCHECK).size(), 1u);
}

TEST_P(BlankTest, HostAbortReturnsOne) {
    Rig rig(Options());
    Prepare(rig);
    rig.host().set_sysevt_at(rig.host().count(sim::HostOp::SysEvtChk) + 3);
    EXPECT_EQ(rig.BlankCheck(), 1);
}

// "Verify Level" 25: the state machine checks the first 8 pages of each block; the software
// path checks every page.
TEST_P(BlankTest, VerifyLevelChecksTheFirstPagesOnTheStateMachine) {
    Rig rig(Options());
    rig.host().set_param("Verify Level", 25);
    Prepare(rig, 4);
    rig.nand(0).set_byte(1, 7, 10, 0x00);
    rig.nand(2).set_byte(2, 8, 10, 0x00);
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    const bool sm = GetParam() == Path::SM;
    ASSERT_EQ(reports.size(), sm ? 1u : 2u);
    EXPECT_EQ(reports[0].mask, 0x1);
    EXPECT_EQ(reports[0].address, (1u << 12) | 7u);
    if (!sm) {
        EXPECT_EQ(reports[1].address, (2u << 12) | 8u);
    }
    EXPECT_EQ(rig.Debug("StdNand::BlankCheck_SM() - Checking 8 device pages per device block"),
              sm);
}

// The scheme says which sockets take part in a block: a socket without page data for page
// 0 of block 1 is not checked there; all sockets come back afterwards.
TEST_P(BlankTest, SchemeLeavesASocketOutOfABlock) {
    RigOptions o = Options();
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig, 4);
    g_ops.disturb_blank = true;
    g_ops.set_pages = {{1, 0}};
    g_ops.null_mask = 0x4;
    rig.nand(2).set_byte(1, 9, 5, 0x00);  // not checked
    rig.nand(0).set_byte(1, 9, 5, 0x00);  // checked
    rig.nand(2).set_byte(2, 9, 5, 0x00);  // checked (block 2 has all sockets)
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].mask, 0x1);
    EXPECT_EQ(reports[0].address, (1u << 12) | 9u);
    EXPECT_EQ(reports[1].mask, 0x4);
    EXPECT_EQ(reports[1].address, (2u << 12) | 9u);
    EXPECT_EQ(rig.host().socket_state(3), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, BlankTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

// The state machine's address words: byte d of each word is socket d+1's byte of the cycle.
TEST(GenerateDevAddr, WordsPerAddressStyle) {
    Rig rig;
    rig.Init();
    StdNand& a = rig.alg();
    const u32 dieBlocks[4] = {5, 6, 0, 0};
    struct Case {
        u32 style;
        unsigned long words[5];
    };
    // Rows 5 x 32 + 3 = 163 (0xA3), 6 x 32 + 3 = 195 (0xC3), 3, 3.
    const Case cases[] = {
        {0, {0, 0x0303C3A3, 0, 0, 0}},
        {1, {0, 0x0303C3A3, 0, 0, 0}},
        {2, {0, 0, 0x0303C3A3, 0, 0}},
        {7, {0, 0, 0x0303C3A3, 0, 0}},
    };
    for (const Case& c : cases) {
        a.m_AleStyle = c.style;
        unsigned long w[5] = {9, 9, 9, 9, 9};
        a.GenerateDevAddr(dieBlocks, 3, w);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(w[k], c.words[k]) << "style " << c.style << " word " << k;
    }
    // Rows above 16 bits: block 3000 page 31 = 96031 = 0x01771F on socket 4.
    a.m_AleStyle = 1;
    const u32 big[4] = {0, 0, 0, 3000};
    unsigned long w[5];
    a.GenerateDevAddr(big, 31, w);
    EXPECT_EQ(w[1], 0x1F1F1F1Fu);
    EXPECT_EQ(w[2], 0x77000000u);
    EXPECT_EQ(w[3], 0x01000000u);
    // A style above 7 leaves the words alone.
    a.m_AleStyle = 8;
    unsigned long same[5] = {1, 2, 3, 4, 5};
    a.GenerateDevAddr(dieBlocks, 3, same);
    EXPECT_EQ(same[0], 1u);
    EXPECT_EQ(same[4], 5u);
    a.m_AleStyle = 1;
}

TEST(CheckDutlife, SocketsAPageDeliveryKeeps) {
    Rig rig;
    rig.Init();
    StdNand& a = rig.alg();
    u8 page[4];
    u8* p = page;
    // Socket index 3 (host socket 1) left out by the host.
    rig.host().SocketStateSet(4, 1);
    ASSERT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x7);
    struct Case {
        DATA_MODE_E mode;
        u8* bufs[4];
        unsigned char want;
    };
    const Case cases[] = {
        {DATA_MODE_GANG, {p, nullptr, nullptr, nullptr}, 0xFF},
        {DATA_MODE_GANG, {nullptr, p, p, p}, 0x00},
        {DATA_MODE_SET, {p, p, p, p}, 0xFF},
        {DATA_MODE_SET, {nullptr, nullptr, nullptr, nullptr}, 0x00},
        {DATA_MODE_SET, {p, p, p, nullptr}, 0xFF},  // only an inactive socket is null
        {DATA_MODE_SET, {p, nullptr, p, p}, 0x05},
        {DATA_MODE_SET, {nullptr, p, nullptr, nullptr}, 0x02},
    };
    for (const Case& c : cases) {
        u8* bufs[4] = {c.bufs[0], c.bufs[1], c.bufs[2], c.bufs[3]};
        EXPECT_EQ(a.CheckDutlife(c.mode, bufs), c.want);
    }
}

}  // namespace
}  // namespace opstest
