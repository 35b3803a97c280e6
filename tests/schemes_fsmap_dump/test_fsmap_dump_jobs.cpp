// One whole job of "FSMAP2 with table offset 52" (0x3b, "Dump Area Start Block" 10) and one of
// "File System Map style" (0x7, the reserve at blocks 20 to 29 from the image's header) on four
// sockets, on this build's device and on the 16-bit small-page test device, each shortened to
// 1024 blocks, through the job runner on the FPGA's state machine. The host selects the image's
// 48 blocks for programming. PowerUp, Program, Verify and PowerDown: every device's content is
// compared page by page with the layout and the table pages computed here (FsMapDumpRef.h); the
// tables' entries byte for byte; the shared placement checker over every device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "FsMapDumpRef.h"
#include "Programmer.h"

namespace {

using dumpref::BadSet;
using dumpref::Bytes;
using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
using e2e::kPagesPerBlock;

const std::uint32_t kDevBlocks = 1024;
const std::uint32_t kImageBlocks = 48;

struct Device {
    const char* name;
    bool x16;            // a 16-bit bus
    std::uint32_t mark;  // factory-mark byte of pages 0 and 1 (x16: and the next one)
};
const Device kDevices[] = {{"this-build", false, 517}, {"small-page-x16", true, 512}};

// Physical block of logical block l on a socket, and page `page` of logical block l as the
// scheme writes it (from the image's page).
using BlockOf = std::function<std::uint32_t(const BadSet&, std::uint32_t)>;
using PageOf = std::function<Bytes(const BadSet&, std::uint32_t l, std::uint32_t page, Bytes)>;

// What a device holds: the factory marks, the image's 48 logical blocks where the layout puts
// them, with the scheme's table pages; everything else erased.
e2e::ExpectedDevice Expected(const Device& dev, const Bytes& image, const BadSet& bad,
                             const BlockOf& block, const PageOf& page_of) {
    e2e::ExpectedDevice e;
    e.pages.assign(std::size_t{kDevBlocks} * kPagesPerBlock, Bytes(kPageBytes, 0xFF));
    for (std::uint32_t b : bad)
        for (std::uint32_t p : {0u, 1u}) {
            e.pages[b * kPagesPerBlock + p][dev.mark] = 0x00;
            if (dev.x16) e.pages[b * kPagesPerBlock + p][dev.mark + 1] = 0x00;
        }
    for (std::uint32_t l = 0; l < kImageBlocks; ++l) {
        const std::uint32_t to = block(bad, l);
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            const auto from =
                image.begin() + static_cast<std::ptrdiff_t>((l * kPagesPerBlock + p) * kPageBytes);
            e.pages[to * kPagesPerBlock + p] = page_of(bad, l, p, Bytes(from, from + kPageBytes));
        }
    }
    return e;
}

// The job with this scheme, settings and image, run; every socket passes and holds what
// Expected says; `entries(d, x16)` are the bytes at `at` of block `table_block`'s page 0.
void ExpectJob(const char* id, const char* settings, const std::string& image_json,
               const Bytes& image_in, const BadSet (&bad)[4], const BlockOf& block,
               const std::function<PageOf(bool x16)>& pages, std::uint32_t table_block,
               std::uint32_t at, const std::function<Bytes(unsigned d, bool x16)>& entries) {
    for (const Device& dev : kDevices) {
        SCOPED_TRACE(dev.name);
        const std::string text =
            std::string("{\"device\": \"") + dev.name + "\", \"fpga\": " + e2e::kFpgaPaths[1].fpga +
            ", \"settings\": {\"Bad block handling type\": \"" + id + "\"" + settings +
            "}, \"image\": " + image_json + ", \"sockets\": " + e2e::SocketsJson(bad) +
            R"(, "select": {"program": [[0, 47]]},)" +
            R"( "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 64})";
        const progsim::JobSpec job = e2e::ParseJob(text, kDevBlocks);
        progsim::JobRunner run(job, e2e::ShortDeviceOf<kDevBlocks>());
        const progsim::JobOutcome& o = run.run();
        EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
        e2e::ExpectCleanRun(run, o);
        ASSERT_NE(run.programmer().sm(), nullptr);
        EXPECT_EQ(run.programmer().nand(0)->geometry().bus_width, dev.x16 ? 16u : 8u);

        Bytes image = image_in.empty() ? e2e::ImageOf(job) : image_in;
        image.resize(std::size_t{kImageBlocks} * kBlockBytes, 0xFF);  // 0xFF after its last byte
        for (unsigned d = 0; d < 4; ++d) {
            SCOPED_TRACE("DUT " + std::to_string(d + 1));
            const std::vector<std::string> diff =
                e2e::Differences(run, d, Expected(dev, image, bad[d], block, pages(dev.x16)));
            EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
            const Bytes want = entries(d, dev.x16);
            const Bytes page0 = run.programmer().nand(d)->page(table_block, 0);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), page0.begin() + at));
        }
        const std::vector<std::string> placement =
            e2e::CheckPlacement(run, image, bad, kDevBlocks);
        EXPECT_TRUE(placement.empty()) << placement[0];
    }
}

}  // namespace

// 0x3b with D = 10: logical 0 on block 0 with the table from byte 56, logical 1 to 47 on blocks
// 10 to 56 or their replacements from the reserve at 1004. DUT 1: a bad block inside the dump
// area (its entry all the same) and one in the reserve; DUT 2: the first block of the user area
// bad with the reserve's first block; DUT 3: several in the image, one beyond it and a run at
// the reserve's start; DUT 4: none.
TEST(FsMapDumpJobs, DumpAreaWithTableOffset) {
    const BadSet bad[4] = {{5, 1005}, {10, 1004}, {3, 17, 40, 700, 1004, 1005, 1006}, {}};
    const std::uint32_t d = 10;
    const BlockOf block = [&](const BadSet& b, std::uint32_t l) {
        return dumpref::DumpBlock(b, kDevBlocks, d, l);
    };
    const auto pages = [&](bool x16) -> PageOf {
        return [x16](const BadSet& b, std::uint32_t l, std::uint32_t p, Bytes page) {
            if (l != 0 || p != 0) return page;
            const Bytes t =
                dumpref::DumpTable(b, kDevBlocks, x16 ? dumpref::kHighFirst : dumpref::kLowFirst);
            return dumpref::DumpPage0(page, t, 56, kMainBytes);
        };
    };
    // 5 -> 1004 (EC 03); 10 -> 1005 (ED 03); 3, 17, 40, 700 -> 1007 to 1010.
    const auto entries = [](unsigned dut, bool x16) {
        const Bytes le[4] = {{0x05, 0x00, 0xEC, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x0A, 0x00, 0xED, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x03, 0x00, 0xEF, 0x03, 0x11, 0x00, 0xF0, 0x03, 0x28, 0x00, 0xF1,
                              0x03, 0xBC, 0x02, 0xF2, 0x03, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0xFF, 0xFF, 0xFF, 0xFF}};
        Bytes e = le[dut];
        if (x16)
            for (std::size_t i = 0; i + 1 < e.size(); i += 2) std::swap(e[i], e[i + 1]);
        return e;
    };
    const std::string image =
        R"({"random": )" + std::to_string(kImageBlocks * kBlockBytes - 700) + R"(, "seed": 12})";
    ExpectJob("0x3b", R"(, "BB: max allowed": 20, "Dump Area Start Block": 10)", image, Bytes(),
              bad, block, pages, 0, 56, entries);
}

// 0x7 with the image's header naming the reserve at blocks 20 to 29: logical 0 to 19 on their
// own blocks, 20 to 47 on 30 to 57, bad ones replaced from the reserve; the table (the header's
// four bytes, then every listed block's pair) from byte 36 of page 0 of blocks 0 and 1.
TEST(FsMapDumpJobs, FileSystemMapFromTheImageHeader) {
    const BadSet bad[4] = {{5, 25}, {20, 40}, {3, 17, 33, 700, 1004}, {}};
    const std::uint32_t start = 20, count = 10;
    std::vector<std::uint32_t> data;
    for (std::uint32_t l = 0; l < kImageBlocks; ++l) data.push_back(l);
    Bytes image = e2e::BlockImage(data, kImageBlocks);
    const Bytes header = {0x14, 0x00, 0x0A, 0x00};
    std::copy(header.begin(), header.end(), image.begin() + 36);
    const std::string path = e2e::WriteImageFile(image, "fsmap_list_job_image");

    const BlockOf block = [&](const BadSet& b, std::uint32_t l) {
        return dumpref::ListBlock(b, start, count, l);
    };
    const auto pages = [&](bool) -> PageOf {
        return [&](const BadSet& b, std::uint32_t l, std::uint32_t p, Bytes page) {
            if (l > 1 || p != 0) return page;
            Bytes t(4 + 4 * count, 0xFF);
            std::copy(header.begin(), header.end(), t.begin());
            dumpref::ListEntries(t, 4, b, start, dumpref::kLowFirst);
            std::copy(t.begin(), t.end(), page.begin() + 36);
            return page;
        };
    };
    // DUT 1: 5 -> 20, 25 (inside the reserve) -> 21; DUT 2: 20 -> 21, 40 -> 22; DUT 3: 3, 17, 33,
    // 700 and 1004 -> 20 to 24.
    const auto entries = [&](unsigned dut, bool) {
        const Bytes e[4] = {{0x05, 0x00, 0x14, 0x00, 0x19, 0x00, 0x15, 0x00, 0xFF},
                            {0x14, 0x00, 0x15, 0x00, 0x28, 0x00, 0x16, 0x00, 0xFF},
                            {0x03, 0x00, 0x14, 0x00, 0x11, 0x00, 0x15, 0x00, 0x21, 0x00, 0x16,
                             0x00, 0xBC, 0x02, 0x17, 0x00, 0xEC, 0x03, 0x18, 0x00, 0xFF},
                            {0xFF, 0xFF, 0xFF, 0xFF}};
        Bytes out = header;
        out.insert(out.end(), e[dut].begin(), e[dut].end());
        return out;
    };
    ExpectJob("0x7", "", R"({"file": ")" + path + R"("})", image, bad, block, pages, 1, 36,
              entries);
    std::remove(path.c_str());
}
