// One whole job of "Samsung GBBM2_1" and one of "Samsung GBBM2.2 For PIA File" on the simulated
// programmer (a shortened copy of this build's device, through the job runner, the FPGA's state
// machine, a host that ends an operation in any error it is given): PowerUp, Program, Verify
// (and for the GBBM 2.2 scheme Read) and PowerDown on four sockets, bad blocks in the locked
// and unlocked areas, on the RBA's first blocks, on the last block and inside the RBA. Every
// device's dump is compared page by page with the layout and control pages computed here; the
// GBBM 2.2 read-back holds the read socket's six control blocks at their logical places; the
// shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "CbRef.h"
#include "E2eRig.h"
#include "Programmer.h"

namespace {

using cbref::Scheme;
using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using piaref::Partition;

struct JobCase {
    const char* what;
    Scheme scheme;
    const char* id;
    gbbm2ref::Areas areas;
    BadSet bad[4];
    bool read;
};

const JobCase kJobs[] = {
    {"GBBM2_1", Scheme::Gbbm2_1, "0x40", {118, 10, 0, 13}, {{5, 20}, {118, 127}, {}, {3, 30, 120, 126}}, false},
    {"GBBM 2.2", Scheme::Rfs121, "0x4d", {116, 12, 0, 13}, {{5, 20}, {117, 127}, {}, {3, 30, 116, 121, 126}}, true},
};

}  // namespace

TEST(Gbbm2ControlBlockJobs, EverySocketHoldsTheImageAndItsControlBlocks) {
    // All 31 partitions (a missing one would end the list with an error): partition 1 from
    // block 0, the others from block 3n, n + 1 blocks each.
    std::vector<Partition> parts;
    std::string settings;
    for (std::uint32_t n = 1; n <= 31; ++n) {
        const Partition p = {0x2000 + n, n % 4, n == 1 ? 0 : 3 * n, n + 1};
        parts.push_back(p);
        const std::uint32_t v[4] = {p.id, p.attribute, p.start, p.length};
        const char* f[4] = {"ID", "Attribute", "Start", "Length"};
        for (int i = 0; i < 4; ++i) settings += ", \"" + piaref::Setting(n, f[i]) + "\": " + std::to_string(v[i]);
    }
    for (const JobCase& c : kJobs) {
        SCOPED_TRACE(c.what);
        const gbbm2ref::Areas& a = c.areas;
        const std::uint32_t u = a.rba;  // the UBA from block 0 up to the RBA
        const std::string job_text =
            std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + R"(, "settings": {"Bad block handling type": ")" +
            c.id + R"(", "BB: max allowed": 20, "RBA area: Start block": )" + std::to_string(a.rba) +
            R"(, "RBA area: Number of blocks": )" + std::to_string(a.rba_blocks) +
            R"(, "UBA area: Start block": 0, "Unlocked area: Start block": 13, "Partition Table Format start size": 0)" +
            settings + R"(}, "image": {"random": )" + std::to_string(u * kPagesPerBlock * kPageBytes) +
            R"(, "seed": 14}, "sockets": )" + e2e::SocketsJson(c.bad) + R"(, "steps": ["PowerUp", "Program", "Verify", )" +
            (c.read ? R"("Read", )" : "") + R"("PowerDown"], "window_blocks": 32, "read_dut": 2})";
        const progsim::JobSpec job = e2e::ParseJob(job_text);
        progsim::JobRunner run(job, e2e::ShortDevice());
        const progsim::JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
        e2e::ExpectCleanRun(run, o);

        const Bytes image = e2e::ImageOf(job);
        const Bytes xsr = cbref::XsrMain(c.scheme, parts, 1);
        const std::uint32_t n = cbref::ControlBlocks(c.scheme);
        std::vector<Bytes> served[4];  // the control pages of each socket, in logical order
        for (unsigned d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            const cbref::Layout l = cbref::Place(c.scheme, a, kBlocks, c.bad[d]);
            std::vector<std::uint32_t> layout;
            for (std::uint32_t lb = 0; lb < u; ++lb) layout.push_back(cbref::Block(a, u, c.bad[d], l, lb));
            e2e::ExpectedDevice e = e2e::Expect(image, layout, c.bad[d]);
            const gbbm2ref::GeneratedPages pages = cbref::Generate(c.scheme, cbref::Form::Small8, false, a, kBlocks,
                                                                   kPagesPerBlock, c.bad[d], l, xsr, false);
            for (std::uint32_t k = 0; k < n; ++k)
                for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                    served[d].push_back(cbref::ServedPage(c.scheme, cbref::Form::Small8, pages, k, p));
                    e.pages[l.ctl[k] * kPagesPerBlock + p] = served[d].back();
                }
            const std::vector<std::string> diff = e2e::Differences(run, d, e);
            EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        }
        const std::vector<std::string> placement = e2e::CheckPlacement(run, image, c.bad);
        EXPECT_TRUE(placement.empty()) << placement[0];
        if (!c.read) continue;
        // DUT 2's control blocks read back into logical blocks U to U + 5 of the host's buffer,
        // the user blocks before them as the image holds them.
        EXPECT_TRUE(o.read_done);
        const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
        ASSERT_GE(buf.size(), (u + n) * kPagesPerBlock * kPageBytes);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));
        for (std::uint32_t i = 0; i < n * kPagesPerBlock; ++i) {
            const std::size_t at = (static_cast<std::size_t>(u) * kPagesPerBlock + i) * kPageBytes;
            ASSERT_EQ(Bytes(buf.begin() + static_cast<std::ptrdiff_t>(at),
                            buf.begin() + static_cast<std::ptrdiff_t>(at + kPageBytes)),
                      served[1][i])
                << "control block " << i / kPagesPerBlock << " page " << i % kPagesPerBlock;
        }
    }
}
