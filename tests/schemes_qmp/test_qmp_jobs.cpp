// Whole jobs of two QMP members on the simulated programmer (a shortened copy of this build's
// device, through the job runner): Initialize, PowerUp, Erase, BlankCheck, Program, Verify and
// PowerDown. The devices carry the same marks for both jobs; each member's special mark
// record decides which blocks the power-up scan finds bad, so a block marked only where one
// record looks is bad for that member alone. The 64-entry record tests a unit past this
// device's 16-byte spare area, which the scan reads on from the next page's spare area.
// The devices' contents are checked page by page against the per-partition layout computed
// here, and by the shared placement checker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "schemes_partition/PartitionTestUtil.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPagesPerBlock;
using parttest::Part;
using parttest::RefPartitionBlock;

const std::uint32_t kSpare = 512;  // page offset of spare byte 0

// Spare bytes set to 0x00 on one page of a block.
struct Mark {
    std::uint32_t block, page;
    std::vector<std::uint32_t> spare;
};

// Marks on DUT 1 (socket index 0), on top of the factory mark (spare byte 5 of pages 0 and 1)
// of each block listed: block 10 with spare byte 0 of page 0 and spare byte 4 of page 1 (unit
// 20 of page 0's record); block 11 with spare bytes 14 and 15 of page 0; block 12 with spare
// byte 0 of page 0 only; block 45 with all of them. DUT 2 carries block 45's marks on block
// 70.
const std::vector<Mark> kMarks[4] = {
    {{10, 0, {0}}, {10, 1, {4}}, {11, 0, {14, 15}}, {12, 0, {0}}, {45, 0, {0, 14, 15}},
     {45, 1, {4}}},
    {{70, 0, {0, 14, 15}}, {70, 1, {4}}},
    {},
    {}};
const std::set<std::uint32_t> kFactory[4] = {{10, 11, 12, 45}, {70}, {}, {}};

const std::vector<Part> kParts = {{1, 40, 30}, {41, 100, 50}, {101, 127, 20}};

struct JobCase {
    const char* name;
    const char* scheme;
    const char* prefix;
    const char* extra;  // further settings
    e2e::FpgaPath path;
    std::set<std::uint32_t> bad[4];  // what the member's record finds
};

std::string Sockets() {
    std::string s = "[";
    for (unsigned d = 0; d < 4; ++d) {
        s += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) + ", \"bad_blocks\": [";
        bool first = true;
        for (std::uint32_t b : kFactory[d]) {
            s += std::string(first ? "" : ", ") + std::to_string(b);
            first = false;
        }
        s += "], \"bytes\": [";
        first = true;
        for (const Mark& m : kMarks[d]) {
            for (std::uint32_t o : m.spare) {
                s += std::string(first ? "" : ", ") + "{\"block\": " + std::to_string(m.block) +
                     ", \"page\": " + std::to_string(m.page) +
                     ", \"offset\": " + std::to_string(kSpare + o) + ", \"value\": 0}";
                first = false;
            }
        }
        s += "]}";
    }
    return s + "]";
}

std::string Settings(const JobCase& c) {
    std::string s = std::string("{\"Bad block handling type\": \"") + c.scheme +
                    "\", \"BB: max allowed\": 8";
    for (unsigned n = 0; n < 16; ++n) {
        const Part p = n < kParts.size()
                           ? kParts[n]
                           : Part{parttest::UNUSED, parttest::UNUSED, parttest::UNUSED};
        const std::string name = std::string(", \"") + c.prefix + " Partition " + std::to_string(n + 1) + " ";
        s += name + "Start\": " + std::to_string(p.start) + name + "End\": " +
             std::to_string(p.end) + name + "Length\": " + std::to_string(p.length);
    }
    return s + c.extra + "}";
}

// What socket d's device holds: the blocks the member finds bad keep their marks and nothing
// else; every other block is erased, and the data blocks hold the image's pages where the
// per-partition layout puts them (0xFF beyond the image's last byte).
e2e::ExpectedDevice Expected(const std::vector<std::uint8_t>& image, unsigned d,
                             const std::set<std::uint32_t>& bad) {
    std::vector<std::uint32_t> layout(kBlocks, BB_NO_BLOCK);
    for (const Part& p : kParts)
        for (std::uint32_t t = 0; t < p.length; ++t) layout[p.start + t] = RefPartitionBlock(bad, p, t);
    e2e::ExpectedDevice e = e2e::Expect(image, layout, bad);
    for (const Mark& m : kMarks[d])
        if (bad.count(m.block))
            for (std::uint32_t o : m.spare) e.pages[m.block * kPagesPerBlock + m.page][kSpare + o] = 0x00;
    return e;
}

class QmpJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(QmpJob, TheRecordDecidesWhichMarkedBlocksAreBad) {
    const JobCase& c = GetParam();
    const std::string job_text =
        std::string("{\"fpga\": ") + c.path.fpga + ", \"settings\": " + Settings(c) +
        ", \"image\": {\"random\": " + std::to_string(120 * kBlockBytes - 1000) +
        ", \"seed\": 5}, \"sockets\": " + Sockets() +
        R"(, "steps": ["PowerUp", "Erase", "BlankCheck", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 16})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();

    EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, c.path.state_machine);

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  c.bad[d])
            << "DUT " << d + 1;
        EXPECT_TRUE(s.passed) << "DUT " << d + 1;
        EXPECT_TRUE(s.failures.empty()) << "DUT " << d + 1;
        const std::vector<std::string> diff = e2e::Differences(run, d, Expected(image, d, c.bad[d]));
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, c.bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// "Qualcomm Multiple Partition style" with "Special BB Mark Valid" 1 and "Bad Block Marker
// Offset" 20 tests spare units 0, 5 and 20: blocks 10 and 45 (and 70 on DUT 2). "M30 Multiple
// Partition style" tests units 5, 14 and 15: blocks 11 and 45 (and 70). Block 12 is bad for
// neither.
const JobCase kCases[] = {
    {"QualcommMPF",
     "0x1a",
     "QMP",
     ", \"Special BB Mark Valid\": 1, \"Bad Block Marker Offset\": 20",
     e2e::kFpgaPaths[0],
     {{10, 45}, {70}, {}, {}}},
    {"M30MPF", "0x83", "M30", "", e2e::kFpgaPaths[1], {{11, 45}, {70}, {}, {}}},
};

INSTANTIATE_TEST_SUITE_P(Jobs, QmpJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.name) + "_" + i.param.path.name;
                         });

}  // namespace
