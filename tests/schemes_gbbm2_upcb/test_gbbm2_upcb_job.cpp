// One whole job of "Samsung GBBM2_UPCB" on the simulated programmer (a shortened copy of this
// build's device, through the job runner): PowerUp, Program, Verify, Read and PowerDown on four
// sockets with the LPCB's data in the image's last block ("LPCB location in image file" 1) and
// one window over the whole image. The host's program selection ends at logical block U + 2:
// the LPCB's data in the last block lies past the blocks the scheme programs. Every device against the layout and control pages computed
// here; the read-back puts DUT 2's UPCBs at logical blocks U and U + 1 of the host's buffer and
// its LPCB into the image's last block, leaving logical block U + 2 as the image has it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "schemes_gbbm2/Gbbm2Ref.h"

namespace {

using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;

const gbbm2ref::Areas kAreas = {118, 10, 0, 13};
const std::uint32_t kUserBlocks = 118;  // a whole-device image: the UBA from 0 up to the RBA

}  // namespace

TEST(Gbbm2UpcbJob, LpcbInTheImagesLastBlockReadBackThere) {
    const BadSet bad[4] = {{5, 20}, {118, 127}, {}, {3, 30, 120}};
    const std::string job_text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x1c", "BB: max allowed": 20,)" +
        R"( "RBA area: Start block": 118, "RBA area: Number of blocks": 10, "UBA area: Start block": 0,)" +
        R"( "Unlocked area: Start block": 13, "OS: Start block": 0, "OS: Number of blocks": 0,)" +
        R"( "LPCB location in image file": 1},)" +
        R"( "image": {"random": )" + std::to_string(kBlocks * kPagesPerBlock * kPageBytes) +
        R"(, "seed": 28}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "select": {"program": [[0, 120]]}, "steps": ["PowerUp", "Program", "Verify", "Read", "PowerDown"], "window_blocks": )" +
        std::to_string(kBlocks) + R"(, "read_dut": 2})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = e2e::ImageOf(job);
    auto pageOf = [&](const Bytes& b, std::uint32_t block, std::uint32_t p) {
        const auto from = b.begin() + static_cast<std::ptrdiff_t>((block * kPagesPerBlock + p) * kPageBytes);
        return Bytes(from, from + kPageBytes);
    };
    std::vector<Bytes> dut2[3];
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const gbbm2ref::SocketLayout l = gbbm2ref::Place(kAreas, kBlocks, bad[d]);
        std::vector<std::uint32_t> layout;
        for (std::uint32_t lb = 0; lb < kUserBlocks; ++lb)
            layout.push_back(gbbm2ref::Block(kAreas, kUserBlocks, bad[d], l, lb));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        const gbbm2ref::GeneratedPages pages =
            gbbm2ref::Generate(gbbm2ref::Form::Small8, kAreas, kBlocks, kPagesPerBlock, bad[d], l, false);
        const std::uint32_t blocks[3] = {l.upcb1, l.upcb2, l.lpcb};
        for (std::uint32_t k = 0; k < 3; ++k)
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                // The LPCB's pages 2 and 3 still come from logical block U + 2.
                const Bytes served = gbbm2ref::ServedPage(gbbm2ref::Form::Small8, pages, k, p,
                                                          pageOf(image, kUserBlocks + 2, p));
                e.pages[blocks[k] * kPagesPerBlock + p] = served;
                if (d == 1) dut2[k].push_back(served);
            }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The read-back of DUT 2: the user blocks as the image holds them, the UPCBs at U and U + 1,
    // U + 2 untouched, the LPCB in the last block.
    EXPECT_TRUE(o.read_done);
    const std::vector<std::uint8_t>& got = run.programmer().host().image_buffer();
    ASSERT_GE(got.size(), image.size());
    const Bytes buf(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(image.size()));
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            const Bytes want = b == kUserBlocks       ? dut2[0][p]
                               : b == kUserBlocks + 1 ? dut2[1][p]
                               : b == kBlocks - 1     ? dut2[2][p]
                                                      : pageOf(image, b, p);
            ASSERT_EQ(pageOf(buf, b, p), want) << "block " << b << " page " << p;
        }
    }
}
