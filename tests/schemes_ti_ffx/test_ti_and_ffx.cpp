// "TI partiton + FFX Style" (0x5c) through the scheme harness: its row and destruction, the
// fifteen settings and the selection, the skip maps of the four boot partitions computed here,
// the pool from the file-system area, the older page counted from the file system byte by byte,
// the checks of the settings and the refusals, and a pool above the framework's limit.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "TiFfxRef.h"
#include "TiRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using tiffxref::ErrorTexts;
using namespace tiffxref;

const char* const kFile = "..\\BBMgr_TIAndFFX.cpp";

// The scheme on a harness with the partition settings of `p`, powered up with each socket's
// bad blocks.
struct Rig : tiref::Rig {
    Rig(const Geometry& g, const std::array<BadSet, 4>& bad, const Layout& p = kLayout)
        : tiref::Rig(g, bad, Named(p), true, 0x5c) {}
};

}  // namespace

// The row; the fifteen settings asked in order; the pool (1024 - 100) x 24 / 1024 = 21 as the
// limit, K = 1003; the gaps below each partition out of the selection from partition 5 down
// (99..90, 49..48, 29..25, 9..7, 0), a commit after each, then the copies in with one more;
// "Max user data size" for 1003 blocks of 2 pages of 512 + 16 bytes; destruction.
TEST(TiAndFfx, RowSettingsSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x5c, "TI partiton + FFX Style", kFile);
    SchemeHarness h(harness::SmallDevice(1024, 80, 2));
    for (const auto& kv : Named(kLayout)) h.host().set_param(kv.first, kv.second);
    const std::size_t heap = h.rig.os.live_heap_blocks(), host = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x5c);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(ErrorTexts(h), Texts{});
    EXPECT_EQ(m->m_max_bad_blocks, 21u);
    EXPECT_EQ(m->m_bad_blk_capacity, 22u);
    EXPECT_EQ(m->NumBlocksProgGet(), 1005u);
    EXPECT_EQ(m->NumBlocksReadGet(), 1003u);
    Texts asked, want;
    for (const std::string& p : h.host().params_asked())
        if (p.compare(0, 3, "TI ") == 0) asked.push_back(p);
    for (unsigned n = 1; n <= 5; ++n)
        for (const char* f : {" Start", " End", " Length"}) want.push_back("TI Partition " + std::to_string(n) + f);
    EXPECT_EQ(asked, want);
    std::vector<std::pair<std::uint32_t, bool>> expected;
    for (std::uint32_t b = 99; b >= 90; --b) expected.push_back({b, false});
    for (std::uint32_t b : {49u, 48u, 29u, 28u, 27u, 26u, 25u, 9u, 8u, 7u, 0u}) expected.push_back({b, false});
    expected.push_back({1003, true});
    expected.push_back({1004, true});
    std::vector<std::pair<std::uint32_t, bool>> changes;
    for (const sim::BlockSelectChange& c : h.host().block_select_changes()) changes.push_back({c.block, c.selected});
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(h.host().commits(), 6u);
    EXPECT_EQ(harness::SchemeLines(h), (Texts{"Bad blocking scheme = TI partiton + FFX Style",
                                              "Max user data size = " + std::to_string(1003 * 2 * 528) + " bytes"}));
    EXPECT_EQ(h.host().live_blocks(), host + 4);
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBTIAndFFX: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    EXPECT_EQ(h.host().live_blocks(), host);
}

// The pages and the maps, one case per socket: no bad block (copies on 1022 and 1023); only the
// last block bad (E[0] bad, copies one lower); a bad block 15 of partition 2 skipped by its walk
// and taking no pool block, so that file-system block 110 takes 1021, the block it takes
// without it, with the entry 0x8000000A; a file-system bad block 200 meeting the bad pool block
// 1021 as its candidate (E[2] bad) and taking 1020 (E[3] = 0x80000064). Socket 0 byte by byte
// from the format's table: V32 = 903 = 0x387 (six one bits: bit 31 set), V16 = 0x400 (one bit),
// R16 = 21 (three bits); spare byte 515 = 0x1E.
TEST(TiAndFfx, PagesPoolAndBootMaps) {
    const Geometry g = harness::SmallDevice(1024, 80, 2);
    const std::array<BadSet, 4> bad = {BadSet{}, {1023}, {15, 110}, {3, 60, 200, 1021}};
    Rig r(g, bad);
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    Bytes p0(528, 0xFF);
    const std::uint8_t head[32] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x87, 0x03, 0x00,
                                   0x80, 0x00, 0x04, 0x00, 0x00, 0x87, 0x03, 0x00, 0x80, 0x00, 0x04,
                                   0x00, 0x02, 0xFF, 0xFF, 0x15, 0x00, 0x15, 0x00, 0xFF, 0xFF};
    std::copy(head, head + 32, p0.begin());
    for (unsigned i = 32; i < 40; ++i) p0[i] = (i % 4 == 3) ? 0x7F : 0xFF;
    p0[515] = 0x1E;
    EXPECT_EQ(r.Copy(0, 0), p0);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const ffxref::Map fx = ffxref::Walks(1024, 1003, bad[s], 100, RelativeOr);
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(r.Copy(c, s), Page(g, 100, 21, bad[s], c)) << "copy " << c;
            EXPECT_EQ(r.Tr(1003 + c)[s], fx.copy0 + c);
        }
        const std::vector<std::uint32_t> boot = BootMap(kLayout, bad[s]);
        for (unsigned n = 0; n < 4; ++n)
            for (std::uint32_t l = kLayout[n].start; l < kLayout[n].start + kLayout[n].length; ++l)
                ASSERT_EQ(r.Tr(l)[s], boot[l]) << "logical " << l;
        for (std::uint32_t l = 100; l < 1003; ++l)
            ASSERT_EQ(r.Tr(l)[s], bad[s].count(l) ? fx.repl.at(l) : l) << "logical " << l;
    }
    EXPECT_EQ(r.Tr(1003), (std::array<u32, 4>{1022, 1021, 1022, 1022}));
    const Bytes p2 = r.Copy(0, 2), p3 = r.Copy(0, 3);
    EXPECT_EQ(Bytes(p2.begin() + 40, p2.begin() + 48), (Bytes{0x0A, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(p3.begin() + 40, p3.begin() + 52),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0x64, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r.Tr(110)[2], 1021u);
    EXPECT_EQ(r.Tr(15)[2], 16u);
    EXPECT_EQ(r.Tr(200)[3], 1020u);
    EXPECT_EQ(r.Tr(3)[3], 4u);
    EXPECT_EQ(r.Tr(60)[3], 61u);
}

// Partition 1 (9 blocks, 6 of data) with four bad blocks: "Not enough blocks in partition 0 on
// DUT4 \n" (the index from 0, the host's socket number) and the socket reported; its sixth data
// block has no room and gets no block, while a block out of the data ranges (the tail block 7)
// takes the map entry of fs - 1, block 99. Partition 4 with a bad block on its End: no line.
TEST(TiAndFfx, PartitionWithoutRoom) {
    const std::array<BadSet, 4> bad = {BadSet{2, 3, 4, 5}, {}, {99}, {}};
    Rig r(harness::SmallDevice(1024, 80, 2), bad);
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Not enough blocks in partition 0 on DUT4 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
    EXPECT_EQ(r.Tr(5)[0], 9u);
    EXPECT_EQ(r.Tr(6)[0], kNoBlock);
    EXPECT_EQ(r.Tr(6)[1], 6u);
    EXPECT_EQ(r.Tr(7)[0], 99u);
    EXPECT_EQ(r.Tr(89)[2], 89u);
}

// The settings: partitions out of order, a boot partition reaching the file system, a pool below
// two blocks (85 blocks of file system), an End beyond the device and a missing setting each
// raise 553 and refuse the scheme: nothing counted, every active socket failed at the power-up.
// A file system of 86 blocks (a pool of 2) stands.
TEST(TiAndFfx, SettingsChecks) {
    struct Case {
        const char* what;
        Layout p;
        const char* missing;
        Texts errors;
    };
    auto with = [](unsigned n, Part part) {
        Layout p = kLayout;
        p[n] = part;
        return p;
    };
    Layout swapped = kLayout;
    std::swap(swapped[0], swapped[1]);
    const Case cases[] = {
        {"out of order", swapped, nullptr, {"553 Invalid setting for \"TI Partition 2 Start\""}},
        {"partition 4 on fs", with(3, {50, 100, 40}), nullptr, {"553 Invalid setting for \"TI Partition 5 Start\""}},
        {"pool of 1", with(4, {939, 1023, 80}), nullptr, {"553 Invalid setting for \"TI Partition 5 Start\""}},
        {"End beyond", with(4, {100, 1025, 900}), nullptr, {"553 Partition End Address exceeds device size."}},
        {"missing", kLayout, "TI Partition 3 Length", {"553 Missing parameter: TI Partition 3 Length"}},
        {"pool of 2", with(4, {938, 1023, 80}), nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(harness::SmallDevice(1024, 80, 2));
        for (const auto& kv : Named(c.p))
            if (!c.missing || kv.first != c.missing) h.host().set_param(kv.first, kv.second);
        BadBlockMgr* m = h.construct_by_id(0x5c);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
        h.host().clear_event_log();
        h.power_up();
        if (c.errors.empty()) {
            EXPECT_EQ(m->m_max_bad_blocks, 2u);
            EXPECT_EQ(m->NumBlocksReadGet(), 1022u);
            EXPECT_TRUE(h.host().miscompares().empty());
            continue;
        }
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    }
}

// 8192 blocks with the file system from 100: a pool of 8092 x 24 / 1024 = 189 blocks above the
// framework's limit of 80. The lists are sized for it: a socket with 100 listed bad blocks in
// the file system keeps them all, passes, and each takes its pool block with its entry.
TEST(TiAndFfx, PoolAboveTheFrameworkLimit) {
    const Geometry g = harness::SmallDevice(8192, 80, 2);
    Layout p = kLayout;
    p[4] = {100, 8191, 8000};
    const std::array<BadSet, 4> bad = {harness::BadRun(3000, 100), {}, {}, {}};
    Rig r(g, bad, p);
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_EQ(r.m->m_max_bad_blocks, 189u);
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    EXPECT_EQ(r.m->m_bad_blk_listed[0], 100u);
    const ffxref::Map fx = ffxref::Walks(8192, 8192 - 189, bad[0], 100, RelativeOr);
    for (unsigned c = 0; c < 2; ++c) EXPECT_EQ(r.Copy(c, 0), Page(g, 100, 189, bad[0], c));
    for (std::uint32_t b : bad[0]) ASSERT_EQ(r.Tr(b)[0], fx.repl.at(b)) << b;
    EXPECT_EQ(r.Tr(3099)[0], 8192u - 3 - 99);
}
