// Whole jobs through the job runner on the simulated programmer (shortened device): the
// devices' contents against an independently computed layout and the shared placement
// checker, the sockets' results and failure reports, the errors and the exit status.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "E2eRig.h"
#include "Output.h"
#include "Programmer.h"

namespace e2e {
namespace {

using progsim::JobOutcome;
using progsim::JobRunner;
using progsim::JobSpec;

// A job on the shortened device: by default 20 image blocks less 1000 bytes (about 330 KB)
// of random data, small windows.
const std::string kImage = "{\"random\": " + std::to_string(20 * kBlockBytes - 1000) + ", \"seed\": 5}";

std::string JobText(const FpgaPath& path, const std::string& sockets, const std::string& steps,
                    const std::string& scheme = "0x1", const std::string& extra = "",
                    const std::string& image = kImage) {
    return std::string("{\"fpga\": ") + path.fpga + ", \"settings\": {\"Bad block handling type\": \"" +
           scheme + "\", \"BB: max allowed\": 8}, \"image\": " + image + ", \"sockets\": " + sockets +
           ", \"steps\": " + steps + ", \"window_blocks\": 16" + extra + "}";
}

const char* const kAllSteps =
    R"(["PowerUp", "IDCheck", "Erase", "BlankCheck", "Program", "Verify", "Read", "PowerDown"])";

class SkipJob : public ::testing::TestWithParam<FpgaPath> {};

// Skip on four sockets with different factory bad blocks: every socket holds the image on
// its good blocks in order, the marks are kept, nothing else is written; the read-back of
// DUT 3 gives the image again.
TEST_P(SkipJob, EverySocketHoldsTheImageOnItsGoodBlocks) {
    const std::set<std::uint32_t> bad[4] = {{2, 9}, {0x11}, {}, {1, 6, 7, 19}};
    const std::string sockets = R"([{"dut": 1, "bad_blocks": [2, 9]}, {"dut": 2, "bad_blocks": ["0x11"]},
        {"dut": 3}, {"dut": 4, "bad_blocks": [1, 6, 7, 19]}])";
    const JobSpec job = ParseJob(JobText(GetParam(), sockets, kAllSteps, "0x1", R"(, "read_dut": 3)"));
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 0) << ErrorsText(o);
    EXPECT_TRUE(o.handshake);
    EXPECT_TRUE(o.acknowledged);
    ASSERT_EQ(o.steps.size(), 9u);
    EXPECT_EQ(o.steps[0].step, "Initialize");
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    // 128 blocks of the buffer in windows of 16.
    EXPECT_EQ(o.steps[5].windows, 8u);
    EXPECT_EQ(o.steps[5].opcode, 3u);
    EXPECT_EQ(o.steps[6].opcode, 10u);
    EXPECT_EQ(o.steps[7].opcode, 6u);
    EXPECT_EQ(run.programmer().sm() != nullptr, GetParam().state_machine);

    const std::vector<std::uint8_t> image = ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].present);
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_TRUE(o.sockets[d].failures.empty()) << "DUT " << d + 1;
        EXPECT_EQ(std::set<std::uint32_t>(o.sockets[d].factory_bad_blocks.begin(),
                                          o.sockets[d].factory_bad_blocks.end()),
                  bad[d])
            << "DUT " << d + 1;
        const ExpectedDevice e = Expect(image, SkipLayout(bad[d], 20), bad[d]);
        const std::vector<std::string> diff = Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The host's buffer after the read: the image read back, then erased bytes.
    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    ASSERT_EQ(buf.size(), static_cast<std::size_t>(kBlocks) * kBlockBytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));
    EXPECT_EQ(std::count(buf.begin() + static_cast<std::ptrdiff_t>(image.size()), buf.end(), 0xFF),
              static_cast<std::ptrdiff_t>(buf.size() - image.size()));
}

// A program failure on one socket: that socket alone fails, reported once with the
// program operation and the failing page's address; the others hold their images.
TEST_P(SkipJob, ProgramFailureFailsOnlyItsSocketAtItsPage) {
    const std::set<std::uint32_t> bad[4] = {{4}, {}, {3}, {}};
    const std::string sockets = R"([{"dut": 1, "bad_blocks": [4]},
        {"dut": 2, "faults": [{"kind": "program_fail", "block": 7, "page": 3}]},
        {"dut": 3, "bad_blocks": [3]}, {"dut": 4}])";
    const JobSpec job = ParseJob(
        JobText(GetParam(), sockets, R"(["PowerUp", "Erase", "Program", "Verify", "PowerDown"])"));
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 1);
    EXPECT_TRUE(o.errors.empty()) << ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << ErrorsText(o);
    const progsim::SocketRecord& s = o.sockets[1];
    EXPECT_FALSE(s.passed);
    ASSERT_EQ(s.failures.size(), 1u);
    EXPECT_EQ(s.failures[0].op, 3u);
    EXPECT_EQ(s.failures[0].address, (7u << 12) | 3u);
    EXPECT_EQ(s.failures[0].block(), 7u);
    EXPECT_EQ(s.failures[0].page(), 3u);
    // The report names DUT 2 alone.
    const std::vector<sim::MisCompareReport>& reports = run.programmer().host().miscompares();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x2u);

    const std::vector<std::uint8_t> image = ImageOf(job);
    for (unsigned d : {0u, 2u, 3u}) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1;
        const ExpectedDevice e = Expect(image, SkipLayout(bad[d], 20), bad[d]);
        const std::vector<std::string> diff = Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

INSTANTIATE_TEST_SUITE_P(Paths, SkipJob, ::testing::ValuesIn(kFpgaPaths),
                         [](const ::testing::TestParamInfo<FpgaPath>& i) {
                             return std::string(i.param.name);
                         });

// The None scheme: logical block n on physical block n.
TEST(NoneJob, ImageLiesBlockForBlock) {
    const JobSpec job = ParseJob(JobText(kFpgaPaths[1], R"([{"dut": 1}, {"dut": 4}])",
                                         R"(["PowerUp", "Erase", "Program", "Verify", "PowerDown"])", "0x0"));
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << ErrorsText(o);
    EXPECT_FALSE(o.sockets[1].present);
    EXPECT_FALSE(o.sockets[2].present);
    std::vector<std::uint32_t> identity;
    for (std::uint32_t b = 0; b < 20; ++b) identity.push_back(b);
    const std::vector<std::uint8_t> image = ImageOf(job);
    for (unsigned d : {0u, 3u}) {
        const std::vector<std::string> diff = Differences(run, d, Expect(image, identity, {}));
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
}

// A Verify without a Program in the same job runs under the host's other verify code and
// compares what the devices hold: erased devices match an all-0xFF image and pass; against
// a random image every socket fails once, at the first page of the image.
TEST(VerifyOnlyJob, ComparesWhatTheDevicesHoldUnderTheOtherVerifyCode) {
    const std::string steps = R"(["PowerUp", "Verify", "PowerDown"])";
    const std::string sockets = R"([{"dut": 1}, {"dut": 3}])";
    {
        const JobSpec job = ParseJob(JobText(kFpgaPaths[1], sockets, steps, "0x1", "",
                                             R"({"fill": "0xFF", "bytes": 33792})"));
        JobRunner run(job, ShortDevice());
        const JobOutcome& o = run.run();
        ASSERT_EQ(o.steps.size(), 4u);
        EXPECT_EQ(o.steps[2].opcode, 13u);
        EXPECT_EQ(o.exit_status(), 0) << ErrorsText(o);
    }
    for (const FpgaPath& path : kFpgaPaths) {
        const JobSpec job = ParseJob(JobText(path, sockets, steps));
        JobRunner run(job, ShortDevice());
        const JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 1) << path.name;
        for (unsigned d : {0u, 2u}) {
            ASSERT_EQ(o.sockets[d].failures.size(), 1u) << path.name << " DUT " << d + 1;
            EXPECT_EQ(o.sockets[d].failures[0].op, 5u) << path.name;
            EXPECT_EQ(o.sockets[d].failures[0].address, 0u) << path.name;
        }
    }
}

// Errors raised to the host: the scheme ID names no registered scheme. In throw mode the
// error ends Initialize; the job fails with the error reported, nothing programmed.
TEST(ErrorJob, UnknownSchemeIsReportedAndFailsTheJob) {
    for (const char* mode : {"throw", "return"}) {
        const JobSpec job = ParseJob(JobText(kFpgaPaths[1], R"([{"dut": 1}])",
                                             R"(["PowerUp", "Program", "PowerDown"])", "0xFFFF",
                                             std::string(", \"error_mode\": \"") + mode + "\""));
        JobRunner run(job, ShortDevice());
        const JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 1) << mode;
        ASSERT_FALSE(o.errors.empty()) << mode;
        EXPECT_EQ(o.steps[0].ended_by_error, std::string(mode) == "throw");
        EXPECT_EQ(run.programmer().nand(0)->store().stored_pages(), 0u) << mode;
        EXPECT_TRUE(o.acknowledged) << mode;
        // A socket on which nothing was programmed does not pass.
        EXPECT_FALSE(o.sockets[0].passed) << mode;
        EXPECT_FALSE(o.sockets[0].why.empty()) << mode;
    }
}

// A job the host aborts (a pending system event) fails although no socket failed and no
// error was raised.
TEST(AbortedJob, AStepThatDoesNotSucceedFailsTheJob) {
    const JobSpec job = ParseJob(JobText(kFpgaPaths[1], R"([{"dut": 1}])",
                                         R"(["PowerUp", "Erase", "Program", "PowerDown"])", "0x1",
                                         R"(, "host": {"sysevt_at": 3})"));
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();
    EXPECT_TRUE(o.errors.empty()) << ErrorsText(o);
    EXPECT_TRUE(o.sockets[0].failures.empty());
    bool aborted = false;
    for (const progsim::StepRecord& s : o.steps) aborted = aborted || s.result == 1;
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(o.sockets[0].passed);
    EXPECT_EQ(o.exit_status(), 1);
}

// A socket failed for its bad blocks is reported with the operation and address alone; the
// reason is what the module wrote to the event log for that socket just before: it goes
// with the failure in the outcome, the report and the summary. DUT 1 (the host's Skt4) has
// more bad blocks than allowed, DUT 3 (Skt2) a bad block 0; lines naming other sockets stay
// with them.
TEST(BadBlockJob, AFailedSocketCarriesItsEventLogReason) {
    const JobSpec job = ParseJob(R"({"settings": {"Bad block handling type": 1,
        "BB: max allowed": 2}, "image": {"random": 20000, "seed": 1},
        "sockets": [{"dut": 1, "bad_blocks": [3, 5, 9]}, {"dut": 2, "bad_blocks": [4]},
                    {"dut": 3, "bad_blocks": [0]}],
        "steps": ["PowerUp", "PowerDown"]})");
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 1);
    EXPECT_TRUE(o.sockets[1].passed) << ErrorsText(o);
    const struct {
        unsigned d;
        const char* reason;  // the last line, from its start
        const char* name;    // how every line names the socket
    } cases[] = {{0, "To many bad blocks on Skt4, need:", "Skt4"},
                 {2, "Block 0 is bad on Skt2", "Skt2"}};
    const progsim::Json report = progsim::report_json(o);
    const std::string summary = progsim::summary_text(o);
    for (const auto& c : cases) {
        const progsim::SocketRecord& s = o.sockets[c.d];
        ASSERT_EQ(s.failures.size(), 1u) << "DUT " << c.d + 1;
        const progsim::FailureRecord& f = s.failures[0];
        EXPECT_EQ(f.op, 6u);
        ASSERT_FALSE(f.log.empty()) << "DUT " << c.d + 1;
        EXPECT_EQ(f.log.back().find(c.reason), 0u) << f.log.back();
        for (const std::string& l : f.log) EXPECT_NE(l.find(c.name), std::string::npos) << l;
        const std::vector<progsim::Json>& log =
            report.find("sockets")->items()[c.d].find("failures")->items()[0].find("log")->items();
        ASSERT_EQ(log.size(), f.log.size());
        EXPECT_EQ(log.back().as_string(), f.log.back());
        EXPECT_NE(summary.find("DUT " + std::to_string(c.d + 1) + ": FAIL"), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("        log: " + f.log.back() + "\n"), std::string::npos)
            << summary;
    }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

std::string ExampleText(const std::string& name) {
    std::ifstream in(std::string(LM_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::uint32_t> BadOf(const progsim::JobSpec& job, unsigned dut) {
    for (const progsim::SocketSpec& s : job.sockets)
        if (s.dut == dut) return std::set<std::uint32_t>(s.bad_blocks.begin(), s.bad_blocks.end());
    return {};
}

// The example job files, run on the shortened device: the passing ones pass with the
// image where their scheme puts it; the fault example fails exactly its two faulty sockets.
TEST(Examples, PassingExamplesPlaceTheImage) {
    const struct {
        const char* file;
        bool skip;
    } cases[] = {{"skip.json", true}, {"none.json", false}, {"software-path.json", true},
                 {"accelerated.json", true}};
    for (const auto& c : cases) {
        const JobSpec job = ParseJob(ExampleText(c.file));
        JobRunner run(job, ShortDevice());
        const JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << c.file << "\n" << ErrorsText(o);
        const std::vector<std::uint8_t> image = ImageOf(job);
        const std::uint32_t blocks = static_cast<std::uint32_t>((image.size() + kBlockBytes - 1) / kBlockBytes);
        std::set<std::uint32_t> bad[4];
        for (const progsim::SocketSpec& s : job.sockets) {
            bad[s.dut - 1] = BadOf(job, s.dut);
            std::vector<std::uint32_t> layout = SkipLayout(bad[s.dut - 1], blocks);
            if (!c.skip)
                for (std::uint32_t l = 0; l < blocks; ++l) layout[l] = l;
            const std::vector<std::string> diff =
                Differences(run, s.dut - 1, Expect(image, layout, bad[s.dut - 1]));
            EXPECT_TRUE(diff.empty()) << c.file << " DUT " << s.dut << " differs at " << diff[0];
        }
        const std::vector<std::string> placement = CheckPlacement(run, image, bad);
        EXPECT_TRUE(placement.empty()) << c.file << ": " << placement[0];
    }
}

TEST(Examples, FaultExampleFailsItsFaultySocketsOnly) {
    const JobSpec job = ParseJob(ExampleText("program-fault.json"));
    JobRunner run(job, ShortDevice());
    const JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 1);
    EXPECT_TRUE(o.errors.empty()) << ErrorsText(o);
    EXPECT_TRUE(o.sockets[0].passed);
    ASSERT_EQ(o.sockets[1].failures.size(), 1u);
    EXPECT_EQ(o.sockets[1].failures[0].op, 3u);
    EXPECT_EQ(o.sockets[1].failures[0].address, 0x7003u);
    // The flipped bit is found by the verify of that page.
    ASSERT_EQ(o.sockets[2].failures.size(), 1u);
    EXPECT_EQ(o.sockets[2].failures[0].op, 5u);
    EXPECT_EQ(o.sockets[2].failures[0].address, 0x2000u);
    EXPECT_FALSE(o.sockets[3].present);
}

}  // namespace
}  // namespace e2e
