// "Samsung GBBM" (0x11) and "Sam GBBM with DWORD swap" (0x14) through the scheme harness: the
// layout with its replacements and the map pages against pages computed here (the format's
// worked bytes among them), the map block and the blank second map block, both map blocks bad,
// the settings that refuse the scheme, the counts, lines and destruction.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_SAM_GBBM.h"
#include "GbbmMapRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using rbaref::BadSet;
using rbaref::Bytes;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_SAM_GBBM.cpp";

struct Form {
    const char* what;
    std::uint32_t id;
    bool swap;
};
const Form kForms[] = {{"Samsung GBBM", 0x11, false}, {"DWORD swap", 0x14, true}};

const std::uint32_t kRba = 100, kRbaBlocks = 10;

// The layout computed here: the user area from block 0 stepped over the RBA, the map blocks
// on RBA start and RBA start + 1, every listed block on the next good block from RBA start + 3.
struct RefLayout {
    std::uint32_t u;
    std::vector<std::uint32_t> Replacements(const BadSet& bad) const {
        return rbaref::UpwardReplacements(bad, kRba + 3, kRba + kRbaBlocks);
    }
    std::uint32_t Block(const BadSet& bad, std::uint32_t l) const {
        const std::uint32_t b = l < u ? rbaref::UserBlock(0, kRba, kRbaBlocks, l) : kRba + (l - u);
        if (!bad.count(b)) return b;
        const std::vector<std::uint32_t> r = Replacements(bad);
        return r[static_cast<std::size_t>(std::distance(bad.begin(), bad.find(b)))];
    }
};

struct Rig {
    Rig(const Geometry& g, std::uint32_t id, const std::vector<BadSet>& bad, std::uint32_t image_blocks)
        : h(g) {
        h.host().set_param("RBA area: Start block", kRba);
        h.host().set_param("RBA area: Number of blocks", kRbaBlocks);
        h.host().set_param("UBA area: Start block", 109);  // not read: the UBA starts at 0
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(11, image_blocks);
        m = h.construct_by_id(id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

}  // namespace

// Sockets without bad blocks, with bad block 5 (replaced by 103) and a bad second map block,
// with a bad first map block, and with both map blocks bad (failed with data 0, its page built
// all the same): every logical block on the block the layout gives, the map page on page 0 of
// the first map block, 0xFF on its other pages and on every page of the second; the shared
// checker over all.
TEST(SamGbbm, LayoutsAndMapPages) {
    const std::vector<BadSet> bad = {{}, {5, 101}, {37, 100}, {100, 101, 150}};
    const RefLayout ref = {246};
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        Rig r(SmallDevice(256, 80, 4), f.id, bad, 246);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Both blocks for map table are bad on DUT4"});
        EXPECT_EQ(harness::Reports(r.h.host()), (std::vector<std::pair<unsigned, unsigned>>{{8, 0}}));
        ASSERT_TRUE(r.h.program());
        const Geometry& g = r.h.geometry();
        const Bytes blank(g.page_bytes(), 0xFF);
        for (unsigned s = 0; s < 3; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            ASSERT_EQ(r.h.translation().size(), 248u);
            for (std::uint32_t l = 0; l < 248; ++l) {
                const std::uint32_t want = ref.Block(bad[s], l);
                ASSERT_EQ(r.h.translation()[l][s], want) << "logical " << l;
                if (l < ref.u) {
                    ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, l));
                }
            }
            const Bytes map = gbbmref::MapPage(bad[s], ref.Replacements(bad[s]), 528, f.swap);
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                EXPECT_EQ(harness::Written(r.h, s, ref.Block(bad[s], 246), p), p == 0 ? map : blank);
                EXPECT_EQ(harness::Written(r.h, s, ref.Block(bad[s], 247), p), blank);
            }
        }
        harness::ExpectPlacementSound(r.h);
        // Socket 3, failed: copy 0 built on the replacement of the bad map block.
        const harness::Delivery d = harness::Deliver(r.h, 246, 0);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        EXPECT_EQ(d.pages[3], gbbmref::MapPage(bad[3], ref.Replacements(bad[3]), 528, f.swap));
        EXPECT_EQ(r.h.translation()[246][3], 103u);
        EXPECT_EQ(r.h.translation()[247][3], 104u);
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// The format's worked bytes, independent of the reference page: FE FD 01 00 (swapped 00 01 FD
// FE), entry 05 00 67 00 (swapped 00 67 00 05), 0xFF up to the ECC, and the ECC bytes 0, 1, 2 at
// 518, 519, 520 (swapped 517, 516, 523) of a 528-byte page.
TEST(SamGbbm, WorkedBytes) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        Rig r(SmallDevice(256, 80, 2), f.id, {{}, {5}}, 8);
        for (unsigned s = 0; s < 2; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const Bytes page = harness::Deliver(r.h, 246, 0).pages[s];
            ASSERT_EQ(page.size(), 528u);
            // The unswapped page and its ECC.
            Bytes plain(528, 0xFF);
            const Bytes head = {0xFE, 0xFD, 0x01, 0x00, 0x05, 0x00, 0x67, 0x00};
            std::copy(head.begin(), head.begin() + (s ? 8 : 4), plain.begin());
            std::uint8_t ecc[3];
            rbaref::Ecc3(plain.data(), true, ecc);
            const std::size_t at[3] = {f.swap ? 517u : 518u, f.swap ? 516u : 519u, f.swap ? 523u : 520u};
            const Bytes want_head = f.swap ? Bytes{0x00, 0x01, 0xFD, 0xFE, 0x00, 0x67, 0x00, 0x05} : head;
            for (std::size_t i = 0; i < 528; ++i) {
                std::uint8_t want = 0xFF;
                if (i < (s ? 8u : 4u)) want = want_head[i];
                for (int k = 0; k < 3; ++k)
                    if (i == at[k]) want = ecc[k];
                ASSERT_EQ(page[i], want) << "byte " << i;
            }
        }
    }
}

// Settings that refuse the scheme: each failing check raises its own error in order (the UBA
// is not a setting of this scheme), then the scheme counts no blocks and fails every active
// socket after each power-up; with a host that ends Initialize in the first error as well.
TEST(SamGbbm, RefusedSetUps) {
    struct Case {
        const char* what;
        std::uint32_t dev_blocks, image_blocks;
        std::map<std::string, std::uint32_t> settings;
        Texts errors;
    };
    const std::map<std::string, std::uint32_t> good = {{"RBA area: Start block", 100},
                                                       {"RBA area: Number of blocks", 10}};
    auto without = [&](const char* name) {
        auto m = good;
        m.erase(name);
        return m;
    };
    auto with = [&](const char* name, std::uint32_t v) {
        auto m = good;
        m[name] = v;
        return m;
    };
    const Case cases[] = {
        {"image larger than the device, RBA past its end", 256, 257, with("RBA area: Start block", 250),
         {"Image blks exceed device blks", "RBA area exceeds device size."}},
        {"RBA from block 0", 256, 256, with("RBA area: Start block", 0), {"UBA start block is in RBA area."}},
        {"no RBA start", 256, 256, without("RBA area: Start block"),
         {"Missing parameter: RBA area: Start block", "UBA start block is in RBA area."}},
        {"no RBA size", 256, 256, without("RBA area: Number of blocks"),
         {"Missing parameter: RBA area: Number of blocks"}},
        {"an RBA of two blocks", 256, 256, with("RBA area: Number of blocks", 2),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"an image smaller than the RBA", 256, 8, good, {"Invalid setting for \"RBA area: Number of blocks\""}},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            Geometry g = SmallDevice(c.dev_blocks, 80, 2);
            g.image_blocks = c.image_blocks;
            SchemeHarness h(g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_param("UBA area: Start block", 5000);  // never read
            h.host().set_error_mode(mode);
            ASSERT_NE(h.construct_by_id(0x11), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised);
            for (std::size_t i = 0; i < raised; ++i)
                skiptest::ExpectError(h.host(), i, 553, kFile, c.errors[i].c_str());
            skiptest::ExpectRefused(h, c.errors[0]);
        }
    }
}

// The counts, the event-log lines (no UBA line), the image against the user blocks, the
// registry rows, a request past the map blocks, and the destruction (the swap form prints no
// line of its own).
TEST(SamGbbm, CountsLinesAndDestruction) {
    harness::ExpectRegistryRow(0x11, "Samsung GBBM", "..\\BBMgr_SAM_GBBM.cpp");
    harness::ExpectRegistryRow(0x14, "Sam GBBM with DWORD swap", "..\\BBMgr_SAM_GBBM_DWSwap.cpp");
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.what);
        SchemeHarness h(SmallDevice(256, 80, 4));
        h.host().set_param("RBA area: Start block", 100);
        h.host().set_param("RBA area: Number of blocks", 10);
        h.set_image(Bytes(528u * 4 * 246 + 1, 0x00));  // one byte more than the user blocks hold
        const std::size_t heap = h.rig.os.live_heap_blocks();
        BadBlockMgr* m = h.construct_by_id(f.id);
        h.host().clear_event_log();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.host().event_log(),
                  (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "Max user data size = 519552 bytes"}));
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 41u);
        EXPECT_EQ(m->NumBlocksProgGet(), 248u);
        EXPECT_EQ(m->NumBlocksReadGet(), 246u);
        EXPECT_EQ(m->m_max_bad_blocks, 7u);
        EXPECT_EQ(static_cast<BBMgr_Sam_GBBM*>(m)->m_usUBAStartNo, 0u);
        h.power_up();
        h.host().clear_errors();
        DATA_MODE_E mode;
        u8* bufs[4];
        ImagePageInfo info = h.host().windows(256)[0];
        EXPECT_NE(m->PageDataGet(248, 0, mode, bufs, info), 0);
        for (u8* b : bufs) EXPECT_EQ(b, nullptr);
        skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
        EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_Sam_GBBM: dtor", "BBMgrRBA: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    }
}
