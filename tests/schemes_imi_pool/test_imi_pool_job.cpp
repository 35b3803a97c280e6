// One whole job each of "Imi RBA" and "Spare Pool Scheme" on the simulated programmer (a
// shortened copy of this build's device, through the job runner, the FPGA's state machine):
// PowerUp, Program, Verify and PowerDown on four sockets with bad blocks in the user area and in
// the reserve. Every device's dump is compared page by page with the layout computed here: the
// IMI table page with a spare image computed bit by bit in the test, the pool's marked pages
// from the mark's definition. The shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "ImiRef.h"
#include "Programmer.h"
#include "schemes_replacement/RbaRef.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using imiref::BadSet;
using imiref::Bytes;

// Runs the job with these settings over four sockets with the bad blocks `bad`.
const progsim::JobOutcome& RunJob(std::unique_ptr<progsim::JobRunner>& run, progsim::JobSpec& job,
                               const std::string& settings, const BadSet bad[4], std::uint32_t image_bytes) {
    const std::string text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             R"(, "settings": {"BB: max allowed": 8, )" + settings + R"(},)" +
                             R"( "image": {"random": )" + std::to_string(image_bytes) +
                             R"(, "seed": 5}, "sockets": )" + e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    job = e2e::ParseJob(text);
    run.reset(new progsim::JobRunner(job, e2e::ShortDevice()));
    return run->run();
}

}  // namespace

TEST(ImiPoolJob, ImiRbaTablePagesAndReplacements) {
    const std::uint32_t kTop = 127, kRbaBlocks = 8, kUser = kBlocks - kRbaBlocks;
    const BadSet bad[4] = {{5, 6}, {30, 126, 127}, {}, {3, 39, 120}};
    std::unique_ptr<progsim::JobRunner> run;
    progsim::JobSpec job;
    const progsim::JobOutcome& o =
        RunJob(run, job,
            R"("Bad block handling type": "0x28", "RBA area: Start block": 127, "RBA area: Number of blocks": 8)",
            bad, 40 * kBlockBytes - 1000);
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(*run, o);
    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<std::uint32_t> repl = imiref::DownwardReplacements(bad[d], kTop, kTop + 1 - kRbaBlocks);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[d]) to[b] = repl[j++];
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kUser; ++l) layout.push_back(bad[d].count(l) ? to.at(l) : l);
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const Bytes table = imiref::RnPage(bad[d], repl, kPageBytes);
        e.pages[kPagesPerBlock - 1] = table;
        EXPECT_EQ(run->programmer().nand(d)->page(0, kPagesPerBlock - 1), table);
        const std::vector<std::string> diff = e2e::Differences(*run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(*run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

TEST(ImiPoolJob, SparePoolMarksAndReplacements) {
    const std::uint32_t kPool = 100, kPoolBlocks = 10, kUser = kBlocks - kPoolBlocks;
    const BadSet bad[4] = {{5, 6}, {30, 101, 104}, {}, {39, 100, 120}};
    std::unique_ptr<progsim::JobRunner> run;
    progsim::JobSpec job;
    const progsim::JobOutcome& o =
        RunJob(run, job,
            R"("Bad block handling type": "0x44", "RBA area: Start block": 100, "RBA area: Number of blocks": 10,)"
            R"( "UBA area: Start block": 0)",
            bad, kUser * kBlockBytes);
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(*run, o);
    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<std::uint32_t> repl = rbaref::UpwardReplacements(bad[d], kPool, kPool + kPoolBlocks);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[d]) to[b] = repl[j++];
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kUser; ++l) {
            const std::uint32_t b = rbaref::UserBlock(0, kPool, kPoolBlocks, l);
            layout.push_back(bad[d].count(b) ? to.at(b) : b);
        }
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        // Page 2 of every block at or above the pool start: the mark, low byte first (the job's
        // option 8 is 0).
        for (std::uint32_t l = 0; l < kUser; ++l) {
            if (layout[l] < kPool) continue;
            Bytes& page = e.pages[layout[l] * kPagesPerBlock + 2];
            page = imiref::Marked(page, kMainBytes, l, false);
        }
        const std::vector<std::string> diff = e2e::Differences(*run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 1's logical 5 went to the pool's first block with its mark.
    EXPECT_EQ(imiref::Slice(run->programmer().nand(0)->page(100, 2), kMainBytes, 4),
              (Bytes{0x05, 0x00, 0x00, 0x00}));
    const std::vector<std::string> placement = e2e::CheckPlacement(*run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
