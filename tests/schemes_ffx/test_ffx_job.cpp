// One whole job of the second "Datalight FlashFX Pro 1.11" (0x67) on the simulated programmer:
// this build's device shortened to 1024 blocks (a pool of 24), through the job runner, the
// FPGA's state machine, PowerUp, Program, Verify and PowerDown on four sockets with an image file
// much shorter than the device, the host selecting its first 40 blocks: the scheme adds the
// copies to the selection itself. The power-up scan applies the scheme's record: a block counts
// as bad only when spare bytes 0 and 5 are both marked, so the factory mark (spare byte 5) of a
// bad block is completed by a preset byte 0, and a block with the factory mark alone is not
// found. Every device's dump is compared page by page with the layout and the map copies
// computed here (the copies are never read back by Verify, whatever the image's length); the
// shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "FfxRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPagesPerBlock;
using ffxref::BadSet;
using ffxref::Bytes;

const std::uint32_t kBlocks = 1024, kPool = 24, kK = kBlocks - kPool;
const std::uint32_t kImageBytes = 30 * kBlockBytes - 777;

// The job's sockets: every block of found[d] and unfound[d] gets the factory mark (spare byte 5
// of pages 0 and 1); those of found[d] also get spare byte 0 of page 0.
std::string Sockets(const BadSet found[4], const BadSet unfound[4]) {
    std::string s = "[";
    for (unsigned d = 0; d < 4; ++d) {
        s += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) + ", \"bad_blocks\": [";
        BadSet all = found[d];
        all.insert(unfound[d].begin(), unfound[d].end());
        bool first = true;
        for (std::uint32_t b : all) {
            s += std::string(first ? "" : ", ") + std::to_string(b);
            first = false;
        }
        s += "], \"bytes\": [";
        first = true;
        for (std::uint32_t b : found[d]) {
            s += std::string(first ? "" : ", ") + "{\"block\": " + std::to_string(b) +
                 ", \"page\": 0, \"offset\": 512, \"value\": 0}";
            first = false;
        }
        s += "]}";
    }
    return s + "]";
}

}  // namespace

TEST(FfxJob, RecordScanLayoutAndMapCopiesOnEveryDevice) {
    const BadSet found[4] = {{5, 26}, {20, 1023}, {}, {23, 1019, 1022}};
    const BadSet unfound[4] = {{1010}, {}, {1005}, {}};
    const std::string text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x67"}, "image": {"random": )" +
        std::to_string(kImageBytes) + R"(, "seed": 9}, "sockets": )" + Sockets(found, unfound) +
        R"(, "select": {"program": [[0, 39]]}, "steps": ["PowerUp", "Program", "Verify", "PowerDown"]})";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    ASSERT_EQ(image.size(), kImageBytes);
    const ffxref::Header hd = {ffxref::OddParity(kK, 31, false), 0x4000, 512, false, 0};
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        EXPECT_EQ(BadSet(o.sockets[d].factory_bad_blocks.begin(), o.sockets[d].factory_bad_blocks.end()),
                  found[d]);
        const ffxref::Map ref = ffxref::Walks(kBlocks, kK, found[d], 0, ffxref::OrEntry);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kK; ++l) layout.push_back(found[d].count(l) ? ref.repl.at(l) : l);
        BadSet marked = found[d];
        marked.insert(unfound[d].begin(), unfound[d].end());
        e2e::ExpectedDevice e = e2e::Blank(marked, kBlocks);
        for (std::uint32_t b : found[d]) e.pages[b * kPagesPerBlock][512] = 0x00;
        for (std::uint32_t l = 0; l < kK; ++l)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                const std::size_t from = (static_cast<std::size_t>(l) * kPagesPerBlock + p) * e2e::kPageBytes;
                Bytes& page = e.pages[layout[l] * kPagesPerBlock + p];
                for (std::size_t i = 0; i < e2e::kPageBytes && from + i < image.size(); ++i) page[i] = image[from + i];
            }
        // Both copies: page 0 the map page, the other pages programmed 0xFF.
        for (unsigned c = 0; c < 2; ++c) {
            const Bytes map = ffxref::Page(e2e::kPageBytes, 0xFF, hd, c, ref.entries, 120, 512, 16);
            e.pages[(ref.copy0 + c) * kPagesPerBlock] = map;
            EXPECT_EQ(run.programmer().nand(d)->page(ref.copy0 + c, 0), map) << "copy " << c;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // The copies lie far past the image's last block: DUT 4's on 1020 and 1021, its block 23
    // on 1018 (the bad 1019 passed), DUT 2's copies on 1021 and 1022 below its bad last block.
    EXPECT_EQ(run.programmer().nand(3)->page(1020, 0)[0], 0xDB);
    EXPECT_EQ(run.programmer().nand(1)->page(1022, 0)[14], 0xFF);
    EXPECT_EQ(run.programmer().nand(3)->page(1018, 3), Bytes(image.begin() + 23 * kBlockBytes + 3 * 528,
                                                             image.begin() + 23 * kBlockBytes + 4 * 528));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, found, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
