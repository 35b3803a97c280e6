// Whole jobs on the simulated programmer (the shortened device, through the job runner) of the
// schemes that leave pages out: "Skip Bad Blocks for MLC" on the software path and "Skip bad
// blocks MLC2" on the state-machine path, programmed, verified and read back; "BBM_ReadBack"
// with a moved window over bad blocks, programmed and read into a marked host buffer (what
// read.bin holds). The devices are checked page by page against layouts computed here and by
// the shared placement checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;

struct MlcCase {
    const char* name;
    const char* id;
    const char* fpga;
    std::set<std::uint32_t> left_out;  // pages of logical block 0 on this 32-page device
};

class MlcJob : public ::testing::TestWithParam<MlcCase> {};

// The left-out pages of logical block 0 stay erased on every socket, wherever that block lands;
// the verify passes although they differ from the image (they are not compared); the read of
// DUT 3 stores every page, so the buffer then holds the erased pages there.
TEST_P(MlcJob, LeftOutPagesStayErasedUnverifiedAndAreRead) {
    const MlcCase& c = GetParam();
    const std::set<std::uint32_t> bad[4] = {{3}, {}, {1, 2, 60}, {127}};
    const std::string text =
        std::string("{\"fpga\": ") + c.fpga + ", \"settings\": {\"Bad block handling type\": \"" +
        c.id + "\", \"BB: max allowed\": 8}, \"image\": {\"random\": " +
        std::to_string(100 * kBlockBytes) + ", \"seed\": 9}, \"sockets\": " +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "Read", "PowerDown"],)" +
        R"( "window_blocks": 32, "read_dut": 3})";
    const progsim::JobSpec job = e2e::ParseJob(text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    e2e::ExpectCleanRun(run, o);

    // 120 logical blocks (8 held back for bad blocks) on each socket's good blocks.
    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        const std::vector<std::uint32_t> layout = e2e::SkipLayout(bad[d], 120);
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        for (std::uint32_t p : c.left_out)
            std::fill(e.pages[layout[0] * kPagesPerBlock + p].begin(),
                      e.pages[layout[0] * kPagesPerBlock + p].end(), 0xFF);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The read-back: the image, the left-out pages erased, 0xFF past the image.
    std::vector<std::uint8_t> want(kBlocks * kBlockBytes, 0xFF);
    std::copy(image.begin(), image.end(), want.begin());
    for (std::uint32_t p : c.left_out)
        std::fill(want.begin() + p * kPageBytes, want.begin() + (p + 1) * kPageBytes, 0xFF);
    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    ASSERT_EQ(buf.size(), want.size());
    for (std::uint32_t pg = 0; pg < kBlocks * kPagesPerBlock; ++pg)
        ASSERT_TRUE(std::equal(want.begin() + pg * kPageBytes, want.begin() + (pg + 1) * kPageBytes,
                               buf.begin() + pg * kPageBytes))
            << "block " << pg / kPagesPerBlock << " page " << pg % kPagesPerBlock;
}

const MlcCase kMlcCases[] = {
    {"Mlc_Software", "0x62", R"({"version": "0x0010", "revision": 1})", {2, 3, 4, 5}},
    {"Mlc2_StateMachine", "0x8a", R"({"version": "0xF111", "revision": 6})", {4, 5, 6, 7, 8, 9}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, MlcJob, ::testing::ValuesIn(kMlcCases),
                         [](const ::testing::TestParamInfo<MlcCase>& i) { return i.param.name; });

// Device blocks 10 to 49 moved to image blocks 0 to 39 (the image's 40 blocks: image data past
// the scheme's count would fail every socket at Program). Device block 20 is bad on DUT 1 and 45
// on DUT 3: image blocks 10 and 35 are programmed and read on no socket (the bad-block test is
// on the device block), and DUT 1's and DUT 3's block 0, where those blocks translate, receives
// nothing. The read of DUT 1 into a buffer marked with 0xA5 stores image blocks 0 to 39 but 10
// and 35 from the device; the rest of the buffer keeps the mark.
TEST(ReadBackJob, MovedWindowOverBadBlocks) {
    const std::set<std::uint32_t> bad[4] = {{20}, {}, {45}, {100}};
    const std::string text =
        R"({"settings": {"Bad block handling type": "0x8c", "BBM RB: Move Read Blocks": 1,)"
        R"( "BBM RB: Read Chip Blocks From": 10, "BBM RB: Total Read Blocks": 40},)"
        R"( "image": {"random": )" +
        std::to_string(40 * kBlockBytes) + R"(, "seed": 11}, "sockets": )" +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "Read", "PowerDown"],)"
        R"( "window_blocks": 16, "read_dut": 1})";
    const progsim::JobSpec job = e2e::ParseJob(text);
    progsim::RunOptions options = e2e::ShortDevice();
    progsim::JobRunner* runner = nullptr;
    options.before_step = [&runner](const std::string& step, ZVAlgorithm*) {
        if (step != "Read" || !runner) return;
        std::vector<std::uint8_t>& buf = runner->programmer().host().image_buffer();
        std::fill(buf.begin(), buf.end(), 0xA5);
    };
    progsim::JobRunner run(job, options);
    runner = &run;
    const progsim::JobOutcome& o = run.run();
    e2e::ExpectCleanRun(run, o);

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    const std::set<std::uint32_t> left_out = {10, 35};
    for (unsigned d = 0; d < 4; ++d) {
        e2e::ExpectedDevice e = e2e::Expect(image, {}, bad[d]);
        for (std::uint32_t l = 0; l < 40; ++l) {
            if (left_out.count(l)) continue;
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                const auto from = image.begin() + (l * kPagesPerBlock + p) * kPageBytes;
                std::copy(from, from + kPageBytes, e.pages[(l + 10) * kPagesPerBlock + p].begin());
            }
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    ASSERT_EQ(buf.size(), kBlocks * kBlockBytes);
    for (std::uint32_t l = 0; l < kBlocks; ++l) {
        const bool stored = l < 40 && !left_out.count(l);
        const auto got = buf.begin() + l * kBlockBytes;
        if (stored)
            EXPECT_TRUE(std::equal(got, got + kBlockBytes, image.begin() + l * kBlockBytes))
                << "image block " << l;
        else
            EXPECT_TRUE(std::all_of(got, got + kBlockBytes, [](std::uint8_t v) { return v == 0xA5; }))
                << "image block " << l;
    }
}

}  // namespace
