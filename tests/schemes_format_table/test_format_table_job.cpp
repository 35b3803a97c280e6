// One whole "Block Map Format" job on four sockets on this build's device
// shortened to 2048 blocks, the smaller of the format's two sizes (reserve 1978
// to 2047, table pages 0 to 7 of block 0), through the job runner on the FPGA's
// state machine, the host selecting the image's 48 blocks. PowerUp, Program,
// Verify and PowerDown: every device page against the layout and the table
// pages computed here (FormatTableRef.h); the shared placement checker. Then
// the same job on this build's whole block count, which the format has no
// layout for: refused, nothing programmed, no socket passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "E2eRig.h"
#include "FormatTableRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using ftref::BadSet;
using ftref::Bytes;

const std::uint32_t kDevBlocks = 2048;
const std::uint32_t kImageBlocks = 48;
const std::uint32_t kMark = 517;  // factory-mark byte of pages 0 and 1

e2e::ExpectedDevice Expected(const Bytes& image, const BadSet& bad) {
    e2e::ExpectedDevice e;
    e.pages.assign(std::size_t{kDevBlocks} * kPagesPerBlock, Bytes(kPageBytes, 0xFF));
    for (std::uint32_t b : bad)
        for (std::uint32_t p : {0u, 1u}) e.pages[b * kPagesPerBlock + p][kMark] = 0x00;
    const ftref::Tables t = ftref::Build(bad, kDevBlocks);
    for (std::uint32_t l = 0; l < kImageBlocks; ++l) {
        const std::uint32_t to = ftref::Block(t, l);
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            const auto from =
                image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
            e.pages[to * kPagesPerBlock + p] =
                l == 0 && p < 8 ? ftref::Page(t, p) : Bytes(from, from + kPageBytes);
        }
    }
    return e;
}

// The table pages' 4-byte code lies on spare bytes 4 to 7, over this device's factory-mark
// byte (spare byte 5): the power-down re-check of the marks would read a code byte other than
// FF there as a new bad block 0 and fail the socket, so these jobs leave that check off.
std::string Job(const BadSet bad[4], const char* more = "") {
    return std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
           R"(, "settings": {"Bad block handling type": "0x3e", "BB: max allowed": 20,)" +
           R"( "Check BB Marker In DataFile": 0},)" + more + R"( "image": {"random": )" +
           std::to_string(kImageBlocks * kBlockBytes - 300) + R"(, "seed": 23}, "sockets": )" +
           e2e::SocketsJson(bad) + R"(, "select": {"program": [[0, 47]]},)" +
           R"( "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 64})";
}

}  // namespace

TEST(FormatTableJob, EverySocketHoldsTheImageWithItsRemapTable) {
    // DUT 1: the format's 10 and 1980; DUT 2: bad blocks in the image and a run
    // over the reserve's start; DUT 3: a bad block past the image; DUT 4: none.
    const BadSet bad[4] = {{10, 1980}, {3, 17, 40, 1978, 1979, 1980}, {700}, {}};
    const progsim::JobSpec job = e2e::ParseJob(Job(bad), kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    Bytes image = e2e::ImageOf(job);
    image.resize(std::size_t{kImageBlocks} * kBlockBytes,
                 0xFF);  // 0xFF after its last byte
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<std::string> diff = e2e::Differences(run, d, Expected(image, bad[d]));
        EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
    }
    // DUT 1's entry 10 is 1978 (BA 07) in page 0, its states 1, 2, 0 at page 7's
    // byte 372.
    const Bytes p0 = run.programmer().nand(0)->page(0, 0),
                p7 = run.programmer().nand(0)->page(0, 7);
    EXPECT_EQ(p0[20], 0xBA);
    EXPECT_EQ(p0[21], 0x07);
    EXPECT_EQ(Bytes(p7.begin() + 372, p7.begin() + 375), (Bytes{0x01, 0x02, 0x00}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kDevBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

TEST(FormatTableJob, RefusedOnThisDevicesBlockCount) {
    const BadSet bad[4] = {{}, {9}, {}, {}};
    progsim::JobRunner run(e2e::ParseJob(Job(bad, R"( "error_mode": "return",)"), 4096),
                           e2e::ShortDeviceOf<4096>());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0].code, 552u);
    EXPECT_EQ(o.errors[0].file, "..\\BBMgr_Format_Table.cpp");
    EXPECT_EQ(o.errors[0].text,
              "Block map format has no layout for 4096 blocks (2048 or 8192 only)");
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& skt = o.sockets[d];
        EXPECT_FALSE(skt.passed) << "DUT" << d + 1;
        ASSERT_FALSE(skt.failures.empty());
        EXPECT_EQ(skt.failures[0].data, 1u);
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u) << "DUT" << d + 1;
    }
    EXPECT_FALSE(o.passed());
}
