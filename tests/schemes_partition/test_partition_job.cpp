// Whole jobs of the partition schemes on the simulated programmer (a shortened copy of this
// build's device, through the job runner): Initialize, PowerUp, Erase, BlankCheck, Program,
// Verify, Read and PowerDown on both FPGA paths, also with a host that refuses a socket's
// failure. The devices' contents are checked page by page against the per-partition layout
// computed here, and by the shared placement checker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "PartitionTestUtil.h"
#include "Programmer.h"

namespace {

using e2e::FpgaPath;
using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kFpgaPaths;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using parttest::Part;
using parttest::RefPartitionBlock;
using progsim::JobOutcome;
using progsim::JobRunner;

// The scheme's special mark record tests spare bytes 0 and 5 together: a bad block carries
// the factory mark (spare byte 5 of pages 0 and 1) and spare byte 0 of page 0 cleared.
const std::uint32_t kSpare0 = 512;

std::string Sockets(const std::set<std::uint32_t> bad[4]) {
    std::string s = "[";
    for (unsigned d = 0; d < 4; ++d) {
        s += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) + ", \"bad_blocks\": [";
        std::string bytes;
        bool first = true;
        for (std::uint32_t b : bad[d]) {
            s += std::string(first ? "" : ", ") + std::to_string(b);
            bytes += std::string(first ? "" : ", ") + "{\"block\": " + std::to_string(b) +
                     ", \"page\": 0, \"offset\": " + std::to_string(kSpare0) + ", \"value\": 0}";
            first = false;
        }
        s += "], \"bytes\": [" + bytes + "]}";
    }
    return s + "]";
}

std::string Settings(const std::string& scheme, const std::string& prefix,
                     const std::vector<Part>& parts, const std::string& extra) {
    std::string s = "{\"Bad block handling type\": \"" + scheme + "\", \"BB: max allowed\": 8";
    for (unsigned n = 0; n < 16; ++n) {
        const Part p = n < parts.size() ? parts[n]
                                        : Part{parttest::UNUSED, parttest::UNUSED, parttest::UNUSED};
        const std::string name = ", \"" + prefix + " Partition " + std::to_string(n + 1) + " ";
        s += name + "Start\": " + std::to_string(p.start) + name + "End\": " +
             std::to_string(p.end) + name + "Length\": " + std::to_string(p.length);
    }
    return s + extra + "}";
}

// What socket d's device holds: the image's pages of each data block on the block the
// per-partition layout gives (0xFF beyond the image's last byte), the marks of its bad
// blocks, erased pages elsewhere. Nothing of the image when the socket took no part.
e2e::ExpectedDevice Expected(const std::vector<std::uint8_t>& image, const std::vector<Part>& parts,
                             const std::set<std::uint32_t>& bad, bool programmed) {
    e2e::ExpectedDevice e;
    e.pages.assign(kBlocks * kPagesPerBlock, std::vector<std::uint8_t>(kPageBytes, 0xFF));
    for (std::uint32_t b : bad) {
        e.pages[b * kPagesPerBlock + 0][e2e::kMarkOffset] = 0x00;
        e.pages[b * kPagesPerBlock + 1][e2e::kMarkOffset] = 0x00;
        e.pages[b * kPagesPerBlock + 0][kSpare0] = 0x00;
    }
    if (!programmed) return e;
    for (const Part& p : parts) {
        for (std::uint32_t t = 0; t < p.length; ++t) {
            const std::uint32_t to = RefPartitionBlock(bad, p, t);
            const std::uint32_t l = p.start + t;
            for (std::uint32_t pg = 0; pg < kPagesPerBlock; ++pg) {
                const std::size_t from = (static_cast<std::size_t>(l) * kPagesPerBlock + pg) * kPageBytes;
                if (from >= image.size()) continue;
                std::vector<std::uint8_t>& page = e.pages[to * kPagesPerBlock + pg];
                const std::size_t n = std::min<std::size_t>(kPageBytes, image.size() - from);
                std::copy(image.begin() + static_cast<std::ptrdiff_t>(from),
                          image.begin() + static_cast<std::ptrdiff_t>(from + n), page.begin());
            }
        }
    }
    return e;
}

struct JobCase {
    const char* name;
    std::string scheme;
    std::string prefix;
    std::string extra;  // further settings
};

class PartitionJob : public ::testing::TestWithParam<std::tuple<FpgaPath, JobCase>> {};

// Three partitions, bad blocks at a partition's start and end (DUT 1), a run at a start
// (DUT 2), at partition ends (DUT 4), and more bad blocks than a reserve (DUT 3: it fails at
// power-up with its line, the others pass and hold their images).
TEST_P(PartitionJob, ThreePartitionsOnFourSockets) {
    const FpgaPath& path = std::get<0>(GetParam());
    const JobCase& c = std::get<1>(GetParam());
    const std::vector<Part> parts = {{2, 40, 30}, {41, 100, 50}, {101, 127, 20}};
    const std::set<std::uint32_t> bad[4] = {
        {2, 40}, {41, 42, 43}, {102, 103, 104, 105, 106, 107, 108, 109}, {100, 126, 127}};
    const std::string job_text =
        std::string("{\"fpga\": ") + path.fpga + ", \"settings\": " +
        Settings(c.scheme, c.prefix, parts, c.extra) + ", \"image\": {\"random\": " +
        std::to_string(120 * kBlockBytes - 1000) + ", \"seed\": 3}, \"sockets\": " + Sockets(bad) +
        R"(, "steps": ["PowerUp", "Erase", "BlankCheck", "Program", "Verify", "Read", "PowerDown"],)" +
        R"( "window_blocks": 16, "read_dut": 4})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    JobRunner run(job, e2e::ShortDevice());
    const JobOutcome& o = run.run();

    EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    ASSERT_EQ(o.steps.size(), 8u);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, path.state_machine);
    EXPECT_TRUE(parttest::Logged(run.programmer().host(), "Not enough blocks in partition 2 on DUT2 \n"));

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  bad[d])
            << "DUT " << d + 1;
        const bool fails = d == 2;
        EXPECT_EQ(s.passed, !fails) << "DUT " << d + 1;
        if (fails) {
            ASSERT_EQ(s.failures.size(), 1u);
            EXPECT_EQ(s.failures[0].op, 6u);
            EXPECT_EQ(s.failures[0].address, 0u);
            EXPECT_EQ(s.failures[0].data, 1u);
        } else {
            EXPECT_TRUE(s.failures.empty()) << "DUT " << d + 1;
        }
        const std::vector<std::string> diff =
            e2e::Differences(run, d, Expected(image, parts, bad[d], !fails));
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;

    // The read-back of DUT 4 puts every data block at its image position.
    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    for (const Part& p : parts) {
        const std::size_t from = static_cast<std::size_t>(p.start) * kBlockBytes;
        const std::size_t to = std::min<std::size_t>(image.size(), (p.start + p.length) * kBlockBytes);
        EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(from),
                               image.begin() + static_cast<std::ptrdiff_t>(to),
                               buf.begin() + static_cast<std::ptrdiff_t>(from)))
            << "partition from " << p.start;
    }
}

const JobCase kCases[] = {
    {"GenericMPF", "0x74", "QMP", ""},
    {"SmpFixed", "0x75", "SMP",
     ", \"Fix Partition Start Block\": 1, \"SMP Partition 1 Fixed\": 0, \"SMP Partition 2 "
     "Fixed\": 0, \"SMP Partition 3 Fixed\": 0, \"SMP Partition 4 Fixed\": 0, \"SMP Partition 5 "
     "Fixed\": 0, \"SMP Partition 6 Fixed\": 0, \"SMP Partition 7 Fixed\": 0, \"SMP Partition 8 "
     "Fixed\": 0, \"SMP Partition 9 Fixed\": 0, \"SMP Partition 10 Fixed\": 0, \"SMP Partition 11 "
     "Fixed\": 0, \"SMP Partition 12 Fixed\": 0, \"SMP Partition 13 Fixed\": 0, \"SMP Partition 14 "
     "Fixed\": 0, \"SMP Partition 15 Fixed\": 0, \"SMP Partition 16 Fixed\": 0"},
};

// Four partitions, block 0 bad on DUT 1, and a host that refuses socket failures and returns
// from its errors. The framework's check fails DUT 1 ("Block 0 is bad"), the host refuses,
// and power-up raises its error; the other sockets are mapped and programmed as usual and
// pass. DUT 1 gets nothing of the image: its first selected block with data fails it once
// more, and it never passes.
TEST_P(PartitionJob, RefusedFrameworkFailureCostsTheOtherSocketsNothing) {
    const FpgaPath& path = std::get<0>(GetParam());
    const JobCase& c = std::get<1>(GetParam());
    const std::vector<Part> parts = {{1, 10, 8}, {11, 20, 8}, {21, 30, 8}, {31, 40, 8}};
    const std::set<std::uint32_t> bad[4] = {{0, 5}, {12}, {}, {35, 36}};
    const std::string job_text =
        std::string("{\"fpga\": ") + path.fpga + ", \"settings\": " +
        Settings(c.scheme, c.prefix, parts, c.extra) + ", \"image\": {\"random\": " +
        std::to_string(40 * kBlockBytes - 1000) + ", \"seed\": 4}, \"sockets\": " + Sockets(bad) +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown"], "window_blocks": 16,)" +
        R"( "error_mode": "return", "host": {"miscompare_answer": false}})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    JobRunner run(job, e2e::ShortDevice());
    const JobOutcome& o = run.run();

    ASSERT_EQ(o.errors.size(), 1u) << e2e::ErrorsText(o);
    EXPECT_EQ(o.errors[0].code, 553u);
    EXPECT_EQ(o.errors[0].text, "unexpected number or position of bad blocks see eventlog");
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    const sim::SimHost& host = run.programmer().host();
    EXPECT_TRUE(parttest::Logged(host, "Block 0 is bad on Skt4"));
    EXPECT_TRUE(parttest::Logged(host, "Image block 1 has no block on DUT1\n"));

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        const bool refused = d == 0;
        EXPECT_EQ(s.passed, !refused) << "DUT " << d + 1;
        if (refused) {
            ASSERT_EQ(s.failures.size(), 2u);
            for (const progsim::FailureRecord& f : s.failures) {
                EXPECT_EQ(f.op, 6u);
                EXPECT_EQ(f.address, 0u);
                EXPECT_EQ(f.data, 1u);
                EXPECT_FALSE(f.accepted);
            }
        } else {
            EXPECT_TRUE(s.failures.empty()) << "DUT " << d + 1;
        }
        const std::vector<std::string> diff =
            e2e::Differences(run, d, Expected(image, parts, bad[d], !refused));
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

INSTANTIATE_TEST_SUITE_P(Jobs, PartitionJob,
                         ::testing::Combine(::testing::ValuesIn(kFpgaPaths),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<FpgaPath, JobCase>>& i) {
                             return std::string(std::get<1>(i.param).name) + "_" +
                                    std::get<0>(i.param).name;
                         });

}  // namespace
