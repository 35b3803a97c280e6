// A whole job with the Skip scheme on four sockets with different factory bad blocks, on
// both device paths: erase, blank check, program, verify and read, checked against the
// devices' contents and an independently computed skip layout.
#include <gtest/gtest.h>

#include "OpsRig.h"

namespace opstest {
namespace {

class JobTest : public ::testing::TestWithParam<Path> {};

const u32 kImageBlocks = 10;

void SetUpFourSockets(Rig& rig) {
    rig.SetBadBlocks(0, {2});
    rig.SetBadBlocks(1, {3, 5});
    rig.SetBadBlocks(2, {});
    rig.SetBadBlocks(3, {1, 6, 7});
}

TEST_P(JobTest, SkipImageOnFourSocketsWithDifferentBadBlocks) {
    RigOptions o;
    o.path = GetParam();
    Rig rig(o);
    SetUpFourSockets(rig);
    rig.SetImage(rig.MakeImage(kImageBlocks, 7));
    rig.Init();
    rig.PowerUp();
    rig.host().select_range(BLOCK_SELECT_PROG, 0, kImageBlocks);

    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_EQ(rig.ProgramAll(kImageBlocks), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    // The state machine did the page transfers on its path only.
    const bool smUsed = rig.prog().sm() && !rig.prog().sm()->transfers().empty();
    EXPECT_EQ(smUsed, o.path == Path::SM);

    // Socket 3 with bad blocks 1, 6 and 7: logical 0 on 0, 1 on 2, ..., 5 on 8, 9 on 11.
    EXPECT_EQ(rig.SkipBlock(3, 1), 2u);
    EXPECT_EQ(rig.SkipBlock(3, 5), 8u);
    EXPECT_EQ(rig.SkipBlock(3, 9), 12u);
    for (unsigned d = 0; d < 4; ++d) rig.ExpectSkipLayout(d, kImageBlocks, o.blocks);
    rig.ExpectPlacementSound(kImageBlocks);

    EXPECT_EQ(rig.Verify(0, kImageBlocks), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());

    // Read back each socket through its own layout into a cleared host window.
    for (unsigned dut = 1; dut <= 4; ++dut) {
        std::vector<u8>& buf = rig.host().image_buffer();
        std::fill(buf.begin(), buf.begin() + kImageBlocks * rig.block_bytes(), 0x00);
        EXPECT_EQ(rig.Read(0, kImageBlocks, dut), 0) << "DUT" << dut;
        EXPECT_TRUE(std::equal(rig.image().begin(), rig.image().end(), buf.begin()))
            << "DUT" << dut;
    }
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_TRUE(rig.nand(d).protocol_faults().empty())
            << "socket " << d << ": " << rig.nand(d).protocol_faults()[0].what;
    EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();
}

INSTANTIATE_TEST_SUITE_P(Paths, JobTest, ::testing::Values(Path::Std, Path::SM, Path::Forced),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
