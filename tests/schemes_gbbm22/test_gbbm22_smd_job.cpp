// One whole job of "GBBM v2.2 for SMD Image Format" on the simulated programmer (a shortened copy
// of this build's device, through the job runner, the FPGA's software path, a host that ends an
// operation in any error it is given): PowerUp, Program, Verify and PowerDown on four sockets,
// three partitions, the EPIA settings and texts, bad blocks in the locked and unlocked areas, on
// the RBA start, on the last block and inside the RBA. Every device's dump is compared page by
// page with the layout and control pages computed here; the shared placement checker runs over
// every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "SmdRef.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using piaref::Partition;

const gbbm2ref::Areas kAreas = {118, 10, 0, 13};
const std::uint32_t kUserBlocks = 118;  // the UBA from block 0 up to the RBA

}  // namespace

TEST(Gbbm22SmdJob, EverySocketHoldsTheImageAndItsControlBlocks) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    const std::vector<Partition> parts = {{0x10, 1, 0, 40}, {0x20, 0, 40, 50}, {0x30, 2, 90, 28}};
    std::string settings;
    for (std::uint32_t n = 1; n <= parts.size(); ++n) {
        const Partition& p = parts[n - 1];
        const std::uint32_t v[4] = {p.id, p.attribute, p.start, p.length};
        const char* f[4] = {"ID", "Attribute", "Start", "Length"};
        for (int i = 0; i < 4; ++i) settings += ", \"" + piaref::Setting(n, f[i]) + "\": " + std::to_string(v[i]);
    }
    const smdref::Info info = {0x5EED, 0x1234, "SMD image, board rev B", std::string(260, 'z')};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[0].fpga +
        R"(, "settings": {"Bad block handling type": "0x5f", "BB: max allowed": 20,)" +
        R"( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)" +
        R"( "Unlocked area: Start block": 13, "NumOfPartEntry": 3, "EPIAID": 24301, "EPIASize": 4660)" +
        settings + R"(}, "text_settings": {"EPIAInf1": ")" + info.t1 + R"(", "EPIAInf2": ")" + info.t2 +
        R"("}, "image": {"random": )" + std::to_string(kUserBlocks * kPagesPerBlock * kPageBytes) +
        R"(, "seed": 5}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    const Bytes xsr = piaref::XsrMain(parts, 1, 512);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const smdref::Layout l = smdref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(smdref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const std::vector<Bytes> pages =
            smdref::Generate(smdref::Form::Small8, kAreas, kBlocks, kPagesPerBlock, bad[d], l, xsr, info, false);
        for (std::uint32_t k = 0; k < 6; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
                e.pages[l.blk[k] * kPagesPerBlock + p] = smdref::Served(smdref::Form::Small8, pages, k, p);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 4: the bad block 120 moves the second UPCB to 122; the first UPCB, on 121, names it.
    const Bytes header = run.programmer().nand(3)->page(121, 0);
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 20),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 122, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
