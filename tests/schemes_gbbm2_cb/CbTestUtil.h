// What the tests of "Samsung GBBM2_1" and "Samsung GBBM2.2 For PIA File" share: a scheme set up
// through the registry with its area and partition settings, a random image over the whole
// device and the sockets' bad blocks, initialised and powered up; and a program pass checked
// block by block and page by page against the layout and pages computed here.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CbRef.h"
#include "schemes_gbbm2_pia/PiaTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace cbtest {

using cbref::Form;
using cbref::Scheme;
using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using piaref::Partition;
using Mode = sim::SimHost::ErrorMode;
using Texts = std::vector<std::string>;

// Partitions 1 to 3 (the list ends with an error at "Partition 4 ID").
const std::vector<Partition> kParts = {{1, 0, 0, 100}, {2, 7, 100, 50}, {3, 9, 150, 86}};

// The geometry on a 16-bit bus.
inline Geometry Bus16(Geometry g) {
    g.data_width = 16;
    return g;
}

// 64 blocks of 8 pages of 1024 + 32 words on a 16-bit bus.
inline Geometry Wide16Small() {
    Geometry g = Geometry::Wide16(64);
    g.pages_per_block = 8;
    g.image_blocks = 64;
    return g;
}

inline std::uint32_t IdOf(Scheme sc) { return sc == Scheme::Gbbm2_1 ? 0x40 : 0x4d; }
inline const char* FileOf(Scheme sc) {
    return sc == Scheme::Gbbm2_1 ? "..\\BBMgr_GBBM2_1.cpp" : "..\\BBMgr_GBBM2_PIA_RFS121.cpp";
}

inline Form FormOf(const Geometry& g) {
    if (g.main_bytes() == 2048) return Form::Large;
    return g.data_width == 16 ? Form::Small16 : Form::Small8;
}

// The scheme's settings and the partitions on the harness's host, then construction through
// the registry.
inline BadBlockMgr* MakeScheme(SchemeHarness& h, Scheme sc, const Areas& a, const std::vector<Partition>& parts) {
    for (const auto& s : piatest::AreaSettings(a)) h.host().set_param(s.first, s.second);
    h.host().set_param("Partition Table Format start size", 0);
    piatest::SetPartitions(h.host(), parts);
    return h.construct_by_id(IdOf(sc));
}

// A set-up the scheme refuses, with a host that returns from ErrorRaise and one that ends
// Initialize in the first error: on a device of 256 blocks with an RBA of `rba_size` blocks at
// its end, the partition list is read first all the same, then error `code` with `error`; the
// scheme counts no blocks, selects none, and fails every active socket after each power-up.
inline void ExpectRefusedSetUp(Scheme sc, const Geometry& g, std::uint32_t rba_size, const char* error,
                               std::uint32_t code) {
    for (Mode mode : {Mode::Return, Mode::Throw}) {
        SCOPED_TRACE(mode == Mode::Throw ? "throw" : "return");
        SchemeHarness h(g);
        h.host().set_error_mode(mode);
        h.set_bad_blocks(0, {3, 250});
        ASSERT_NE(MakeScheme(h, sc, {256 - rba_size, rba_size, 0, 13}, kParts), nullptr);
        EXPECT_EQ(h.initialize(), mode == Mode::Return);
        ASSERT_GE(h.host().errors().size(), 2u);
        skiptest::ExpectError(h.host(), 0, 553, FileOf(sc), "Missing parameter: Partition 4 ID");
        skiptest::ExpectError(h.host(), 1, code, FileOf(sc), error);
        skiptest::ExpectRefused(h, error);
        EXPECT_EQ(h.host().commits(), 0u);
    }
}

struct Rig {
    Rig(Scheme sc, const Geometry& g, const Areas& a, const std::vector<BadSet>& bad,
        const std::vector<Partition>& parts, int hw_swap = 0, Mode mode = Mode::Return)
        : sc(sc), h(g), areas(a), bad(bad) {
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(31, g.image_blocks);
        h.host().set_option(OPT_HW_BYTE_SWAP, hw_swap);
        h.host().set_error_mode(mode);
        m = MakeScheme(h, sc, a, parts);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        init_errors = h.host().errors().size();
        h.host().clear_event_log();
        h.plat().clear_debug();
        refused = h.power_up();
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
    }
    BadSet Bad(unsigned s) const { return s < bad.size() ? bad[s] : BadSet{}; }
    cbref::Layout Layout(unsigned s) const { return cbref::Place(sc, areas, h.geometry().dev_blocks, Bad(s)); }
    gbbm2ref::GeneratedPages Pages(unsigned s, const Bytes& xsr, bool hw_swap) const {
        const Geometry& g = h.geometry();
        return cbref::Generate(sc, FormOf(g), g.data_width == 16, areas, g.dev_blocks, g.pages_per_block,
                               Bad(s), Layout(s), xsr, hw_swap);
    }
    Scheme sc;
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    BadBlockMgr* m = nullptr;
    std::size_t init_errors = 0;
    bool refused = false;
    std::uint32_t u = 0;
};

// A program pass: every logical block of every socket on the block the layout gives, the user
// blocks with the image's data, every control page as computed here from `xsr`; the shared
// checker over all.
inline void ExpectJob(Rig& r, const Bytes& xsr, bool hw_swap) {
    const Geometry& g = r.h.geometry();
    const std::uint32_t n = cbref::ControlBlocks(r.sc);
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), r.u + n);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const cbref::Layout l = r.Layout(s);
        const gbbm2ref::GeneratedPages pages = r.Pages(s, xsr, hw_swap);
        for (std::uint32_t lb = 0; lb < r.u + n; ++lb) {
            const std::uint32_t want = cbref::Block(r.areas, r.u, r.Bad(s), l, lb);
            ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
            if (lb < r.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                continue;
            }
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                ASSERT_EQ(harness::Written(r.h, s, want, p), cbref::ServedPage(r.sc, FormOf(g), pages, lb - r.u, p))
                    << "control block " << lb - r.u << " page " << p;
        }
    }
    harness::ExpectPlacementSound(r.h);
}

}  // namespace cbtest
