// One whole job of "P10 RBA style" on the simulated programmer (a shortened copy of this build's
// device, the FPGA's state machine): PowerUp, Program, Verify and PowerDown on four sockets. The
// bad blocks are marks the scheme's record decides on: spare bytes 0 and 5 both marked (on page
// 0 or page 1) make a block bad; a block marked at one of them only is not bad (marked on
// reserve blocks the job does not write, so that the dump shows them as left). Every device's
// dump is compared page by page with the layout computed here and its map page with bytes built
// from the format; the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "ZonedRig.h"
#include "schemes_replacement/RbaRef.h"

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
const std::uint32_t kSpare = 512;  // page offset of spare byte 0

struct Mark {
    std::uint32_t block, page;
    std::vector<std::uint32_t> spare;  // spare bytes set to 0x00
};

std::string SocketsJson(const std::vector<Mark> marks[4]) {
    std::string s = "[";
    for (unsigned d = 0; d < 4; ++d) {
        s += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) + ", \"bytes\": [";
        bool first = true;
        for (const Mark& m : marks[d])
            for (std::uint32_t b : m.spare) {
                s += std::string(first ? "" : ", ") + "{\"block\": " + std::to_string(m.block) +
                     ", \"page\": " + std::to_string(m.page) + ", \"offset\": " +
                     std::to_string(kSpare + b) + ", \"value\": 0}";
                first = false;
            }
        s += "]}";
    }
    return s + "]";
}

}  // namespace

TEST(RbaBmiJob, EverySocketHoldsTheImageAndItsMapPage) {
    const std::vector<Mark> marks[4] = {
        {{9, 0, {0, 5}}, {108, 0, {5}}},
        {{50, 1, {0, 5}}, {109, 0, {0}}},
        {},
        {{20, 0, {0, 5}}, {105, 1, {0, 5}}, {107, 1, {5}}},
    };
    const BadSet bad[4] = {{9}, {50}, {}, {20, 105}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x43",)" +
        R"( "RBA area: Start block": 100, "RBA area: Number of blocks": 10, "UBA area: Start block": 0},)" +
        R"( "image": {"random": )" + std::to_string(kImageBytes) + R"(, "seed": 9}, "sockets": )" +
        SocketsJson(marks) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        // The scan found the blocks marked at both bytes, on either mark page.
        EXPECT_EQ(e2e::TableBad(o.sockets[d]), bad[d]);
        const std::vector<std::uint32_t> repl = rbaref::UpwardReplacements(bad[d], kRba + 3, kRba + kRbaBlocks);
        std::map<std::uint32_t, std::uint32_t> to;
        std::size_t j = 0;
        for (std::uint32_t b : bad[d]) to[b] = repl[j++];
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kUserBlocks; ++l) {
            const std::uint32_t b = rbaref::UserBlock(0, kRba, kRbaBlocks, l);
            layout.push_back(to.count(b) ? to[b] : b);
        }
        e2e::ExpectedDevice e = e2e::Expect(image, layout, {});
        for (const Mark& m : marks[d])
            for (std::uint32_t b : m.spare) e.pages[m.block * kPagesPerBlock + m.page][kSpare + b] = 0x00;
        // The map page: FE FD, n + 1, the pairs little-endian, 0xFF (spare included).
        const Bytes map = zoned::P10Page(bad[d], repl, 512, 16, false);
        e.pages[kRba * kPagesPerBlock] = map;
        EXPECT_EQ(run.programmer().nand(d)->page(kRba, 0), map);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
