// One whole job of "Samsung RBA style" on the simulated programmer (a shortened copy of this
// build's device, through the job runner, the FPGA's state machine): PowerUp, Program, Verify
// and PowerDown on four sockets, with bad blocks in the user area, in the reserve and on each
// map block. Every device's dump is compared page by page with the layout computed here, its
// map pages with bytes built from the format with an ECC computed bit by bit in the test; the
// shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "RbaRef.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using rbaref::BadSet;
using rbaref::Bytes;

const std::uint32_t kRba = 100, kRbaBlocks = 10;
const std::uint32_t kUserBlocks = kBlocks - kRbaBlocks;  // the UBA from block 0
const std::uint32_t kImageBytes = 40 * kBlockBytes - 1000;

}  // namespace

TEST(RbaJob, EverySocketHoldsTheImageAndItsMapPages) {
    const BadSet bad[4] = {{5, 6}, {30, 101, 104}, {}, {39, 100, 120}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x2", "BB: max allowed": 8,)" +
        R"( "RBA area: Start block": 100, "RBA area: Number of blocks": 10, "UBA area: Start block": 0},)" +
        R"( "image": {"random": )" + std::to_string(kImageBytes) + R"(, "seed": 7}, "sockets": )" +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    ASSERT_NE(run.programmer().sm(), nullptr);

    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        // The listed blocks, ascending, on the good blocks from RBA start + 3 upward.
        const std::vector<std::uint32_t> repl = rbaref::UpwardReplacements(bad[d], kRba + 3, kRba + kRbaBlocks);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[d]) to[b] = repl[j++];
        auto place = [&](std::uint32_t b) { return bad[d].count(b) ? to.at(b) : b; };
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kUserBlocks; ++l)
            layout.push_back(place(rbaref::UserBlock(0, kRba, kRbaBlocks, l)));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        // Both map copies: page 0 the map page, the other pages programmed 0xFF.
        const Bytes map = rbaref::RbaMapPage(bad[d], repl, kPageBytes);
        for (std::uint32_t copy = 0; copy < 2; ++copy) {
            const std::uint32_t b = place(kRba + copy);
            e.pages[b * kPagesPerBlock] = map;
            EXPECT_EQ(run.programmer().nand(d)->page(b, 0), map) << "map copy " << copy << " on " << b;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2's copy 1 and DUT 4's copy 0 went to the replacements of their bad map blocks.
    EXPECT_EQ(run.programmer().nand(1)->page(105, 0)[0], 0xFD);
    EXPECT_EQ(run.programmer().nand(3)->page(104, 0)[0], 0xFD);
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
