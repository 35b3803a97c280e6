// One whole job of each scheme without a map on the simulated programmer (the job runner, the
// FPGA's state machine): PowerUp, Program, Verify and PowerDown on four sockets. Every
// device's dump is compared page by page with the layout worked out here by hand from the
// schemes' rules, and the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"

namespace {

using BadSet = std::set<std::uint32_t>;
using Layout = std::map<std::uint32_t, std::uint32_t>;  // listed block -> its replacement

std::string Job(const char* id, const BadSet bad[4], const std::string& image,
                const std::string& more = "") {
    return std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + more +
           R"(, "settings": {"Bad block handling type": ")" + id +
           R"(", "BB: max allowed": 8}, "image": )" + image + R"(, "sockets": )" +
           e2e::SocketsJson(bad) +
           R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 16})";
}

void ExpectDevices(progsim::JobRunner& run, const std::vector<std::uint8_t>& image,
                   const BadSet bad[4], const Layout moved[4], std::uint32_t walked,
                   std::uint32_t blocks) {
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        e2e::ExpectedDevice e = e2e::Blank(bad[d], blocks);
        for (std::uint32_t l = 0; l < walked; ++l) {
            const auto m = moved[d].find(l);
            e2e::PlaceBlock(e, image, l, m == moved[d].end() ? l : m->second);
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, blocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

}  // namespace

// The shortened device of 128 blocks with a limit of 8: P = 120. Data in blocks 0 to 39 but
// 20. DUT 1: 5 holds data (127 from the top), 20 is blank (P + 1 = 121 is listed: 122), 121
// (P + 2 = 123). DUT 3: 10 holds data (127 is listed: 126), 127 gets P + 1 = 121. DUT 4: 60
// is blank (120).
TEST(NoMapJobs, RbaNoMap) {
    const BadSet bad[4] = {{5, 20, 121}, {}, {10, 127}, {60}};
    const Layout moved[4] = {{{5, 127}, {20, 122}}, {}, {{10, 126}}, {{60, 120}}};
    std::vector<std::uint32_t> data;
    for (std::uint32_t b = 0; b < 40; ++b)
        if (b != 20) data.push_back(b);
    const std::vector<std::uint8_t> image = e2e::BlockImage(data, 40);
    const std::string file = e2e::WriteImageFile(image, "rba_no_map");
    const progsim::JobSpec job = e2e::ParseJob(Job("0x19", bad, "{\"file\": \"" + file + "\"}"));
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    std::remove(file.c_str());
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    ASSERT_NE(run.programmer().sm(), nullptr);
    ExpectDevices(run, image, bad, moved, 120, e2e::kBlocks);
}

// A device of 1024 blocks: A = 1024, R = 32, the image on blocks 0 to 991. DUT 1: 5 on 1023;
// DUT 2: 5 and 6 on 1023 and 1022; DUT 3: 1023 is listed, so 5 goes to 1022; DUT 4: 30 on
// 1023, the listed 1000 is never used. The host programs blocks 0 to 39 only, so that the job
// stays short.
TEST(NoMapJobs, PanNoMap) {
    const std::uint32_t kDevBlocks = 1024;
    const BadSet bad[4] = {{5}, {5, 6}, {5, 1023}, {30, 1000}};
    const Layout moved[4] = {{{5, 1023}}, {{5, 1023}, {6, 1022}}, {{5, 1022}}, {{30, 1023}}};
    const std::string image_json =
        "{\"random\": " + std::to_string(40 * e2e::kBlockBytes) + ", \"seed\": 11}";
    const progsim::JobSpec job = e2e::ParseJob(
        Job("0x7f", bad, image_json, R"(, "select": {"program": [[0, 39]]})"), kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    ExpectDevices(run, e2e::ImageOf(job), bad, moved, 40, kDevBlocks);
}
