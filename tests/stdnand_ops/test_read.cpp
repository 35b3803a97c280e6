// Read: the window read back from the read socket through the scheme's layout, cut at the
// scheme's read count, skipping blocks the host did not select and blocks the read socket
// has no block for, never storing outside the host's window, and ending with the scheme's
// notification.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

const u32 kBlocks = 6;

class ReadTest : public ::testing::Test {
protected:
    void Prepare(Rig& rig) {
        rig.SetImage(rig.MakeImage(kBlocks, 31));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, kBlocks);
        ASSERT_EQ(rig.ProgramAll(kBlocks), 0);
    }
    void Clear(Rig& rig) {
        std::vector<u8>& buf = rig.host().image_buffer();
        std::fill(buf.begin(), buf.end(), 0x00);
    }
};

TEST_F(ReadTest, ReadBackAcrossBadBlocksEqualsTheImage) {
    Rig rig;
    rig.SetBadBlocks(2, {1, 2, 4});
    Prepare(rig);
    Clear(rig);
    EXPECT_EQ(rig.Read(0, kBlocks, 3), 0);  // DUT 3 = socket index 2
    const std::vector<u8>& buf = rig.host().image_buffer();
    EXPECT_TRUE(std::equal(rig.image().begin(), rig.image().end(), buf.begin()));
    // Nothing after the window.
    EXPECT_TRUE(std::all_of(buf.begin() + rig.image().size(), buf.end(), [](u8 b) { return b == 0; }));
    EXPECT_TRUE(rig.host().miscompares().empty());
}

TEST_F(ReadTest, BlocksTheHostDidNotSelectAreSkipped) {
    RigOptions o;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig);
    Clear(rig);
    rig.host().set_selected(BLOCK_SELECT_PROG, 2, false);
    const unsigned notifies = g_ops.image_notifies;
    EXPECT_EQ(rig.Read(0, kBlocks, 1), 0);
    const std::vector<u8>& buf = rig.host().image_buffer();
    const u32 bb = rig.block_bytes();
    for (u32 l = 0; l < kBlocks; ++l) {
        const bool same = std::equal(buf.begin() + l * bb, buf.begin() + (l + 1) * bb,
                                     rig.image().begin() + l * bb);
        const bool zero = std::all_of(buf.begin() + l * bb, buf.begin() + (l + 1) * bb,
                                      [](u8 b) { return b == 0; });
        EXPECT_TRUE(l == 2 ? zero : same) << "block " << l;
    }
    EXPECT_EQ(g_ops.image_notifies, notifies + 1);
}

TEST_F(ReadTest, EmptyWindowStillNotifies) {
    RigOptions o;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig);
    const unsigned notifies = g_ops.image_notifies;
    EXPECT_EQ(rig.Read(44, 4, 1), 0);  // beyond the read count 42
    EXPECT_EQ(g_ops.image_notifies, notifies + 1);
    EXPECT_TRUE(rig.Debug("StdNand::Read()  blk 44 to 43"));
}

// A destination that runs out of the window: error 40, nothing stored for that page.
TEST_F(ReadTest, NothingStoredOutsideTheWindow) {
    RigOptions o;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig);
    Clear(rig);
    g_ops.read_outside = {1};
    EXPECT_EQ(rig.Read(0, 2, 1), 0);
    const std::vector<u8>& buf = rig.host().image_buffer();
    const u32 bb = rig.block_bytes();
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + bb, rig.image().begin()));
    // Block 1's pages were not stored anywhere, the window's tail included.
    EXPECT_TRUE(std::all_of(buf.begin() + bb, buf.end(), [](u8 b) { return b == 0; }));
    ASSERT_FALSE(rig.host().errors().empty());
    EXPECT_EQ(rig.host().errors()[0].code, 40u);
    EXPECT_EQ(rig.host().errors().size(), 32u);  // one per page of block 1
}

// A block the scheme leaves without a block on the read socket holds nothing of it: its
// destination keeps what the host had there, while a socket that has the block reads it.
TEST_F(ReadTest, ReadSocketWithoutABlockStoresNothing) {
    RigOptions o;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    Prepare(rig);
    // The scheme gives the block up after it was programmed (a socket left without the
    // block while programming fails on it).
    g_ops.remap = {{{3, 2}, BB_NO_BLOCK}};
    const u32 bb = rig.block_bytes();
    for (unsigned dut : {3u, 1u}) {
        SCOPED_TRACE("DUT " + std::to_string(dut));
        Clear(rig);
        EXPECT_EQ(rig.Read(0, kBlocks, dut), 0);
        const std::vector<u8>& buf = rig.host().image_buffer();
        for (u32 l = 0; l < kBlocks; ++l) {
            const bool same = std::equal(buf.begin() + l * bb, buf.begin() + (l + 1) * bb,
                                         rig.image().begin() + l * bb);
            const bool zero = std::all_of(buf.begin() + l * bb, buf.begin() + (l + 1) * bb,
                                          [](u8 b) { return b == 0; });
            EXPECT_TRUE(dut == 3 && l == 3 ? zero : same) << "block " << l;
        }
    }
    EXPECT_TRUE(rig.host().miscompares().empty());
}

TEST_F(ReadTest, HostAbortReturnsOne) {
    Rig rig;
    Prepare(rig);
    rig.host().set_sysevt_at(rig.host().count(sim::HostOp::SysEvtChk) + 2);
    EXPECT_EQ(rig.Read(0, kBlocks, 1), 1);
}

}  // namespace
}  // namespace opstest
