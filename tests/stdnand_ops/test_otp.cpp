// OTP sectors of a test device definition (two rows of 64 bytes on OTP pages 2 and 5, at
// columns 0 and 16): program, verify, read and blank check after the main-array pass.
#include <gtest/gtest.h>

#include "OpsRig.h"
#include "OtpNand.h"

namespace opstest {
namespace {

class OtpTest : public ::testing::TestWithParam<Path> {
protected:
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        o.otp = true;
        return o;
    }
    // The window of the two OTP sectors: their DEVSECTORS rows and image bytes.
    ImagePageInfo OtpWindow(Rig& rig, std::vector<u8>& bytes) {
        ImagePageInfo info{};
        info.data_p = bytes.data();
        info.data_last_p = bytes.data() + bytes.size() - 1;
        info.data_offset = rig.options().blocks * rig.block_bytes();
        info.start_block = rig.options().blocks;
        info.num_blocks = 2;
        return info;
    }
    std::vector<u8> OtpData() {
        std::vector<u8> v(2 * OTP_ROW_BYTES);
        for (u32 i = 0; i < v.size(); ++i) v[i] = static_cast<u8>(0xC3 ^ (i * 5));
        return v;
    }
    int Call(Rig& rig, u32 op, ImagePageInfo& info, int (StdNand::*f)(ImagePageInfo&)) {
        rig.host().set_current_op(op);
        return rig.host().call([&] { return (rig.alg().*f)(info); }, -1);
    }
};

// Work that runs in software cycles on either path: the software path only.
class OtpTestStd : public OtpTest {};

TEST_P(OtpTest, ProgramVerifyReadRoundTrip) {
    Rig rig(Options());
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    std::vector<u8> data = OtpData();
    ImagePageInfo win = OtpWindow(rig, data);

    // The main-array part of the window is empty; the OTP rows are programmed.
    EXPECT_EQ(Call(rig, 3, win, &StdNand::Program), 0);
    for (unsigned d = 0; d < 4; ++d) {
        for (u32 r = 0; r < 2; ++r) {
            const std::vector<u8> page = OtpArea(d)->page(OTP_ROW_PAGE[r]);
            for (u32 i = 0; i < 528; ++i) {
                const bool inRow = i >= OTP_ROW_COLUMN[r] && i < OTP_ROW_COLUMN[r] + OTP_ROW_BYTES;
                const u8 want = inRow ? data[r * OTP_ROW_BYTES + i - OTP_ROW_COLUMN[r]] : 0xFF;
                ASSERT_EQ(page[i], want) << "socket " << d << " row " << r << " byte " << i;
            }
        }
        EXPECT_EQ(OtpArea(d)->programs(), 2u);
    }
    EXPECT_TRUE(rig.Debug("StdNand::ProgramOTP() sector #0"));
    EXPECT_TRUE(rig.Debug("StdNand::ProgramOTP() sector #1"));

    EXPECT_EQ(Call(rig, 10, win, &StdNand::Verify), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());

    std::vector<u8> back(data.size(), 0x00);
    ImagePageInfo rwin = OtpWindow(rig, back);
    rig.host().select_read_socket(2);
    EXPECT_EQ(Call(rig, 6, rwin, &StdNand::Read), 0);
    rig.host().end_read();
    EXPECT_EQ(back, data);
    EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();
}

TEST_P(OtpTestStd, VerifyMismatchReportedAtTheRowAddress) {
    Rig rig(Options());
    rig.Init();
    rig.PowerUp();
    std::vector<u8> data = OtpData();
    ImagePageInfo win = OtpWindow(rig, data);
    ASSERT_EQ(Call(rig, 3, win, &StdNand::Program), 0);
    OtpArea(2)->set_byte(OTP_ROW_PAGE[1], OTP_ROW_COLUMN[1] + 7, 0x00);
    EXPECT_EQ(Call(rig, 10, win, &StdNand::Verify), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x4);
    EXPECT_EQ(reports[0].address, OTP_ROW_PAGE[1]);  // block 0 of the OTP area, page 5
}

TEST_P(OtpTest, BlankCheckOfTheRows) {
    Rig rig(Options());
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    // The OTP rows are not selected: they are blank-checked only with "Force OTP Blank
    // Check".
    OtpArea(1)->set_byte(OTP_ROW_PAGE[0], 3, 0x12);
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_TRUE(rig.Debug("StdNand::BlankCheckOTP()"));
    EXPECT_TRUE(rig.Debug("StdNand::BlankCheck()  BlankCheck OTP pages finished"));

    rig.host().set_selected(BLOCK_SELECT_PROG, rig.options().blocks, true);
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, OTP_ROW_PAGE[0]);
}

TEST_P(OtpTestStd, ForceOtpBlankCheckTakesRowsNotSelected) {
    Rig rig(Options());
    rig.host().set_param("Force OTP Blank Check", 1);
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 2);
    OtpArea(3)->set_byte(OTP_ROW_PAGE[1], OTP_ROW_COLUMN[1], 0x00);
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.BlankCheck(), 3);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x8);
}

// A row outside the call's window is not programmed, even when the host selects it.
TEST_P(OtpTestStd, RowsOutsideTheWindowAreSkipped) {
    Rig rig(Options());
    rig.Init();
    rig.PowerUp();
    std::vector<u8> data = OtpData();
    ImagePageInfo win = OtpWindow(rig, data);
    win.num_blocks = 1;  // the first row only
    ASSERT_EQ(Call(rig, 3, win, &StdNand::Program), 0);
    EXPECT_EQ(OtpArea(0)->programs(), 1u);
    EXPECT_TRUE(Rig::Erased(OtpArea(0)->page(OTP_ROW_PAGE[1])));
}

// Row bytes outside the host's buffer are never read or stored: error 40, row skipped.
TEST_P(OtpTestStd, RowBytesOutsideTheBufferAreNotTouched) {
    Rig rig(Options());
    rig.Init();
    rig.PowerUp();
    std::vector<u8> data(OTP_ROW_BYTES + 10, 0x00);  // room for row 0 only
    ImagePageInfo win = OtpWindow(rig, data);
    rig.host().select_read_socket(1);
    EXPECT_EQ(Call(rig, 6, win, &StdNand::Read), 0);
    rig.host().end_read();
    ASSERT_EQ(rig.host().errors().size(), 1u);
    EXPECT_EQ(rig.host().errors()[0].code, 40u);
    EXPECT_TRUE(std::all_of(data.begin(), data.begin() + OTP_ROW_BYTES, [](u8 b) { return b == 0xFF; }));
    EXPECT_TRUE(std::all_of(data.begin() + OTP_ROW_BYTES, data.end(), [](u8 b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Std, OtpTestStd, ::testing::Values(Path::Std),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });
INSTANTIATE_TEST_SUITE_P(Paths, OtpTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
