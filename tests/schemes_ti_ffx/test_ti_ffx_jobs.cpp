// One whole job of each TI FlashFX scheme on the simulated programmer: this build's device
// shortened to 1024 blocks, through the job runner, the FPGA's state machine, PowerUp, Program,
// Verify and PowerDown on four sockets, the host selecting the image's 24 blocks. The sockets'
// bad blocks lie in the boot areas, the file system, the pool and at the device top. Every
// device's dump is compared page by page with the layout computed here: the boot walks, the
// file system block for block with its pool replacements, the two map copies; the shared
// placement checker runs over every device.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "TiFfxRef.h"
#include "TiRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;

const std::uint32_t kBlocks = 1024, kImageBlocks = 24;

// Runs the job of scheme `id` with `settings`; `expect` gives each device's boot blocks
// (logical -> block, kNoBlock for none), the walks of its map and its two copies' page 0.
struct DeviceLayout {
    std::vector<std::uint32_t> boot;
    ffxref::Map fx;
    Bytes copy[2];
};

void RunJob(const char* id, const std::map<std::string, std::uint32_t>& settings, const BadSet (&bad)[4],
            std::uint32_t fs, const std::function<DeviceLayout(unsigned, const BadSet&)>& layout) {
    std::string text = std::string("{\"Bad block handling type\": \"") + id + "\", \"BB: max allowed\": 20";
    for (const auto& kv : settings) text += ", \"" + kv.first + "\": " + std::to_string(kv.second);
    text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + ", \"settings\": " + text +
           R"(}, "image": {"random": )" + std::to_string(kImageBlocks * e2e::kBlockBytes) +
           R"(, "seed": 5}, "sockets": )" + e2e::SocketsJson(bad) +
           R"(, "select": {"program": [[0, 23]]}, "steps": ["PowerUp", "Program", "Verify", "PowerDown"]})";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    const Bytes image = e2e::ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const DeviceLayout l = layout(d, bad[d]);
        e2e::ExpectedDevice e = e2e::Blank(bad[d], kBlocks);
        for (std::uint32_t b = 0; b < fs; ++b)
            if (l.boot[b] != tiffxref::kNoBlock) e2e::PlaceBlock(e, image, b, l.boot[b]);
        for (std::uint32_t b = fs; b < kImageBlocks; ++b) e2e::PlaceBlock(e, image, b, bad[d].count(b) ? l.fx.repl.at(b) : b);
        for (unsigned c = 0; c < 2; ++c) {
            e.pages[(l.fx.copy0 + c) * e2e::kPagesPerBlock] = l.copy[c];
            EXPECT_EQ(run.programmer().nand(d)->page(l.fx.copy0 + c, 0), l.copy[c]) << "copy " << c;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// The TI boot layout with the file-system-area block map from fs and a pool of 20: the boot
// walks, the walks of the map from fs with relative entries, the newer page in the buffer's
// fill 0x50 + 2d + c.
DeviceLayout FsAreaLayout(const tiref::Settings& t, unsigned d, const BadSet& b) {
    const harness::Geometry g = harness::SmallDevice(kBlocks, 20, e2e::kPagesPerBlock);
    DeviceLayout l;
    const tiref::Boot boot = tiref::BootLayout(b, t);
    EXPECT_TRUE(boot.overflow.empty());
    l.boot = boot.block;
    l.fx = ffxref::Walks(kBlocks, kBlocks - 20, b, t.fs, ffxref::RelativeEntry);
    for (unsigned c = 0; c < 2; ++c)
        l.copy[c] = ffxref::Page(528, static_cast<std::uint8_t>(0x50 + 2 * d + c), tiffxref::FsHeader(g, t.fs), c,
                                 l.fx.entries, 120, 512, 16);
    return l;
}

}  // namespace

// "TI Partition with FlashFX 3.0": the framework's limit of 20 as the pool (K = 1004), image 1
// on 1 to 5 and image 2 on 8 to 11, the file system from 16; the boot areas' bad blocks take
// no pool block, the file system's take them with entries counted from 16.
TEST(TiFfxJobs, TiPartitionFx3) {
    const tiref::Settings t = {1, 8, 16, 5, 4};
    const BadSet bad[4] = {{}, {3, 10, 20, 1023}, {6, 7, 17, 18, 1010}, {2, 12, 1022}};
    RunJob("0x5b", tiref::Named(t), bad, t.fs, [&](unsigned d, const BadSet& b) { return FsAreaLayout(t, d, b); });
}

// "TI X-Loader and FFX3.0": no area 0, image 1 on 0 to 5 and image 2 on 8 to 12, the file
// system from 16, the framework's limit of 20 as the pool (K = 1004).
TEST(TiFfxJobs, TiXLoaderFfx3) {
    const tiref::Settings t = {0, 8, 16, 6, 5};
    const BadSet bad[4] = {{}, {3, 10, 20, 1023}, {6, 17, 18, 1010}, {2, 8, 12, 1022}};
    RunJob("0x8d", tiref::Named(t), bad, t.fs, [&](unsigned d, const BadSet& b) { return FsAreaLayout(t, d, b); });
}

// "TI partiton + FFX Style": partitions 1 to 4 on 1-4, 5-9, 10-12, 13-15 with 3, 3, 2 and 2
// data blocks, the file system from 16 with its End on the device's size; the pool (1024 - 16)
// x 24 / 1024 = 23 (K = 1001). The host's limit of 20 is not the pool.
TEST(TiFfxJobs, TiAndFfx) {
    const tiffxref::Layout p = {{{1, 4, 3}, {5, 9, 3}, {10, 12, 2}, {13, 15, 2}, {16, 1024, 1000}}};
    const BadSet bad[4] = {{}, {2, 6, 20, 1023}, {11, 17, 18, 1000, 1001}, {14, 1022}};
    const harness::Geometry g = harness::SmallDevice(kBlocks, 20, e2e::kPagesPerBlock);
    RunJob("0x5c", tiffxref::Named(p), bad, 16, [&](unsigned, const BadSet& b) {
        DeviceLayout l;
        l.boot = tiffxref::BootMap(p, b);
        // Only the data blocks are programmed.
        for (unsigned n = 0; n < 4; ++n)
            for (std::uint32_t k = p[n].start + p[n].length; k <= p[n].end; ++k) l.boot[k] = tiffxref::kNoBlock;
        l.boot[0] = tiffxref::kNoBlock;
        l.fx = ffxref::Walks(kBlocks, kBlocks - 23, b, 16, tiffxref::RelativeOr);
        for (unsigned c = 0; c < 2; ++c) l.copy[c] = tiffxref::Page(g, 16, 23, b, c);
        return l;
    });
}
