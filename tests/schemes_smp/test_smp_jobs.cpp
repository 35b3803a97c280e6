// A whole job of the SMP member with a boot partition on the simulated programmer (a
// shortened copy of this build's device, through the job runner, on the accelerated FPGA):
// Initialize, PowerUp, Erase, BlankCheck, Program, Verify and PowerDown. Partition 1 (blocks 0
// to 3) is the boot partition: on each socket its good blocks but a last spare one hold copies
// of the image's first block; partitions 2 and 3 hold their data on the partition's good
// blocks, their tails erased. The devices are checked page by page against that layout,
// computed here, and by the shared placement checker.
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

// In blocks; the job gives them in pages (32 per block). Partition 3's Length is 1900 pages:
// 60 blocks rounded up.
const Part kBoot = {0, 3, 3};
const std::vector<Part> kData = {{4, 63, 50}, {64, 127, 60}};

std::string Settings() {
    std::string s = R"({"Bad block handling type": "0x78", "BB: max allowed": 8, "SMP Partition Number": 3)";
    const Part pages[] = {{0, 127, 128}, {128, 2047, 1600}, {2048, 4095, 1900}};
    for (unsigned n = 0; n < 3; ++n) {
        const std::string name = ", \"SMP Partition " + std::to_string(n + 1) + " ";
        s += name + "Start\": " + std::to_string(pages[n].start) + name + "End\": " +
             std::to_string(pages[n].end) + name + "Length\": " + std::to_string(pages[n].length);
    }
    return s + "}";
}

// What socket d's device holds: the boot partition's placed blocks each a copy of image block
// 0, every data block of partitions 2 and 3 on the block the per-partition layout gives (0xFF
// beyond the image's last byte), the factory marks of the bad blocks, erased pages elsewhere.
e2e::ExpectedDevice Expected(const std::vector<std::uint8_t>& image, const std::set<std::uint32_t>& bad) {
    std::vector<std::uint32_t> layout(kBlocks, BB_NO_BLOCK);
    for (const Part& p : kData)
        for (std::uint32_t t = 0; t < p.length; ++t) layout[p.start + t] = RefPartitionBlock(bad, p, t);
    e2e::ExpectedDevice e = e2e::Expect(image, layout, bad);
    for (std::uint32_t t = 0; t < kBoot.length; ++t) {
        const std::uint32_t to = RefPartitionBlock(bad, kBoot, t);
        for (std::uint32_t pg = 0; pg < kPagesPerBlock; ++pg) {
            const auto from = image.begin() + static_cast<std::ptrdiff_t>(pg * e2e::kPageBytes);
            std::copy(from, from + e2e::kPageBytes, e.pages[to * kPagesPerBlock + pg].begin());
        }
    }
    return e;
}

// DUT 1 with a bad block in the boot partition (its copies on blocks 0, 2 and 3), DUT 2 with
// one there and one in partition 3, DUT 4 with bad blocks in partition 2 (one at its End).
TEST(SmpJob, BootCopiesAndPartitionsOnFourSockets) {
    const std::set<std::uint32_t> bad[4] = {{1}, {2, 70}, {}, {10, 63}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + ", \"settings\": " + Settings() +
        ", \"image\": {\"random\": " + std::to_string(120 * kBlockBytes - 1000) +
        ", \"seed\": 8}, \"sockets\": " + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "BlankCheck", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 16})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    e2e::ExpectCleanRun(run, o);

    const std::vector<std::uint8_t> image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  bad[d])
            << "DUT " << d + 1;
        const std::vector<std::string> diff = e2e::Differences(run, d, Expected(image, bad[d]));
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

}  // namespace
