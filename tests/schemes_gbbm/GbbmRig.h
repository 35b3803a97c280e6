// The GBBM 1.x schemes through the scheme harness: the host's settings of a layout, a scheme
// constructed by its ID and powered up, and the check of a whole program pass against the
// layout and pages computed in GbbmRef.h.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GbbmRef.h"
#include "SchemeTestUtil.h"

namespace gbbmtest {

using gbbmref::Areas;
using gbbmref::BadSet;
using gbbmref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Settings = std::map<std::string, std::uint32_t>;
using Texts = std::vector<std::string>;

const std::uint32_t kV18 = 0x8;
// The partition info settings of the tests: 12 34 56 78 read most significant byte first.
const gbbmref::PartInfo kPartInfo = {0x12345678, 0x9ABCDEF0, 0x12345678, 0x00010002, 0x0A0B0C0D};

// The settings of a layout; V1.8 adds "Unlocked area: Start block" (13 unless given).
inline Settings SettingsOf(const Areas& a, std::uint32_t id, std::uint32_t unlocked_setting = 13) {
    Settings m = {{"RBA area: Number of blocks", a.rba_blocks}, {"RBA area: Start block", a.rba},
                  {"UBA area: Start block", a.uba},           {"OS: Start block", a.os_start},
                  {"OS: Number of blocks", a.os_blocks}};
    if (id == kV18) {
        m["Unlocked area: Start block"] = unlocked_setting;
    } else {
        m["Partition Info Signature (first half)"] = kPartInfo.sig_a;
        m["Partition Info Signature (second half)"] = kPartInfo.sig_b;
        m["Partition Info version"] = kPartInfo.version;
        m["Version Partition 0"] = kPartInfo.v0;
        m["Version Partition 1"] = kPartInfo.v1;
    }
    return m;
}

// Scheme `id` through the registry with these areas and bad blocks, an image of random data
// (over the whole device, or its first 600 blocks), initialised (without an error) and powered
// up.
struct Rig {
    Rig(std::uint32_t id, const Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        bool accept = true, std::uint32_t unlocked_setting = 13)
        : id(id), h(g), areas(a), bad(bad), unlocked_setting(unlocked_setting) {
        for (const auto& s : SettingsOf(a, id, unlocked_setting)) h.host().set_param(s.first, s.second);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(7, g.image_blocks < 600 ? g.image_blocks : 600);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
        u = gbbmref::UserBlocks(a, g.image_blocks);
    }
    BadSet Bad(unsigned s) const { return s < bad.size() ? bad[s] : BadSet{}; }
    gbbmref::SocketLayout Layout(unsigned s) const {
        return gbbmref::Place(areas, h.geometry().dev_blocks, Bad(s));
    }
    // Page `page` of special block k of socket s as the scheme's format serves it.
    Bytes Served(unsigned s, std::uint32_t k, std::uint32_t page) const {
        const Geometry& g = h.geometry();
        const std::size_t bytes = g.page_bytes(), main = g.main_bytes();
        const std::uint32_t n = g.dev_blocks, ul = areas.unlocked();
        const gbbmref::SocketLayout l = Layout(s);
        if (id != kV18) {
            if (page != 0 || k == 1 || k == 3) return Bytes(bytes, 0xFF);
            if (k == 0) return gbbmref::MapPage(Bad(s), l, ul, 0xFFFFFFFFu, bytes, main);
            if (k == 2) return gbbmref::MapPage(Bad(s), l, 0, ul, bytes, main);
            return gbbmref::PartInfoPage(areas, kPartInfo, n, bytes, main);
        }
        if (k == 0 && page < 2) return gbbmref::MapPageV18(Bad(s), l, ul, areas.rba, true, n, bytes, main);
        if (k == 2 && page < 2) return gbbmref::MapPageV18(Bad(s), l, 0, ul, false, n, bytes, main);
        if (k == 4 && page < 4) return gbbmref::PartInfoPageV18(areas, unlocked_setting, n, bytes, main);
        return Bytes(bytes, 0xFF);
    }

    std::uint32_t id;
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    std::uint32_t unlocked_setting;
    BadBlockMgr* m = nullptr;
    bool refused = false;
    std::uint32_t u = 0;
};

// The special blocks and replacements of every socket as computed here.
inline void ExpectLayout(Rig& r) {
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const gbbmref::SocketLayout l = r.Layout(s);
        u32 phys[4];
        for (std::uint32_t k = 0; k < 5; ++k) {
            r.m->BlockNumTranslate(r.u + k, phys);
            EXPECT_EQ(phys[s], l.special[k]) << "special " << k;
        }
        for (u32 j = 0; j < r.m->m_bad_blk_listed[s]; ++j)
            EXPECT_EQ(r.m->m_bad_blk_list_p[s][j].replacement, l.repl.at(r.m->m_bad_blk_list_p[s][j].block));
    }
}

// A program pass: every logical block of every active socket (but those in `skip`) on the
// block the layout gives, with the image's data or the special pages; the shared checker over
// all.
inline void ExpectJob(Rig& r, unsigned skip = 0) {
    const Geometry& g = r.h.geometry();
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), r.u + 5);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(r.h.active_at_program() & (1u << s)) || (skip & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        const gbbmref::SocketLayout l = r.Layout(s);
        for (std::uint32_t lb = 0; lb < r.u + 5; ++lb) {
            const std::uint32_t want = gbbmref::Block(r.areas, r.u, r.Bad(s), l, lb);
            ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
            if (lb < r.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                continue;
            }
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                ASSERT_EQ(harness::Written(r.h, s, want, p), r.Served(s, lb - r.u, p))
                    << "special " << lb - r.u << " page " << p;
        }
    }
    harness::ExpectPlacementSound(r.h);
}

}  // namespace gbbmtest
