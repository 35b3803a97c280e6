// Whole jobs on the simulated programmer (shortened device, both FPGA paths) whose outcome
// must match what the devices hold:
//   - an image larger than the scheme's count passes no socket, unless the blocks past the
//     count are all 0xFF;
//   - "Fill00 to Initial BB" zeroes the mark pages of the factory bad blocks once: the
//     power-down re-check programs no page a second time.
// The devices are checked page by page against the layout computed here.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "harness/TempPath.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kFpgaPaths;
using e2e::kPagesPerBlock;
using e2e::kPageBytes;
using progsim::JobOutcome;
using progsim::JobRunner;

// Skip with "BB: max allowed" 100 on the 128-block device: it programs logical blocks 0 to
// 27 (a reserve this large keeps the jobs short).
const std::uint32_t kReserve = 100;
const std::uint32_t kCount = kBlocks - kReserve;

const std::set<std::uint32_t> kBad[4] = {{3, 50, 77}, {}, {0x10}, {1, 2, 126}};
const char* const kSockets = R"([{"dut": 1, "bad_blocks": [3, 50, 77]}, {"dut": 2},
    {"dut": 3, "bad_blocks": ["0x10"]}, {"dut": 4, "bad_blocks": [1, 2, 126]}])";
const char* const kSteps = R"(["PowerUp", "Erase", "Program", "Verify", "PowerDown"])";

std::string JobText(const FpgaPath& path, const std::string& image, const std::string& extra) {
    return std::string("{\"fpga\": ") + path.fpga +
           R"(, "settings": {"Bad block handling type": "0x1", "BB: max allowed": )" +
           std::to_string(kReserve) + extra + "}, \"image\": " + image + ", \"sockets\": " +
           kSockets + ", \"steps\": " + kSteps + ", \"window_blocks\": 16}";
}

std::string Random(std::uint64_t bytes) {
    return "{\"random\": " + std::to_string(bytes) + ", \"seed\": 9}";
}

// An image file of `blocks` random blocks followed by one block of 0xFF.
std::string BlankTailFile(const FpgaPath& path, std::uint32_t blocks) {
    std::vector<std::uint8_t> image =
        e2e::ImageOf(e2e::ParseJob(JobText(path, Random(std::uint64_t(blocks) * kBlockBytes), "")));
    image.resize(image.size() + kBlockBytes, 0xFF);
    const std::string file = harness::TempPath("job_integrity_blank_tail") + ".bin";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return "{\"file\": \"" + file + "\"}";
}

class ImageCountJob : public ::testing::TestWithParam<FpgaPath> {};

// Skip places logical blocks 0 to 27. An image of exactly 28 blocks passes everywhere; one
// byte more (block 28 holds data) fails every socket before anything is written, with its
// line and one report each; a 29th block of 0xFF bytes loses nothing and passes. A host that
// refuses the failures gets a program result of 6 and nothing written.
TEST_P(ImageCountJob, ImageBeyondTheCountPassesNoSocket) {
    const FpgaPath& path = GetParam();
    const struct {
        const char* name;
        std::string image;
        std::string host;
        bool fits;
    } cases[] = {
        {"Fits", Random(std::uint64_t(kCount) * kBlockBytes), "", true},
        {"OneByteMore", Random(std::uint64_t(kCount) * kBlockBytes + 1), "", false},
        {"BlankBlockMore", BlankTailFile(path, kCount), "", true},
        {"Refused", Random(std::uint64_t(kCount) * kBlockBytes + 1),
         R"(, "host": {"miscompare_answer": false})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = JobText(path, c.image, "");
        text.insert(text.size() - 1, c.host);
        const progsim::JobSpec job = e2e::ParseJob(text);
        JobRunner run(job, e2e::ShortDevice());
        const JobOutcome& o = run.run();
        const std::vector<std::uint8_t> image = e2e::ImageOf(job);
        const bool refused = !c.host.empty();

        EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
        EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
        EXPECT_EQ(o.exit_status(), c.fits ? 0 : 1);
        ASSERT_EQ(o.steps.size(), 6u);
        EXPECT_EQ(o.steps[3].step, "Program");
        EXPECT_EQ(o.steps[3].result, refused ? 6 : 0);
        if (!c.fits) {
            // The first byte past the count is image data.
            ASSERT_GT(image.size(), std::size_t(kCount) * kBlockBytes);
            ASSERT_NE(image[std::size_t(kCount) * kBlockBytes], 0xFF);
        }
        const std::vector<std::string>& log = run.programmer().host().event_log();
        for (unsigned d = 0; d < 4; ++d) {
            const progsim::SocketRecord& s = o.sockets[d];
            const std::string line = "Image block 28 holds data past the 28 blocks the scheme "
                                     "programs on DUT" + std::to_string(d + 1) + "\n";
            EXPECT_EQ(std::count(log.begin(), log.end(), line), c.fits ? 0 : 1) << "DUT " << d + 1;
            EXPECT_EQ(s.passed, c.fits) << "DUT " << d + 1;
            if (c.fits) {
                EXPECT_TRUE(s.failures.empty()) << "DUT " << d + 1;
            } else {
                ASSERT_GE(s.failures.size(), 1u) << "DUT " << d + 1;
                EXPECT_EQ(s.failures[0].op, 6u);
                EXPECT_EQ(s.failures[0].address, 0u);
                EXPECT_EQ(s.failures[0].data, 1u);
                EXPECT_EQ(s.failures[0].accepted, !refused);
                // Accepted, the socket is out of the job and reported once.
                if (!refused) {
                    EXPECT_EQ(s.failures.size(), 1u) << "DUT " << d + 1;
                }
            }
            // Whatever fits is on the good blocks in order; otherwise nothing is written.
            const std::uint32_t blocks =
                c.fits ? static_cast<std::uint32_t>((image.size() + kBlockBytes - 1) / kBlockBytes) : 0;
            const std::vector<std::string> diff =
                e2e::Differences(run, d, e2e::Expect(image, e2e::SkipLayout(kBad[d], blocks), kBad[d]));
            EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageCountJob, ::testing::ValuesIn(kFpgaPaths),
                         [](const ::testing::TestParamInfo<FpgaPath>& i) {
                             return std::string(i.param.name);
                         });

class Fill00Job : public ::testing::TestWithParam<FpgaPath> {};

// "Fill00 to Initial BB": the power-up scan zeroes both mark pages (main and spare area) of
// every factory bad block; the power-down re-check finds the same marks and programs nothing,
// and the first Program's "Fill bad block with zero" leaves the pages already zeroed alone:
// no page is programmed twice, every socket passes and holds the image on its good blocks.
TEST_P(Fill00Job, MarkPagesZeroedOnceAndEverySocketPasses) {
    for (const char* extra : {R"(, "Fill00 to Initial BB": 1)",
                              R"(, "Fill00 to Initial BB": 1, "Fill bad block with zero": 1)"}) {
        SCOPED_TRACE(extra);
        const progsim::JobSpec job =
            e2e::ParseJob(JobText(GetParam(), Random(20 * kBlockBytes - 1000), extra));
        JobRunner run(job, e2e::ShortDevice());
        const JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
        EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
        for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
        for (const std::string& l : run.programmer().host().event_log())
            EXPECT_EQ(l.find("Inconsistent Bad Block Info"), std::string::npos) << l;

        const std::vector<std::uint8_t> image = e2e::ImageOf(job);
        for (unsigned d = 0; d < 4; ++d) {
            EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1 << ": " << o.sockets[d].why;
            EXPECT_TRUE(o.sockets[d].failures.empty()) << "DUT " << d + 1;
            EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
            e2e::ExpectedDevice e = e2e::Expect(image, e2e::SkipLayout(kBad[d], 20), kBad[d]);
            for (std::uint32_t b : kBad[d])
                for (std::uint32_t p : {0u, 1u})
                    e.pages[b * kPagesPerBlock + p].assign(kPageBytes, 0x00);
            const std::vector<std::string> diff = e2e::Differences(run, d, e);
            EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Fill00Job, ::testing::ValuesIn(kFpgaPaths),
                         [](const ::testing::TestParamInfo<FpgaPath>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
