// The SAMSUNG header scheme (0x7c) in whole jobs on the simulated programmer, a shortened copy of
// the device (128 blocks), "BB: max allowed" 2: PowerUp, Program, Verify, PowerDown on four
// sockets, one without bad blocks, one with the device's last block bad at the factory, one with
// the block below it bad, one with a bad block low. The first Program zeroes pages 0 to 3 of
// block 127 where it was good, the image's last block goes to each socket's last good block with
// the header in page 4 and the serial number in page 5. The image's block 125 is the last before
// the reserve: on the two sockets with a bad block below the top its skip reaches the last good
// block, so they have no block for it. Holding data, it fails those sockets at power-up (and
// nothing is written to them); blank, it is left out there and every socket passes. Each device's
// dump is compared page by page with the layout computed here; the shared placement checker
// runs over every device.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "RefSkip.h"
#include "TempPath.h"
#include "TopRef.h"

namespace {

using e2e::kBlockBytes;
using e2e::kBlocks;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using topref::BadSet;
using topref::Bytes;

const std::uint32_t kSerial = 0x12345678;
const std::uint32_t kLast = kBlocks - 1;
// The image's last block before the reserve of 2 (N - 2 .. N - 2 out of the selection).
const std::uint32_t kLastImageBlock = kBlocks - 3;

// Random main areas (spare areas erased) in blocks 0 .. 124 and 127, and in 125 when it is
// written; 126 erased.
Bytes JobImage(bool written) {
    Bytes img(static_cast<std::size_t>(kBlocks) * kBlockBytes, 0xFF);
    std::mt19937 rng(0x7c);
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        if (b == kLast - 1 || (b == kLastImageBlock && !written)) continue;
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
            for (std::uint32_t i = 0; i < e2e::kMainBytes; ++i)
                img[(static_cast<std::size_t>(b) * kPagesPerBlock + p) * kPageBytes + i] =
                    static_cast<std::uint8_t>(rng());
    }
    return img;
}

Bytes ImagePage(const Bytes& img, std::uint32_t block, std::uint32_t page) {
    const auto at = img.begin() + static_cast<std::ptrdiff_t>(
                                      (static_cast<std::size_t>(block) * kPagesPerBlock + page) * kPageBytes);
    return Bytes(at, at + kPageBytes);
}

struct JobCase {
    const char* name;
    bool written;
    const e2e::FpgaPath* path;
};

class SamsungJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(SamsungJob, MarkHeaderSerialAndTheLastImageBlock) {
    const JobCase& c = GetParam();
    const std::set<std::uint32_t> bad[4] = {{}, {kLast}, {kLast - 1}, {5}};
    const Bytes image = JobImage(c.written);
    const std::string file = harness::TempPath("samsung_job_image.bin");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    const std::string job_text =
        std::string("{\"fpga\": ") + c.path->fpga +
        R"(, "settings": {"Bad block handling type": "0x7c", "BB: max allowed": 2,)" +
        R"( "SAMSUNG: Serial Data": ")" + std::to_string(kSerial) + "\"}, \"image\": {\"file\": \"" +
        file + "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(job_text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    std::remove(file.c_str());

    EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, c.path->state_machine);
    EXPECT_EQ(o.exit_status(), c.written ? 1 : 0);

    std::set<std::uint32_t> listed[4];
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        listed[d] = bad[d];
        listed[d].insert(kLast);
        const std::uint32_t last = topref::FromTop(listed[d], kLast, 0);
        const bool room = harness::RefSkip(listed[d], kLastImageBlock, 0, last) != BB_NO_BLOCK;
        EXPECT_EQ(room, d < 2);
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
        if (c.written && !room) {
            // Failed at power-up, before anything was written.
            EXPECT_FALSE(o.sockets[d].passed);
            ASSERT_EQ(o.sockets[d].failures.size(), 1u);
            const progsim::FailureRecord& f = o.sockets[d].failures[0];
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 1u);
            ASSERT_FALSE(f.log.empty());
            EXPECT_EQ(f.log.back(), "To many bad blocks on Skt" + std::to_string(4 - d) +
                                        ", need:129 blocks");
            const std::vector<std::string> diff = e2e::Differences(run, d, e2e::Blank(bad[d]));
            EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
            continue;
        }
        EXPECT_TRUE(o.sockets[d].passed) << o.sockets[d].why;
        EXPECT_TRUE(o.sockets[d].failures.empty());
        // The image below the reserve on the skip rule; block 125 only where it has room.
        std::vector<std::uint32_t> layout;
        for (std::uint32_t l = 0; l < kLastImageBlock + (room ? 1u : 0u); ++l)
            layout.push_back(harness::RefSkip(listed[d], l, 0, last));
        e2e::ExpectedDevice e = e2e::Expect(image, layout, bad[d]);
        // The marked block: pages 0 to 3 of zeros where it was good.
        if (!bad[d].count(kLast))
            for (std::uint32_t p = 0; p < 4; ++p)
                e.pages[kLast * kPagesPerBlock + p] = Bytes(kPageBytes, 0x00);
        // The header block: pages 0 to 3 erased, the header, the serial, the image's pages.
        Bytes header(kPageBytes, 0xFF);
        header[0] = 0xBD;
        std::size_t n = 0;
        for (std::uint32_t b : bad[d])
            if (b != kLast) {
                header[2 + 2 * n] = static_cast<std::uint8_t>(b >> 8);
                header[3 + 2 * n] = static_cast<std::uint8_t>(b);
                ++n;
            }
        header[1] = static_cast<std::uint8_t>(n);
        e.pages[last * kPagesPerBlock + 4] = header;
        Bytes serial = ImagePage(image, kLast, 5);
        for (unsigned i = 0; i < 4; ++i) serial[150 + i] = static_cast<std::uint8_t>(kSerial >> (24 - 8 * i));
        e.pages[last * kPagesPerBlock + 5] = serial;
        for (std::uint32_t p = 6; p < kPagesPerBlock; ++p)
            e.pages[last * kPagesPerBlock + p] = ImagePage(image, kLast, p);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 1, without factory bad blocks: its marked block 127 is reported back as bad at the
    // power-up, so the header lies on 126 with no entry (BD 00), not on 127 with BD FF as the
    // format's own example has it: the power-up's order decides.
    EXPECT_EQ(run.programmer().nand(0)->page(kLast - 1, 4)[0], 0xBD);
    EXPECT_EQ(run.programmer().nand(0)->page(kLast - 1, 4)[1], 0x00);
    EXPECT_EQ(run.programmer().nand(0)->page(kLast, 0), Bytes(kPageBytes, 0x00));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, listed);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

const JobCase kCases[] = {
    {"Written", true, &e2e::kFpgaPaths[1]},
    {"Blank", false, &e2e::kFpgaPaths[0]},
};

INSTANTIATE_TEST_SUITE_P(Jobs, SamsungJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<JobCase>& i) {
                             return std::string(i.param.name) + "_" + i.param.path->name;
                         });

}  // namespace
