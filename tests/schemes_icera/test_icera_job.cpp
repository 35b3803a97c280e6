// "BBM ICERA" in whole jobs on four sockets on this build's device shortened to 128 blocks,
// through the job runner on the FPGA's state machine, with the bitmaps read back at power-up
// ("bad block detection" 2): the first PowerUp finds blank devices (no copy reads clean, the
// factory-mark scan runs), the job programs the header and bitmap pages (compared byte for
// byte with an independent computation), and the second PowerUp takes the bad blocks from the
// bitmaps, so a block whose mark appeared after the programming is not in its table. A flipped
// bit in one copy on one socket makes the second PowerUp fall back to the factory-mark scan for
// all; with "bad block detection" 1 a blank device fails every socket.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

const std::uint32_t kImageBlocks = 40;
const std::uint32_t kMark = 517;  // factory-mark byte of pages 0 and 1
const std::uint32_t kGrown = 30;  // DUT 3's block whose mark appears before PowerDown

std::uint32_t Good(const BadSet& bad, std::uint32_t from, std::uint32_t k) {
    for (std::uint32_t b = from;; ++b)
        if (!bad.count(b) && k-- == 0) return b;
}

// The defaults: header copies 0 to 3, boot copies from 4, FS partition 16 to 39.
std::uint32_t Block(const BadSet& bad, std::uint32_t l) {
    if (l < 4) return l;
    if (l < 8) return Good(bad, 4, l - 4);
    if (l < 16) return BB_NO_BLOCK;
    return Good(bad, 16, l - 16);
}

unsigned Ecc(const std::uint8_t* d) {
    unsigned x[8] = {}, p = 0;
    for (unsigned i = 0; i < 528; ++i) {
        unsigned ones = 0;
        for (unsigned b = 0; b < 8; ++b) x[b] ^= d[i] >> b & 1u, ones += d[i] >> b & 1u;
        if (ones % 2) p ^= i;
    }
    return (x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[7]) | (x[1] ^ x[3] ^ x[4] ^ x[7]) << 1 |
           (x[0] ^ x[1] ^ x[2] ^ x[4] ^ x[6]) << 2 | (x[0] ^ x[2] ^ x[3] ^ x[5]) << 3 | p << 4;
}

void Code(Bytes& p) {
    p[520] = p[521] = 0;
    const unsigned e = Ecc(p.data());
    p[520] = static_cast<std::uint8_t>(e);
    p[521] = static_cast<std::uint8_t>(e >> 8);
}

void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

e2e::ExpectedDevice Expected(const Bytes& image, const BadSet& bad, const BadSet& marks) {
    e2e::ExpectedDevice e;
    e.pages.assign(std::size_t{e2e::kBlocks} * kPagesPerBlock, Bytes(kPageBytes, 0xFF));
    auto page_of = [&](std::uint32_t l, std::uint32_t p) {
        const auto from =
            image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
        return Bytes(from, from + kPageBytes);
    };
    for (std::uint32_t l = 0; l < kImageBlocks; ++l) {
        const std::uint32_t to = Block(bad, l);
        if (to == BB_NO_BLOCK) continue;
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            Bytes page = page_of(l, p);
            if (l < 4 && p == 0) {
                Le32(page, 16, e2e::kBlocks);
                Le32(page, 20, l);
                for (std::uint32_t k = 0; k < 4; ++k) Le32(page, 24 + 4 * k, Good(bad, 4, k));
                std::uint32_t sum = 0;
                for (int i = 4; i < 60; i += 4)
                    sum += 256u * page[i] + 65536u * page[i + 1] + page[i + 2];
                while (sum > 0xFFFF) sum = (sum & 0xFFFF) | (sum >> 16);
                Le32(page, 0, ~sum);
                Code(page);
            }
            if (l < 4 && p == 1) {
                page.assign(kPageBytes, 0xFF);
                std::fill(page.begin(), page.begin() + 512, 0);
                for (std::uint32_t b : bad)
                    page[b / 8] = static_cast<std::uint8_t>(page[b / 8] | 1u << (b % 8));
                Code(page);
            }
            e.pages[to * kPagesPerBlock + p] = page;
        }
    }
    for (std::uint32_t b : marks)
        for (std::uint32_t p : {0u, 1u}) e.pages[b * kPagesPerBlock + p][kMark] = 0x00;
    return e;
}

std::string Job(int detection, const std::string& steps, const std::string& dut1_faults) {
    const BadSet none;
    return std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
           R"(, "settings": {"Bad block handling type": "0x98", "BB: max allowed": 8,)" +
           R"( "bad block detection": )" + std::to_string(detection) +
           R"(, "Check BB Marker In DataFile": 0}, "image": {"random": )" +
           std::to_string(kImageBlocks * kBlockBytes - 100) + R"(, "seed": 4},)" +
           R"( "sockets": [{"dut": 1, "bad_blocks": [5])" + dut1_faults +
           R"(}, {"dut": 2, "bad_blocks": [20, 21]},)" +
           R"( {"dut": 3, "faults": [{"kind": "grown_bad", "block": 30, "before": "PowerDown"}]},)" +
           R"( {"dut": 4, "bad_blocks": [9, 100]}], "steps": )" + steps + "}";
}

const BadSet kBad[4] = {{5}, {20, 21}, {}, {9, 100}};

}  // namespace

TEST(IceraJob, BitmapsProgrammedAndReadBackAtPowerUp) {
    const progsim::JobSpec job =
        e2e::ParseJob(Job(2, R"(["PowerUp", "Program", "Verify", "PowerDown", "PowerUp"])", ""));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    Bytes image = e2e::ImageOf(job);
    image.resize(std::size_t{kImageBlocks} * kBlockBytes, 0xFF);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        BadSet marks = kBad[d];
        if (d == 2) marks.insert(kGrown);
        const std::vector<std::string> diff =
            e2e::Differences(run, d, Expected(image, kBad[d], marks));
        EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
        // The second scan took the bitmaps: DUT 3's grown block is not in its table.
        EXPECT_EQ(e2e::TableBad(o.sockets[d]), kBad[d]);
    }
    // Only the first PowerUp, on blank devices, fell back to the factory-mark scan.
    EXPECT_EQ(e2e::LogLines(run, "Use BBMARK_DEFAULT BB mark style As error met\n"), 1u);
    EXPECT_EQ(e2e::LogLines(run, "BB_TableAnalyzeResult ECC mismatch!\n"), 1u);
}

TEST(IceraJob, BrokenCopyFallsBackToTheMarkScan) {
    const progsim::JobSpec job = e2e::ParseJob(
        Job(2, R"(["PowerUp", "Program", "PowerDown", "PowerUp"])",
            R"(, "faults": [{"kind": "bit_flips", "block": 3, "page": 1, "bits": [[100, 2]]}])"));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    EXPECT_EQ(e2e::LogLines(run, "Use BBMARK_DEFAULT BB mark style As error met\n"), 2u);
    for (unsigned d = 0; d < 4; ++d) {
        BadSet want = kBad[d];
        if (d == 2) want.insert(kGrown);
        EXPECT_EQ(e2e::TableBad(o.sockets[d]), want) << "DUT " << d + 1;
    }
}

TEST(IceraJob, BlankDeviceWithTableOnlyFailsEverySocket) {
    const progsim::JobSpec job = e2e::ParseJob(Job(1, R"(["PowerUp", "Program"])", ""));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_FALSE(o.passed());
    EXPECT_EQ(e2e::LogLines(run, "BB mark style As error met\n"), 1u);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_FALSE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u) << "DUT " << d + 1;
    }
}
