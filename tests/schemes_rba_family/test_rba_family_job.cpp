// Whole jobs of "Samsung GBBM" (0x11) and "CSI RBA No Map style" (0x3d) on the simulated
// programmer (a shortened copy of this build's device, through the job runner, the FPGA's state
// machine): PowerUp, Program, Verify and PowerDown on four sockets with bad blocks in the user
// area, on the map blocks, on block 48 and in the RBA. Every device's dump is compared page by
// page with the layout computed here, the map page and block 48's ECC page with bytes built
// from their formats with an ECC computed bit by bit in the test; the shared placement checker
// runs over every device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "GbbmMapRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using rbaref::BadSet;
using rbaref::Bytes;

// The runner of a job of scheme `id` with these settings, image and bad blocks.
struct Job {
    Job(const char* id, const std::string& areas, std::uint32_t image_bytes, const BadSet* bad)
        : spec(e2e::ParseJob(std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             R"(, "settings": {"Bad block handling type": ")" + id + "\", " + areas +
                             R"(}, "image": {"random": )" + std::to_string(image_bytes) +
                             R"(, "seed": 3}, "sockets": )" + e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})")),
          run(spec, e2e::ShortDevice()) {}
    progsim::JobSpec spec;
    progsim::JobRunner run;
};

// Socket d's listed blocks on the good blocks from `first` upward, ascending.
std::map<std::uint32_t, std::uint32_t> Replacements(const BadSet& bad, std::uint32_t first, std::uint32_t end) {
    const std::vector<std::uint32_t> r = rbaref::UpwardReplacements(bad, first, end);
    std::map<std::uint32_t, std::uint32_t> to;
    std::size_t j = 0;
    for (std::uint32_t b : bad) to[b] = r[j++];
    return to;
}

}  // namespace

// The user area from block 0 stepped over the RBA at 100 (10 blocks), the map page on page 0
// of the first map block (or its replacement), every other page of the two map blocks 0xFF.
TEST(RbaFamilyJob, SamsungGbbm) {
    const std::uint32_t kRba = 100, kRbaBlocks = 10, kUser = kBlocks - kRbaBlocks;
    const BadSet bad[4] = {{5}, {37, 100}, {25, 101, 115}, {}};
    Job j("0x11", R"("RBA area: Start block": 100, "RBA area: Number of blocks": 10)", 40 * kBlockBytes - 1000, bad);
    const progsim::JobOutcome& o = j.run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(j.run, o);
    const Bytes image = e2e::ImageOf(j.spec);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto to = Replacements(bad[d], kRba + 3, kRba + kRbaBlocks);
        auto place = [&](std::uint32_t b) { return bad[d].count(b) ? to.at(b) : b; };
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kUser; ++l) layout.push_back(place(rbaref::UserBlock(0, kRba, kRbaBlocks, l)));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        std::vector<std::uint32_t> repl;
        for (const auto& r : to) repl.push_back(r.second);
        const Bytes map = gbbmref::MapPage(bad[d], repl, kPageBytes, false);
        e.pages[place(kRba) * kPagesPerBlock] = map;
        EXPECT_EQ(j.run.programmer().nand(d)->page(place(kRba), 0), map);
        const std::vector<std::string> diff = e2e::Differences(j.run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 2's map went to the replacement of its bad map block.
    EXPECT_EQ(j.run.programmer().nand(1)->page(104, 0)[0], 0xFE);
    const std::vector<std::string> placement = e2e::CheckPlacement(j.run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// Logical blocks 0 to 92 (the device less 35) on their own numbers with the RBA at 93 (35
// blocks), the listed ones on the RBA's good blocks from its first block; page 0 of block 48
// with its spare ECC, also where block 48 is bad.
TEST(RbaFamilyJob, CsiRbaNoMap) {
    const std::uint32_t kRba = 93, kRbaBlocks = 35, kProgrammed = kBlocks - 35;
    const BadSet bad[4] = {{7, 48}, {95, 100}, {}, {3, 50, 94}};
    Job j("0x3d", R"("RBA area: Start block": 93, "RBA area: Number of blocks": 35, "UBA area: Start block": 0)",
          60 * kBlockBytes - 1000, bad);
    const progsim::JobOutcome& o = j.run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(j.run, o);
    const Bytes image = e2e::ImageOf(j.spec);
    Bytes page48(image.begin() + 48 * kBlockBytes, image.begin() + 48 * kBlockBytes + kPageBytes);
    rbaref::Ecc3(page48.data(), true, &page48[kMainBytes + 6]);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const auto to = Replacements(bad[d], kRba, kRba + kRbaBlocks);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kProgrammed; ++l) layout.push_back(bad[d].count(l) ? to.at(l) : l);
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        e.pages[layout[48] * kPagesPerBlock] = page48;
        EXPECT_EQ(j.run.programmer().nand(d)->page(layout[48], 0), page48);
        const std::vector<std::string> diff = e2e::Differences(j.run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 1: 7 and 48 on 93 and 94; DUT 4: 3 on 93, 50 on 95 past the bad 94.
    EXPECT_EQ(j.run.programmer().nand(0)->page(94, 0), page48);
    EXPECT_EQ(j.run.programmer().nand(3)->page(95, 0), Bytes(image.begin() + 50 * kBlockBytes,
                                                             image.begin() + 50 * kBlockBytes + kPageBytes));
    const std::vector<std::string> placement = e2e::CheckPlacement(j.run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
