// Special mark records scanned by the generic algorithm on the simulated programmer: each
// scheme's record decides which marked blocks the power-up scan finds bad. A block marked
// only where the record looks is found bad; a block marked elsewhere is not. Also a refused
// scheme at the end of a whole job: no socket passes and nothing is programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FlashAlg.h"
#include "Job.h"
#include "Programmer.h"
#include "Runner.h"
#include "TestDevices.h"
#include "STM_NAND512R3A_BGA.h"
#include "StdNand.h"

namespace {

// This build's device with fewer blocks, so that a job stays small.
const std::uint32_t kBlocks = 32;
const std::uint32_t kPages = 32;
const std::uint32_t kPageBytes = 528;
const std::uint32_t kBlockBytes = kPages * kPageBytes;
// Page offset of spare byte 0.
const std::uint32_t kSpare = 512;

progsim::RunOptions ShortDevice() {
    progsim::RunOptions o;
    o.create = simdev::CreateShortDevice<kBlocks>;
    o.geometry.blocks = kBlocks;
    o.user_blocks = kBlocks;
    return o;
}

// A mark: spare bytes set to 0x00 on one page of a block.
struct Mark {
    std::uint32_t block;
    std::uint32_t page;
    std::vector<std::uint32_t> spare;
};

std::string JobText(std::uint32_t id, const std::map<std::string, std::uint32_t>& settings,
                    const std::vector<Mark>& marks, const std::string& steps) {
    // Four bad blocks allowed: the skip holds four blocks of the short device back.
    std::string s = "{\"settings\": {\"BB: max allowed\": 4, \"Bad block handling type\": " +
                    std::to_string(id);
    for (const auto& kv : settings) s += ", \"" + kv.first + "\": " + std::to_string(kv.second);
    // The standard FPGA (no state machine): the scan is the same on every kind.
    s += "}, \"fpga\": {\"version\": 8, \"revision\": 1}";
    s += ", \"image\": {\"random\": " + std::to_string(20 * kBlockBytes) + ", \"seed\": 3}";
    s += ", \"sockets\": [{\"dut\": 1, \"bytes\": [";
    bool first = true;
    for (const Mark& m : marks) {
        for (std::uint32_t b : m.spare) {
            if (!first) s += ", ";
            first = false;
            s += "{\"block\": " + std::to_string(m.block) +
                 ", \"page\": " + std::to_string(m.page) +
                 ", \"offset\": " + std::to_string(kSpare + b) + ", \"value\": 0}";
        }
    }
    s += "]}], \"steps\": " + steps + "}";
    return s;
}

progsim::JobSpec Parse(const std::string& text) {
    progsim::DeviceGeometry g;
    g.blocks = kBlocks;
    return progsim::parse_job(text, "", g);
}

struct ScanCase {
    const char* what;
    std::uint32_t id;
    std::map<std::string, std::uint32_t> settings;
    std::vector<Mark> marks;
    std::set<std::uint32_t> bad;  // the blocks the scan must find
};

}  // namespace

TEST(MarkRecordScan, TheRecordDecidesWhichMarksCount) {
    const ScanCase cases[] = {
        // Spare bytes 4 and 5 tested, both must differ from 0xFF; mark pages 0 and 1.
        {"Skip with Specail Bad Block flag",
         0x47,
         {},
         {{10, 0, {4, 5}},
          {11, 1, {4, 5}},
          {12, 0, {5}},
          {13, 0, {4}},
          {14, 2, {4, 5}},
          {15, 0, {0, 6}}},
         {10, 11}},
        {"Centrality Skip", 0x50, {}, {{10, 0, {4, 5}}, {12, 0, {5}}, {13, 1, {4}}}, {10}},
        {"Centrality Skip (SAM BSP)", 0x6d, {}, {{10, 1, {4, 5}}, {12, 0, {5}}}, {10}},
        // Spare byte 5 alone.
        {"Magellan Navigation large blocks",
         0x96,
         {},
         {{10, 0, {5}}, {11, 1, {5}}, {12, 0, {4}}, {13, 0, {6}}, {14, 3, {5}}},
         {10, 11}},
        // Units 0, 5 and P = 7, all three.
        {"Skip with Specail Bad Block Mark",
         0x3c,
         {{"Bad Block Marker Offset", 7}},
         {{10, 0, {0, 5, 7}}, {11, 0, {5, 7}}, {12, 0, {0, 5}}, {13, 1, {0, 5, 7}}},
         {10, 13}},
        // Units 0, 5 and P = 9.
        {"Skip with Specail Bad Block Mark2",
         0x90,
         {{"Bad Block Marker Offset", 9}},
         {{10, 0, {0, 5, 9}}, {11, 0, {0, 9}}, {12, 0, {0, 5, 7}}},
         {10}},
        // No record: the factory mark at spare byte 6 instead of 5.
        {"Skip DWORD Swap", 0x2c, {}, {{10, 0, {6}}, {11, 1, {6}}, {12, 0, {5}}}, {10, 11}},
        // The reference: the factory mark at spare byte 5.
        {"Skip Bad Blocks", 0x1, {}, {{10, 0, {5}}, {11, 0, {6}}, {12, 0, {4}}}, {10}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        progsim::JobRunner run(
            Parse(JobText(c.id, c.settings, c.marks, "[\"PowerUp\", \"PowerDown\"]")),
            ShortDevice());
        const progsim::JobOutcome& o = run.run();
        ASSERT_TRUE(o.handshake);
        for (const auto& e : o.errors)
            ADD_FAILURE() << e.code << " " << e.file << ":" << e.line << " " << e.text;
        EXPECT_TRUE(o.problems.empty()) << (o.problems.empty() ? "" : o.problems[0]);
        const progsim::SocketRecord& skt = o.sockets[0];
        ASSERT_TRUE(skt.scanned);
        EXPECT_EQ(
            std::set<std::uint32_t>(skt.factory_bad_blocks.begin(), skt.factory_bad_blocks.end()),
            c.bad);
        EXPECT_TRUE(skt.passed);
    }
}

// The blocks the record finds are the ones the image goes around: a whole job places the
// image past them and the device verifies. (A block marked where the record does not look
// takes image data like any good block; the first test shows the scan passing over it.)
TEST(MarkRecordScan, ImageGoesAroundTheBlocksTheRecordFinds) {
    progsim::JobRunner run(Parse(JobText(0x47, {}, {{3, 0, {4, 5}}},
                                         "[\"PowerUp\", \"Program\", \"Verify\", \"PowerDown\"]")),
                           ShortDevice());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    for (const auto& e : o.errors)
        ADD_FAILURE() << e.code << " " << e.file << ":" << e.line << " " << e.text;
    EXPECT_EQ(o.sockets[0].factory_bad_blocks, (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(o.sockets[0].passed);
    sim::SimNand* nand = run.programmer().nand(0);
    ASSERT_NE(nand, nullptr);
    // Logical block 3 went to block 4; block 3 kept its marks and no image data.
    const std::vector<std::uint8_t>& image = run.programmer().host().image_buffer();
    for (std::uint32_t l = 0; l < 20; ++l) {
        const std::uint32_t b = l < 3 ? l : l + 1;
        for (std::uint32_t p = 0; p < kPages; ++p) {
            const std::vector<std::uint8_t> got = nand->page(b, p);
            const std::uint8_t* want =
                image.data() + (static_cast<std::size_t>(l) * kPages + p) * kPageBytes;
            ASSERT_EQ(got.size(), kPageBytes);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), want))
                << "logical " << l << " page " << p;
        }
    }
    // Block 3: its marks, nothing else.
    for (std::uint32_t p = 0; p < kPages; ++p) {
        const std::vector<std::uint8_t> got = nand->page(3, p);
        for (std::uint32_t i = 0; i < kPageBytes; ++i) {
            const bool mark = p == 0 && (i == kSpare + 4 || i == kSpare + 5);
            ASSERT_EQ(got[i], mark ? 0x00 : 0xFF) << "page " << p << " byte " << i;
        }
    }
}

// A scheme refused in Initialize (here: no "Bad Block Marker Offset" for its record): the job
// goes on as if there were no scheme. Every socket fails at power-up with the reason, nothing
// is programmed, and no socket passes.
TEST(MarkRecordScan, RefusedSchemeProgramsNothingAndNoSocketPasses) {
    const std::string text =
        "{\"settings\": {\"BB: max allowed\": 4, \"Bad block handling type\": \"0x3c\"},"
        " \"fpga\": {\"version\": 8, \"revision\": 1},"
        " \"image\": {\"random\": " +
        std::to_string(8 * kBlockBytes) +
        ", \"seed\": 2},"
        " \"sockets\": [{\"dut\": 1}, {\"dut\": 3}],"
        " \"steps\": [\"PowerUp\", \"Program\", \"Verify\", \"PowerDown\"], \"error_mode\": "
        "\"return\"}";
    progsim::JobRunner run(Parse(text), ShortDevice());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    ASSERT_FALSE(o.errors.empty());
    EXPECT_EQ(o.errors[0].code, 553u);
    EXPECT_EQ(o.errors[0].file, "..\\BBMgr_Skip_BBMark.cpp");
    EXPECT_EQ(o.errors[0].text, "Missing parameter: Bad Block Marker Offset");
    for (unsigned d : {0u, 2u}) {
        const progsim::SocketRecord& skt = o.sockets[d];
        EXPECT_TRUE(skt.present);
        EXPECT_FALSE(skt.passed) << "DUT" << d + 1;
        ASSERT_FALSE(skt.failures.empty());
        EXPECT_EQ(skt.failures[0].op, 6u);
        EXPECT_EQ(skt.failures[0].address, 0u);
        EXPECT_EQ(skt.failures[0].data, 1u);
        EXPECT_EQ(run.programmer().nand(d)->programs(), 0u);
    }
    EXPECT_FALSE(o.passed());
}

// No reserve ("Pantech Algirhtm4"): with an image that fills the device, a socket with a bad
// block past block 1 has no room and fails at power-up without a page programmed; the socket
// without bad blocks gets the image block for block and passes.
TEST(MarkRecordScan, SchemeWithoutReserveFailsTheSocketWithoutRoom) {
    const std::string text =
        "{\"settings\": {\"BB: max allowed\": 4, \"Bad block handling type\": \"0x53\"},"
        " \"fpga\": {\"version\": 8, \"revision\": 1},"
        " \"image\": {\"random\": " +
        std::to_string(kBlocks * kBlockBytes) +
        ", \"seed\": 4},"
        " \"sockets\": [{\"dut\": 1, \"bad_blocks\": [9]}, {\"dut\": 2}],"
        " \"steps\": [\"PowerUp\", \"Program\", \"Verify\", \"PowerDown\"], \"error_mode\": "
        "\"return\"}";
    progsim::JobRunner run(Parse(text), ShortDevice());
    const progsim::JobOutcome& o = run.run();
    ASSERT_TRUE(o.handshake);
    for (const auto& e : o.errors)
        ADD_FAILURE() << e.code << " " << e.file << ":" << e.line << " " << e.text;
    EXPECT_FALSE(o.sockets[0].passed);
    ASSERT_EQ(o.sockets[0].failures.size(), 1u);
    EXPECT_EQ(o.sockets[0].failures[0].op, 6u);
    EXPECT_EQ(o.sockets[0].failures[0].address, 0u);
    // Only the factory marks of block 9 on the failed socket's device.
    EXPECT_EQ(run.programmer().nand(0)->programs(), 0u);
    EXPECT_TRUE(o.sockets[1].passed);
    sim::SimNand* nand = run.programmer().nand(1);
    const std::vector<std::uint8_t>& image = run.programmer().host().image_buffer();
    for (std::uint32_t b = 0; b < kBlocks; ++b) {
        const std::vector<std::uint8_t> got = nand->page(b, kPages - 1);
        const std::uint8_t* want =
            image.data() + (static_cast<std::size_t>(b) * kPages + kPages - 1) * kPageBytes;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), want)) << "block " << b;
    }
}
