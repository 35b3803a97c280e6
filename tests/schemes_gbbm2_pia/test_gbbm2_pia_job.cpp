// One whole job of "Samsung GBBM2 PIA For File" on the simulated programmer (a shortened copy of
// this build's device, through the job runner, the FPGA's state machine, a host that ends an
// operation in any error it is given): PowerUp, Program, Verify and PowerDown on four sockets,
// 31 partitions given in bytes, bad blocks in the locked and unlocked areas, on the RBA start,
// on the last block and inside the RBA. Every device's dump is compared page by page with the
// layout and control pages computed here (the partition table page from the settings, the ECC
// bit by bit); the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "PiaRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using piaref::Partition;

const gbbm2ref::Areas kAreas = {118, 10, 0, 13};
const std::uint32_t kUserBlocks = 118;  // the UBA from block 0 up to the RBA
const std::uint32_t kBlockMainBytes = 16384;

}  // namespace

TEST(Gbbm2PiaJob, EverySocketHoldsTheImageAndItsControlBlocks) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    std::vector<Partition> parts;
    std::string settings;
    for (std::uint32_t n = 1; n <= 31; ++n) {
        // Partition 1 from block 0; the others from block 3n, a few bytes past the block's start.
        const Partition p = {0x1000 + n, n % 3, n == 1 ? 0 : 3 * n * kBlockMainBytes + n, (n + 1) * kBlockMainBytes};
        parts.push_back(p);
        const std::uint32_t v[4] = {p.id, p.attribute, p.start, p.length};
        const char* f[4] = {"ID", "Attribute", "Start", "Length"};
        for (int i = 0; i < 4; ++i) settings += ", \"" + piaref::Setting(n, f[i]) + "\": " + std::to_string(v[i]);
    }
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x3f", "BB: max allowed": 20,)" +
        R"( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)" +
        R"( "Unlocked area: Start block": 13, "Partition Table Format start size": 1)" + settings +
        R"(}, "image": {"random": )" + std::to_string(kUserBlocks * kPagesPerBlock * kPageBytes) +
        R"(, "seed": 12}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    const Bytes xsr = piaref::XsrMain(parts, kBlockMainBytes, 512);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const gbbm2ref::SocketLayout l = gbbm2ref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(gbbm2ref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const gbbm2ref::GeneratedPages pages =
            piaref::Generate(gbbm2ref::Form::Small8, kAreas, kBlocks, kPagesPerBlock, bad[d], l, xsr, false);
        const std::uint32_t blocks[3] = {l.upcb1, l.upcb2, l.lpcb};
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
                e.pages[blocks[k] * kPagesPerBlock + p] = piaref::ServedPage(gbbm2ref::Form::Small8, pages, k, p);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2: the LPCB below the bad last block, its pages 2 and 3 the partition table: 31
    // entries, partition 2 from block 6 for 3 blocks.
    const Bytes table = run.programmer().nand(1)->page(126, 2);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 16),
              (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 31, 0, 0, 0}));
    EXPECT_EQ(Bytes(table.begin() + 32, table.begin() + 48),
              (Bytes{0x02, 0x10, 0, 0, 2, 0, 0, 0, 6, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(run.programmer().nand(1)->page(126, 3), table);
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
