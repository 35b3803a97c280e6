// A whole "N partition skip" job on the simulated programmer: a copy of this build's device cut
// to 1760 blocks (the last partition starts at 1728), four sockets with bad blocks that push
// partition tops out, one of them holding image data there. PowerUp, Program, Read and
// PowerDown: that socket fails at power-up, the others hold image block L + 1 on logical block
// L's good block of its partition (the last logical block included), and the read-back of
// DUT 1 puts every page back at its place in the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "RefSkip.h"
#include "harness/TempPath.h"

namespace {

using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
const std::uint32_t kPages = e2e::kPagesPerBlock;
const std::uint32_t kBlocks = 1760;

// The partitions: first and last block.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kParts = {
    {0, 15}, {16, 63}, {64, 111}, {112, 159}, {160, 1695}, {1696, 1727}, {1728, kBlocks - 2}};

std::uint32_t Home(const std::set<std::uint32_t>& bad, std::uint32_t l) {
    for (const auto& p : kParts)
        if (l >= p.first && l <= p.second) return harness::RefSkip(bad, l, p.first, p.second + 1);
    return BB_NO_BLOCK;
}

// Image blocks with data: the start of partitions 1 and 2, the top of partition 2 below the
// block DUT 1 pushes out, a run in partition 5 and the top of the device.
std::vector<std::uint32_t> DataBlocks() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t x = 1; x <= 30; ++x) v.push_back(x);
    for (std::uint32_t x = 60; x <= 63; ++x) v.push_back(x);
    for (std::uint32_t x = 1600; x <= 1650; ++x) v.push_back(x);
    for (std::uint32_t x = 1740; x < kBlocks; ++x) v.push_back(x);
    return v;
}

std::vector<std::uint8_t> MakeImage() {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(kBlocks) * kBlockBytes, 0xFF);
    for (std::uint32_t x : DataBlocks())
        for (std::uint32_t p = 0; p < kPages; ++p)
            for (std::uint32_t i = 0; i < kMainBytes; ++i)
                img[(static_cast<std::size_t>(x) * kPages + p) * kPageBytes + i] =
                    static_cast<std::uint8_t>(x * 5 + p * 11 + i);
    return img;
}

}  // namespace

TEST(MapSkipJob, NpartitionReadRoundTrip) {
    // DUT 1: pushes logical 63 (blank image block 64) out of partition 2. DUT 2: logical 1695
    // out of partition 5 (blank). DUT 3: logical 62 and 63 out of partition 2, and 62 carries
    // image block 63. DUT 4: logical 1727 out of partition 6 (blank).
    const std::set<std::uint32_t> bad[4] = {{20}, {1000}, {60, 61}, {1700}};
    const std::vector<std::uint8_t> image = MakeImage();
    const std::string path = harness::TempPath("mapskip_job_image") + ".bin";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()),
                static_cast<std::streamsize>(image.size()));
    }
    // A bit read wrong on DUT 1 in logical block 5 (image block 6), page 3: the mark of where
    // Read stores the block. The fault goes into DUT 1's entry, which ends with its list.
    std::string sockets = e2e::SocketsJson(bad);
    sockets.replace(sockets.find("]}"), 2,
                    "], \"faults\": [{\"kind\": \"bit_flips\", \"block\": 5, \"page\": 3, "
                    "\"bits\": [[10, 0]]}]}");
    const std::string text =
        "{\"settings\": {\"Bad block handling type\": \"0x1e\", \"Skip Free Pages\": 1}, "
        "\"image\": {\"file\": \"" +
        path + "\"}, \"sockets\": " + sockets +
        ", \"steps\": [\"PowerUp\", \"Program\", \"Read\", \"PowerDown\"], "
        "\"window_blocks\": " +
        std::to_string(kBlocks) + ", \"read_dut\": 1}";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());

    EXPECT_TRUE(o.errors.empty()) << e2e::ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;

    const sim::SimHost& host = run.programmer().host();
    unsigned lines = 0;
    for (const std::string& l : host.event_log())
        if (l == "too many bad block, 2 bad block in socket 2 \n") ++lines;
    EXPECT_EQ(lines, 1u);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(s.passed, d != 2) << "DUT " << d + 1 << " " << s.why;
        EXPECT_EQ(s.failures.size(), d == 2 ? 1u : 0u) << "DUT " << d + 1;
    }

    // Every page of each device: image block x on logical block x - 1's home, the factory
    // marks, erased pages elsewhere (DUT 3 holds nothing).
    for (unsigned d = 0; d < 4; ++d) {
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kBlocks);
        if (d != 2) {
            for (std::uint32_t x : DataBlocks()) {
                const std::uint32_t to = Home(bad[d], x - 1);
                ASSERT_NE(to, BB_NO_BLOCK) << "DUT " << d + 1 << " image block " << x;
                for (std::uint32_t p = 0; p < kPages; ++p) {
                    const auto from = image.begin() +
                                      static_cast<std::ptrdiff_t>(
                                          (static_cast<std::size_t>(x) * kPages + p) * kPageBytes);
                    want.pages[to * kPages + p].assign(from, from + kPageBytes);
                }
            }
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }

    // The read-back of DUT 1: the image, with the bit read wrong in image block 6 page 3.
    std::vector<std::uint8_t> expect = image;
    expect[(6 * kPages + 3) * kPageBytes + 10] ^= 0x01;
    const std::vector<std::uint8_t>& buf = host.image_buffer();
    ASSERT_GE(buf.size(), expect.size());
    for (std::uint32_t x = 0; x < kBlocks; ++x) {
        const std::size_t from = static_cast<std::size_t>(x) * kBlockBytes;
        EXPECT_TRUE(std::equal(expect.begin() + static_cast<std::ptrdiff_t>(from),
                               expect.begin() + static_cast<std::ptrdiff_t>(from + kBlockBytes),
                               buf.begin() + static_cast<std::ptrdiff_t>(from)))
            << "image block " << x;
    }
}
