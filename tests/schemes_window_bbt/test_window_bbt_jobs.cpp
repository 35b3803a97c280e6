// "BroadCom XOR Remapping" and "Multi-Partition w NFC an BBT" in whole jobs on this build's
// device (its 4096 blocks, through the job runner): the XOR window covers main areas of 128 or
// 256 MiB and this device has 64 MiB; the table page holds 2048 blocks and this device has
// 4096. Each scheme is refused in Initialize with error 552 naming what does not fit, nothing
// is programmed and no socket passes.
#include <gtest/gtest.h>

#include <string>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

struct RefusedCase {
    const char* name;
    const char* id;
    const char* file;
    const char* reason;
};

class RefusedJob : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedJob, ProgramsNothingAndNoSocketPasses) {
    const RefusedCase& c = GetParam();
    std::string settings = std::string("\"Bad block handling type\": \"") + c.id +
                           "\", \"BB: max allowed\": 8";
    for (unsigned n = 1; n <= 16; ++n) {
        const std::string name = ", \"QMP Partition " + std::to_string(n) + " ";
        const std::string start = n == 1 ? "1" : n == 2 ? "100" : "\"0xFFFFFFFF\"";
        const std::string end = n == 1 ? "99" : n == 2 ? "199" : "\"0xFFFFFFFF\"";
        const std::string length = n == 1 ? "90" : n == 2 ? "90" : "\"0xFFFFFFFF\"";
        settings += name + "Start\": " + start + name + "End\": " + end + name +
                    "Length\": " + length;
    }
    const std::string text =
        "{\"settings\": {" + settings + "}, \"image\": {\"random\": " +
        std::to_string(8 * e2e::kBlockBytes) +
        ", \"seed\": 3}, \"sockets\": [{\"dut\": 1}, {\"dut\": 3, \"bad_blocks\": [9]}],"
        " \"steps\": [\"PowerUp\", \"Program\", \"Verify\", \"PowerDown\"],"
        " \"error_mode\": \"return\"}";
    progsim::JobRunner run(progsim::parse_job(text, "", 4096), progsim::RunOptions());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0].code, 552u);
    EXPECT_EQ(o.errors[0].file, c.file);
    EXPECT_EQ(o.errors[0].text, c.reason);
    for (unsigned d : {0u, 2u}) {
        const progsim::SocketRecord& skt = o.sockets[d];
        EXPECT_TRUE(skt.present);
        EXPECT_FALSE(skt.passed) << "DUT" << d + 1;
        ASSERT_FALSE(skt.failures.empty()) << "DUT" << d + 1;
        EXPECT_EQ(skt.failures[0].op, 6u);
        EXPECT_EQ(skt.failures[0].address, 0u);
        EXPECT_EQ(skt.failures[0].data, 1u);
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u) << "DUT" << d + 1;
    }
    EXPECT_FALSE(o.passed());
}

const RefusedCase kCases[] = {
    {"XorWindow", "0x56", "..\\BBMgr_BH200_Broadcom.cpp",
     "XOR window needs a main area of 128 or 256 MiB, device has 65536 KiB"},
    {"LinearBbt", "0xa0", "..\\BBMgr_NFC_GMPF_LinBBT.cpp",
     "Bad block table page holds 2048 blocks, device has 4096 blocks"},
};

INSTANTIATE_TEST_SUITE_P(ThisDevice, RefusedJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
