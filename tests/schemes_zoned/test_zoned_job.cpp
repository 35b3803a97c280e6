// A whole "MUSE" job on the simulated programmer: a copy of this build's device cut to 1700
// blocks (the scheme's zones need more than 1686), bad blocks at zone starts, in padding and
// in runs on different sockets, one socket over a zone budget. PowerUp, Program, Read and
// PowerDown: the padding stays out of both passes (no error for it), the devices hold the
// image where the zone layout computed here puts it, and the read-back rebuilds the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "ZonedTestUtil.h"

namespace {

using e2e::kBlockBytes;
const std::uint32_t kBlocks = 1700;

// The zones of the scheme on this device: first block, last block, data blocks.
const std::vector<zonetest::Zone> kZones = {
    {0, 0, 1}, {1, 13, 10}, {14, 1535, 1472}, {1536, kBlocks - 1, 14}};

// Logical blocks holding image data: some of zone 0 and 1, the start and the top of zone 2,
// all of zone 3's data.
std::vector<std::uint32_t> DataBlocks() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t l = 0; l <= 10; ++l) v.push_back(l);
    for (std::uint32_t l = 14; l <= 30; ++l) v.push_back(l);
    for (std::uint32_t l = 1470; l <= 1485; ++l) v.push_back(l);
    for (std::uint32_t l = 1536; l <= 1549; ++l) v.push_back(l);
    return v;
}


std::string List(const std::set<std::uint32_t>& s) {
    std::string t;
    for (std::uint32_t b : s) t += (t.empty() ? "" : ", ") + std::to_string(b);
    return t;
}

}  // namespace

TEST(ZonedJob, MuseOnFourSockets) {
    // DUT 1: bad blocks at zone starts. DUT 2: in padding, and a run in zone 2. DUT 3: four in
    // zone 1 (one over its budget of 3) and one in zone 3. DUT 4: a run at the top of zone 2's
    // data and one in zone 3's data.
    const std::set<std::uint32_t> bad[4] = {
        {1, 14, 1536},
        {11, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 1490, 1600},
        {2, 3, 4, 5, 1540},
        {1480, 1481, 1482, 1483, 1484, 1545, 1546, 1547, 1548}};
    // The image: those blocks with a pattern of their own, 0xFF everywhere else, up to the last
    // data block.
    const std::vector<std::uint8_t> image = e2e::BlockImage(DataBlocks(), 1550);
    const std::string path = e2e::WriteImageFile(image, "zoned_job_image");
    std::string sockets;
    for (unsigned d = 0; d < 4; ++d)
        sockets += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) +
                   ", \"bad_blocks\": [" + List(bad[d]) + "]}";
    const std::string text =
        "{\"settings\": {\"Bad block handling type\": \"0x23\", \"Skip Free Pages\": 1}, "
        "\"image\": {\"file\": \"" +
        path + "\"}, \"sockets\": [" + sockets +
        "], "
        "\"steps\": [\"PowerUp\", \"Program\", \"Read\", \"PowerDown\"], "
        "\"window_blocks\": 256, \"read_dut\": 4}";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());

    // No error at all: neither Program nor Read asks for a padding block.
    e2e::ExpectJobRan(o);

    // DUT 3 fails at power-up, once for its fifth listed bad block and again for its sixth.
    const sim::SimHost& host = run.programmer().host();
    unsigned lines = 0;
    for (const std::string& l : host.event_log())
        if (l == "too many bad block in paartition 2 of socket 2 \n") ++lines;
    EXPECT_EQ(lines, 2u);
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end()),
                  bad[d]);
        EXPECT_EQ(s.passed, d != 2) << "DUT " << d + 1 << " " << s.why;
        if (d == 2) {
            ASSERT_EQ(s.failures.size(), 2u);
            for (const progsim::FailureRecord& f : s.failures) {
                EXPECT_EQ(f.op, 6u);
                EXPECT_EQ(f.address, 0u);
                EXPECT_EQ(f.data, 1u);
            }
        } else {
            EXPECT_TRUE(s.failures.empty()) << "DUT " << d + 1;
        }
    }

    // Every page of each device: the data blocks where the zone layout puts them, the factory
    // marks, erased pages elsewhere (DUT 3 holds nothing); and the shared checker.
    const std::vector<std::uint32_t> data = DataBlocks();
    for (unsigned d = 0; d < 4; ++d) {
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kBlocks);
        for (std::uint32_t l : d == 2 ? std::vector<std::uint32_t>{} : data) {
            const std::uint32_t to = zonetest::Home(kZones, bad[d], l);
            ASSERT_NE(to, BB_NO_BLOCK);
            e2e::PlaceBlock(want, image, l, to);
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];

    // The read-back of DUT 4 holds every data block at its image position.
    const std::vector<std::uint8_t>& buf = host.image_buffer();
    for (std::uint32_t l : data) {
        const std::size_t from = static_cast<std::size_t>(l) * kBlockBytes;
        EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(from),
                               image.begin() + static_cast<std::ptrdiff_t>(from + kBlockBytes),
                               buf.begin() + static_cast<std::ptrdiff_t>(from)))
            << "logical block " << l;
    }
}
