// One whole job of "WSP NAND Training" on the simulated programmer (the shortened device of
// 128 blocks, the FPGA's state machine): PowerUp, Program, Verify and PowerDown on four
// sockets. Every device's dump is compared page by page with the layout worked out here and
// the table blocks' generated pages built from the format; the shared placement checker runs
// over every device.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Programmer.h"
#include "WspRef.h"

namespace {

using BadSet = std::set<std::uint32_t>;
using wspref::Bytes;

}  // namespace

// Table 10 bytes, mask 16: the RBA 116..127. DUT 1: 5 on 116, next 117. DUT 2: 5 on 117 (116
// is listed), next 118. DUT 3: 127 is listed, the table blocks are 126 and 125. DUT 4: none.
TEST(WspJob, EveryDeviceHoldsTheImageAndItsTables) {
    const BadSet bad[4] = {{5}, {5, 116}, {127}, {}};
    const std::map<std::uint32_t, std::uint32_t> moved[4] = {{{5, 116}}, {{5, 117}}, {}, {}};
    const std::uint32_t next[4] = {117, 118, 116, 116};
    const std::uint32_t table_blk[4][2] = {{127, 126}, {127, 126}, {126, 125}, {127, 126}};
    const std::string text =
        std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
        R"(, "settings": {"Bad block handling type": "0x94", "Bad Block Table Size": 10,)" +
        R"( "Bit Mask Table Size": 16}, "image": {"random": )" +
        std::to_string(128 * e2e::kBlockBytes) + R"(, "seed": 3}, "sockets": )" +
        e2e::SocketsJson(bad) +
        R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"], "window_blocks": 16})";
    const progsim::JobSpec job = e2e::ParseJob(text);
    progsim::JobRunner run(job, e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    const Bytes image = e2e::ImageOf(job);
    const wspref::Format f = {e2e::kMainBytes, false, false};
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        e2e::ExpectedDevice e = e2e::Blank(bad[d]);
        for (std::uint32_t l = 0; l < 116; ++l) {
            const auto m = moved[d].find(l);
            e2e::PlaceBlock(e, image, l, m == moved[d].end() ? l : m->second);
        }
        const Bytes mask = wspref::Mask(bad[d], 116, 16), table = wspref::Table(bad[d], 116, 10);
        for (std::uint32_t k = 0; k < 2; ++k) {
            const std::uint32_t l = 127 - k, b = table_blk[d][k];
            e2e::PlaceBlock(e, image, l, b);
            for (std::uint32_t p : {0u, 3u, 4u}) {
                Bytes& page = e.pages[b * e2e::kPagesPerBlock + p];
                page = wspref::TablePage(page, p, f, next[d], mask, table);
            }
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << "differs at " << diff[0];
    }
    const std::vector<std::string> placement = e2e::CheckPlacement(run, image, bad);
    EXPECT_TRUE(placement.empty()) << placement[0];
}
