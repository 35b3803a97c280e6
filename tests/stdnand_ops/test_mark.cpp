// The first-Program work after a power-up: the scheme's listed blocks written socket by
// socket, bad blocks filled with zeros, the all-page mark of scheme 0x58 (refused on this
// small-page device), and the scheme's pre-programmed blocks.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

const u32 kMark = 517;

class MarkTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        o.scheme = OPS_SCHEME_ID;
        return o;
    }
    void Prepare(Rig& rig, u32 imageBlocks = 4) {
        rig.SetImage(rig.MakeImage(imageBlocks, 41));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, imageBlocks);
    }
};

// Work that runs in software cycles on either path: the software path only.
class MarkTestStd : public MarkTest {};

// The scheme lists block 12 for sockets 1 and 2 (socket 2 has it as a factory bad block)
// and asks for two pages: socket 1 gets them, nothing else is written.
TEST_P(MarkTest, ListedBlocksWrittenOnTheirSocketOnly) {
    Rig rig(Options());
    rig.SetBadBlocks(2, {12});
    g_ops.mark_result = 0;
    g_ops.mark_lists[1] = {12};
    g_ops.mark_lists[2] = {12};
    g_ops.mark_pages = 2;
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    std::vector<u8> marked(528, 0xFF);
    marked[kMark] = 0x00;
    for (u32 p = 0; p < 32; ++p) {
        EXPECT_EQ(rig.nand(1).page(12, p), p < 2 ? marked : std::vector<u8>(528, 0xFF)) << p;
        EXPECT_EQ(rig.nand(1).program_count(12, p), p < 2 ? 1u : 0u);
        EXPECT_EQ(rig.nand(2).program_count(12, p), 0u);
        EXPECT_EQ(rig.nand(0).program_count(12, p), 0u);
        EXPECT_EQ(rig.nand(3).program_count(12, p), 0u);
    }
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(rig.host().socket_state(d), 1u);
    EXPECT_TRUE(rig.prog().plat().text().find("DUT1-12, ") != std::string::npos);
    EXPECT_TRUE(rig.prog().plat().text().find("DUT2-12, ") == std::string::npos);
    // The image still goes round the listed block; a second Program writes no marks.
    rig.ExpectSkipLayout(0, 4, 4);
    rig.host().select_none(BLOCK_SELECT_PROG);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_EQ(rig.nand(1).program_count(12, 0), 1u);
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(rig.nand(d).protocol_faults().empty());
}

// Result 1: the listed blocks are only added to the tables.
TEST_P(MarkTestStd, ListedBlocksOnlyAddedWithResultOne) {
    Rig rig(Options());
    g_ops.mark_result = 1;
    g_ops.mark_lists[0] = {1};
    g_ops.mark_pages = 2;
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_EQ(rig.nand(0).program_count(1, 0), 0u);
    // Socket 0 skips block 1: logical 1 on block 2.
    EXPECT_EQ(rig.nand(0).page(2, 0), rig.ImagePage(1, 0));
}

// A page count beyond the block is kept inside the block.
TEST_P(MarkTestStd, PageCountKeptInsideTheBlock) {
    Rig rig(Options());
    g_ops.mark_result = 0;
    g_ops.mark_lists[3] = {20};
    g_ops.mark_pages = 40;
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    for (u32 p = 0; p < 32; ++p) EXPECT_EQ(rig.nand(3).program_count(20, p), 1u);
    for (u32 p = 0; p < 32; ++p) EXPECT_EQ(rig.nand(3).program_count(21, p), 0u);
}

TEST_P(MarkTestStd, ListedBlockOutsideTheDeviceIsNotAddressed) {
    Rig rig(Options());
    g_ops.mark_result = 0;
    g_ops.mark_lists[0] = {4000};
    g_ops.mark_pages = 1;
    rig.SetImage(rig.MakeImage(4, 41));
    rig.Init();
    rig.host().call([&] { rig.alg().PowerUp(); });  // the power-up refuses the block too
    rig.host().clear_errors();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    EXPECT_EQ(rig.Program(0, 4), 0);
    ASSERT_EQ(rig.host().errors().size(), 1u);
    EXPECT_EQ(rig.host().errors()[0].code, 40u);
    EXPECT_TRUE(rig.nand(0).protocol_faults().empty());
    EXPECT_TRUE(rig.prog().plat().text().find("DUT0-4000") == std::string::npos);
}

// "Fill bad block with zero" 1: pages 0 and 1 of every bad block become 0x00 on the sockets
// where the block is bad, nowhere else.
TEST_P(MarkTest, FillBadBlockWithZero) {
    Rig rig(Options());
    rig.SetBadBlocks(0, {5});
    rig.SetBadBlocks(3, {5, 9});
    rig.host().set_param("Fill bad block with zero", 1);
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    const std::vector<u8> zeros(528, 0x00);
    for (unsigned d = 0; d < 4; ++d) {
        for (u32 b : {5u, 9u}) {
            const bool bad = rig.bad(d).count(b) != 0;
            for (u32 p = 0; p < 2; ++p) {
                if (bad)
                    EXPECT_EQ(rig.nand(d).page(b, p), zeros) << d << " " << b << " " << p;
                else
                    EXPECT_EQ(rig.nand(d).program_count(b, p), 0u) << d << " " << b << " " << p;
            }
            EXPECT_EQ(rig.nand(d).program_count(b, 2), 0u);
        }
        EXPECT_EQ(rig.host().socket_state(d), 1u);
    }
    // Only at the first Program after a power-up.
    rig.host().select_none(BLOCK_SELECT_PROG);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_EQ(rig.nand(3).program_count(9, 0), 1u);
}

TEST_P(MarkTestStd, FillOnlyWhenTheSettingIsOneOrTheSchemeAsks) {
    {
        Rig rig(Options());
        rig.SetBadBlocks(1, {7});
        rig.host().set_param("Fill bad block with zero", 2);
        Prepare(rig);
        EXPECT_EQ(rig.Program(0, 4), 0);
        EXPECT_EQ(rig.nand(1).program_count(7, 0), 0u);
    }
    {
        Rig rig(Options());
        rig.SetBadBlocks(1, {7});
        g_ops.fill_zeros = true;
        Prepare(rig);
        EXPECT_EQ(rig.Program(0, 4), 0);
        EXPECT_EQ(rig.nand(1).page(7, 1), std::vector<u8>(528, 0x00));
    }
}

// Scheme 0x58 marks every page of every bad block, on large-page devices only: here it is
// refused and Program goes on.
TEST_P(MarkTestStd, AllPageMarkRefusedOnSmallPages) {
    Rig rig(Options());
    rig.SetBadBlocks(2, {6});
    Prepare(rig);
    rig.host().set_param("Bad block handling type", 0x58);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.Raised(552, "MarkBadBlock() can only run with large page device!"))
        << rig.ErrorsText();
    EXPECT_EQ(rig.nand(2).program_count(6, 5), 0u);
    rig.ExpectSkipLayout(2, 4, 4);
}

// The scheme's pre-programmed block is programmed and verified at the first Program, taken
// out of the host's selection (so the pass does not program it again) and given back at the
// next power-up. An index without a block is skipped.
TEST_P(MarkTest, PreProgrammedBlocks) {
    Rig rig(Options());
    rig.SetBadBlocks(1, {1});
    g_ops.preprog = {2, -1};
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_FALSE(rig.host().selected(BLOCK_SELECT_PROG, 2));
    for (unsigned d = 0; d < 4; ++d) {
        rig.ExpectSkipLayout(d, 4, 4);
        for (u32 p = 0; p < 32; ++p)
            EXPECT_EQ(rig.nand(d).program_count(rig.SkipBlock(d, 2), p), 1u);
        // Nothing on the last device block.
        EXPECT_EQ(rig.nand(d).program_count(rig.options().blocks - 1, 0), 0u);
        EXPECT_TRUE(rig.nand(d).protocol_faults().empty());
    }
    rig.PowerDown();
    rig.PowerUp();
    EXPECT_TRUE(rig.host().selected(BLOCK_SELECT_PROG, 2));
}

INSTANTIATE_TEST_SUITE_P(Std, MarkTestStd, ::testing::Values(Path::Std),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });
INSTANTIATE_TEST_SUITE_P(Paths, MarkTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
