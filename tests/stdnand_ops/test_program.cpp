// Program on both device paths: program failures reported once at the failing page's
// address and the socket dropped while the others go on, set-mode pages with a socket left
// out, the free-page modes, the image's bad-block-mark check and host aborts.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

const u32 kBlocks = 6;

class ProgramTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        return o;
    }
    void Prepare(Rig& rig, u32 imageBlocks = kBlocks, u32 seed = 3) {
        rig.SetImage(rig.MakeImage(imageBlocks, seed));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, imageBlocks);
    }
};

TEST_P(ProgramTest, FailingPageReportedOnceAndTheSocketDropped) {
    Rig rig(Options());
    rig.SetBadBlocks(2, {1});
    Prepare(rig);
    const u32 phys = rig.SkipBlock(2, 3);  // logical 3 on block 4 of socket 2
    ASSERT_EQ(phys, 4u);
    rig.nand(2).add_program_fail(phys, 5);
    EXPECT_EQ(rig.ProgramAll(kBlocks), 0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x4);
    EXPECT_EQ(reports[0].address, (3u << 12) | 5u);  // the logical block and the page
    EXPECT_EQ(reports[0].data, 0xC0);
    EXPECT_EQ(rig.host().failed_mask(), 0x4);
    for (unsigned d : {0u, 1u, 3u}) rig.ExpectSkipLayout(d, kBlocks, rig.options().blocks);
    // Socket 2 got logical 0 to 2 and pages 0 to 5 of logical 3, nothing after.
    for (u32 l = 0; l < 3; ++l)
        for (u32 p = 0; p < 32; ++p)
            EXPECT_EQ(rig.nand(2).page(rig.SkipBlock(2, l), p), rig.ImagePage(l, p));
    for (u32 p = 0; p < 32; ++p) {
        if (p <= 5)
            EXPECT_EQ(rig.nand(2).page(phys, p), rig.ImagePage(3, p)) << "page " << p;
        else
            EXPECT_TRUE(Rig::Erased(rig.nand(2).page(phys, p))) << "page " << p;
    }
    EXPECT_TRUE(Rig::Erased(rig.nand(2).page(rig.SkipBlock(2, 4), 0)));
    // The verify that follows passes on the sockets still in the job.
    EXPECT_EQ(rig.Verify(0, kBlocks), 0);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::VERIFY).size(), 0u);
}

// The status of a block's last page is collected at the next block's first page: it is
// reported at its own page, not at the next block's page 0.
TEST_P(ProgramTest, LastPageOfABlockReportedAtItsOwnAddress) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(0).add_program_fail(1, 31);
    EXPECT_EQ(rig.ProgramAll(kBlocks), 0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x1);
    EXPECT_EQ(reports[0].address, (1u << 12) | 31u);
}

// The last page of a pass: collected by the final status check, at its own address.
TEST_P(ProgramTest, LastPageOfThePassReportedAtItsOwnAddress) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(3).add_program_fail(3, 31);  // last page of the first window [0, 4)
    EXPECT_EQ(rig.Program(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
    EXPECT_EQ(reports[0].address, (3u << 12) | 31u);
}

TEST_P(ProgramTest, RefusedFailureEndsWithSix) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(1).add_program_fail(0, 2);
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.Program(0, 4), 6);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::PROGRAM).size(), 1u);
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(Rig::Erased(rig.nand(d).page(1, 0)));
}

TEST_P(ProgramTest, TwoSocketsFailingOnTheSamePageInOneReport) {
    Rig rig(Options());
    Prepare(rig);
    rig.nand(0).add_program_fail(2, 9);
    rig.nand(3).add_program_fail(2, 9);
    EXPECT_EQ(rig.Program(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x9);
    EXPECT_EQ(reports[0].address, (2u << 12) | 9u);
}

TEST_P(ProgramTest, HostAbortReturnsOne) {
    Rig rig(Options());
    Prepare(rig);
    // The third event check of the pass (the state-machine path asks once before the
    // blocks, then both paths once per block).
    rig.host().set_sysevt_at(rig.host().count(sim::HostOp::SysEvtChk) + 3);
    EXPECT_EQ(rig.Program(0, 4), 1);
    EXPECT_FALSE(Rig::Erased(rig.nand(0).page(0, 0)));
    EXPECT_EQ(Rig::Erased(rig.nand(0).page(1, 0)), GetParam() == Path::SM);
    EXPECT_TRUE(Rig::Erased(rig.nand(0).page(2, 0)));
    EXPECT_TRUE(Rig::Erased(rig.nand(0).page(3, 0)));
}

// Set-mode pages: each socket receives its own buffer; a socket without a buffer is left
// out of that page (its page stays erased) and comes back for the next one.
TEST_P(ProgramTest, SetModePagesWithASocketLeftOut) {
    RigOptions o = Options();
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    rig.SetBadBlocks(1, {2});
    Prepare(rig, 4);
    g_ops.set_pages = {{1, 3}, {1, 4}};
    g_ops.null_mask = 0x4;
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(rig.host().socket_state(d), 1u) << "socket " << d;
        const u32 phys = rig.SkipBlock(d, 1);
        for (u32 p : {3u, 4u}) {
            const std::vector<u8> got = rig.nand(d).page(phys, p);
            if (d == 2) {
                EXPECT_TRUE(Rig::Erased(got)) << "page " << p;
                continue;
            }
            std::vector<u8> want(528);
            for (u32 i = 0; i < 528; ++i) want[i] = SetPageByte(d, 1, p, i);
            EXPECT_EQ(got, want) << "socket " << d << " page " << p;
        }
        // The gang pages around them hold the image.
        EXPECT_EQ(rig.nand(d).page(phys, 2), rig.ImagePage(1, 2));
        EXPECT_EQ(rig.nand(d).page(phys, 5), rig.ImagePage(1, 5));
        EXPECT_EQ(rig.nand(d).program_count(phys, 3), d == 2 ? 0u : 1u);
    }
    // The verify compares each socket with its own buffer and leaves socket 2 out.
    EXPECT_EQ(rig.Verify(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    // A socket whose own page differs is reported at that page.
    rig.nand(1).set_byte(rig.SkipBlock(1, 1), 4, 77, 0x00);
    EXPECT_EQ(rig.Verify(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, (1u << 12) | 4u);
}

// A failing set-mode page is reported at its own page and its socket dropped.
TEST_P(ProgramTest, SetModePageFailure) {
    RigOptions o = Options();
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig, 4);
    g_ops.set_pages = {{2, 6}};
    rig.nand(1).add_program_fail(2, 6);
    EXPECT_EQ(rig.Program(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, (2u << 12) | 6u);
    EXPECT_EQ(rig.host().failed_mask(), 0x2);
    rig.ExpectSkipLayout(0, 2, 2);
}

// "Skip Free Pages": pages whose image data is all 0xFF are not programmed; the analysis is
// made afresh for each program, so a page that holds data in a later image is programmed.
TEST_P(ProgramTest, SkipFreePages) {
    Rig rig(Options());
    rig.host().set_param("Skip Free Pages", 1);
    std::vector<u8> img = rig.MakeImage(4, 11);
    auto blank = [&](u32 l, u32 p) {
        std::fill(img.begin() + (l * 32 + p) * 528, img.begin() + (l * 32 + p + 1) * 528, 0xFF);
    };
    blank(1, 4);
    blank(1, 30);
    blank(1, 31);
    rig.SetImage(img);
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    EXPECT_EQ(rig.Program(0, 4), 0);
    for (u32 p = 0; p < 32; ++p) {
        const bool free = p == 4 || p == 30 || p == 31;
        EXPECT_EQ(rig.nand(0).program_count(1, p), free ? 0u : 1u) << "page " << p;
        EXPECT_EQ(rig.nand(0).page(1, p), rig.ImagePage(1, p));
    }
    EXPECT_EQ(rig.Verify(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());

    // A new image on the same module: page 4 now holds data and is programmed.
    rig.PowerDown();
    rig.SetImage(rig.MakeImage(4, 12));
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_EQ(rig.nand(0).page(1, 4), rig.ImagePage(1, 4));
    EXPECT_EQ(rig.nand(0).page(1, 31), rig.ImagePage(1, 31));
}

// "Skip Last Free Space": only the trailing run of free pages of a block is left out.
TEST_P(ProgramTest, SkipLastFreeSpace) {
    Rig rig(Options());
    rig.host().set_param("Skip Last Free Space", 1);
    std::vector<u8> img = rig.MakeImage(4, 13);
    for (u32 p : {4u, 29u, 30u, 31u})
        std::fill(img.begin() + (2 * 32 + p) * 528, img.begin() + (2 * 32 + p + 1) * 528, 0xFF);
    rig.SetImage(img);
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    EXPECT_EQ(rig.Program(0, 4), 0);
    for (u32 p = 0; p < 32; ++p)
        EXPECT_EQ(rig.nand(3).program_count(2, p), p >= 29 ? 0u : 1u) << "page " << p;
    EXPECT_EQ(rig.Verify(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

// An image page that itself looks like a bad-block mark under the scheme's mark record is
// an error of the data file; the check applies to the mark pages (0 and 1) only.
TEST_P(ProgramTest, ImageBadBlockMarkCheck) {
    RigOptions o = Options();
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    std::vector<u8> img = rig.MakeImage(4, 5);
    img[(2 * 32 + 1) * 528 + 512 + 5] = 0x00;  // block 2, page 1, spare byte 5
    img[(3 * 32 + 9) * 528 + 512 + 5] = 0x00;  // block 3, page 9: no mark page
    rig.SetImage(img);
    g_ops.Reset();
    g_ops.record = {0, 0, 0, 0, 0, 4, 15};  // spare unit 5, low byte, OR
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.Raised(553, "Datafile has invalid bad block mark: blk=2, page=1"))
        << rig.ErrorsText();
    EXPECT_EQ(rig.host().errors().size(), 1u);
}

// A host that ends the operation inside the error: nothing is left behind (host memory,
// parked sockets, pins held by the state machine) and the next operations work.
TEST_P(ProgramTest, ErrorThatEndsTheOperationLeavesNothingBehind) {
    RigOptions o = Options();
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    std::vector<u8> img = rig.MakeImage(4, 5);
    img[(2 * 32 + 0) * 528 + 512 + 5] = 0x00;  // block 2, page 0: a mark in the image
    rig.SetImage(img);
    g_ops.record = {0, 0, 0, 0, 0, 4, 15};
    g_ops.set_pages = {{1, 7}};
    g_ops.null_mask = 0x1;
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    const size_t liveBefore = rig.host().live_blocks();
    rig.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    EXPECT_EQ(rig.Program(0, 4), -1);
    EXPECT_EQ(rig.host().aborted_ops(), 1u);
    EXPECT_EQ(rig.host().live_blocks(), liveBefore);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(rig.host().socket_state(d), 1u);
    if (rig.prog().sm()) {
        EXPECT_FALSE(rig.prog().sm()->holds_pins());
    }
    // Blocks 0 and 1 were programmed before the error; the verify of them passes.
    rig.host().set_error_mode(sim::SimHost::ErrorMode::Return);
    EXPECT_EQ(rig.Verify(0, 2), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, ProgramTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
