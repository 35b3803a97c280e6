// One whole job of "GBBM3 For FSR" on the simulated programmer: the job runner's 16-bit device
// of 2048-word pages ("large-page-x16-4k"), shortened to 64 blocks and split into two dies of
// 32, a small program selection, four sockets with bad blocks in the user blocks and in the
// pools. Every socket passes; the control pages lie on the control blocks the pools give, the
// replaced blocks' data on their replacements, and the shared placement checker runs over the
// devices' contents.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Image.h"
#include "Programmer.h"

namespace {

const std::uint32_t kBlocks = 64;
const std::uint32_t kPages = 64;
const std::uint32_t kPageBytes = 4096 + 128;
const std::uint32_t kBlockBytes = kPages * kPageBytes;

using Bytes = std::vector<std::uint8_t>;

Bytes ImagePage(const Bytes& image, std::uint32_t logical, std::uint32_t page) {
    const std::size_t at = (static_cast<std::size_t>(logical) * kPages + page) * kPageBytes;
    return Bytes(image.begin() + at, image.begin() + at + kPageBytes);
}

}  // namespace

// Per die (B 32, R 4, MLC reserve 2, last SLC block 15): pool 11..18, its MLC part from 16;
// logical 0..10 on themselves, 11..23 on 19..31, control positions 24..27, pool positions
// 28..31.
TEST(Gbbm3FsrE2e, TwoDieJobOnTheLargeX16Device) {
    // DUT 1: SLC user 5, pool 12 (die 0). DUT 3: MLC user 52 (die 1, logical 44). DUT 4: pool
    // end 50 (die 1).
    const std::set<std::uint32_t> bad[4] = {{5, 12}, {}, {52}, {3, 50}};
    const std::string job_text =
        std::string("{\"device\": \"large-page-x16-4k\", \"fpga\": ") + e2e::kFpgaPaths[0].fpga +
        R"(, "settings": {"Bad block handling type": "0x91", "BB: max allowed": 4,)"
        R"( "Number Of Dies in Device": 2, "Num Of ReservedBlks in Die": 4, "Partitions Num": 1,)"
        R"( "Lock Tighten Partitions Num": 0, "Num Of SLC Block in Die": 11,)"
        R"( "Partition 0 nAttr": 5, "Partition 0 nStartVun": 0, "Partition 0 nNumOfUnits": 24,)"
        R"( "Partition 0 nImageSize": 0, "Last SLC Pbn In 1st Die": 15,)"
        R"( "Num Of MLC ReservedBlks in Die": 2}, "options": {"8": 0},)"
        R"( "image": {"random": )" + std::to_string(48 * kBlockBytes) +
        R"(, "seed": 3}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "select": {"program": [[0, 7], [40, 47]]},)"
        R"( "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 8})";
    const progsim::JobSpec job = e2e::ParseJob(job_text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = progsim::build_image(
        job.image, progsim::DeviceGeometry{kBlocks, kPages, 4096, 128, kBlocks});
    // DUT 1: control blocks 11, 13, 14 and 18; 5 -> 15. DUT 3: die 1's MLC part 48..50, 52 -> 49.
    EXPECT_EQ(run.programmer().nand(0)->page(15, 3), ImagePage(image, 5, 3));
    EXPECT_EQ(run.programmer().nand(2)->page(49, 3), ImagePage(image, 44, 3));
    EXPECT_EQ(run.programmer().nand(0)->page(6, 3), ImagePage(image, 6, 3));
    // The header pages, exchanged for a host without the hardware swap: "LPCH" on control
    // block 0, "UPCH" on control block 1, as the flash software reads 16-bit words.
    const struct {
        unsigned dut;
        std::uint32_t block;
        Bytes sig;
    } headers[] = {{0, 11, {0x50, 0x4C, 0x48, 0x43}}, {0, 13, {0x50, 0x55, 0x48, 0x43}},
                   {3, 43, {0x50, 0x4C, 0x48, 0x43}}, {3, 44, {0x50, 0x55, 0x48, 0x43}}};
    for (const auto& h : headers) {
        const Bytes p = run.programmer().nand(h.dut)->page(h.block, 0);
        EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), h.sig) << "DUT " << h.dut + 1 << " " << h.block;
    }
    // DUT 4 die 1: control block 3 one below the bad pool end, on 49; 2 on 45: erased.
    for (std::uint32_t b : {45u, 49u})
        for (std::uint32_t p = 0; p < kPages; ++p)
            EXPECT_EQ(run.programmer().nand(3)->store().stored(b * kPages + p), nullptr) << b;
    const std::vector<std::string> placement =
        e2e::CheckPlacement(run, image, bad, kBlocks, e2e::PageShape{kPages, kPageBytes, 4096});
    EXPECT_TRUE(placement.empty()) << placement[0];
}
