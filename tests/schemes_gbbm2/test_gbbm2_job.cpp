// One whole job of "Samsung GBBM2" on the simulated programmer (a shortened copy of this build's
// device, through the job runner, the FPGA's state machine): PowerUp, Program, Verify and
// PowerDown on four sockets, with bad blocks in the locked and unlocked areas, on the RBA start,
// on the last block and inside the RBA. Every device's dump is compared page by page with the
// layout and control pages computed here (the ECC bit by bit); the shared placement checker
// runs over every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Gbbm2Ref.h"
#include "Programmer.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;

const gbbm2ref::Areas kAreas = {118, 10, 0, 13};
const std::uint32_t kUserBlocks = 118;  // the UBA from block 0 up to the RBA
// The image holds the user blocks, then the control blocks' own image (the LPCB's pages 2 and 3
// come from its last block).

}  // namespace

TEST(Gbbm2Job, EverySocketHoldsTheImageAndItsControlBlocks) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x21", "BB: max allowed": 20,)" +
        R"( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)" +
        R"( "Unlocked area: Start block": 13, "OS: Start block": 0, "OS: Number of blocks": 0},)" +
        R"( "image": {"random": )" + std::to_string((kUserBlocks + 3) * kPagesPerBlock * kPageBytes) +
        R"(, "seed": 11}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    auto imagePage = [&](std::uint32_t l, std::uint32_t p) {
        const auto from = image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
        return Bytes(from, from + kPageBytes);
    };
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const gbbm2ref::SocketLayout l = gbbm2ref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(gbbm2ref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const gbbm2ref::GeneratedPages pages =
            gbbm2ref::Generate(gbbm2ref::Form::Small8, kAreas, kBlocks, kPagesPerBlock, bad[d], l, false);
        const std::uint32_t blocks[3] = {l.upcb1, l.upcb2, l.lpcb};
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
                e.pages[blocks[k] * kPagesPerBlock + p] = gbbm2ref::ServedPage(
                    gbbm2ref::Form::Small8, pages, k, p, imagePage(kUserBlocks + 2, p));
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2: the UPCBs one block up from the bad RBA start, the LPCB below the bad last block.
    const Bytes upcb = run.programmer().nand(1)->page(119, 0), lpcb = run.programmer().nand(1)->page(126, 0);
    EXPECT_EQ(Bytes(upcb.begin(), upcb.begin() + 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 120, 0}));
    EXPECT_EQ(Bytes(lpcb.begin(), lpcb.begin() + 12), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 126, 0}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
