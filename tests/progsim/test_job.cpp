#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Job.h"

using progsim::DeviceGeometry;
using progsim::JobError;
using progsim::parse_job;

namespace {

std::string error_of(const std::string& text) {
    try {
        parse_job(text, "", DeviceGeometry());
    } catch (const JobError& e) {
        return e.what();
    }
    return "";
}

TEST(JobFile, ReadsEveryKeyWithNumbersAsTextOrHex) {
    const char* text = R"({
      "fpga": {"version": "0xF110", "revision": 4},
      "settings": {"Bad block handling type": "0x1", "BB: max allowed": 80},
      "text_settings": {"EPIAInf1": "abc"},
      "options": {"8": 1},
      "image": {"random": 1024, "seed": "7"},
      "sockets": [
        {"dut": 1, "bad_blocks": [12, "0x12C"]},
        {"dut": 2, "faults": [{"kind": "program_fail", "block": 7, "page": 3},
                              {"kind": "bit_flips", "block": 1, "page": 0, "bits": [[0, 7], [527, 0]]},
                              {"kind": "grown_bad", "block": 9, "before": "PowerDown"}]},
        {"dut": 3, "bytes": [{"block": 10, "page": 0, "offset": 518, "value": "0x00"}]}
      ],
      "steps": ["PowerUp", "Program"],
      "window_blocks": 16,
      "error_mode": "return",
      "read_dut": 3,
      "host": {"miscompare_answer": false, "memalloc_fail_at": 2, "sysevt_at": 100}
    })";
    progsim::JobSpec j = parse_job(text, "", DeviceGeometry());
    EXPECT_EQ(j.fpga_version, 0xF110u);
    EXPECT_EQ(j.fpga_revision, 4u);
    ASSERT_EQ(j.settings.size(), 2u);
    EXPECT_EQ(j.settings[0].first, "Bad block handling type");
    EXPECT_EQ(j.settings[0].second, 1u);
    EXPECT_EQ(j.options.at(8), 1);
    EXPECT_EQ(j.image.bytes, 1024u);
    EXPECT_EQ(j.image.seed, 7u);
    ASSERT_EQ(j.sockets.size(), 3u);
    EXPECT_EQ(j.sockets[0].bad_blocks, (std::vector<std::uint32_t>{12, 300}));
    ASSERT_EQ(j.sockets[1].faults.size(), 3u);
    EXPECT_EQ(j.sockets[1].faults[1].bits[1], (std::pair<std::uint32_t, std::uint32_t>(527, 0)));
    EXPECT_EQ(j.sockets[2].bytes[0].offset, 518u);
    EXPECT_EQ(j.steps.size(), 2u);
    EXPECT_EQ(j.window_blocks, 16u);
    EXPECT_FALSE(j.error_throw);
    EXPECT_EQ(j.read_dut, 3u);
    EXPECT_FALSE(j.host.miscompare_answer);
    EXPECT_EQ(j.host.sysevt_at, 100u);
}

TEST(JobFile, BadFilesNameTheKeyAtFault) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {R"({"sokets": []})", "\"sokets\": unknown key"},
        {R"({"fpga": {"version": true}})", "\"fpga.version\": expected a number"},
        {R"({"sockets": [{"dut": 5}]})", "\"sockets[0].dut\": DUT 5 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 0}]})", "\"sockets[0].dut\": DUT 0 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 1, "bad_blocks": [4096]}]})",
         "\"sockets[0].bad_blocks[0]\": block 4096 is outside the device"},
        {R"({"image": {"file": "/nonexistent/image.bin"}})", "\"image.file\": cannot open"},
        {R"({"steps": ["Programm"]})", "\"steps[0]\": unknown step \"Programm\""},
        {R"({"settings": {"BB: max allowed": "12x"}})", "\"settings.BB: max allowed\": expected a decimal"},
        {R"({"sockets": [{"dut": 1, "faults": [{"kind": "melt"}]}]})", "unknown fault kind \"melt\""},
        {R"({"sockets": [{"dut": 1}, {"dut": 1}]})", "DUT 1 listed twice"},
        {R"({"error_mode": "ignore"})", "\"error_mode\": expected \"throw\" or \"return\""},
        {R"({"image": {"random": 99999999999}})", "\"image.random\": value 99999999999 is above"},
        {R"({"window_blocks": -1})", "\"window_blocks\": expected a whole number"},
        {R"({"steps": [)", "job file: line 1"},
    };
    for (const Case& c : cases) {
        std::string e = error_of(c.text);
        EXPECT_NE(e.find(c.expect), std::string::npos) << c.text << " gave: " << e;
    }
}

TEST(JobFile, ImageFileIsResolvedAgainstTheJobFolder) {
    std::string dir = ::testing::TempDir();
    std::string path = dir + "/progsim_test_image.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    progsim::JobSpec j = parse_job(R"({"image": {"file": "progsim_test_image.bin"}, "sockets": [{"dut": 1}]})", dir,
                                 DeviceGeometry());
    EXPECT_EQ(j.image.kind, progsim::ImageSpec::File);
    EXPECT_EQ(j.image.bytes, 10u);
    std::remove(path.c_str());
}

}  // namespace
