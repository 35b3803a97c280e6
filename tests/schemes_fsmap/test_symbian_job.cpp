// "Symbian File System" in a whole job on this build's device (a shortened copy, through the
// job runner): the layout needs pages of 2048 + 64 bytes, so the scheme is refused in
// Initialize, nothing is programmed and no socket passes.
#include <gtest/gtest.h>

#include <string>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

TEST(SymbianJob, RefusedOnThisDeviceProgramsNothingAndNoSocketPasses) {
    std::string settings = "\"Bad block handling type\": \"0x51\", \"BB: max allowed\": 4";
    const unsigned start[4] = {0, 8, 16, 24}, end[4] = {3, 15, 23, 31};
    for (unsigned n = 0; n < 4; ++n) {
        const std::string name = ", \"Partition " + std::to_string(n + 1);
        settings += name + " Start\": " + std::to_string(start[n]) + name + " End\": " +
                    std::to_string(end[n]);
    }
    const std::string text =
        "{\"settings\": {" + settings + "}, \"image\": {\"random\": " +
        std::to_string(40 * e2e::kBlockBytes) +
        ", \"seed\": 5}, \"sockets\": [{\"dut\": 1}, {\"dut\": 2, \"bad_blocks\": [9]}],"
        " \"steps\": [\"PowerUp\", \"Erase\", \"Program\", \"Verify\", \"PowerDown\"],"
        " \"error_mode\": \"return\"}";
    progsim::JobRunner run(e2e::ParseJob(text), e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    ASSERT_FALSE(o.errors.empty());
    const std::string reason =
        "Pages of 512 + 16 bytes, 32 per block not supported (needs 2048 + 64, 64)";
    EXPECT_EQ(o.errors[0].code, 552u);
    EXPECT_EQ(o.errors[0].file, "..\\BBMgr_Symbian.cpp");
    EXPECT_EQ(o.errors[0].text, reason);
    for (unsigned d : {0u, 1u}) {
        const progsim::SocketRecord& skt = o.sockets[d];
        EXPECT_TRUE(skt.present);
        EXPECT_FALSE(skt.passed) << "DUT" << d + 1;
        ASSERT_FALSE(skt.failures.empty());
        EXPECT_EQ(skt.failures[0].op, 6u);
        EXPECT_EQ(skt.failures[0].address, 0u);
        EXPECT_EQ(skt.failures[0].data, 1u);
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u) << "DUT" << d + 1;
    }
    EXPECT_FALSE(o.passed());
}

}  // namespace
