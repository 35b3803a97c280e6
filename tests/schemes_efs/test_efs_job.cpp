// Whole jobs of the EFS schemes on the simulated programmer (a shortened copy of this build's
// device, through the job runner): Initialize, PowerUp, Erase, BlankCheck, Program, Verify,
// Read and PowerDown on both FPGA paths. The devices' contents are checked page by page
// against the layout computed here, and by the shared placement checker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "EfsTestUtil.h"
#include "Programmer.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kFpgaPaths;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using efstest::Layout;
using progsim::JobOutcome;
using progsim::JobRunner;

// "BB: max allowed" of the jobs: 120 logical blocks.
const u32 kMaxBad = 8;
const u32 kCount = kBlocks - kMaxBad;

// A byte left on every device before the job, in a block the erase does not reach in the
// skip variant's job.
const u32 kPresetBlock = 52, kPresetPage = 3;

struct Failure {
    unsigned dut;  // 1 to 4
    const char* line;
};

struct JobCase {
    const char* name;
    const char* scheme;
    Layout layout;
    u32 dev_fs, img_fs, boot;
    std::vector<std::set<u32>> bad;  // per DUT
    std::vector<Failure> failures;
    unsigned read_dut;
    bool preset;  // the preset byte is on the devices
};

// The job's sockets: the rig's, each socket's entry with the preset byte added.
std::string Sockets(const JobCase& c) {
    std::set<u32> bad[4];
    for (unsigned d = 0; d < 4; ++d) bad[d] = c.bad[d];
    std::string s = e2e::SocketsJson(bad);
    if (!c.preset) return s;
    const std::string bytes = "], \"bytes\": [{\"block\": " + std::to_string(kPresetBlock) +
                              ", \"page\": " + std::to_string(kPresetPage) +
                              ", \"offset\": 0, \"value\": 0}]}";
    // Each socket's entry ends with its bad-block list: "]}".
    for (std::size_t at = s.find("]}"); at != std::string::npos;
         at = s.find("]}", at + bytes.size()))
        s.replace(at, 2, bytes);
    return s;
}

bool Programmed(const JobCase& c, u32 k) {
    if (k >= c.boot && k < c.img_fs) return false;                 // the gap
    if (c.layout == efstest::SB120 && k >= 59 && k < 64) return false;  // the reserve
    return true;
}

// What DUT d's device holds: the image's pages of each programmed block on the block of the
// layout, the factory marks, the preset byte where the erase leaves it, erased pages
// elsewhere. Nothing of the image when the socket failed at power-up (and nothing erased).
e2e::ExpectedDevice Expected(const JobCase& c, const std::vector<u8>& image, unsigned d,
                             bool programmed) {
    e2e::ExpectedDevice e;
    e.pages.assign(kBlocks * kPagesPerBlock, std::vector<u8>(kPageBytes, 0xFF));
    for (u32 b : c.bad[d]) {
        e.pages[b * kPagesPerBlock + 0][e2e::kMarkOffset] = 0x00;
        e.pages[b * kPagesPerBlock + 1][e2e::kMarkOffset] = 0x00;
    }
    if (c.preset) e.pages[kPresetBlock * kPagesPerBlock + kPresetPage][0] = 0x00;
    if (!programmed) return e;
    const std::vector<u32> ref =
        efstest::RefEfs(c.layout, c.bad[d], c.dev_fs, c.img_fs, c.boot, kBlocks, kCount);
    for (u32 k = 0; k < kCount; ++k) {
        if (!Programmed(c, k) || ref[k] == BB_NO_BLOCK) continue;
        for (u32 p = 0; p < kPagesPerBlock; ++p) {
            const std::size_t from =
                (static_cast<std::size_t>(k) * kPagesPerBlock + p) * kPageBytes;
            if (from >= image.size()) continue;
            std::vector<u8>& page = e.pages[ref[k] * kPagesPerBlock + p];
            const std::size_t n = std::min<std::size_t>(kPageBytes, image.size() - from);
            std::copy(image.begin() + static_cast<std::ptrdiff_t>(from),
                      image.begin() + static_cast<std::ptrdiff_t>(from + n), page.begin());
        }
    }
    return e;
}

class EfsJob : public ::testing::TestWithParam<std::tuple<FpgaPath, JobCase>> {};

TEST_P(EfsJob, FourSockets) {
    const FpgaPath& path = std::get<0>(GetParam());
    const JobCase& c = std::get<1>(GetParam());
    const std::string settings =
        std::string("{\"Bad block handling type\": \"") + c.scheme + "\", \"BB: max allowed\": " +
        std::to_string(kMaxBad) + ", \"EFS: Device Start block\": " + std::to_string(c.dev_fs) +
        ", \"EFS: Image Start block\": " + std::to_string(c.img_fs) +
        ", \"EFS: Boot/Code Partition Size\": " + std::to_string(c.boot) + "}";
    const std::string job_text =
        std::string("{\"fpga\": ") + path.fpga + ", \"settings\": " + settings +
        ", \"image\": {\"random\": " + std::to_string(100 * kBlockBytes - 1000) +
        ", \"seed\": 4}, \"sockets\": " + Sockets(c) +
        R"(, "steps": ["PowerUp", "Erase", "BlankCheck", "Program", "Verify", "Read", )" +
        R"("PowerDown"],)" +
        R"( "window_blocks": 16, "read_dut": )" + std::to_string(c.read_dut) + "}";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    JobRunner run(job, e2e::ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    ASSERT_EQ(o.steps.size(), 8u);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    for (const Failure& f : c.failures)
        EXPECT_TRUE(parttest::Logged(run.programmer().host(), f.line)) << f.line;

    const std::vector<u8> image = e2e::ImageOf(job);
    std::set<u32> bad[4];
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        bad[d] = c.bad[d];
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(std::set<u32>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  c.bad[d]);
        bool fails = false;
        for (const Failure& f : c.failures) fails = fails || f.dut == d + 1;
        EXPECT_EQ(s.passed, !fails);
        if (fails) {
            ASSERT_EQ(s.failures.size(), 1u);
            EXPECT_EQ(s.failures[0].op, 6u);
            EXPECT_EQ(s.failures[0].address, 0u);
            EXPECT_EQ(s.failures[0].data, 1u);
        } else {
            EXPECT_TRUE(s.failures.empty());
        }
        const std::vector<std::string> diff =
            e2e::Differences(run, d, Expected(c, image, d, !fails));
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The read-back puts every programmed block of the read DUT at its image position.
    const std::vector<u8>& buf = run.programmer().host().image_buffer();
    const unsigned r = c.read_dut - 1;
    const std::vector<u32> ref =
        efstest::RefEfs(c.layout, c.bad[r], c.dev_fs, c.img_fs, c.boot, kBlocks, kCount);
    for (u32 k = 0; k < kCount; ++k) {
        if (!Programmed(c, k) || ref[k] == BB_NO_BLOCK) continue;
        const std::size_t from = static_cast<std::size_t>(k) * kBlockBytes;
        if (from >= image.size()) break;
        const std::size_t to = std::min<std::size_t>(image.size(), from + kBlockBytes);
        EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(from),
                               image.begin() + static_cast<std::ptrdiff_t>(to),
                               buf.begin() + static_cast<std::ptrdiff_t>(from)))
            << "logical block " << k;
    }
}

std::set<u32> Blocks(u32 first, u32 count) {
    std::set<u32> v;
    for (u32 i = 0; i < count; ++i) v.insert(first + i);
    return v;
}

const JobCase kCases[] = {
    // Boot 0 to 39, gap 40 to 49, file system from image 50 on block 56 (padding 16). DUT 3
    // has its file-system start bad; DUT 4's file-system walk runs out before logical block
    // 119, which holds no data and is left out.
    {"QualcommEFS", "0x9", efstest::STANDARD, 56, 50, 40,
     {{5, 6, 60}, {}, {30, 56}, {20, 21, 100, 110, 127}},
     {{3, "Device FS Start block is bad on DUT 2."}}, 4, false},
    // Boot 0 to 79 with the reserve 59 to 63, gap 80 to 89, file system from image 90 on
    // block 96 (padding 16). DUT 2 has six bad blocks among blocks 0 to 64.
    {"SB120", "0x61", efstest::SB120, 96, 90, 80,
     {{10, 64}, {1, 2, 3, 4, 5, 6}, {70, 100}, {}},
     {{2, "There are too many bad blocks before the FS start on the device need:16 blocks of "
          "padding on DUT3 \n"}},
     1, false},
    // Boot 0 to 43, gap 44 to 55 continuing the boot walk, file system from image 56 on block
    // 56 (padding 12). The gap walks take 48 to 55 out of the erase selection (DUT 4 from 48,
    // DUT 1 from 52, DUT 3 55): those blocks keep their old content on every device. DUT 4's
    // boot data would go onto 48 to 51: it fails; DUT 1's ends at 47.
    {"QualcommSkipEFS", "0x2b", efstest::SKIP_GAP, 56, 56, 44,
     {Blocks(1, 4), {}, {30}, Blocks(1, 8)},
     {{4, "There are too many bad blocks before the FS start on the device need:12 blocks of "
          "padding on DUT1 \n"}},
     2, true},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<FpgaPath, JobCase>>& i) {
    return std::string(std::get<1>(i.param).name) + "_" + std::get<0>(i.param).name;
}

// The root and SB120 on both FPGA paths; the skip variant, whose difference lies in the
// erase selection, on the software path.
INSTANTIATE_TEST_SUITE_P(Jobs, EfsJob,
                         ::testing::Combine(::testing::ValuesIn(kFpgaPaths),
                                            ::testing::Values(kCases[0], kCases[1])),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Erase, EfsJob,
                         ::testing::Combine(::testing::Values(kFpgaPaths[0]),
                                            ::testing::Values(kCases[2])),
                         CaseName);

}  // namespace
