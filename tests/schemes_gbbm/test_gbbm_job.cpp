// One whole job of "Samsung GBBM style" on the simulated programmer (a shortened copy of this
// build's device, through the job runner, the FPGA's state machine): PowerUp, Program, Verify
// and PowerDown on four sockets, with bad blocks in the locked and unlocked areas, on the RBA
// start, on the last block and inside the RBA. Every device's dump is compared page by page
// with the layout and pages computed here (the ECC bit by bit); the shared placement checker
// runs over every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "GbbmRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlocks;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbmref::BadSet;
using gbbmref::Bytes;

const gbbmref::Areas kAreas = {118, 10, 0, 2, 20};
const std::uint32_t kUserBlocks = 118;  // the UBA from block 0 up to the RBA
const gbbmref::PartInfo kPartInfo = {0x47424D31, 0x2E303030, 0x00000102, 7, 9};

}  // namespace

TEST(GbbmJob, EverySocketHoldsTheImageAndItsSpecialBlocks) {
    const BadSet bad[4] = {{5, 30}, {118, 127}, {}, {3, 22, 121}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"J(, "settings": {"Bad block handling type": "0x3", "BB: max allowed": 20,)J" +
        R"J( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)J" +
        R"J( "OS: Start block": 2, "OS: Number of blocks": 20, "Partition Info Signature (first half)": "0x47424D31",)J" +
        R"J( "Partition Info Signature (second half)": "0x2E303030", "Partition Info version": "0x102",)J" +
        R"J( "Version Partition 0": 7, "Version Partition 1": 9},)J" +
        R"J( "image": {"random": )J" + std::to_string(kUserBlocks * kPagesPerBlock * kPageBytes) +
        R"J(, "seed": 5}, "sockets": )J" + e2e::SocketsJson(bad) +
        R"J(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})J";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const gbbmref::SocketLayout l = gbbmref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(gbbmref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const std::uint32_t ul = kAreas.unlocked();
        for (std::uint32_t k = 0; k < 5; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                Bytes page(kPageBytes, 0xFF);
                if (p == 0 && k == 0) page = gbbmref::MapPage(bad[d], l, ul, 0xFFFFFFFFu, kPageBytes, kMainBytes);
                if (p == 0 && k == 2) page = gbbmref::MapPage(bad[d], l, 0, ul, kPageBytes, kMainBytes);
                if (p == 0 && k == 4) page = gbbmref::PartInfoPage(kAreas, kPartInfo, kBlocks, kPageBytes, kMainBytes);
                e.pages[l.special[k] * kPagesPerBlock + p] = page;
            }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2: the UBMP one block up from the bad RBA start, listing the bad RBA start and the bad
    // last block as their own replacements; the partition info page below the bad last block,
    // "GBM1" ".000" as the host wrote them.
    const Bytes info = run.programmer().nand(1)->page(126, 0);
    EXPECT_EQ(Bytes(info.begin(), info.begin() + 12), (Bytes{'G', 'B', 'M', '1', '.', '0', '0', '0', 0x02, 0x01, 0, 0}));
    const Bytes ubmp = run.programmer().nand(1)->page(119, 0);
    EXPECT_EQ(Bytes(ubmp.begin(), ubmp.begin() + 14), (Bytes{0xFE, 0xFD, 0x01, 0x00, 118, 0, 118, 0, 127, 0, 127, 0, 0xFF, 0xFF}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
