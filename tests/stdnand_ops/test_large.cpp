// A large-page device (2048 + 64 bytes, 64 pages per block, five address cycles, reads
// confirmed with 0x30) on both device paths: a whole Skip job, and the all-page mark of
// scheme 0x58, which needs such a device.
#include <gtest/gtest.h>

#include "OpsRig.h"

namespace opstest {
namespace {

class LargeTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        o.large = true;
        o.blocks = 24;
        o.bb_max = 4;
        return o;
    }
};

TEST_P(LargeTest, SkipJob) {
    Rig rig(Options());
    const u32 blocks = 4;
    rig.SetBadBlocks(0, {1});
    rig.SetBadBlocks(3, {2, 3});
    rig.SetImage(rig.MakeImage(blocks, 9));
    rig.Init();
    rig.PowerUp();
    rig.host().select_range(BLOCK_SELECT_PROG, 0, blocks);
    EXPECT_EQ(rig.Erase(), 0);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_EQ(rig.ProgramAll(blocks), 0);
    for (unsigned d = 0; d < 4; ++d) rig.ExpectSkipLayout(d, blocks, 8);
    rig.ExpectPlacementSound(blocks);
    EXPECT_EQ(rig.Verify(0, blocks), 0);
    std::vector<u8>& buf = rig.host().image_buffer();
    std::fill(buf.begin(), buf.end(), 0x00);
    EXPECT_EQ(rig.Read(0, blocks, 4), 0);
    EXPECT_TRUE(std::equal(rig.image().begin(), rig.image().end(), buf.begin()));
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(rig.nand(d).protocol_faults().empty());
}

// Scheme 0x58: every page of every bad block, on the sockets where it is bad, gets 0x00 at
// bytes 2053, 2069, 2085 and 2101 (spare bytes 5, 21, 37, 53).
TEST_P(LargeTest, AllPageMarkOfScheme0x58) {
    Rig rig(Options());
    rig.SetBadBlocks(1, {5});
    rig.SetBadBlocks(2, {5, 7});
    rig.SetImage(rig.MakeImage(2, 10));
    rig.Init();
    rig.PowerUp();
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().set_param("Bad block handling type", 0x58);
    EXPECT_EQ(rig.Program(0, 2), 0);
    for (unsigned d = 0; d < 4; ++d) {
        for (u32 b : {5u, 7u}) {
            const bool bad = rig.bad(d).count(b) != 0;
            for (u32 p = 0; p < 64; ++p) {
                if (!bad) {
                    ASSERT_EQ(rig.nand(d).program_count(b, p), 0u) << d << " " << b << " " << p;
                    continue;
                }
                std::vector<u8> want(2112, 0xFF);
                if (p < 2) want[2048] = 0x00;  // the factory mark stays
                for (u32 off : {2053u, 2069u, 2085u, 2101u}) want[off] = 0x00;
                ASSERT_EQ(rig.nand(d).page(b, p), want) << d << " " << b << " " << p;
            }
        }
    }
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(rig.host().socket_state(d), 1u);
    rig.ExpectSkipLayout(2, 2, 4);
}

INSTANTIATE_TEST_SUITE_P(Paths, LargeTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
