// One whole job of "ST8815 STM+XSR File System" on the simulated programmer's large-page device
// (2048 + 64 bytes, 64 pages per block, shortened to 32 blocks): PowerUp, Program, Verify and
// PowerDown on four sockets with bad blocks in partition 0, on the RBA start and the last block,
// in the locked and in the unlocked area. Every good block of every device is compared page by
// page with the layout computed here: the image where the map puts it, page 1 of the loader
// blocks with its pointers moved and its ECC, the control pages composed per control block.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "StXsrLayoutRef.h"

namespace {

using namespace stxsrref;

const std::uint32_t kBlocks = 32, kPages = 64, kMain = 2048, kFull = 2112;
const std::uint32_t kBlockBytes = kPages * kFull;

// Partition 0 (Length 6), partition 1 from 9 (Attribute 0x22, Length 9: the unlocked area from
// 19), the RBA 22 to 31.
const std::vector<Part> kParts = {
    {1, 0, 0, 6}, {2, 0x22, 9, 9}, {3, 0x30000000, 22, 10}, {4, 0, kNone, 0}};

}  // namespace

TEST(StXsrJob, EverySocketHoldsItsLayout) {
    const std::set<std::uint32_t> bad[4] = {{5}, {22, 31}, {10}, {20}};
    // The image: a pattern of its own in every main byte of blocks 0 to 21; page 1 of block 0
    // with the word at 0x10 and a pointer into block 5, the other loader blocks with an empty
    // table. Words as the loader reads them after the 16-bit exchange (bytes b1 b0 b3 b2).
    Bytes image(static_cast<std::size_t>(kBlocks) * kBlockBytes, 0xFF);
    for (std::uint32_t l = 0; l < 22; ++l)
        for (std::uint32_t p = 0; p < kPages; ++p)
            for (std::uint32_t i = 0; i < kMain; ++i)
                image[l * kBlockBytes + p * kFull + i] = static_cast<std::uint8_t>(l * 7 + p * 13 + i);
    auto put = [&](std::uint32_t l, std::uint32_t off, std::uint32_t v) {
        std::uint8_t* q = image.data() + l * kBlockBytes + kFull + off;
        q[0] = static_cast<std::uint8_t>(v >> 8);
        q[1] = static_cast<std::uint8_t>(v);
        q[2] = static_cast<std::uint8_t>(v >> 24);
        q[3] = static_cast<std::uint8_t>(v >> 16);
    };
    put(0, 0x10, 0);
    put(0, 0x100, 5 * 0x20000 + 0x40 - 0x800);
    put(0, 0x120, 0);
    for (std::uint32_t l = 1; l < 4; ++l) put(l, 0x100, 0xFFFFFFFF);
    const std::string path = e2e::WriteImageFile(image, "stxsr_job");

    std::string settings;
    for (unsigned i = 0; i < kParts.size(); ++i) {
        const std::uint32_t v[4] = {kParts[i].id, kParts[i].attribute, kParts[i].start, kParts[i].length};
        const char* f[4] = {"ID", "Attribute", "Start", "Length"};
        for (int j = 0; j < 4; ++j) settings += ", \"" + Setting(i, f[j]) + "\": " + std::to_string(v[j]);
    }
    const std::string text = std::string(R"({"device": "large-page-x8", "fpga": )") +
                             e2e::kFpgaPaths[1].fpga + R"(, "settings": {"Bad block handling type": "0x8f")" +
                             settings + R"(}, "image": {"file": ")" + path + R"("}, "sockets": )" +
                             e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 4})";
    const progsim::JobSpec job = progsim::parse_job(text, "", kBlocks);
    progsim::RunOptions opt;
    opt.device_blocks = kBlocks;
    progsim::JobRunner run(job, opt);
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Layout l = LayoutOf(kParts, kBlocks);
    auto image_page = [&](std::uint32_t b, std::uint32_t p) {
        const auto at = image.begin() + (static_cast<std::ptrdiff_t>(b) * kPages + p) * kFull;
        return Bytes(at, at + kFull);
    };
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const std::vector<std::uint32_t> m = RefMap(l, bad[d]);
        Map map;
        for (std::uint32_t b = 0; b < kBlocks; ++b)
            if (m[b] != kNone) map[b] = m[b];
        std::vector<std::vector<Bytes>> want(kBlocks, std::vector<Bytes>(kPages, Bytes(kFull, 0xFF)));
        // The image blocks the job programs: not 6 to 8 (after partition 0), not the RBA.
        for (std::uint32_t lb = 0; lb < l.S; ++lb) {
            if (m[lb] == kNone || (lb >= 6 && lb <= 8)) continue;
            for (std::uint32_t p = 0; p < kPages; ++p) want[m[lb]][p] = image_page(lb, p);
            if (lb < 4) want[m[lb]][1] = LoaderPage(image_page(lb, 1), lb, m, l.length0);
        }
        auto fin = [&](Bytes p, int k) {
            Finish(p, Geo::Large8, k, l.S, kBlocks, kPages, false);
            return p;
        };
        const Bytes blank(528, 0xFF);
        const Bytes b[8] = {fin(Header("ULOCKPCH", 1, m[l.S + 3]), 0),
                            fin(Header("LOCKPCHD", 1, m[l.S + 5]), 2),
                            fin(Header("LOCKPCHD", 2, m[l.S + 4]), 7),
                            fin(Partitions({{{1, 2, 0, 9}}, {{2, 1, 9, 9}}}), 1),
                            fin(Partitions({{{1, 0, 0, 9}}, {{2, 0x22, 9, 9}}}), 5),
                            fin(Table(1, bad[d], map, l.unlocked, l.S, l.S), 3),
                            fin(Table(1, bad[d], map, l.second, l.unlocked, l.S), 4),
                            fin(Table(2, bad[d], map, l.second, l.unlocked, l.S), 6)};
        want[m[l.S + 2]][0] = Compose(b[0], blank, kMain, kFull);
        want[m[l.S + 2]][1] = Compose(b[5], Bms(300, Geo::Large8, false), kMain, kFull);
        want[m[l.S + 4]][0] = Compose(b[1], b[3], kMain, kFull);
        want[m[l.S + 4]][1] = Compose(b[6], Bms(100, Geo::Large8, false), kMain, kFull);
        want[m[l.S + 5]][0] = Compose(b[2], b[4], kMain, kFull);
        want[m[l.S + 5]][1] = Compose(b[7], Bms(200, Geo::Large8, false), kMain, kFull);
        for (std::uint32_t blk = 0; blk < kBlocks; ++blk) {
            if (bad[d].count(blk)) continue;
            for (std::uint32_t p = 0; p < kPages; ++p)
                ASSERT_EQ(run.programmer().nand(d)->page(blk, p), want[blk][p]) << "block " << blk << " page " << p;
        }
    }
    // DUT 1: the pointer into block 5 now names block 6, the word at 0x10 block 7 (map[6]).
    Bytes p1 = run.programmer().nand(0)->page(0, 1);
    gbbm2ref::Swap16(p1);
    EXPECT_EQ(p1[0x10], 7);
    EXPECT_EQ(p1[0x100] | p1[0x101] << 8 | p1[0x102] << 16 | p1[0x103] << 24, 6 * 0x20000 + 0x40 - 0x800);
}
