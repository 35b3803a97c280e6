// "Mixed style Multiple Partition" in whole jobs on four sockets on this build's device shortened
// to 128 blocks, through the job runner, with "bad block detection" 2: the first PowerUp finds
// blank devices (no table copy checks, the factory-mark scan runs), the job programs every
// style's blocks and the table pages (compared byte for byte with an independent computation),
// and the second PowerUp takes the bad blocks from the tables, so a block whose mark appeared
// after the programming is not in its socket's table. A corrupted first copy on one socket is
// passed over for the second; with "bad block detection" 1 a blank device fails every socket.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "MixedRef.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
using mixedref::kParts;

const std::uint32_t kImageBlocks = 72;
const std::uint32_t kMark = 517;  // factory-mark byte of pages 0 and 1
const std::uint32_t kGrown = 30;  // DUT 3's block whose mark appears before PowerDown

const BadSet kBad[4] = {{4, 48}, {10, 11, 12, 66}, {}, {24, 100}};

e2e::ExpectedDevice Expected(const Bytes& image, const BadSet& bad, const BadSet& marks) {
    e2e::ExpectedDevice e;
    e.pages.assign(std::size_t{e2e::kBlocks} * kPagesPerBlock, Bytes(kPageBytes, 0xFF));
    for (const mixedref::Part& p : kParts)
        for (std::uint32_t l = p.start; l < p.start + p.length; ++l) {
            const std::uint32_t to = mixedref::Block(kParts, bad, l);
            if (to == mixedref::kNone) continue;
            for (std::uint32_t q = 0; q < kPagesPerBlock; ++q) {
                const auto from = image.begin() +
                                  static_cast<std::ptrdiff_t>((l * kPagesPerBlock + q) * kPageBytes);
                Bytes page(from, from + kPageBytes);
                if (l < kParts[0].length && q == 0) page = mixedref::Table(kParts, bad, e2e::kBlocks);
                e.pages[to * kPagesPerBlock + q] = page;
            }
        }
    for (std::uint32_t b : marks)
        for (std::uint32_t q : {0u, 1u}) e.pages[b * kPagesPerBlock + q][kMark] = 0x00;
    return e;
}

std::string Job(const std::string& steps, const std::string& dut1_faults, int detection = 2) {
    std::string settings = R"("Bad block handling type": "0x9c", "BB: max allowed": 8,)"
                           R"( "bad block detection": )" + std::to_string(detection) +
                           R"(, "Check BB Marker In DataFile": 0)";
    for (const auto& s : mixedref::Settings(kParts))
        settings += ", \"" + s.first + "\": " + std::to_string(s.second);
    auto bad = [](const BadSet& b) {
        std::string t;
        for (std::uint32_t v : b) t += (t.empty() ? "" : ", ") + std::to_string(v);
        return "[" + t + "]";
    };
    return std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + ", \"settings\": {" + settings +
           R"(}, "image": {"random": )" + std::to_string(kImageBlocks * kBlockBytes - 100) +
           R"(, "seed": 9}, "sockets": [{"dut": 1, "bad_blocks": )" + bad(kBad[0]) + dut1_faults +
           R"(}, {"dut": 2, "bad_blocks": )" + bad(kBad[1]) +
           R"(}, {"dut": 3, "faults": [{"kind": "grown_bad", "block": 30, "before": "PowerDown"}]},)" +
           R"( {"dut": 4, "bad_blocks": )" + bad(kBad[3]) + "}], \"steps\": " + steps + "}";
}

std::set<std::uint32_t> Found(const progsim::SocketRecord& s) {
    return std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end());
}

unsigned Lines(progsim::JobRunner& run, const std::string& text) {
    unsigned n = 0;
    for (const std::string& l : run.programmer().host().event_log()) n += l == text;
    return n;
}

}  // namespace

TEST(MixedStyleJob, TablesProgrammedAndReadBackAtPowerUp) {
    const struct {
        const char* what;
        const char* steps;
        const char* faults;
    } cases[] = {
        {"clean", R"(["PowerUp", "Program", "Verify", "PowerDown", "PowerUp"])", ""},
        {"DUT 1 copy 0 corrupted", R"(["PowerUp", "Program", "PowerDown", "PowerUp"])",
         R"(, "faults": [{"kind": "bit_flips", "block": 0, "page": 0, "bits": [[100, 2]]}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const progsim::JobSpec job = e2e::ParseJob(
            Job(c.steps, c.faults));
        progsim::JobRunner run(job, e2e::ShortDevice());
        const progsim::JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
        Bytes image = e2e::ImageOf(job);
        image.resize(std::size_t{kImageBlocks} * kBlockBytes, 0xFF);
        for (unsigned d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            BadSet marks = kBad[d];
            if (d == 2) marks.insert(kGrown);
            if (*c.faults == '\0') {
                const std::vector<std::string> diff =
                    e2e::Differences(run, d, Expected(image, kBad[d], marks));
                EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
            }
            // The second scan took the tables: DUT 3's grown block is not in its table.
            EXPECT_EQ(Found(o.sockets[d]), kBad[d]);
        }
        // Only the first PowerUp, on blank devices, fell back to the factory-mark scan.
        EXPECT_EQ(Lines(run, "Use BBMARK_DEFAULT BB mark style As error met\n"), 1u);
        unsigned passed_over = 0;
        for (const std::string& l : run.programmer().plat().lines())
            passed_over += l == "BBMgr_MixedStyleMPF: table copy 0 does not check on DUT1";
        // DUT 1's copy 0 is passed over on the blank device, and again once corrupted.
        EXPECT_EQ(passed_over, *c.faults == '\0' ? 1u : 2u);
    }
}

// With "bad block detection" 1 a blank device, which holds no table, fails every socket.
TEST(MixedStyleJob, BlankDeviceWithTableOnlyFailsEverySocket) {
    const progsim::JobSpec job = e2e::ParseJob(Job(R"(["PowerUp", "Program"])", "", 1));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_FALSE(o.passed());
    EXPECT_EQ(Lines(run, "BB mark style As error met\n"), 1u);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_FALSE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u) << "DUT " << d + 1;
    }
}
