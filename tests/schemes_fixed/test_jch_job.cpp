// A whole "JCH 2500 Series" job on the simulated programmer: a copy of this build's device cut
// to 2064 blocks (the layout's 2048 and a tail above it), bad blocks in each part on different
// sockets, twelve and thirteen in part 2. PowerUp, Program, Verify and PowerDown: the sockets
// with a bad block in part 1 or 3 or thirteen in part 2 fail at power-up and receive nothing;
// the others hold the image where the layout computed here puts it, the reserve and the blank
// tail from 2048 on left out without an error.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "FixedRef.h"
#include "Programmer.h"

namespace {

const std::uint32_t kBlocks = 2064;

// Logical blocks holding image data: part 1 and the start of part 2, the middle and the top of
// part 2, part 3. The reserve and everything from 2048 on are blank.
std::vector<std::uint32_t> DataBlocks() {
    std::vector<std::uint32_t> v;
    for (std::uint32_t l = 0; l <= 25; ++l) v.push_back(l);
    for (std::uint32_t l = 995; l <= 1010; ++l) v.push_back(l);
    for (std::uint32_t l = 2005; l <= 2019; ++l) v.push_back(l);
    for (std::uint32_t l = 2032; l <= 2047; ++l) v.push_back(l);
    return v;
}

}  // namespace

TEST(JchJob, FixedPartsOnFourSockets) {
    std::set<std::uint32_t> twelve = {21, 22, 500, 2030};
    for (std::uint32_t b = 1000; b < 1008; ++b) twelve.insert(b);
    std::set<std::uint32_t> thirteen = {2031};
    for (std::uint32_t b = 21; b < 33; ++b) thirteen.insert(b);
    const std::set<std::uint32_t> bad[4] = {
        {3, 2047}, twelve, thirteen, {1000, 2020, 2025, 2031, 2050}};
    const bool passes[4] = {false, true, false, true};

    const std::vector<std::uint8_t> image = e2e::BlockImage(DataBlocks(), 2048);
    const std::string path = e2e::WriteImageFile(image, "jch_job_image");
    const std::string text =
        "{\"settings\": {\"Bad block handling type\": \"0x6e\", \"Skip Free Pages\": 1}, "
        "\"image\": {\"file\": \"" +
        path + "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
        ", \"steps\": [\"PowerUp\", \"Program\", \"Verify\", \"PowerDown\"], "
        "\"window_blocks\": 256}";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());

    e2e::ExpectJobRan(o);

    std::vector<std::string> lines;
    for (const std::string& l : run.programmer().host().event_log())
        if (l.find("Part") != std::string::npos || l.find("part2") != std::string::npos)
            lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Bad Block in Part1 on DUT1", "Bad Block in Part3 on DUT1",
                         "too many bad blocks in part2, there is 13 bad blocks on DUT3 \n"}));
    const std::size_t reports[4] = {2, 0, 1, 0};
    for (unsigned d = 0; d < 4; ++d) {
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_EQ(s.passed, passes[d]) << "DUT " << d + 1 << " " << s.why;
        ASSERT_EQ(s.failures.size(), reports[d]) << "DUT " << d + 1;
        for (const progsim::FailureRecord& f : s.failures) {
            EXPECT_EQ(f.op, 6u);
            EXPECT_EQ(f.address, 0u);
            EXPECT_EQ(f.data, 0u);
        }
    }

    // Every page of each device: the data blocks where the layout puts them on the sockets that
    // passed, the factory marks, erased pages elsewhere; and the shared checker.
    for (unsigned d = 0; d < 4; ++d) {
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kBlocks);
        for (std::uint32_t l : passes[d] ? DataBlocks() : std::vector<std::uint32_t>{}) {
            const std::uint32_t to = fixedref::JchHome(bad[d], l);
            ASSERT_LT(to, 2048u);
            e2e::PlaceBlock(want, image, l, to);
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty()) << "DUT " << d + 1;
    }
    // The top of part 2 with twelve bad blocks: logical 2019 on block 2031.
    EXPECT_EQ(fixedref::JchHome(twelve, 2019), 2031u);
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
