// One whole job of "Samsung PocketMory Filesystem" on the simulated programmer's 128-page
// large-page device (2048 + 64 bytes, shortened to 32 blocks, one bank): PowerUp, Program,
// Verify and PowerDown on four sockets, one with a bad pair in partition 3 and one with a bad
// TOC block. The devices hold the image blocks where the layout puts them, and the unit-state
// and context pages with the spare area computed in PocketMoryRef.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "E2eRig.h"
#include "Image.h"
#include "PocketMoryRef.h"
#include "Programmer.h"

namespace {

using pmref::Bytes;

const std::uint32_t kBlocks = 32, kPages = 128, kMain = 2048, kPage = 2112;
const std::uint32_t kImageBlocks = 12;  // data in partitions 1 to 3

}  // namespace

TEST(PocketMoryJob, DevicesHoldTheLayoutAndTheGeneratedPages) {
    const std::set<std::uint32_t> bad[4] = {{}, {7}, {3}, {}};
    // Start, End, Length of partitions 1 to 7 (option 1 = 0: one bank, one-block units).
    const std::uint32_t parts[7][3] = {{1, 2, 1},  {3, 5, 1},   {6, 11, 4}, {12, 15, 2},
                                       {16, 17, 1}, {18, 21, 0}, {22, 31, 8}};
    std::string settings = R"("Bad block handling type": "0x6f", "BB: max allowed": 4)";
    const char* fields[4] = {"Start", "End", "Length", "Option"};
    for (int i = 0; i < 7; ++i)
        for (int f = 0; f < 4; ++f)
            settings += ", \"PocketMory " + std::to_string(i + 1) + " " + fields[f] +
                        "\": " + std::to_string(f < 3 ? parts[i][f] : 0);
    const std::string text = std::string(R"({"device": "large-page-x8-128", "fpga": )") +
                             e2e::kFpgaPaths[1].fpga + R"(, "settings": {)" + settings +
                             R"(}, "image": {"random": )" +
                             std::to_string(kImageBlocks * kPages * kPage) +
                             R"(, "seed": 4}, "sockets": )" + e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 8})";
    const progsim::JobSpec job = progsim::parse_job(text, "", kBlocks);
    progsim::RunOptions opt;
    opt.device_blocks = kBlocks;
    progsim::JobRunner run(job, opt);
    const progsim::JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = progsim::build_image(
        job.image, progsim::DeviceGeometry{kBlocks, kPages, kMain, kPage - kMain, kBlocks});
    auto image_page = [&](std::uint32_t l, std::uint32_t p) {
        const std::size_t at = (static_cast<std::size_t>(l) * kPages + p) * kPage;
        return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + kPage));
    };
    // Physical block -> logical block of the image data, per DUT: partition 1's data block 1,
    // the TOC, the pairs of partition 3 (logical 6 to 9); block 0 keeps its image data.
    const std::map<std::uint32_t, std::uint32_t> at[4] = {
        {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},
        {{0, 0}, {1, 1}, {3, 3}, {8, 6}, {9, 7}, {10, 8}, {11, 9}},
        {{0, 0}, {1, 1}, {4, 3}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},
        {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 7}, {8, 8}, {9, 9}},
    };
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        for (std::uint32_t b = 0; b < 16; ++b) {
            if (bad[d].count(b)) continue;
            for (std::uint32_t p = 0; p < kPages; ++p) {
                Bytes want(kPage, 0xFF);
                if (b == 0 && p == 126) {
                    Bytes main(kMain, 0xFF);
                    main[0] = main[1] = 0x00;  // two good units, two not present
                    want = main;
                    const Bytes sp = pmref::Spare(main, kPage - kMain, 0);
                    want.insert(want.end(), sp.begin(), sp.end());
                } else if (at[d].count(b)) {
                    want = image_page(at[d].at(b), p);
                }
                const Bytes got = run.programmer().nand(d)->page(b, p);
                ASSERT_EQ(got.size(), want.size());
                const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
                ASSERT_TRUE(diff.first == got.end())
                    << "block " << b << " page " << p << " byte " << (diff.first - got.begin());
            }
        }
        // The context page on the first unit: the record's bank index and the unit table first,
        // the main area's zeros after the record, the spare area of kind 1.
        const Bytes cxt = run.programmer().nand(d)->page(16, 0);
        ASSERT_EQ(cxt.size(), kPage);
        EXPECT_EQ(Bytes(cxt.begin(), cxt.begin() + 6), (Bytes{0, 0, 0, 0, 22, 0}));
        EXPECT_EQ(Bytes(cxt.begin() + 2012, cxt.begin() + kMain), Bytes(kMain - 2012, 0x00));
        EXPECT_EQ(Bytes(cxt.begin() + kMain, cxt.end()),
                  pmref::Spare(Bytes(cxt.begin(), cxt.begin() + kMain), kPage - kMain, 1));
    }
}
