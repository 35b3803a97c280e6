// "OKI DATA" on the simulated programmer, on a copy of this build's device cut to 2048 blocks
// (two zones), in two jobs. The first programs four sockets with the blocks 2046 and 2047
// added to their bad blocks (4094 and 4095 lie past the device): every page of each device is
// what the zone layout computed here and the added blocks' mark pages make it. The second
// takes the device of DUT 3 as the first left it, reads it back into the image (read_dut 3)
// across its bad blocks and the blocks that hold no data, and verifies against what it read
// (operation 13).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "RefSkip.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPageBytes;
const std::uint32_t kPages = e2e::kPagesPerBlock;
const std::uint32_t kBlocks = 2048;
const std::set<std::uint32_t> kAdded = {2046, 2047};

// Logical blocks holding data: the start and the top of each zone, logical 7 left erased.
std::vector<std::uint32_t> DataBlocks() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t l = 0; l <= 12; ++l)
        if (l != 7) v.push_back(l);
    for (std::uint32_t l = 995; l <= 1012; ++l) v.push_back(l);
    for (std::uint32_t l = 1990; l <= 2000; ++l) v.push_back(l);
    return v;
}

// Where logical block l lands: its home in its zone of 1024 blocks (zone 0 holding 0 to
// 1000), pushed past the socket's bad blocks from the zone's start.
std::uint32_t Place(const std::set<std::uint32_t>& bad, std::uint32_t l) {
    const std::uint32_t z = l <= 1000 ? 0 : (l - 1) / 1000;
    const std::uint32_t home = z == 0 ? l : l + 24 * z - 1;
    return harness::RefSkip(bad, home, 1024 * z, 1024 * z + 1024);
}

std::string Job(const std::string& image_path, const std::string& sockets, const std::string& steps,
                const std::string& extra) {
    return "{\"settings\": {\"Bad block handling type\": \"0x6a\", "
           "\"Oki Data: Add Bad Blocks\": 1, \"Skip Free Pages\": 1}, "
           "\"image\": {\"file\": \"" +
           image_path + "\"}, \"sockets\": " + sockets + ", \"steps\": [" + steps + "]" + extra +
           "}";
}

// The read-back of a device as the format states it: in each zone of 1024 blocks, the good
// blocks holding data, in order, are the zone's image blocks from its first one (0, then
// 1000z + 1); erased blocks are left out, and when erased blocks follow the zone's last data
// block, the next image block holds an erased block. Other blocks of the buffer keep what it
// held.
std::vector<std::uint8_t> ReadBack(const sim::SimNand& nand, const std::set<std::uint32_t>& bad,
                                   std::vector<std::uint8_t> buffer) {
    for (std::uint32_t z = 0; z < kBlocks / 1024; ++z) {
        const std::uint32_t base = z == 0 ? 0 : 1000 * z + 1;
        std::uint32_t k = 0;
        bool erased_after = false;
        for (std::uint32_t d = 1024 * z; d < 1024 * (z + 1); ++d) {
            if (bad.count(d)) continue;
            std::vector<std::uint8_t> block;
            for (std::uint32_t p = 0; p < kPages; ++p) {
                const std::vector<std::uint8_t> page = nand.page(d, p);
                block.insert(block.end(), page.begin(), page.end());
            }
            const bool blank =
                std::all_of(block.begin(), block.end(), [](std::uint8_t v) { return v == 0xFF; });
            if (blank && d != 0) {
                erased_after = true;
                continue;
            }
            std::copy(block.begin(), block.end(),
                      buffer.begin() + static_cast<std::ptrdiff_t>((base + k) * kBlockBytes));
            ++k;
            erased_after = false;
        }
        if (erased_after)
            std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>((base + k) * kBlockBytes),
                        kBlockBytes, 0xFF);
    }
    return buffer;
}

}  // namespace

TEST(OkiJob, ProgramWithAddedBadBlocksThenReadBackAndVerify) {
    const std::set<std::uint32_t> bad[4] = {{3, 1001}, {1024, 1025}, {5, 1030, 2000}, {}};
    // Up to the last logical block the scheme programs (2048 - 2 x 24 + 1 blocks).
    const std::vector<std::uint8_t> image = e2e::BlockImage(DataBlocks(), 2001);
    const std::string path = e2e::WriteImageFile(image, "oki_job_image");

    // ---- The program job on four sockets.
    const progsim::JobSpec job1 = e2e::ParseJob(
        Job(path, e2e::SocketsJson(bad), "\"PowerUp\", \"Program\", \"PowerDown\"", ""), kBlocks);
    progsim::JobRunner run1(job1, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o1 = run1.run();
    e2e::ExpectCleanRun(run1, o1);
    ASSERT_EQ(o1.steps.size(), 4u);

    std::set<std::uint32_t> listed[4];
    for (unsigned d = 0; d < 4; ++d) {
        listed[d] = bad[d];
        listed[d].insert(kAdded.begin(), kAdded.end());
        const progsim::SocketRecord& s = o1.sockets[d];
        EXPECT_EQ(std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  listed[d]);
        // The data where the layout puts it, the factory marks, the added blocks' mark pages
        // (erased but byte 517 = 0xF0), erased pages elsewhere.
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kBlocks);
        for (std::uint32_t b : kAdded)
            for (std::uint32_t p = 0; p < 2; ++p) want.pages[b * kPages + p][517] = 0xF0;
        for (std::uint32_t l : DataBlocks()) {
            const std::uint32_t to = Place(listed[d], l);
            ASSERT_NE(to, BB_NO_BLOCK);
            e2e::PlaceBlock(want, image, l, to);
        }
        const std::vector<std::string> diff = e2e::Differences(run1, d, want);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run1, image, listed, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // ---- The read job: DUT 3 alone, its device as the program job left it.
    const sim::SimNand& programmed = *run1.programmer().nand(2);
    const progsim::JobSpec job2 = e2e::ParseJob(
        Job(path, e2e::SocketsJson(bad, 2, 1), "\"PowerUp\", \"Read\", \"Verify\", \"PowerDown\"",
            ", \"read_dut\": 3, \"window_blocks\": 2048"),
        kBlocks);
    progsim::JobRunner run2(job2, e2e::ShortDeviceOf<kBlocks>());
    run2.prepare();
    std::remove(path.c_str());
    sim::SimNand& nand = *run2.programmer().nand(2);
    for (std::uint32_t b = 0; b < kBlocks; ++b)
        for (std::uint32_t p = 0; p < kPages; ++p)
            if (programmed.store().stored(b * kPages + p)) {
                const std::vector<std::uint8_t> page = programmed.page(b, p);
                for (std::uint32_t i = 0; i < kPageBytes; ++i)
                    if (page[i] != 0xFF) nand.set_byte(b, p, i, page[i]);
            }
    std::vector<std::uint8_t> before = run2.programmer().host().image_buffer();
    const std::vector<std::uint8_t> want = ReadBack(programmed, listed[2], before);
    const progsim::JobOutcome& o2 = run2.run();
    e2e::ExpectJobRan(o2);
    ASSERT_EQ(o2.steps.size(), 5u);
    EXPECT_EQ(o2.steps[3].opcode, 13u);
    EXPECT_TRUE(o2.read_done);
    EXPECT_TRUE(o2.sockets[2].passed) << o2.sockets[2].why;
    EXPECT_TRUE(o2.sockets[2].failures.empty());

    // The image as read: the zones' data blocks in order from 0 and 1001 (logical 7 and the
    // blocks without data left out), an erased block after each zone's last, the rest as the
    // host had it.
    const std::vector<std::uint8_t>& got = run2.programmer().host().image_buffer();
    ASSERT_EQ(got.size(), want.size());
    for (std::uint32_t b = 0; b < kBlocks; ++b)
        ASSERT_TRUE(std::equal(want.begin() + b * kBlockBytes, want.begin() + (b + 1) * kBlockBytes,
                               got.begin() + b * kBlockBytes))
            << "image block " << b;
    // Spot checks against the image itself: logical 8 follows 6, logical 1001 (on device
    // block 1024, the read socket's 1030 bad) opens zone 1.
    EXPECT_TRUE(std::equal(image.begin() + 8 * kBlockBytes, image.begin() + 9 * kBlockBytes,
                           got.begin() + 7 * kBlockBytes));
    EXPECT_TRUE(std::equal(image.begin() + 1001 * kBlockBytes, image.begin() + 1002 * kBlockBytes,
                           got.begin() + 1001 * kBlockBytes));
}
