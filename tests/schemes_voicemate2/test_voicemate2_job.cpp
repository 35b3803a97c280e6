// A whole "Voicemate2" (0x33) job on the simulated programmer: this build's device cut to 2048
// blocks (the layout needs 2037), four sockets, PowerUp, Program, the Verify that follows it
// (of the first three pages of each block, which keeps the job short) and PowerDown. The image's table blocks hold addresses; each socket's device must hold, where
// the independent layout puts them, its management page, its copies of the table blocks with
// every address moved as far as its block moved on that socket (and the moved address's ECC
// word in the companion), and the image everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "Vm2Reference.h"

namespace {

using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
const std::uint32_t kPages = e2e::kPagesPerBlock;
const std::uint32_t kBlocks = 2048;
const std::uint32_t kSpan = kMainBytes * kPages;  // byte addresses of one block
const std::uint32_t kMarkWord = e2e::kMarkOffset / 4 * 4;  // the word holding the mark byte

// The image: random main areas on a few blocks every socket places (block 0 after its first
// page, 1 to 5, the regions' 65 to 78, 193 to 196, 513 to 516), and the table blocks: every
// fourth word of block 79 an address into logical block 81 (some beyond it), the words of the
// static regions' address blocks naming blocks all over the device (some at or beyond its end,
// some 0xFFFFFFFF), in main and spare areas, their companions random ECC words; erased
// everywhere else.
std::vector<std::uint8_t> MakeImage(const vm2ref::Layout& l) {
    std::mt19937 rng(33);
    std::uint32_t last = 0;
    const std::vector<vm2ref::TableBlock> tables = vm2ref::TableBlocks(l);
    for (const vm2ref::TableBlock& t : tables) last = std::max({last, t.address, t.companion});
    std::vector<std::uint8_t> img(static_cast<std::size_t>(last + 1) * kBlockBytes, 0xFF);
    auto random_main = [&](std::uint32_t L, std::uint32_t first_page) {
        for (std::uint32_t p = first_page; p < kPages; ++p)
            for (std::uint32_t i = 0; i < kMainBytes; ++i)
                img[(static_cast<std::size_t>(L) * kPages + p) * kPageBytes + i] =
                    static_cast<std::uint8_t>(rng());
    };
    random_main(0, 1);
    for (std::uint32_t L : {1u, 2u, 3u, 4u, 5u, 193u, 194u, 195u, 196u, 513u, 514u, 515u, 516u})
        random_main(L, 0);
    for (std::uint32_t L = 65; L <= 78; ++L) random_main(L, 0);
    auto word = [&](std::uint32_t L, std::uint32_t off, std::uint32_t v) {
        vm2ref::PutBe32(img, static_cast<std::size_t>(L) * kBlockBytes + off, v);
    };
    for (const vm2ref::TableBlock& t : tables) {
        for (std::uint32_t off = 0; off + 4 <= kBlockBytes; off += 4) {
            // The factory-mark byte of pages 0 and 1 stays erased, as in a real image.
            if (off == kMarkWord || off == kPageBytes + kMarkWord) continue;
            word(t.companion, off, rng() & 0x003F3FFFu);
            if (t.fixed) {
                if (off % 16 == 0)
                    word(t.address, off, off % 64 ? t.target * kSpan + rng() % kSpan : rng());
                continue;
            }
            const std::uint32_t kind = rng() % 8;
            word(t.address, off,
                 kind == 0   ? 0xFFFFFFFFu
                 : kind == 1 ? (kBlocks + rng() % 100) * kSpan + rng() % kSpan
                             : (rng() % kBlocks) * kSpan + rng() % kSpan);
        }
    }
    return img;
}

}  // namespace

TEST(Voicemate2Job, TableBlocksMovedPerSocket) {
    const vm2ref::Layout l{false, kBlocks, 0};
    const std::uint32_t D = l.d();  // 524: static regions at 524, 922 and 1320
    // DUT 1: bad block 66 (the pairs move by one block, the triple from 79 to 81, so every
    // address of block 79 moves by two blocks). DUT 2: bad blocks in three areas (the blocks
    // after them move by one). DUT 3: inside the static regions' pairs and areas. DUT 4: none
    // (it keeps the image's words and ECC words).
    const std::set<std::uint32_t> bad[4] = {
        {66}, {10, 300, 600, 1800}, {D + 1, D + 398 + 5, D + 796 + 70, D + 796 + 2}, {}};
    const std::vector<std::uint8_t> image = MakeImage(l);
    const std::string path = ::testing::TempDir() + "voicemate2_job_image.bin";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(image.data()),
                static_cast<std::streamsize>(image.size()));
    }
    const std::string text =
        "{\"settings\": {\"Bad block handling type\": \"0x33\", \"Verify Level\": 10}, "
        "\"image\": {\"file\": \"" +
        path + "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 256})";
    const progsim::JobSpec job = e2e::ParseJob(text, kBlocks);
    progsim::JobRunner run(job, e2e::ShortDeviceOf<kBlocks>());
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());

    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
    EXPECT_EQ(o.steps.back().step, "PowerDown");

    // The host's buffer covers the device: the table blocks as the scheme read them.
    const std::vector<std::uint8_t>& buffer = run.programmer().host().image_buffer();
    ASSERT_GE(buffer.size(), static_cast<std::size_t>(kBlocks) * kBlockBytes);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const progsim::SocketRecord& s = o.sockets[d];
        EXPECT_TRUE(s.passed) << s.why;
        EXPECT_TRUE(s.failures.empty());
        const vm2ref::Socket sock{bad[d], kBlocks};
        const vm2ref::Regions r = vm2ref::RegionsOf(l, sock);
        ASSERT_TRUE(r.fits);
        const std::vector<std::uint32_t> listed(bad[d].begin(), bad[d].end());
        const std::vector<std::uint8_t> mgmt = vm2ref::Page(l, sock, r, listed, kPageBytes, kSpan);
        const auto copies = vm2ref::Copies(l, sock, r, buffer, kBlockBytes, kSpan);
        e2e::ExpectedDevice want = e2e::Blank(bad[d], kBlocks);
        std::size_t moved = 0;
        for (std::uint32_t L = 0; L < kBlocks; ++L) {
            const std::uint32_t b = vm2ref::Phys(l, sock, r, L);
            if (b == vm2ref::kNone) continue;
            const auto copy = copies.find(L);
            const std::uint8_t* from = copy != copies.end()
                                           ? copy->second.data()
                                           : buffer.data() + std::size_t(L) * kBlockBytes;
            if (copy != copies.end() &&
                !std::equal(copy->second.begin(), copy->second.end(),
                            buffer.begin() + std::ptrdiff_t(L) * kBlockBytes))
                ++moved;
            for (std::uint32_t p = 0; p < kPages; ++p)
                want.pages[b * kPages + p].assign(from + p * kPageBytes,
                                                  from + (p + 1) * kPageBytes);
            if (L == 0 || L == 65) want.pages[b * kPages] = mgmt;
        }
        // The static regions' table blocks differ from the image on the sockets with bad
        // blocks (their words name blocks that moved); blocks 79 and 80 only where the triple
        // moved; DUT 4 holds the image's.
        EXPECT_EQ(moved, d == 3 ? 0u : d == 0 ? copies.size() : copies.size() - 2);
        const std::vector<std::string> diff = e2e::Differences(run, d, want);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
        EXPECT_TRUE(run.programmer().nand(d)->protocol_faults().empty());
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad, kBlocks);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
