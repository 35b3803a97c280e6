// A whole job of "Techsonic Mode2 style" on the simulated programmer (a shortened copy of this
// build's device, through the job runner), on both FPGA paths: Erase, BlankCheck, Program, the
// Verify that follows it, Read and PowerDown. Every page of each socket's first good block holds
// the socket's header page, built here from the format; the image lies on the good blocks after
// it; the verify compares the header block too and passes; the shared placement checker finds
// nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kFpgaPaths;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using progsim::JobOutcome;
using progsim::JobRunner;

// Blocks a socket may list (the job's limit) and the image blocks the scheme places:
// 128 - 0 - 8.
const std::uint32_t kLimit = 8;
const std::uint32_t kImageBlocks = kBlocks - kLimit;

// The MODE2 header page of a socket: "NAND" 00 "064M" 00 "MODE2" FF, the count of its bad
// blocks plus one, two zeros, each bad block's first 512-word sector (block x 512 x 32 / 512 =
// 32 x block) as 16 bits, low byte first; 0xFF to the end of the page.
std::vector<std::uint8_t> Mode2Header(const std::set<std::uint32_t>& bad) {
    std::vector<std::uint8_t> p = {'N', 'A', 'N', 'D', 0x00, '0', '6', '4', 'M', 0x00,
                                   'M', 'O', 'D', 'E', '2', 0xFF};
    p.push_back(static_cast<std::uint8_t>(bad.size() + 1));
    p.push_back(0x00);
    p.push_back(0x00);
    for (std::uint32_t b : bad) {
        p.push_back(static_cast<std::uint8_t>((32 * b) % 256));
        p.push_back(static_cast<std::uint8_t>((32 * b) / 256));
    }
    p.resize(kPageBytes, 0xFF);
    return p;
}

class ModeJob : public ::testing::TestWithParam<FpgaPath> {};

// Four sockets: bad blocks after the first good block (DUT 1 and DUT 4, the last device block
// among them), the blocks after block 0 bad (DUT 2: header on block 0, image block 0 on block 3),
// and exactly the limit (DUT 3), whose last image block has no block and is left out because
// the image ends before it.
TEST_P(ModeJob, HeaderOnTheFirstGoodBlockAndImageAfterIt) {
    const FpgaPath& path = GetParam();
    const std::set<std::uint32_t> bad[4] = {
        {5, 64}, {1, 2}, {3, 4, 20, 21, 22, 90, 91, 127}, {9, 100, 127}};
    const std::string job_text =
        std::string("{\"fpga\": ") + path.fpga +
        ", \"settings\": {\"Bad block handling type\": \"0x4\", \"BB: max allowed\": " +
        std::to_string(kLimit) + ", \"device blocks offset\": 0}, \"image\": {\"random\": " +
        std::to_string(100 * kBlockBytes - 700) + ", \"seed\": 11}, \"sockets\": " +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "BlankCheck", "Program", "Verify", "Read",)" +
        R"( "PowerDown"], "window_blocks": 16, "read_dut": 2})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    JobRunner run(job, e2e::ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    ASSERT_EQ(o.steps.size(), 8u);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(o.steps[5].opcode, 10u);
    EXPECT_EQ(run.programmer().sm() != nullptr, path.state_machine);

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_TRUE(s.passed);
        EXPECT_TRUE(s.failures.empty());
        // Image block L on the (L + 2)-th good block; the header on the first.
        const std::vector<std::uint32_t> good = e2e::SkipLayout(bad[d], kBlocks);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kImageBlocks && l + 1 < good.size(); ++l)
            layout.push_back(good[l + 1]);
        EXPECT_EQ(layout.size(), d == 2 ? kImageBlocks - 1 : kImageBlocks);
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const std::vector<std::uint8_t> header = Mode2Header(bad[d]);
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            e.pages[good[0] * kPagesPerBlock + p] = header;
            EXPECT_EQ(run.programmer().nand(d)->page(good[0], p), header) << "page " << p;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The read-back of DUT 2 gives the image blocks at their places; the header block is not
    // read.
    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));
    EXPECT_EQ(std::count(buf.begin() + static_cast<std::ptrdiff_t>(image.size()), buf.end(), 0xFF),
              static_cast<std::ptrdiff_t>(buf.size() - image.size()));
}

INSTANTIATE_TEST_SUITE_P(Paths, ModeJob, ::testing::ValuesIn(kFpgaPaths),
                         [](const ::testing::TestParamInfo<FpgaPath>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
