// One whole job per block-0 map scheme on the simulated programmer (a shortened copy of the
// device, through the job runner): PowerUp, Program, Verify and PowerDown on four sockets.
// Block 0 of each device's dump is compared with the map pages of the scheme's format
// (MapRef.h), the rest page by page with the skip layout; the shared placement checker runs
// over every device.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "E2eRig.h"
#include "MapRef.h"
#include "Programmer.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using mapref::BadSet;
using mapref::Bytes;

const std::uint32_t kImageBytes = 30 * kBlockBytes - 1000;
const std::uint32_t kMaxBad = 8;

struct JobCase {
    const char* name;
    const char* scheme;
    const FpgaPath* path;
    // Block 0's generated pages on a socket with these bad blocks: page -> bytes.
    std::function<std::map<std::uint32_t, Bytes>(const BadSet& bad)> pages;
};

const JobCase kCases[] = {
    // N = 128 entries: page 0 alone.
    {"Penman2", "0x29", &e2e::kFpgaPaths[0],
     [](const BadSet& bad) {
         return std::map<std::uint32_t, Bytes>{
             {0, mapref::Penman2Page(bad, kBlocks, 0, kPageBytes)}};
     }},
    // n = 128 - 8 positions, on pages 16 to 31.
    {"GslSkip", "0x16", &e2e::kFpgaPaths[1],
     [](const BadSet& bad) {
         std::map<std::uint32_t, Bytes> m;
         for (std::uint32_t p = 16; p < kPagesPerBlock; ++p)
             m[p] = mapref::GslPage(bad, kBlocks - kMaxBad, kBlocks, kPageBytes);
         return m;
     }},
};

class Block0MapJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(Block0MapJob, EverySocketHoldsItsMapAndTheImage) {
    const JobCase& c = GetParam();
    const BadSet bad[4] = {{5, 6}, {40}, {}, {12, 13, 100, 127}};
    const std::string job_text =
        std::string("{\"fpga\": ") + c.path->fpga +
        ", \"settings\": {\"Bad block handling type\": \"" + c.scheme +
        "\", \"BB: max allowed\": " + std::to_string(kMaxBad) +
        "}, \"image\": {\"random\": " + std::to_string(kImageBytes) + ", \"seed\": 21}, " +
        R"("sockets": [{"dut": 1, "bad_blocks": [5, 6]}, {"dut": 2, "bad_blocks": [40]}, {"dut": 3},)" +
        R"( {"dut": 4, "bad_blocks": [12, 13, 100, 127]}], "steps": ["PowerUp", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, c.path->state_machine);

    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        EXPECT_TRUE(o.sockets[d].passed);
        EXPECT_TRUE(o.sockets[d].failures.empty());
        e2e::ExpectedDevice e = e2e::Expect(image, e2e::SkipLayout(bad[d], 30), bad[d]);
        for (const auto& p : c.pages(bad[d])) {
            e.pages[p.first] = p.second;
            EXPECT_EQ(run.programmer().nand(d)->page(0, p.first), p.second)
                << "block 0 page " << p.first;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

INSTANTIATE_TEST_SUITE_P(Jobs, Block0MapJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.name) + "_" + i.param.path->name;
                         });

}  // namespace
