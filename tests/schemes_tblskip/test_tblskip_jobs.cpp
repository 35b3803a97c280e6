// The mark records of the EMP twins and of the boot-code scheme scanned by the generic
// algorithm on the simulated programmer (marks on some or all of the spare bytes a record
// tests, on page 0 or 1), and one whole "EMP File System for SDKR2A" job on four sockets of
// this build's device shortened to 128 blocks: every device page against the layout counted
// here, the shared placement checker.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

// Spare bytes set to 0x00 on one page of a block.
struct Mark {
    std::uint32_t block;
    std::uint32_t page;
    std::vector<std::uint32_t> spare;
};

// "bytes" of a socket: each mark's spare bytes, after `main` bytes of main area.
std::string MarkBytes(const std::vector<Mark>& marks, std::uint32_t main) {
    std::string s = "[";
    for (const Mark& m : marks)
        for (std::uint32_t b : m.spare) {
            if (s.size() > 1) s += ", ";
            s += "{\"block\": " + std::to_string(m.block) + ", \"page\": " +
                 std::to_string(m.page) + ", \"offset\": " + std::to_string(main + b) +
                 ", \"value\": 0}";
        }
    return s + "]";
}

struct ScanCase {
    const char* what;
    const char* device;  // null: this build's
    std::uint32_t blocks;
    std::uint32_t main;
    const char* scheme;
    const char* settings;  // more settings, each with a leading comma
    std::vector<Mark> marks;
    BadSet bad;  // what the scan must find
};

progsim::RunOptions Shortened(std::uint32_t blocks) {
    progsim::RunOptions o;
    o.device_blocks = blocks;
    return o;
}

}  // namespace

// CABS (large-page device: the record is offered there): units 0, 1 and 5 OR, any one marked
// byte makes the block bad. SDKR2A: units 0, 1 and 5 AND, only all three. The boot-code
// scheme: units 6 and 7 AND; the factory mark's byte alone means nothing to either record.
TEST(RecordScanJob, TheRecordDecidesWhichMarksCount) {
    const ScanCase cases[] = {
        {"CABS", "large-page-x8", 64, 2048, "0x79", "",
         {{10, 0, {0}}, {11, 0, {1}}, {12, 1, {5}}, {13, 0, {0, 1, 5}}, {14, 0, {2, 3, 4, 6}}},
         {10, 11, 12, 13}},
        {"SDKR2A", nullptr, 64, 512, "0x92", "",
         {{10, 0, {0, 1, 5}}, {11, 1, {0, 1, 5}}, {12, 0, {0, 5}}, {13, 0, {1, 5}}, {14, 0, {5}}},
         {10, 11}},
        {"Hakone", nullptr, 512, 512, "0xa", ", \"BootCode SizeBlock\": 8",
         {{10, 0, {6, 7}}, {11, 1, {6, 7}}, {12, 0, {6}}, {13, 0, {7, 5}}, {14, 0, {5}}},
         {10, 11}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            std::string("{") + (c.device ? std::string("\"device\": \"") + c.device + "\", " : "") +
            "\"fpga\": " + e2e::kFpgaPaths[0].fpga +
            ", \"settings\": {\"Bad block handling type\": \"" + c.scheme +
            "\", \"BB: max allowed\": 8" + c.settings +
            "}, \"image\": {\"random\": 4096, \"seed\": 1}, \"sockets\": [{\"dut\": 1, \"bytes\": " +
            MarkBytes(c.marks, c.main) + "}], \"steps\": [\"PowerUp\", \"PowerDown\"]}";
        progsim::JobRunner run(e2e::ParseJob(text, c.blocks), Shortened(c.blocks));
        const progsim::JobOutcome& o = run.run();
        e2e::ExpectJobRan(o);
        const progsim::SocketRecord& skt = o.sockets[0];
        ASSERT_TRUE(skt.scanned);
        EXPECT_EQ(BadSet(skt.factory_bad_blocks.begin(), skt.factory_bad_blocks.end()), c.bad);
        EXPECT_TRUE(skt.passed);
    }
}

// SDKR2A on four sockets: DUT 1 block 10 marked on all three bytes; DUT 2 block 17 on page 1
// and block 12 only on two of them (not bad: erased, then it takes its image block); DUT 3
// none; DUT 4 blocks 3 and 40. Each device holds the image on its good blocks from block 0,
// the marks of its bad blocks and nothing else.
TEST(Sdkr2aJob, EverySocketHoldsTheImageAroundTheBlocksItsRecordFinds) {
    using e2e::kBlockBytes;
    using e2e::kMainBytes;
    using e2e::kPagesPerBlock;
    const std::vector<Mark> marks[4] = {{{10, 0, {0, 1, 5}}},
                                        {{17, 1, {0, 1, 5}}, {12, 0, {0, 5}}},
                                        {},
                                        {{3, 0, {0, 1, 5}}, {40, 1, {0, 1, 5}}}};
    const BadSet bad[4] = {{10}, {17}, {}, {3, 40}};
    const std::uint32_t imageBlocks = 50;
    std::string sockets = "[";
    for (unsigned d = 0; d < 4; ++d)
        sockets += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) +
                   ", \"bytes\": " + MarkBytes(marks[d], kMainBytes) + "}";
    sockets += "]";
    const std::string text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x92", "BB: max allowed": 8},)" +
        R"( "image": {"random": )" + std::to_string(imageBlocks * kBlockBytes - 300) +
        R"(, "seed": 4}, "sockets": )" + sockets +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown"], "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    Bytes image = e2e::ImageOf(job);
    image.resize(std::size_t{imageBlocks} * kBlockBytes, 0xFF);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        EXPECT_EQ(BadSet(o.sockets[d].factory_bad_blocks.begin(),
                         o.sockets[d].factory_bad_blocks.end()),
                  bad[d]);
        e2e::ExpectedDevice e = e2e::Blank({});
        for (const Mark& m : marks[d])
            if (bad[d].count(m.block))
                for (std::uint32_t b : m.spare) e.pages[m.block * kPagesPerBlock + m.page][kMainBytes + b] = 0;
        const std::vector<std::uint32_t> layout = e2e::SkipLayout(bad[d], imageBlocks);
        for (std::uint32_t l = 0; l < imageBlocks; ++l) e2e::PlaceBlock(e, image, l, layout[l]);
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
    }
    EXPECT_EQ(e2e::SkipLayout(bad[3], 5), (std::vector<std::uint32_t>{0, 1, 2, 4, 5}));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
