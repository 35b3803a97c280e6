// "MTK NAND FDM 4.5" in a whole job on the simulated programmer (this build's device
// shortened to 288 blocks, room for one region), with the reserved placement, the
// super-block header and the version-2 spare area: PowerUp, Erase, Program, Verify and
// PowerDown on the accelerated FPGA. Every page of every socket's device is compared with the
// device computed here: the image's pages on the blocks of the independent layout, the
// generated pages built field by field with codes computed bit by bit, the factory marks of
// the bad blocks, erased pages elsewhere (the unplaced code blocks are never programmed).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "E2eRig.h"
#include "FdmTestUtil.h"
#include "Programmer.h"
#include "harness/TempPath.h"

namespace {

using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using namespace fdmtest;

const std::uint32_t kDevBlocks = 288;
const std::uint32_t kMain = 512;

// Partitions index 0 and 1 on the skip rule (the header in block 2); index 2 with a block
// table and 8 blocks of room, right after index 1; index 3 with the "RESB" marker, 8 blocks
// after index 2's first block; image blocks 12 to 23 unplaced; the FS partition from block
// 24, one region, 30 FS blocks.
const std::vector<FdmPart> kParts = {
    {0, 2, 1, 0, 0}, {2, 3, 1, 0, 0}, {5, 4, 1, 1, 8}, {9, 3, 1, 2, 0}, {24, 256, 0, 0, 30}};

std::string Settings() {
    std::string s =
        "{\"Bad block handling type\": \"0x9d\", \"BB: max allowed\": 8, "
        "\"Version\": 2, \"Feature set\": 0";
    const std::vector<FdmPart> all = Padded(kParts);
    for (unsigned i = 0; i < 16; ++i) {
        const std::string n = ", \"MTK Partition " + std::to_string(i + 1) + " ";
        s += n + "Start\": " + std::to_string(all[i].start) + n +
             "Size\": " + std::to_string(all[i].size) + n +
             "CodeFlag\": " + std::to_string(all[i].codeflag) + n +
             "MRFlag\": " + std::to_string(all[i].mrflag) + n +
             "Max blocks\": " + std::to_string(all[i].max);
    }
    return s + "}";
}

TEST(MtkFdm45Job, GeneratedPagesOnEverySocket) {
    const mtktest::Figures f = FiguresOf(kParts);
    std::vector<std::uint32_t> table(f.L);
    for (std::uint32_t k = 0; k < f.L; ++k) table[k] = k;

    // Random main areas over the layout's blocks (erased spare areas), then the region table.
    const std::vector<std::uint8_t> image =
        mtktest::RandomMainImage(f, table, kPagesPerBlock, kPageBytes, kMain, 23);
    const std::string file = harness::TempPath("mtk_fdm45_job_image") + ".bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    // DUT 1: a bad block under index 1; DUT 2: one inside index 2's placement and one in the
    // region; DUT 3: the region's first two blocks (the pattern block moves to 26); DUT 4: one
    // inside index 3's placement.
    const std::set<std::uint32_t> bad[4] = {{3}, {7, 100}, {24, 25}, {14}};
    const std::string text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga + ", \"settings\": " + Settings() +
        ", \"image\": {\"file\": \"" + file + "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();

    e2e::ExpectCleanRun(run, o);
    ASSERT_NE(run.programmer().sm(), nullptr);

    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));

        // The device as it should be: the image's pages where the layout puts them (the
        // unplaced code blocks 12 to 23 are out of the selection), the generated pages over
        // them.
        const mtktest::RefLayout ref = RefFdmMap(bad[d], kParts, kDevBlocks, table, true);
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kDevBlocks);
        for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
            if (l >= 12 && l < f.F) continue;
            ASSERT_TRUE(ref.map[l] != NONE && ref.map[l] != NOROOM) << "logical " << l;
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                const std::size_t from =
                    (static_cast<std::size_t>(l) * kPagesPerBlock + p) * kPageBytes;
                std::vector<std::uint8_t>& page = want.pages[ref.map[l] * kPagesPerBlock + p];
                page.assign(image.begin() + static_cast<std::ptrdiff_t>(from),
                            image.begin() + static_cast<std::ptrdiff_t>(from + kPageBytes));
                if (l == 0 && p == 0) RefSlotPage(page, ref.map, kParts[0].size, kMain, 2);
                if (l == 2 && p == 0) RefHeader0(page);
                if (l == 2 && p == 1) RefHeader1(page, ref.map, kParts, f.K, kMain, 2);
                if (l == 2 && p == 2) RefHeader2(page, ref.map, kParts, f.K, kMain, 2);
                if (l == 5 && p == 0) RefTablePage(page, ref.map, kParts[2], 0, kMain, 2);
                if (l == f.F + f.L && p == 0) RefPatternPage(page, ref.region_bad[0], kMain, 2);
            }
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // DUT 1's header page 1 (block 2) by hand: K - 2 = 2; index 2 on blocks 6 to 9 with its
    // room up to 6 + 8 - 1 = 13; index 3 on 14 to 16 (no room of its own: its last block).
    const std::vector<std::uint8_t> h1 = run.programmer().nand(0)->page(2, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(h1.begin() + 4, h1.begin() + 32),
              (std::vector<std::uint8_t>{2, 0, 0,  0, 6, 0, 0,  0, 9, 0, 0,  0, 13, 0,
                                         0, 0, 14, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0,  0}));
    std::remove(file.c_str());
}

}  // namespace
