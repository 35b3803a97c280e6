// One whole ORNAND TrueFFS job on four sockets, this build's device shortened to 512 blocks,
// on the FPGA's state machine: PowerUp, Erase, Program (with the pre-programmed bitmap block),
// Verify and PowerDown. Five partitions, the second TrueFFS partition packed behind the first;
// bad blocks at the device top (the tables move down), in a walk (the packed partition moves
// up) and in partition 1. Every device page against the layout and the table pages computed
// here (TrueFfsRef.h); the shared placement checker.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "TrueFfsRef.h"

namespace {

using e2e::kBlockBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using Bytes = std::vector<std::uint8_t>;

const std::uint32_t kDevBlocks = 512;

const std::vector<tffs::TPart> kParts = {{0, 7, 6, 0},
                                         {8, 15, 6, 0},
                                         {16, 299, 100, 0x010101},
                                         {300, 499, 50, 0x000100},
                                         {500, 511, 2, 0}};

// Data in the partitions' data blocks (partitions 1 and 2: Length; the TrueFFS partitions:
// quick-mount and virtual units), the two templates at the top, 0xFF elsewhere: a socket with
// fewer transfer units than another leaves the blank end of a walk out.
Bytes Image() {
    std::vector<std::uint32_t> data;
    for (std::uint32_t l = 0; l < 6; ++l) data.push_back(l);
    for (std::uint32_t l = 8; l < 14; ++l) data.push_back(l);
    for (std::uint32_t l = 16; l < 117; ++l) data.push_back(l);
    for (std::uint32_t l = 300; l < 350; ++l) data.push_back(l);
    Bytes image = e2e::BlockImage(data, kDevBlocks);
    for (std::uint32_t pg = 0; pg < 2; ++pg) {
        std::copy_n("BBTABLE", 7,
                    image.begin() + static_cast<std::ptrdiff_t>(
                                        (std::size_t{511} * kPagesPerBlock + pg) * kPageBytes + 512));
        std::copy_n("CNAND", 5, image.begin() + static_cast<std::ptrdiff_t>(
                                                    (std::size_t{510} * kPagesPerBlock + pg) * kPageBytes));
    }
    return image;
}

Bytes PageOf(const Bytes& image, std::uint32_t block, std::uint32_t page) {
    const auto from =
        image.begin() + static_cast<std::ptrdiff_t>((std::size_t{block} * kPagesPerBlock + page) * kPageBytes);
    return Bytes(from, from + kPageBytes);
}

e2e::ExpectedDevice Expected(const Bytes& image, const std::set<std::uint32_t>& bad) {
    e2e::ExpectedDevice e = e2e::Blank(bad, kDevBlocks);
    const tffs::Layout r = tffs::Ref(kDevBlocks, kParts, bad);
    for (std::uint32_t l = 0; l < kDevBlocks; ++l)
        if (r.map[l] != BB_NO_BLOCK) e2e::PlaceBlock(e, image, l, r.map[l]);
    for (std::uint32_t pg = 0; pg < 2; ++pg) {
        e.pages[r.map[511] * kPagesPerBlock + pg] = tffs::BbtPage(PageOf(image, 511, pg), bad, false);
        e.pages[r.map[510] * kPagesPerBlock + pg] = tffs::CnandPage(PageOf(image, 510, pg), r);
    }
    return e;
}

// The job's settings: the scheme, the partitions and "bad block detection" (0: none).
std::string Settings(int detection) {
    std::string settings = R"({"Bad block handling type": "0x9e", "BB: max allowed": 8,)"
                           R"( "Check BB Marker In DataFile": 0)";
    if (detection) settings += ", \"bad block detection\": " + std::to_string(detection);
    for (unsigned i = 0; i < 16; ++i) {
        const tffs::TPart p = i < kParts.size() ? kParts[i]
                                                : tffs::TPart{tffs::UNUSED, tffs::UNUSED, tffs::UNUSED, 0};
        const std::string n = ", \"QMP Partition " + std::to_string(i + 1) + " ";
        settings += n + "Start\": " + std::to_string(p.start) + n + "End\": " + std::to_string(p.end) +
                    n + "Length\": " + std::to_string(p.length) + n + "Attribute\": " +
                    std::to_string(p.attr);
    }
    return settings + "}";
}

}  // namespace

TEST(TrueFfsJob, FourSocketsHoldTheirLayoutAndTables) {
    // DUT 1: none; DUT 2: the device's last block and one in the first walk; DUT 3: one in
    // partition 1; DUT 4: one in the first walk, which moves the packed partition up.
    const std::set<std::uint32_t> bad[4] = {{}, {50, 511}, {3}, {200}};
    const Bytes image = Image();
    const std::string file = e2e::WriteImageFile(image, "trueffs_job");
    const std::string text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             ", \"settings\": " + Settings(0) + ", \"image\": {\"file\": \"" + file +
                             "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown"],)"
                             R"( "window_blocks": 64})";
    const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(file.c_str());
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<std::string> diff = e2e::Differences(run, d, Expected(image, bad[d]));
        EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
    }
    // DUT 2's tables one block down, its bitmap's byte 6 without bit 2 (block 50).
    const Bytes bbt = run.programmer().nand(1)->page(510, 0);
    EXPECT_EQ(bbt[6], static_cast<std::uint8_t>(image[511 * kBlockBytes + 6] & ~0x04));
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kDevBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}

// "bad block detection" 2: the first PowerUp finds fresh devices (no table, the factory-mark
// scan runs), the job programs the tables, and the second PowerUp takes each socket's bad
// blocks from its bitmap: DUT 3's mark that appears after the programming is not seen, DUT 2's
// bad block 511 comes back from its table (its table moved to block 510, which is not marked).
TEST(TrueFfsJob, SecondPowerUpReadsTheBitmapsBack) {
    const std::set<std::uint32_t> bad[4] = {{}, {50, 511}, {3}, {200}};
    const Bytes image = Image();
    const std::string file = e2e::WriteImageFile(image, "trueffs_readback");
    std::string sockets = e2e::SocketsJson(bad);
    const std::string dut3 = "\"dut\": 3";
    const std::size_t at = sockets.find(dut3);
    ASSERT_NE(at, std::string::npos);
    sockets.insert(at + dut3.size(),
                   R"(, "faults": [{"kind": "grown_bad", "block": 100, "before": "PowerDown"}])");
    const std::string text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             ", \"settings\": " + Settings(2) + ", \"image\": {\"file\": \"" + file +
                             "\"}, \"sockets\": " + sockets +
                             R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown",)"
                             R"( "PowerUp"], "window_blocks": 64})";
    const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(file.c_str());
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1 << ": " << o.sockets[d].why;
        EXPECT_EQ(e2e::TableBad(o.sockets[d]), bad[d]) << "DUT " << d + 1;
    }
    EXPECT_EQ(e2e::LogLines(run, "Use BBMARK_DEFAULT BB mark style As error met\n"), 1u);
}

// Tables preset on three devices (DUT 2's in block 507, one of the 16 top blocks below
// N - 1), a fresh device in DUT 4: the three take their bad blocks from their bitmaps (a
// factory mark the bitmap does not list is not seen), DUT 4 fails alone with 0x4242.
TEST(TrueFfsJob, FreshDeviceBesideProgrammedOnesFails) {
    auto table = [](std::uint32_t block, unsigned bitmap0) {
        std::string t = "\"bytes\": [";
        for (unsigned k = 0; k < 7; ++k)
            t += "{\"block\": " + std::to_string(block) + ", \"page\": 0, \"offset\": " +
                 std::to_string(512 + k) + ", \"value\": " + std::to_string(unsigned("BBTABLE"[k])) +
                 "}, ";
        return t + "{\"block\": " + std::to_string(block) +
               ", \"page\": 0, \"offset\": 0, \"value\": " + std::to_string(bitmap0) + "}]";
    };
    const std::string sockets = "[{\"dut\": 1, \"bad_blocks\": [100], " + table(511, 0xFB) +
                                "}, {\"dut\": 2, " + table(507, 0xFF) + "}, {\"dut\": 3, " +
                                table(511, 0x7F) + "}, {\"dut\": 4, \"bad_blocks\": [9]}]";
    const std::string text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             ", \"settings\": " + Settings(2) +
                             R"(, "image": {"random": 1000, "seed": 3}, "sockets": )" + sockets +
                             R"(, "steps": ["PowerUp"]})";
    const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();
    const std::set<std::uint32_t> want[3] = {{2}, {}, {7}};
    for (unsigned d = 0; d < 3; ++d) {
        EXPECT_TRUE(o.sockets[d].failures.empty()) << "DUT " << d + 1;
        EXPECT_EQ(e2e::TableBad(o.sockets[d]), want[d]) << "DUT " << d + 1;
    }
    ASSERT_EQ(o.sockets[3].failures.size(), 1u);
    EXPECT_EQ(o.sockets[3].failures[0].address, 0x4242u);
    EXPECT_EQ(o.sockets[3].failures[0].data, 1u);
    // The last table found was DUT 1's or DUT 3's, page index 15.
    EXPECT_EQ(e2e::LogLines(run, "Fresh and Reprogram devices are mixed f"), 1u);
}
