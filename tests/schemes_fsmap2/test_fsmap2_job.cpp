// One whole "File System Map ver2" job on four sockets, on this build's device and on the 16-bit
// small-page test device, each shortened to 1024 blocks (the reserve: blocks 1004 to 1023),
// through the job runner on the FPGA's state machine. The host selects the image's 48 blocks
// for programming. PowerUp, Program, Verify and PowerDown: every device's content is compared
// page by page with the layout and block 0's table computed here (FsMap2Ref.h): the same bytes
// on both buses (the simulated devices keep a 16-bit word as the host's memory does, high byte
// first); the replacements and block 0's entries are checked byte for byte; the shared
// placement checker runs over every device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "FsMap2Ref.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using fsmapref::BadSet;
using fsmapref::Bytes;

const std::uint32_t kDevBlocks = 1024;
const std::uint32_t kImageBlocks = 48;

struct Device {
    const char* name;
    bool x16;            // a 16-bit bus
    std::uint32_t mark;  // factory-mark byte of pages 0 and 1 (x16: and the next one)
};
const Device kDevices[] = {{"this-build", false, 517}, {"small-page-x16", true, 512}};

// What a device holds: the factory marks, the image's first 48 logical blocks where the layout
// puts them, block 0's page 0 with the table; everything else erased.
e2e::ExpectedDevice Expected(const Device& dev, const Bytes& image, const BadSet& bad) {
    e2e::ExpectedDevice e;
    e.pages.assign(std::size_t{kDevBlocks} * kPagesPerBlock, Bytes(kPageBytes, 0xFF));
    for (std::uint32_t b : bad)
        for (std::uint32_t p : {0u, 1u}) {
            e.pages[b * kPagesPerBlock + p][dev.mark] = 0x00;
            if (dev.x16) e.pages[b * kPagesPerBlock + p][dev.mark + 1] = 0x00;
        }
    for (std::uint32_t l = 0; l < kImageBlocks; ++l) {
        const std::uint32_t to = fsmapref::Block(bad, kDevBlocks, l);
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            const auto from =
                image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
            Bytes page(from, from + kPageBytes);
            if (l == 0 && p == 0)
                page = fsmapref::Page0(page, fsmapref::Table(bad, kDevBlocks), kMainBytes);
            e.pages[to * kPagesPerBlock + p] = page;
        }
    }
    return e;
}

}  // namespace

TEST(FsMap2Job, EverySocketHoldsTheImageWithItsReplacementsAndTable) {
    // DUT 1: the format's 5 and 4017 case moved to this device's reserve; DUT 2: 5 with the
    // reserve's first block bad; DUT 3: bad blocks in the image, beyond it and a run at the
    // reserve's start; DUT 4: none.
    const BadSet bad[4] = {{5, 1005}, {5, 1004}, {3, 17, 40, 700, 1004, 1005, 1006}, {}};
    for (const Device& dev : kDevices) {
        SCOPED_TRACE(dev.name);
        const std::string text =
            std::string("{\"device\": \"") + dev.name + "\", \"fpga\": " + e2e::kFpgaPaths[1].fpga +
            R"(, "settings": {"Bad block handling type": "0x31", "BB: max allowed": 20},)" +
            R"( "image": {"random": )" + std::to_string(kImageBlocks * kBlockBytes - 700) +
            R"(, "seed": 11}, "sockets": )" + e2e::SocketsJson(bad) +
            R"(, "select": {"program": [[0, 47]]},)" +
            R"( "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 64})";
        const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
        progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
        const progsim::JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
        e2e::ExpectCleanRun(run, o);
        ASSERT_NE(run.programmer().sm(), nullptr);
        EXPECT_EQ(run.programmer().nand(0)->geometry().bus_width, dev.x16 ? 16u : 8u);

        Bytes image = e2e::ImageOf(job);
        image.resize(std::size_t{kImageBlocks} * kBlockBytes, 0xFF);  // 0xFF after its last byte
        for (unsigned d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            const std::vector<std::string> diff =
                e2e::Differences(run, d, Expected(dev, image, bad[d]));
            EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
        }
        // Block 0's entries as the format gives them: 5 -> 1004 (EC 03), 5 -> 1005 (ED 03); 3, 17,
        // 40 and 700 -> 1007 to 1010; 1005 and the run at 1004 have none.
        const Bytes entries[4] = {{0x05, 0x00, 0xEC, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0x05, 0x00, 0xED, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0x03, 0x00, 0xEF, 0x03, 0x11, 0x00, 0xF0, 0x03, 0x28, 0x00,
                                   0xF1, 0x03, 0xBC, 0x02, 0xF2, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                                  {0xFF, 0xFF, 0xFF, 0xFF}};
        for (unsigned d = 0; d < 4; ++d) {
            const Bytes page0 = run.programmer().nand(d)->page(0, 0);
            EXPECT_TRUE(std::equal(entries[d].begin(), entries[d].end(), page0.begin() + 12))
                << "DUT " << d + 1;
        }
        // The replacements hold their logical blocks: DUT 1's block 5 on 1004, DUT 3's 40 on 1009.
        const auto page_of = [&](std::uint32_t l, std::uint32_t p) {
            const auto from =
                image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
            return Bytes(from, from + kPageBytes);
        };
        EXPECT_EQ(run.programmer().nand(0)->page(1004, 7), page_of(5, 7));
        EXPECT_EQ(run.programmer().nand(2)->page(1009, 31), page_of(40, 31));
        EXPECT_EQ(run.programmer().nand(2)->page(1010, 0),
                  Bytes(kPageBytes, 0xFF));  // 700: not selected

        const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kDevBlocks);
        EXPECT_TRUE(placement.empty()) << placement[0];
    }
}
