// One whole job of "Monahans BBM" on the simulated programmer's large-page device (2048 + 64
// bytes, 64 pages per block, shortened to 32 blocks): PowerUp, Program, Verify and PowerDown on
// four sockets with bad blocks in the user area and in the pool, the ECC on. Every device is
// compared page by page with the layout computed here, block 0's last page with the image page
// carrying the socket's table and the ECC computed bit by bit in the test.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Image.h"
#include "Programmer.h"
#include "RelocRef.h"

namespace {

using relocref::Bytes;

const std::uint32_t kBlocks = 32, kPages = 64, kMain = 2048, kPage = 2112, kPool = 4;
const std::uint32_t kImageBlocks = 3;

}  // namespace

TEST(MonahansJob, EverySocketHoldsTheImageAndItsTable) {
    const std::set<std::uint32_t> bad[4] = {{1}, {}, {30}, {2, 29}};
    const std::string text =
        std::string(R"({"device": "large-page-x8", "fpga": )") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x6c", "BB: max allowed": 4,)" +
        R"( "MON: Number of Reserved blocks": 4, "Spare area": 2}, "image": {"random": )" +
        std::to_string(kImageBlocks * kPages * kPage - 500) + R"(, "seed": 3}, "sockets": )" +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 4})";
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
        Bytes b(kPage, 0xFF);
        for (std::size_t i = 0; i < kPage && at + i < image.size(); ++i) b[i] = image[at + i];
        return b;
    };
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        // Each listed block, ascending, on the next good pool block down from the top.
        relocref::Pairs pairs;
        std::map<std::uint32_t, std::uint32_t> to;
        std::uint32_t c = kBlocks;
        for (std::uint32_t b : bad[d]) {
            do {
                --c;
            } while (bad[d].count(c));
            pairs.push_back({b, c});
            to[b] = c;
        }
        std::map<std::uint32_t, std::uint32_t> at;  // physical block -> logical block
        for (std::uint32_t l = 0; l < kBlocks - kPool; ++l) at[bad[d].count(l) ? to[l] : l] = l;
        Bytes table = image_page(0, kPages - 1);
        const Bytes t = relocref::NrTable(pairs, false);
        std::fill(table.begin(), table.begin() + 4 + 4 * kPool, 0xFF);
        std::copy(t.begin(), t.end(), table.begin());
        relocref::PutPageEcc(table, kMain, 1);
        for (std::uint32_t b = 0; b < kBlocks; ++b) {
            if (bad[d].count(b)) continue;
            for (std::uint32_t p = 0; p < kPages; ++p) {
                Bytes want(kPage, 0xFF);
                if (b == 0 && p == kPages - 1)
                    want = table;
                else if (at.count(b))
                    want = image_page(at[b], p);
                ASSERT_EQ(run.programmer().nand(d)->page(b, p), want) << "block " << b << " page " << p;
            }
        }
    }
}
