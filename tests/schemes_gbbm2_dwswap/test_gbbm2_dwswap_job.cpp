// Whole jobs of the GBBM2 schemes for targets of the other byte order on the simulated
// programmer (a shortened copy of this build's device, through the job runner): PowerUp,
// Program, Verify and PowerDown on four sockets with bad blocks in the locked and unlocked
// areas, on the RBA start, on the last block and inside the RBA. Every device's dump is compared
// page by page with the layout and pages computed here; the shared placement checker runs over
// every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Dw22Ref.h"
#include "DwSwapRef.h"
#include "E2eRig.h"
#include "Programmer.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;

const gbbm2ref::Areas kAreas = {118, 10, 0, 13};
const std::uint32_t kUserBlocks = 118;

std::string JobText(const char* id, const BadSet* bad, std::uint32_t image_blocks, const std::string& extra) {
    return std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + R"(, "settings": {"Bad block handling type": ")" +
           id + R"(", "BB: max allowed": 20,)" +
           R"( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)" +
           R"( "Unlocked area: Start block": 13)" + extra + R"(}, "image": {"random": )" +
           std::to_string(image_blocks * kPagesPerBlock * kPageBytes) + R"(, "seed": 12}, "sockets": )" +
           e2e::SocketsJson(bad) + R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
}

}  // namespace

TEST(Gbbm2DwSwapJob, EverySocketHoldsTheImageAndItsSwappedControlBlocks) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    const progsim::JobSpec job =
        e2e::ParseJob(JobText("0x22", bad, kUserBlocks + 3, R"(, "OS: Start block": 0, "OS: Number of blocks": 0)"));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    auto imagePage = [&](std::uint32_t l, std::uint32_t p) {
        const auto from = image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
        return Bytes(from, from + kPageBytes);
    };
    const dwswapref::Form form = {512, kPageBytes, true, false};
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const gbbm2ref::SocketLayout l = gbbm2ref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(gbbm2ref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const std::uint32_t blocks[3] = {l.upcb1, l.upcb2, l.lpcb};
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
                e.pages[blocks[k] * kPagesPerBlock + p] =
                    dwswapref::Served(form, k, p, kAreas, bad[d], l, false, imagePage(kUserBlocks + 2, p));
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2: UPCB#1 one block up from the bad RBA start names UPCB#2 (120) high byte first.
    const Bytes upcb = run.programmer().nand(1)->page(119, 0);
    EXPECT_EQ(Bytes(upcb.begin(), upcb.begin() + 12), (Bytes{'C', 'O', 'L', 'U', 'H', 'C', 'P', 'K', 0, 120, 0, 1}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// The GBBM 2.2 form: six control blocks, 31 partitions (the table fills its 512 bytes); the user
// blocks hold the image with spare bytes 4 and 5 exchanged.
TEST(Gbbm2DwSwapJob, TheGbbm22FormHoldsItsImageAndControlBlocks) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    std::vector<dw22ref::Partition> parts;
    std::string settings = R"(, "Partition Table Format start size": 0)";
    for (std::uint32_t n = 1; n <= 31; ++n) {
        const dw22ref::Partition p = {0x2000 + n, n % 2, n == 1 ? 0 : 4 * n, 4};
        parts.push_back(p);
        const std::uint32_t v[4] = {p.id, p.attribute, p.start, p.length};
        const char* f[4] = {"ID", "Attribute", "Start", "Length"};
        for (int i = 0; i < 4; ++i) settings += ", \"" + piaref::Setting(n, f[i]) + "\": " + std::to_string(v[i]);
    }
    const progsim::JobSpec job = e2e::ParseJob(JobText("0x84", bad, kUserBlocks + 6, settings));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    const Bytes xsr = dw22ref::Xsr(parts, 512);
    const dw22ref::Form form = {512, kPageBytes, true, false};
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const dw22ref::SocketLayout l = dw22ref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(dw22ref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                Bytes& page = e.pages[layout[lb] * kPagesPerBlock + p];
                page = dw22ref::ExchangedImage(page, 512);
            }
        const std::vector<Bytes> pages = dw22ref::Generate(form, kAreas, kBlocks, kPagesPerBlock, bad[d], l, xsr, 0);
        for (std::uint32_t k = 0; k < 6; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
                e.pages[l.ctl[k] * kPagesPerBlock + p] = dw22ref::Served(form, pages, k, p);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2: the UPCB pages on 121 (118 bad), naming 122; the partition table on 126 (127 bad).
    const Bytes upcb = run.programmer().nand(1)->page(121, 0);
    EXPECT_EQ(Bytes(upcb.begin(), upcb.begin() + 12), (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0, 1, 0, 122}));
    const Bytes table = run.programmer().nand(1)->page(126, 2);
    EXPECT_EQ(Bytes(table.begin() + 8, table.begin() + 16), (Bytes{0x00, 0x01, 0x10, 0x00, 0, 0, 0, 31}));
    EXPECT_EQ(Bytes(table.begin() + 496, table.begin() + 512),
              (Bytes{0, 0, 0x20, 31, 0, 0, 0, 1, 0, 0, 0, 124, 0, 0, 0, 4}));
}
