// What the tests of "Samsung GBBM2 PIA For File" share: its settings, the partition settings of
// a list, and a scheme set up through the registry with a random image over the whole device,
// initialised and powered up.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM2_PIA.h"
#include "PiaRef.h"
#include "SchemeTestUtil.h"

namespace piatest {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using gbbm2ref::Form;
using harness::Geometry;
using harness::SchemeHarness;
using piaref::Partition;
using Texts = std::vector<std::string>;
using Settings = std::map<std::string, std::uint32_t>;
using Mode = sim::SimHost::ErrorMode;

const char* const kFile = "..\\BBMgr_GBBM2_PIA.cpp";

// The areas' settings (no "OS" setting: the scheme reads none).
inline Settings AreaSettings(const Areas& a) {
    return {{"Unlocked area: Start block", a.unlocked},
            {"RBA area: Number of blocks", a.rba_blocks},
            {"RBA area: Start block", a.rba},
            {"UBA area: Start block", a.uba}};
}

// The four settings of partitions 1 .. list.size().
inline void SetPartitions(sim::SimHost& host, const std::vector<Partition>& list) {
    for (unsigned n = 1; n <= list.size(); ++n) {
        const Partition& p = list[n - 1];
        host.set_param(piaref::Setting(n, "ID"), p.id);
        host.set_param(piaref::Setting(n, "Attribute"), p.attribute);
        host.set_param(piaref::Setting(n, "Start"), p.start);
        host.set_param(piaref::Setting(n, "Length"), p.length);
    }
}

// Partitions 1 to 31: ID 0x100 + n, Attribute n, Start 10n (partition 1: `first_start`),
// Length 0x10000 + n.
inline std::vector<Partition> ThirtyOne(std::uint32_t first_start) {
    std::vector<Partition> v;
    for (std::uint32_t n = 1; n <= 31; ++n) v.push_back({0x100 + n, n, n == 1 ? first_start : 10 * n, 0x10000 + n});
    return v;
}

inline Form FormOf(const Geometry& g) {
    if (g.page_words == 1024) return Form::Large16;
    return g.data_width == 16 ? Form::Small16 : Form::Small8;
}

struct Rig {
    // `listed`: the partitions the table lists (and that are defined, with `more` defined
    // after them); divisor as the start size setting makes it.
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        const std::vector<Partition>& parts, int hw_swap = 0, Mode mode = Mode::Return)
        : h(g), areas(a), bad(bad) {
        for (const auto& s : AreaSettings(a)) h.host().set_param(s.first, s.second);
        h.host().set_param("Partition Table Format start size", 0);
        SetPartitions(h.host(), parts);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(23, g.image_blocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        h.host().set_error_mode(mode);
        m = h.construct_by_id(0x3f);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        init_errors = h.host().errors().size();
        h.host().clear_event_log();
        refused = h.power_up();
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
    }
    BBMgr_GBBM2_PIA* pia() { return static_cast<BBMgr_GBBM2_PIA*>(m); }
    gbbm2ref::SocketLayout Layout(unsigned s) const {
        return gbbm2ref::Place(areas, h.geometry().dev_blocks, s < bad.size() ? bad[s] : BadSet{});
    }
    gbbm2ref::GeneratedPages Pages(unsigned s, const Bytes& xsr, bool hw_swap) const {
        const Geometry& g = h.geometry();
        return piaref::Generate(FormOf(g), areas, g.dev_blocks, g.pages_per_block,
                                s < bad.size() ? bad[s] : BadSet{}, Layout(s), xsr, hw_swap);
    }
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    BadBlockMgr* m = nullptr;
    std::size_t init_errors = 0;
    bool refused = false;
    std::uint32_t u = 0;
};

// A program pass: every logical block of every socket on the block the layout gives, the user
// blocks with the image's data, every control page as computed here from `xsr` (the partition
// table page's 512 bytes); the shared checker over all.
inline void ExpectJob(Rig& r, const Bytes& xsr, bool hw_swap = false) {
    const Geometry& g = r.h.geometry();
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), r.u + 3);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const BadSet bad = s < r.bad.size() ? r.bad[s] : BadSet{};
        const gbbm2ref::SocketLayout l = r.Layout(s);
        const gbbm2ref::GeneratedPages pages = r.Pages(s, xsr, hw_swap);
        for (std::uint32_t lb = 0; lb < r.u + 3; ++lb) {
            const std::uint32_t want = gbbm2ref::Block(r.areas, r.u, bad, l, lb);
            ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
            if (lb < r.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                continue;
            }
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                ASSERT_EQ(harness::Written(r.h, s, want, p), piaref::ServedPage(FormOf(g), pages, lb - r.u, p))
                    << "control block " << lb - r.u << " page " << p;
        }
    }
    harness::ExpectPlacementSound(r.h);
}

}  // namespace piatest
