// "CSI RBA No Map style" (0x3d) through the scheme harness: logical blocks on their own block
// numbers, the listed ones on the RBA's good blocks in the affected socket only, page 0 of
// block 48 with its spare ECC against an ECC computed here, the sockets the RBA cannot serve,
// an RBA that programmed blocks reach, the counts, lines and destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_RBA_CSI.h"
#include "RbaRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using rbaref::BadSet;
using rbaref::Bytes;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_RBA_CSI.cpp";

struct Rig {
    // A device of 256 blocks of 2 pages whose image covers the first `image_blocks` (below the
    // RBA), random data over `data_blocks` of them.
    Rig(std::uint32_t rba, std::uint32_t rba_blocks, const std::vector<BadSet>& bad,
        std::uint32_t image_blocks, std::uint32_t data_blocks, bool accept = true)
        : h(Image(image_blocks)) {
        h.host().set_param("RBA area: Start block", rba);
        h.host().set_param("RBA area: Number of blocks", rba_blocks);
        h.host().set_param("UBA area: Start block", 0);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(5, data_blocks);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(0x3d);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        h.plat().clear_debug();
        refused = h.power_up();
    }
    static Geometry Image(std::uint32_t blocks) {
        Geometry g = SmallDevice(256, 80, 2);
        g.image_blocks = blocks;
        return g;
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Image page 0 of block 48 with spare bytes 6, 7, 8 the inverted ECC of its bytes 0-511.
Bytes Block48Page(const SchemeHarness& h) {
    Bytes p = harness::ImagePageBytes(h, 48, 0);
    rbaref::Ecc3(p.data(), true, &p[512 + 6]);
    return p;
}

}  // namespace

// Bad blocks 7 and 101 with the RBA at 100 (10 blocks) and an image ending below it: 7 is
// replaced by 100 and 101 by 102 in that socket only; block 48 bad in another socket moves its
// ECC page to that socket's replacement. Every other block on its own number, page 0 of block
// 48 with the ECC (a blank block 48 keeps FF FF FF), the shared checker over all.
TEST(RbaCsi, ReplacementsAndTheEccPage) {
    const std::vector<BadSet> bad = {{}, {7, 101}, {48}, {}};
    for (std::uint32_t data : {90u, 40u}) {
        SCOPED_TRACE("data over " + std::to_string(data) + " blocks");
        Rig r(100, 10, bad, 100, data);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(harness::SchemeLines(r.h).empty());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_EQ(r.m->m_bad_blk_list_p[1][0].replacement, 100u);
        EXPECT_EQ(r.m->m_bad_blk_list_p[1][1].replacement, 102u);
        EXPECT_EQ(r.m->m_bad_blk_list_p[2][0].replacement, 100u);
        EXPECT_EQ(r.h.plat().lines(), (Texts{"usBlkCnt = 0; usBlkReplace = 100", "usBlkCnt = 1; usBlkReplace = 102",
                                             "usBlkCnt = 0; usBlkReplace = 100"}));
        r.h.plat().clear_debug();
        ASSERT_TRUE(r.h.program());
        ASSERT_EQ(r.h.translation().size(), 100u);
        const Bytes page48 = Block48Page(r.h);
        if (data == 40) {
            EXPECT_EQ(page48, Bytes(528, 0xFF));
        }
        for (unsigned s = 0; s < 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            for (std::uint32_t l = 0; l < 100; ++l) {
                const std::uint32_t want = (s == 1 && l == 7) || (s == 2 && l == 48) ? 100 : l;
                ASSERT_EQ(r.h.translation()[l][s], want) << "logical " << l;
                if (l == 48) continue;
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, l));
            }
            const std::uint32_t at48 = s == 2 ? 100 : 48;
            EXPECT_EQ(harness::Written(r.h, s, at48, 0), page48);
            EXPECT_EQ(harness::Written(r.h, s, at48, 1), harness::ImagePageBytes(r.h, 48, 1));
        }
        EXPECT_EQ(r.h.device(0).page(48, 0)->mode, DATA_MODE_SET);
        harness::ExpectPlacementSound(r.h);
        // Translation's lines for the replaced blocks, by socket index.
        int replaced = 0;
        for (const std::string& l : r.h.plat().lines())
            replaced += l == "skt = 1, blk = 7; usBlkReplace = 100" || l == "skt = 2, blk = 48; usBlkReplace = 100";
        EXPECT_GT(replaced, 0);
        for (const std::string& l : r.h.plat().lines()) EXPECT_EQ(l.compare(0, 6, "skt = "), 0) << l;
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// Sockets whose bad blocks the RBA cannot all replace: 36 bad blocks (the framework fails the
// socket and keeps 35), 11 bad blocks for an RBA of 10, and an RBA whose own bad blocks leave
// its last entries without a block inside it (the format would hand out blocks past the RBA's
// end). Each fails that socket only; with a host that refuses the failure, the blocks without a
// replacement get no block and the others keep theirs.
TEST(RbaCsi, SocketsTheRbaCannotServe) {
    struct Case {
        const char* what;
        std::uint32_t rba_blocks;
        BadSet bad;
        std::string line;  // the socket's line, or its start
    };
    BadSet b36 = harness::BadRun(1, 36), b11 = harness::BadRun(60, 11), own = harness::BadRun(100, 9);
    own.insert(7);
    const Case cases[] = {
        {"36 bad blocks", 40, b36, "To many bad blocks on Skt4, need:"},
        {"11 bad blocks for 10", 10, b11, "Reserved block array too small, need:11 blocks on DUT1 \n"},
        {"the RBA's own bad blocks", 10, own, "Reserved block array too small, need:10 blocks on DUT1 \n"},
    };
    for (const Case& c : cases) {
        for (bool accept : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (accept ? "" : ", host refuses"));
            Rig r(100, c.rba_blocks, {c.bad, {9}}, 100, 60, accept);
            EXPECT_EQ(r.refused, !accept);
            const Texts lines = harness::SchemeLines(r.h);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].compare(0, c.line.size(), c.line), 0) << lines[0];
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
            EXPECT_LE(r.m->m_bad_blk_listed[0], 35u);
            ASSERT_TRUE(r.h.program());
            harness::ExpectPlacementSound(r.h);
            for (std::uint32_t l = 0; l < 100; ++l) ASSERT_EQ(r.h.translation()[l][1], l == 9 ? 100u : l);
            if (accept) continue;
            // Socket 0 took part: every placed block is its own or a replacement inside the RBA.
            for (std::uint32_t l = 0; l < 100; ++l) {
                const std::uint32_t p = r.h.translation()[l][0];
                if (p == BB_NO_BLOCK) continue;
                EXPECT_TRUE(p == l || (p >= 100 && p < 100 + c.rba_blocks)) << l << " on " << p;
            }
        }
    }
    // The 11 for an RBA of 10: 60..69 take 100..109, 70 none; the RBA's own: 7 takes 109.
    {
        Rig r(100, 10, {b11}, 100, 90, false);
        for (std::uint32_t j = 0; j < 10; ++j) EXPECT_EQ(r.m->m_bad_blk_list_p[0][j].replacement, 100 + j);
        EXPECT_EQ(r.m->m_bad_blk_list_p[0][10].replacement, BB_NO_BLOCK);
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(r.h.device(0).unplaced, std::vector<std::uint32_t>{70});
    }
    Rig o(100, 10, {own}, 100, 90);
    EXPECT_EQ(o.m->m_bad_blk_list_p[0][0].replacement, 109u);
    for (std::uint32_t j = 1; j < 10; ++j) EXPECT_EQ(o.m->m_bad_blk_list_p[0][j].replacement, BB_NO_BLOCK);
}

// Set-ups that refuse the scheme: an RBA that the programmed blocks 0 to NumBlocksProgGet - 1
// reach (on this build's 4096 blocks it has to start at 4061), the family's checks, missing
// settings, no host memory for the page buffers. Each raises its error(s) in order, then the
// scheme counts no blocks and fails every active socket after each power-up.
TEST(RbaCsi, RefusedSetUps) {
    struct Case {
        const char* what;
        std::uint32_t dev_blocks, image_blocks;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;  // none: accepted
        bool no_memory = false;
    };
    auto areas = [](std::uint32_t rba, std::uint32_t blocks, std::uint32_t uba) {
        return std::map<std::string, std::uint32_t>{
            {"RBA area: Start block", rba}, {"RBA area: Number of blocks", blocks}, {"UBA area: Start block", uba}};
    };
    const std::string overlap = "Invalid setting for \"RBA area: Start block\"";
    const Case cases[] = {
        {"RBA inside the programmed blocks", 256, 100, areas(99, 10, 0), {overlap}},
        {"this build's device, RBA at 4060", 4096, 4096, areas(4060, 35, 0), {overlap}},
        {"this build's device, RBA at 4061", 4096, 4096, areas(4061, 35, 0), {}},
        {"image past the device, UBA past it", 256, 257, areas(240, 10, 300),
         {"Image blks exceed device blks", "UBA area exceeds device size."}},
        {"RBA past the device, UBA in it", 256, 100, areas(250, 10, 252),
         {"RBA area exceeds device size.", "UBA start block is in RBA area."}},
        {"no UBA start", 256, 100, {{"RBA area: Start block", 100}, {"RBA area: Number of blocks", 10}},
         {"Missing parameter: UBA area: Start block"}},
        {"no RBA size", 256, 100, {{"RBA area: Start block", 100}, {"UBA area: Start block", 0}},
         {"Missing parameter: RBA area: Number of blocks"}},
        {"no host memory", 256, 100, areas(100, 10, 0), {"Allocation of FS map Failed."}, true},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            Geometry g = SmallDevice(c.dev_blocks, 80, 1);
            g.image_blocks = c.image_blocks;
            SchemeHarness h(g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_error_mode(mode);
            if (c.no_memory) h.host().set_memalloc_fail_at(h.host().alloc_calls() + 3);
            BadBlockMgr* m = h.construct_by_id(0x3d);
            ASSERT_NE(m, nullptr);
            const bool raises = !c.errors.empty();
            EXPECT_EQ(h.initialize(), !raises || mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? std::min<std::size_t>(1, c.errors.size())
                                                                              : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised) << (raised ? "" : h.host().errors()[0].text);
            for (std::size_t i = 0; i < raised; ++i)
                skiptest::ExpectError(h.host(), i, 553, kFile, c.errors[i].c_str());
            if (raises) {
                skiptest::ExpectRefused(h, c.errors[0]);
                if (c.no_memory) {
                    EXPECT_EQ(h.host().live_blocks(), 0u);
                }
            } else {
                EXPECT_EQ(m->NumBlocksProgGet(), 4061u);
                EXPECT_EQ(m->NumBlocksReadGet(), 4061u);
            }
        }
    }
}

// The counts, the event-log lines, the image against the user blocks, a block past the count,
// the page buffers from the host's memory and the destruction.
TEST(RbaCsi, CountsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x3d, "CSI RBA No Map style", "..\\BBMgr_RBA_CSI.cpp");
    SchemeHarness h(Rig::Image(100));
    h.host().set_param("RBA area: Start block", 100);
    h.host().set_param("RBA area: Number of blocks", 10);
    h.host().set_param("UBA area: Start block", 0);
    h.set_image(Bytes(528u * 2 * 90 + 1, 0x00));  // one byte more than the 90 user blocks hold
    BadBlockMgr* m = h.construct_by_id(0x3d);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=0",
                                           "Max user data size = 95040 bytes"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 41u);
    EXPECT_EQ(m->m_max_bad_blocks, 35u);
    EXPECT_EQ(m->NumBlocksProgGet(), 100u);  // the image; the device less 35 would be 221
    EXPECT_EQ(m->NumBlocksReadGet(), 100u);
    EXPECT_EQ(h.host().live_blocks(), 4u);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(h.host().block_size(static_cast<BBMgrRBA_No_Map_CSI*>(m)->m_page_copy_p.Buffer(s)), 528u);
    h.power_up();
    h.host().clear_errors();
    u32 phys[4];
    m->BlockNumTranslate(100, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    EXPECT_EQ(harness::DestroyLines(h),
              (Texts{"BBMgrRBA_No_Map_CSI: dtor", "BBMgrRBA: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
