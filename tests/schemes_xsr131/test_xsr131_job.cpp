// One whole job of "Samsung GBBM2 with 3 partition" on the simulated programmer's large-page
// device (2048 + 64 bytes, 64 pages per block) shortened to 540 blocks, so that its third
// partition holds 28 blocks (an RBA of 4): PowerUp, Program, Verify and PowerDown on four
// sockets through the FPGA's state machine, a host that ends an operation in any error, the
// first image blocks selected. Bad blocks on a user block, on an RBA's first block and on the
// device's last block. Every page of every device is compared with the layout and control
// pages computed here.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "E2eRig.h"
#include "Image.h"
#include "Programmer.h"
#include "Xsr131Ref.h"

namespace {

using xsrref::Bytes;

const std::uint32_t kBlocks = 540, kPages = 64, kMain = 2048, kPage = 2112;
const std::uint32_t kImageBlocks = 3, kSelected = 6;

}  // namespace

TEST(Xsr131Job, EverySocketHoldsTheImageAndItsControlBlocks) {
    const std::set<std::uint32_t> bad[4] = {{2}, {248}, {539}, {}};
    const std::string text =
        std::string(R"({"device": "large-page-x8", "fpga": )") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x4b", "BB: max allowed": 20}, "image": {"random": )" +
        std::to_string(kImageBlocks * kPages * kPage) + R"(, "seed": 9}, "sockets": )" + e2e::SocketsJson(bad) +
        R"(, "select": {"program": [[0, )" + std::to_string(kSelected - 1) +
        R"(]]}, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 64})";
    const progsim::JobSpec job = progsim::parse_job(text, "", kBlocks);
    progsim::RunOptions opt;
    opt.device_blocks = kBlocks;
    progsim::JobRunner run(job, opt);
    const progsim::JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);

    const Bytes image = progsim::build_image(job.image, progsim::DeviceGeometry{kBlocks, kPages, kMain, kPage - kMain, kBlocks});
    auto image_page = [&](std::uint32_t l, std::uint32_t p) {
        const std::size_t at = (static_cast<std::size_t>(l) * kPages + p) * kPage;
        Bytes b(kPage, 0xFF);
        for (std::size_t i = 0; i < kPage && at + i < image.size(); ++i) b[i] = image[at + i];
        return b;
    };
    harness::Geometry g;
    g.dev_blocks = g.image_blocks = kBlocks;
    g.pages_per_block = kPages;
    g.page_words = kMain;
    g.spare_words = kPage - kMain;
    g.data_width = 8;
    const xsrref::Partitions parts = xsrref::Divide(g);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const xsrref::Layout l = xsrref::Place(parts, bad[d]);
        // Physical block -> what it holds: an image block, or control block c of partition j.
        std::map<std::uint32_t, std::uint32_t> user;
        std::map<std::uint32_t, std::pair<int, std::uint32_t>> control;
        for (std::uint32_t lb = 0; lb < kSelected; ++lb) user[bad[d].count(lb) ? l.repl.at(lb) : lb] = lb;
        for (int j = 0; j < 3; ++j) {
            control[l.upcb1[j]] = {j, 0};
            control[l.upcb2[j]] = {j, 1};
            control[l.lpcb[j]] = {j, 2};
        }
        for (std::uint32_t b = 0; b < kBlocks; ++b) {
            if (bad[d].count(b)) continue;
            for (std::uint32_t p = 0; p < kPages; ++p) {
                Bytes want(kPage, 0xFF);
                if (user.count(b))
                    want = image_page(user[b], p);
                else if (control.count(b))
                    want = xsrref::Served(g, parts, bad[d], l, control[b].first, control[b].second, p, false);
                ASSERT_EQ(run.programmer().nand(d)->page(b, p), want) << "block " << b << " page " << p;
            }
        }
    }
}
