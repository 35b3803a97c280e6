// One whole job per block-0 list scheme that fits this build's device, on the simulated
// programmer (a shortened copy of the device, through the job runner): PowerUp, Program,
// Verify and PowerDown on four sockets. Each device's dump is compared page by page with the
// skip layout computed here, its block-0 table pages with the bytes of the scheme's format
// (TableRef.h); the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "TableRef.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using progsim::JobOutcome;
using progsim::JobRunner;
using tableref::BadSet;
using tableref::Bytes;

const std::uint32_t kImageBytes = 30 * kBlockBytes - 1000;

// The pages of logical block 0 a scheme generates for one socket: page -> bytes.
using TablePages = std::map<std::uint32_t, Bytes>;

struct JobCase {
    const char* name;
    const char* scheme;
    const FpgaPath* path;
    const char* options;  // the job's "options"
    std::function<TablePages(const BadSet& bad, const Bytes& image)> tables;
};

Bytes ImagePage0(const Bytes& image) { return Bytes(image.begin(), image.begin() + kPageBytes); }

// TIAC: the blocks programmed, from the image size (ceil((S + ceil(S / 512) x 16) / block)).
std::uint64_t TiacProgrammed() {
    const std::uint64_t s2 = kImageBytes + (kImageBytes + 511ull) / 512 * 16;
    return (s2 + kBlockBytes - 1) / kBlockBytes;
}

const JobCase kCases[] = {
    {"EprogSkip", "0x2f", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{0, tableref::Eprog(bad, kPageBytes)}};
     }},
    {"TiacSkip", "0x2e", &e2e::kFpgaPaths[0], R"({"8": 1})",
     [](const BadSet& bad, const Bytes&) {
         const std::uint64_t below = TiacProgrammed() + bad.size();
         return TablePages{{9, tableref::Tiac(bad, below, true, 0, kMainBytes, kPageBytes)},
                           {10, tableref::Tiac(bad, below, true, 1, kMainBytes, kPageBytes)}};
     }},
    {"SkipBBL", "0x65", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes& image) {
         return TablePages{{0, tableref::BblHeader(ImagePage0(image), bad.size())},
                           {1, tableref::BblList(bad, kPageBytes)}};
     }},
    {"MakeBBtableSkip", "0x30", &e2e::kFpgaPaths[0], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{31, tableref::Xblks(bad, kPageBytes)}};
     }},
    {"SkipPalmOne", "0x27", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{15, tableref::PalmOne(bad, kMainBytes, kPageBytes)}};
     }},
};

class Block0ListJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(Block0ListJob, EverySocketHoldsItsTablesAndTheImage) {
    const JobCase& c = GetParam();
    const BadSet bad[4] = {{5, 6}, {40}, {}, {12, 13, 100, 127}};
    const std::string job_text =
        std::string("{\"fpga\": ") + c.path->fpga +
        ", \"settings\": {\"Bad block handling type\": \"" + c.scheme +
        "\", \"BB: max allowed\": 8}, \"options\": " + c.options +
        ", \"image\": {\"random\": " + std::to_string(kImageBytes) + ", \"seed\": 11}, " +
        R"("sockets": [{"dut": 1, "bad_blocks": [5, 6]}, {"dut": 2, "bad_blocks": [40]}, {"dut": 3},)" +
        R"( {"dut": 4, "bad_blocks": [12, 13, 100, 127]}], "steps": ["PowerUp", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    JobRunner run(job, e2e::ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, c.path->state_machine);

    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_TRUE(o.sockets[d].failures.empty()) << "DUT " << d + 1;
        const TablePages tables = c.tables(bad[d], image);
        // The image on the good blocks (block 0 is good on every socket), the tables over it.
        e2e::ExpectedDevice e = e2e::Expect(image, e2e::SkipLayout(bad[d], 30), bad[d]);
        for (const auto& t : tables) {
            e.pages[t.first] = t.second;
            EXPECT_EQ(
                tableref::FirstDifference(run.programmer().nand(d)->page(0, t.first), t.second), "")
                << "DUT " << d + 1 << " block 0 page " << t.first;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

INSTANTIATE_TEST_SUITE_P(Jobs, Block0ListJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.name) + "_" + i.param.path->name;
                         });

}  // namespace
