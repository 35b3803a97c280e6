// "MTK File Trans format" in a whole job on the simulated programmer (this build's device
// shortened to 288 blocks, room for one region), on both FPGA paths: PowerUp, Erase,
// Program, Verify and PowerDown. Every page of every socket's device is compared with the
// device computed here: the image's pages on the blocks of the independent layout, the
// generated pages (slot page, record page, block table, pattern page) built field by field
// with a bit-by-bit parity, the factory marks of the bad blocks, erased pages elsewhere.
#include <gtest/gtest.h>

#include <fstream>

#include "E2eRig.h"
#include "MtkTestUtil.h"
#include "Programmer.h"
#include "harness/TempPath.h"

namespace {

using e2e::FpgaPath;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;
using namespace mtktest;

const std::uint32_t kDevBlocks = 288;
const std::uint32_t kMain = 512;

// Partition 1: blocks 0 to 3; partition 2: 4 to 15, with a block table and the "ENFB"
// marker; a gap of 4 blocks; the FS partition from block 20, one region, 40 FS blocks.
const std::vector<MtkPart> kParts = {{0, 4, 1, 0}, {4, 12, 1, 1}, {20, 256, 0, 40}};

std::string Settings() {
    std::string s = "{\"Bad block handling type\": \"0x63\", \"BB: max allowed\": 8";
    for (unsigned i = 0; i < 16; ++i) {
        const MtkPart p = i < kParts.size() ? kParts[i] : MtkPart{UNUSED, 0, 1, 0};
        const std::string n = ", \"MTK Partition " + std::to_string(i + 1) + " ";
        s += n + "Start\": " + std::to_string(p.start) + n + "Size\": " + std::to_string(p.size) +
             n + "CodeFlag\": " + std::to_string(p.codeflag) + n +
             "MFlag\": " + std::to_string(p.mflag);
    }
    return s + "}";
}

class MtkJob : public ::testing::TestWithParam<FpgaPath> {};

TEST_P(MtkJob, GeneratedPagesOnEverySocket) {
    const FpgaPath& path = GetParam();
    const Figures f = FiguresOf(kParts);
    std::vector<std::uint32_t> table(f.L);
    for (std::uint32_t k = 0; k < f.L; ++k) table[k] = k;

    // The image: random main areas over the layout's blocks (erased spare areas), then the
    // region table at image block F + L + R.
    const std::vector<std::uint8_t> image =
        RandomMainImage(f, table, kPagesPerBlock, kPageBytes, kMain, 11);
    const std::string file = harness::TempPath(std::string("mtk_job_image_") + path.name) + ".bin";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    // DUT 1: a bad block in the code area and 3 in the region (pattern value 15); DUT 2: the
    // region's first two blocks (the pattern block moves to 22); DUT 3: block 1; DUT 4: none.
    const std::set<std::uint32_t> bad[4] = {{5, 22, 100, 200}, {20, 21}, {1}, {}};
    const std::string text =
        std::string("{\"fpga\": ") + path.fpga + ", \"settings\": " + Settings() +
        ", \"image\": {\"file\": \"" + file + "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Erase", "Program", "Verify", "PowerDown"],)" +
        R"( "window_blocks": 32})";
    const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
    const progsim::JobOutcome& o = run.run();

    e2e::ExpectCleanRun(run, o);
    EXPECT_EQ(run.programmer().sm() != nullptr, path.state_machine);

    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        // The device as it should be.
        const RefLayout ref = RefMap(bad[d], f, kDevBlocks, table);
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kDevBlocks);
        for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
            if (l >= 16 && l < f.F) continue;  // the gap is not programmed
            ASSERT_NE(ref.map[l], NONE) << "logical " << l;
            for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
                const std::size_t from =
                    (static_cast<std::size_t>(l) * kPagesPerBlock + p) * kPageBytes;
                std::vector<std::uint8_t> page(
                    image.begin() + static_cast<std::ptrdiff_t>(from),
                    image.begin() + static_cast<std::ptrdiff_t>(from + kPageBytes));
                if (l == 0 && p == 0) RefSlotPage(page, ref.map, kParts[0].size, kMain);
                if (l == 4 && p == 0) RefTablePage(page, ref.map, kParts[1], 0, kMain);
                if (l == 4 && p == kPagesPerBlock - 1)
                    RefRecordPage(page, ref.map, kParts, f.K, kMain);
                if (l == f.F + f.L && p == 0) RefPatternPage(page, ref.region_bad[0], kMain);
                want.pages[ref.map[l] * kPagesPerBlock + p] = page;
            }
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    // The figures of this job, byte for byte: DUT 1's pattern page (block 20) carries 15,
    // DUT 2's (block 22) 12 + 2; DUT 3's record page (block 5, image block 4) has partition
    // 2's first block 5 with "ENFB" and K - 1 = 1.
    const std::vector<std::uint8_t> pat1 = run.programmer().nand(0)->page(20, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(pat1.begin() + 64, pat1.begin() + 68),
              (std::vector<std::uint8_t>{15, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(pat1.begin() + 524, pat1.end()),
              (std::vector<std::uint8_t>{15, 0, 0, 0}));
    const std::vector<std::uint8_t> pat2 = run.programmer().nand(1)->page(22, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(pat2.begin() + 320, pat2.begin() + 324),
              (std::vector<std::uint8_t>{14, 0, 0, 0}));
    const std::vector<std::uint8_t> rec = run.programmer().nand(2)->page(5, kPagesPerBlock - 1);
    EXPECT_EQ(std::vector<std::uint8_t>(rec.begin() + 8, rec.begin() + 16),
              (std::vector<std::uint8_t>{5, 0, 0, 0, 'E', 'N', 'F', 'B'}));
    EXPECT_EQ(rec[88], 1);
    EXPECT_EQ(rec[89], 0);
    std::remove(file.c_str());
}

INSTANTIATE_TEST_SUITE_P(Paths, MtkJob, ::testing::ValuesIn(e2e::kFpgaPaths),
                         [](const ::testing::TestParamInfo<FpgaPath>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
