// One whole job of "TI Partition" (0x46) on the simulated programmer: this build's device
// shortened to 1024 blocks (a pool of 24), through the job runner, the FPGA's state machine,
// PowerUp, Program, Verify and PowerDown on four sockets, with boot areas of a few blocks set by
// the host (image 1 on 1 to 5 with 2 padding blocks, image 2 on 8 to 11 with 4) and the host
// selecting the image's 24 blocks. The sockets' bad blocks lie in both images, in a padding, in
// the file system, in the pool and at the device top. Every device's dump is compared page by
// page with the layout computed here: the boot walks, the file system block for block with its
// pool replacements, the two map copies (never read back by Verify), the paddings never
// programmed; the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "TiRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;

const std::uint32_t kBlocks = 1024, kPool = 24, kImageBlocks = 24;

}  // namespace

TEST(TiJob, BootWalksPoolAndMapCopiesOnEveryDevice) {
    const tiref::Settings t = {1, 8, 16, 5, 4};
    const BadSet bad[4] = {{}, {3, 10, 20, 1023}, {6, 7, 17, 18, 1010}, {2, 12, 1022}};
    std::string settings = "{\"Bad block handling type\": \"0x46\"";
    for (const auto& kv : tiref::Named(t)) settings += ", \"" + kv.first + "\": " + std::to_string(kv.second);
    settings += "}";
    const std::string text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + ", \"settings\": " + settings +
        R"(, "image": {"random": )" + std::to_string(kImageBlocks * e2e::kBlockBytes) +
        R"(, "seed": 4}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "select": {"program": [[0, 23]]}, "steps": ["PowerUp", "Program", "Verify", "PowerDown"]})";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    harness::Geometry g = harness::SmallDevice(kBlocks, 80, e2e::kPagesPerBlock);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        EXPECT_EQ(BadSet(o.sockets[d].factory_bad_blocks.begin(), o.sockets[d].factory_bad_blocks.end()), bad[d]);
        const tiref::Boot boot = tiref::BootLayout(bad[d], t);
        EXPECT_TRUE(boot.overflow.empty());
        const ffxref::Map fx = ffxref::Walks(kBlocks, kBlocks - kPool, bad[d], 0, ffxref::OrEntry);
        e2e::ExpectedDevice e = e2e::Blank(bad[d], kBlocks);
        for (std::uint32_t l = 0; l < t.fs; ++l)
            if (boot.block[l] != tiref::kNoBlock) e2e::PlaceBlock(e, image, l, boot.block[l]);
        for (std::uint32_t l = t.fs; l < kImageBlocks; ++l)
            e2e::PlaceBlock(e, image, l, bad[d].count(l) ? fx.repl.at(l) : l);
        for (unsigned c = 0; c < 2; ++c) {
            const Bytes map = tiref::Page(g, kPool, bad[d], d, c, 16);
            e.pages[(fx.copy0 + c) * e2e::kPagesPerBlock] = map;
            EXPECT_EQ(run.programmer().nand(d)->page(fx.copy0 + c, 0), map) << "copy " << c;
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // By hand from the format's rules: DUT 2's image 1 skips 3 (logical 3 on 4, 5 on 6); its
    // copies sit on 1021 and 1022 below the bad 1023, and its boot blocks 3 and 10 take the pool
    // blocks 1020 and 1019 before the file system's 20 takes 1018. DUT 4's image 2 never reaches
    // its bad 12 (logical 11 on 11); its copies sit on 1020 and 1021, the good 1023 given up
    // with the bad 1022.
    EXPECT_EQ(run.programmer().nand(1)->page(4, 0), Bytes(image.begin() + 3 * e2e::kBlockBytes,
                                                          image.begin() + 3 * e2e::kBlockBytes + 528));
    EXPECT_EQ(run.programmer().nand(1)->page(6, 1), Bytes(image.begin() + 5 * e2e::kBlockBytes + 528,
                                                          image.begin() + 5 * e2e::kBlockBytes + 1056));
    EXPECT_EQ(run.programmer().nand(1)->page(1018, 0), Bytes(image.begin() + 20 * e2e::kBlockBytes,
                                                             image.begin() + 20 * e2e::kBlockBytes + 528));
    EXPECT_EQ(run.programmer().nand(1)->page(1021, 0)[0], 0xDB);
    EXPECT_EQ(run.programmer().nand(3)->page(11, 0), Bytes(image.begin() + 11 * e2e::kBlockBytes,
                                                           image.begin() + 11 * e2e::kBlockBytes + 528));
    EXPECT_EQ(run.programmer().nand(3)->page(1020, 0)[14], 0x00);
    EXPECT_EQ(run.programmer().nand(3)->page(1021, 0)[14], 0xFF);
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
