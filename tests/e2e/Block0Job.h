// One whole job of a skip scheme that writes generated pages into logical block 0 (tables,
// maps), the same for every such scheme: a shortened copy of the device through the job
// runner, PowerUp, Program, Verify and PowerDown on four sockets with a few bad blocks each
// (block 0 good on all). Every socket passes; each device's dump equals the skip layout of the
// image with the scheme's block-0 pages over it (block 0 read from the dump as well), and the
// shared placement checker finds nothing.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"

namespace e2e {

// The job's image: random main areas of 30 blocks less 1000 bytes.
const std::uint32_t kBlock0JobImageBytes = 30 * kBlockBytes - 1000;
// "BB: max allowed" of the job.
const std::uint32_t kBlock0JobMaxBad = 8;

// Page of logical block 0 -> the bytes the scheme generates there for one socket.
using Block0Pages = std::map<std::uint32_t, std::vector<std::uint8_t>>;

struct Block0JobCase {
    const char* name;
    const char* scheme;   // its unique ID, as the job file writes it
    const FpgaPath* path;
    const char* options;  // the job's "options"
    std::function<Block0Pages(const std::set<std::uint32_t>& bad,
                              const std::vector<std::uint8_t>& image)>
        pages;
};

inline void ExpectBlock0Job(const Block0JobCase& c) {
    const std::set<std::uint32_t> bad[4] = {{5, 6}, {40}, {}, {12, 13, 100, 127}};
    const std::string job_text =
        std::string("{\"fpga\": ") + c.path->fpga +
        ", \"settings\": {\"Bad block handling type\": \"" + c.scheme +
        "\", \"BB: max allowed\": " + std::to_string(kBlock0JobMaxBad) +
        "}, \"options\": " + c.options +
        ", \"image\": {\"random\": " + std::to_string(kBlock0JobImageBytes) +
        ", \"seed\": 11}, \"sockets\": " + SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = ParseJob(job_text);
    progsim::JobRunner run(job, ShortDevice());
    const progsim::JobOutcome& o = run.run();

    EXPECT_EQ(o.exit_status(), 0) << ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(run.programmer().sm() != nullptr, c.path->state_machine);

    const std::vector<std::uint8_t> image = ImageOf(job);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        EXPECT_TRUE(o.sockets[d].passed);
        EXPECT_TRUE(o.sockets[d].failures.empty());
        ExpectedDevice e = Expect(image, SkipLayout(bad[d], 30), bad[d]);
        for (const auto& p : c.pages(bad[d], image)) {
            e.pages[p.first] = p.second;
            EXPECT_EQ(run.programmer().nand(d)->page(0, p.first), p.second)
                << "block 0 page " << p.first;
        }
        const std::vector<std::string> diff = Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
    }
    const std::vector<std::string> placement = CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// The name of a parameterised job: the case's and its FPGA path's.
inline std::string Block0JobName(const ::testing::TestParamInfo<Block0JobCase>& i) {
    return std::string(i.param.name) + "_" + i.param.path->name;
}

}  // namespace e2e
