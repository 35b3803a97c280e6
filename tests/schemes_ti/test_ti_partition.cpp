// "TI Partition" (0x46) through the scheme harness: its row, settings, selection and
// destruction; the block-map pages with their header on this build's device; the boot walks,
// the padding checks and the walks that would leave their areas; the checks of the settings
// and the refusals; the map table's limit on 8192 blocks; a program pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TiRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using tiref::kNoBlock;
using tiref::Rig;
using tiref::Settings;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_TI_Partition.cpp";

std::string Image1Line(unsigned pad, unsigned skt) {
    return "There are too many bad blocks in Image 1 on the device need:" + std::to_string(pad) +
           " blocks of padding on DUT" + std::to_string(skt) + " \n";
}
std::string Image2Line(unsigned pad, unsigned skt) {
    return "There are too many bad blocks in Image 2 on the device need:" + std::to_string(pad) +
           " blocks of padding on DUT" + std::to_string(skt) + " \n";
}

Texts ErrorTexts(SchemeHarness& h) {
    Texts v;
    for (const sim::RaisedError& e : h.host().errors()) v.push_back(std::to_string(e.code) + " " + e.text);
    return v;
}

// Every socket's boot blocks translate as the independent layout has them.
void ExpectBoot(Rig& r, const std::array<BadSet, 4>& bad, const Settings& t) {
    for (unsigned s = 0; s < 4; ++s) {
        const tiref::Boot b = tiref::BootLayout(bad[s], t);
        for (std::uint32_t l = 0; l < t.fs; ++l) ASSERT_EQ(r.Tr(l)[s], b.block[l]) << "socket " << s << " logical " << l;
    }
}

}  // namespace

// The row; on this build's device a pool of 96 blocks and K = 4000; the five settings asked by
// name in order, each missing one keeping its default; paddings 86, 87 and 113 to 127 out of the
// program selection, the copies 4000 and 4001 in, one commit; destruction prints the class's
// line and gives every buffer and map back.
TEST(TiPartition, RowSettingsSelectionAndDestruction) {
    harness::ExpectRegistryRow(0x46, "TI Partition", kFile);
    SchemeHarness h(Geometry::SmallPage());
    const std::size_t heap = h.rig.os.live_heap_blocks(), host = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x46);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(ErrorTexts(h), Texts{});
    EXPECT_EQ(m->m_max_bad_blocks, 96u);
    EXPECT_EQ(m->NumBlocksProgGet(), 4002u);
    EXPECT_EQ(m->NumBlocksReadGet(), 4000u);
    Texts asked;
    for (const std::string& p : h.host().params_asked())
        if (p.compare(0, 3, "TI ") == 0) asked.push_back(p);
    EXPECT_EQ(asked, (Texts{"TI Parition: 1st Image Start Block", "TI Partition: 2nd Image Start Block",
                            "TI Partition: FS Image Start Block", "TI Partition: 1st Image Code Size (blocks)",
                            "TI Partition: 2nd Image Code Size (blocks)"}));
    std::vector<std::pair<std::uint32_t, bool>> expected = {{86, false}, {87, false}};
    for (std::uint32_t b = 113; b < 128; ++b) expected.push_back({b, false});
    expected.push_back({4000, true});
    expected.push_back({4001, true});
    std::vector<std::pair<std::uint32_t, bool>> changes;
    for (const sim::BlockSelectChange& c : h.host().block_select_changes()) {
        EXPECT_EQ(c.kind, BLOCK_SELECT_PROG);
        changes.push_back({c.block, c.selected});
    }
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(h.host().commits(), 1u);
    // Four maps of 4096 entries from host memory.
    EXPECT_EQ(h.host().live_blocks(), host + 4);
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_TI_Partition: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    EXPECT_EQ(h.host().live_blocks(), host);
}

// The pages on this build's device, where the page holds exactly the layout: no bad block (the
// copies in the last two blocks, E[0] = E[1] = 0x7FFFFFFF, bytes 8 to 11 holding 4000 with its
// parity bit), a bad last block (E[0] = 0x7FFFFFFE, the copies one lower), a bad second-to-last
// block (two bad entries, two lower), and bad blocks in image 1, image 2, the file system and the
// pool: each takes a pool block and an entry with its absolute number, the boot ones too, while
// the boot walks skip them.
TEST(TiPartition, PagesAndPoolOnThisDevice) {
    const Geometry g = Geometry::SmallPage();
    const std::array<BadSet, 4> bad = {BadSet{}, {4095}, {4094}, {5, 90, 200, 4093}};
    Rig r(g, bad);
    EXPECT_FALSE(r.refused);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    // Socket 0 byte by byte from the format's table.
    Bytes p0(528, 0xFF);
    const std::uint8_t head[32] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xA0, 0x0F, 0x00,
                                   0x80, 0x00, 0x40, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x80, 0x00, 0x40,
                                   0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::copy(head, head + 32, p0.begin());
    for (unsigned i = 32; i < 40; ++i) p0[i] = (i % 4 == 3) ? 0x7F : 0xFF;
    EXPECT_EQ(r.Copy(0, 0), p0);
    Bytes p1 = p0;
    p1[14] = p1[15] = 0xFF;
    EXPECT_EQ(r.Copy(1, 0), p1);
    const std::uint32_t copy0[4] = {4094, 4093, 4092, 4094};
    for (unsigned s = 0; s < 4; ++s)
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(r.Copy(c, s), tiref::Page(g, 96, bad[s], s, c, 16)) << "socket " << s << " copy " << c;
            EXPECT_EQ(r.Tr(4000 + c)[s], copy0[s] + c);
        }
    const Bytes top1 = r.Copy(0, 1), top2 = r.Copy(0, 2);
    EXPECT_EQ(Bytes(top1.begin() + 32, top1.begin() + 44), (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(Bytes(top2.begin() + 32, top2.begin() + 48),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}));
    // Socket 3: 4093 is met as the first candidate (E[2] bad); 5, 90 and 200 take 4092, 4091
    // and 4090 with the entries 0x80000005, 0x8000005A and 0x800000C8 at E[3] to E[5].
    const Bytes p3 = r.Copy(0, 3);
    EXPECT_EQ(Bytes(p3.begin() + 40, p3.begin() + 56),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0x05, 0, 0, 0x80, 0x5A, 0, 0, 0x80, 0xC8, 0, 0, 0x80}));
    EXPECT_EQ(r.Tr(200)[3], 4090u);
    EXPECT_EQ(r.Tr(200)[0], 200u);
    EXPECT_EQ(r.Tr(3999), (std::array<u32, 4>{3999, 3999, 3999, 3999}));
    ExpectBoot(r, bad, Settings{});
    EXPECT_EQ(r.Tr(5)[3], 6u);
    EXPECT_EQ(r.Tr(85)[3], 86u);
    EXPECT_EQ(r.Tr(90)[3], 91u);
}

// The boot walks and the padding checks with the defaults (paddings of 2 and 15 blocks) on 1024
// blocks, one case per socket. A bad block on s2 counts against image 1 and one on fs against
// image 2; a padding block image 1 never reaches does not keep image 2's walk from skipping
// image 2's bad blocks; a bad block on s2 and 15 more in image 2 pass both checks, but image 2's
// last block would land on fs: its walk fails the socket. Where the host refuses, the refused
// socket gets no block at all and the others are laid out all the same.
TEST(TiPartition, PaddingChecksAndWalkBounds) {
    const Geometry g = SmallDevice(1024, 80, 2);
    struct Case {
        BadSet bad;
        Texts lines;  // the socket's failure (host socket number 4 - s)
    };
    const std::vector<std::array<Case, 4>> rigs = {
        {{{{86, 87, 88}, {Image1Line(2, 4)}},
          {{87, 90, 128}, {}},
          {harness::BadRun(100, 15), {}},
          {[] { BadSet b = harness::BadRun(100, 15); b.insert(128); return b; }(), {Image2Line(15, 1)}}}},
        {{{{86, 88}, {}},
          {[] { BadSet b = harness::BadRun(89, 15); b.insert(88); return b; }(), {Image2Line(15, 3)}},
          {{1, 2, 3}, {Image1Line(2, 2)}},
          {{300, 1023}, {}}}},
    };
    for (bool accept : {true, false}) {
        for (const auto& cases : rigs) {
            SCOPED_TRACE(accept ? "host accepts" : "host refuses");
            std::array<BadSet, 4> bad;
            Texts lines;
            std::vector<unsigned> masks;
            for (unsigned s = 0; s < 4; ++s) bad[s] = cases[s].bad;
            for (unsigned s = 0; s < 4; ++s)
                for (const std::string& l : cases[s].lines) {
                    lines.push_back(l);
                    masks.push_back(1u << s);
                }
            Rig r(g, bad, {}, accept);
            // The padding checks of every socket come before the walks.
            Texts got = harness::SchemeLines(r.h);
            std::vector<unsigned> got_masks = harness::ReportMasks(r.h.host());
            std::sort(got.begin(), got.end());
            std::sort(lines.begin(), lines.end());
            std::sort(got_masks.begin(), got_masks.end());
            EXPECT_EQ(got, lines);
            EXPECT_EQ(got_masks, masks);
            EXPECT_EQ(r.refused, !accept && !masks.empty());
            for (unsigned s = 0; s < 4; ++s) {
                const tiref::Boot b = tiref::BootLayout(bad[s], Settings{});
                const bool gone = !accept && !cases[s].lines.empty();
                for (std::uint32_t l = 0; l < 128; ++l)
                    ASSERT_EQ(r.Tr(l)[s], gone ? kNoBlock : b.block[l]) << "socket " << s << " logical " << l;
                for (std::uint32_t l : {128u, 500u, 1000u, 1001u})
                    EXPECT_EQ(r.Tr(l)[s] == kNoBlock, gone) << "socket " << s << " logical " << l;
            }
        }
    }
    // The walks of the cases as the layout has them: image 2 skips 90 past the unreached 87, and
    // the walk that would reach fs leaves image 2's last block without one.
    const tiref::Boot skip = tiref::BootLayout({87, 90, 128}, Settings{});
    EXPECT_EQ(skip.block[90], 91u);
    EXPECT_EQ(skip.block[112], 113u);
    BadSet over = harness::BadRun(88, 16);
    const tiref::Boot full = tiref::BootLayout(over, Settings{});
    EXPECT_EQ(full.block[111], 127u);
    EXPECT_EQ(full.block[112], kNoBlock);
    EXPECT_EQ(full.overflow, std::set<int>{2});
}

// Area 0 of more than one block: a bad block there would push area 0's last block onto image 1's
// first block; the socket fails with image 1's padding line (whose check counts area 0) and that
// block gets none, while a socket whose area 0 is good keeps every block.
TEST(TiPartition, AreaZeroStaysInItsBlocks) {
    const Settings t = {4, 90, 128, 84, 25};
    const std::array<BadSet, 4> bad = {BadSet{2}, {}, {5, 89}, {}};
    Rig r(SmallDevice(1024, 80, 2), bad, tiref::Named(t));
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{Image1Line(2, 4)});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
    ExpectBoot(r, bad, t);
    EXPECT_EQ(r.Tr(2)[0], 3u);
    EXPECT_EQ(r.Tr(3)[0], kNoBlock);
    EXPECT_EQ(r.Tr(3)[1], 3u);
    EXPECT_EQ(r.Tr(87)[2], 88u);
}

// The settings: any order but s1 < s2 < fs raises "Image 1 followed by 2 then File System"; an
// image larger than its gap, or a file system that reaches the copies (K = 1000), raises 553
// naming the setting. Each refuses the scheme: it counts no block and, after the power-up, every
// active socket fails with the reason. Settings that fit are read by name and set the paddings.
TEST(TiPartition, SettingsChecks) {
    struct Case {
        Settings t;
        Texts errors;
    };
    const std::string order = "553 Image 1 followed by 2 then File System";
    const std::string c1 = "553 Invalid setting for \"TI Partition: 1st Image Code Size (blocks)\"";
    const std::string c2 = "553 Invalid setting for \"TI Partition: 2nd Image Code Size (blocks)\"";
    const std::string fs = "553 Invalid setting for \"TI Partition: FS Image Start Block\"";
    const Case cases[] = {
        {{88, 1, 128, 85, 25}, {order}},
        {{1, 128, 88, 85, 25}, {order}},
        {{1, 88, 88, 85, 25}, {order}},
        {{0, 0, 128, 0, 25}, {order}},
        {{1, 88, 128, 88, 25}, {c1}},
        {{1, 88, 128, 0xFFFFFFFFu, 25}, {c1}},
        {{1, 88, 128, 88, 41}, {c1, c2}},
        {{1, 88, 1000, 85, 25}, {fs}},
        {{1, 88, 999, 87, 911}, {}},
        {{0, 40, 100, 40, 30}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.s1 * 1000000 + c.t.s2 * 1000 + c.t.fs);
        SchemeHarness h(SmallDevice(1024, 80, 2));
        for (const auto& kv : tiref::Named(c.t)) h.host().set_param(kv.first, kv.second);
        BadBlockMgr* m = h.construct_by_id(0x46);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
        h.host().clear_event_log();
        const bool refused = h.power_up();
        if (c.errors.empty()) {
            EXPECT_EQ(m->NumBlocksProgGet(), 1002u);
            EXPECT_FALSE(refused);
            std::set<std::uint32_t> out;
            for (const sim::BlockSelectChange& ch : h.host().block_select_changes())
                if (!ch.selected) out.insert(ch.block);
            std::set<std::uint32_t> pads;
            for (std::uint32_t b = c.t.s1 + c.t.c1; b < c.t.s2; ++b) pads.insert(b);
            for (std::uint32_t b = c.t.s2 + c.t.c2; b < c.t.fs; ++b) pads.insert(b);
            EXPECT_EQ(out, pads);
            continue;
        }
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->NumBlocksReadGet(), 0u);
        const std::string reason = c.errors[0].substr(4);
        EXPECT_EQ(harness::SchemeLines(h), (Texts{reason + " on Skt4", reason + " on Skt3", reason + " on Skt2",
                                                  reason + " on Skt1"}));
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    }
}

// A device below 1024 blocks has no pool: refused with 552. No host memory for a map raises 553
// "memory not available" and refuses; the maps already taken go back.
TEST(TiPartition, Refusals) {
    {
        SchemeHarness h(SmallDevice(1000, 80, 2));
        BadBlockMgr* m = h.construct_by_id(0x46);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 552u);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    }
    for (std::uint64_t at : {1u, 3u}) {
        SCOPED_TRACE(at);
        SchemeHarness h(SmallDevice(1024, 80, 2));
        const std::size_t host = h.host().live_blocks();
        BadBlockMgr* m = h.construct_by_id(0x46);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + at);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), Texts{"553 memory not available"});
        EXPECT_EQ(h.host().live_blocks(), host);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    }
}

// 8192 blocks (a pool of 192): 115 listed bad blocks in the file system fail the socket with "Map
// table is too small…" alone, and its pages are still served; 114 pass.
TEST(TiPartition, MapTableLimitOn8192Blocks) {
    const Geometry g = SmallDevice(8192, 200, 2);
    const std::array<BadSet, 4> bad = {harness::BadRun(1000, 115), harness::BadRun(1000, 114), {}, {}};
    Rig r(g, bad);
    EXPECT_EQ(r.m->m_max_bad_blocks, 192u);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 115 blocks on DUT1 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
    for (unsigned s = 0; s < 2; ++s)
        for (unsigned c = 0; c < 2; ++c) EXPECT_EQ(r.Copy(c, s), tiref::Page(g, 192, bad[s], s, c, 16));
    EXPECT_EQ(r.Tr(1114)[0], 8192u - 3 - 114);
}

// The 16-bit bus: the older page as on 8 bits (little-endian, nothing exchanged), the spare size
// (8 words) taken as 8 bytes of 0xFF from byte 512, the rest of the page keeping the fill.
TEST(TiPartition, SixteenBitBusKeepsTheFill) {
    Geometry g = SmallDevice(1024, 80, 2);
    g.page_words = 256;
    g.spare_words = 8;
    g.data_width = 16;
    const std::array<BadSet, 4> bad = {BadSet{300}, {}, {}, {1023}};
    Rig r(g, bad);
    for (unsigned s : {0u, 3u})
        for (unsigned c = 0; c < 2; ++c) {
            const Bytes p = r.Copy(c, s);
            EXPECT_EQ(p, tiref::Page(g, 24, bad[s], s, c, 8));
            ASSERT_EQ(p.size(), 528u);
            EXPECT_EQ(p[519], 0xFF);
            EXPECT_EQ(p[520], 0x50 + 2 * s + c);
        }
    // V16 = 256 x 2 = 0x200: one bit, so the parity bit stays clear; V32 = 1000 (six bits) gets it.
    const Bytes p = r.Copy(0, 0);
    EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 14), (Bytes{0xE8, 0x03, 0x00, 0x80, 0x00, 0x02}));
}

// A program pass with settings of small areas (paddings of 3 and 4 blocks): every boot block on
// its walk's block, the paddings never programmed, the file system block for block with its
// pool replacements, the copies' page 0 from the map and their other pages blank; the shared
// placement checker finds nothing.
TEST(TiPartition, ProgramPass) {
    const Geometry g = SmallDevice(1024, 80, 2);
    const Settings t = {2, 10, 20, 5, 6};
    const std::array<BadSet, 4> bad = {BadSet{}, {3, 12, 25, 1022}, {7, 8, 9, 21, 1010}, {2, 16, 20, 1023}};
    SchemeHarness h(g);
    harness::SetAllBad(h, bad);
    for (const auto& kv : tiref::Named(t)) h.host().set_param(kv.first, kv.second);
    h.host().select_range(BLOCK_SELECT_PROG, 0, 40);
    h.set_random_image(3, 40);
    ASSERT_NE(h.construct_by_id(0x46), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    ASSERT_TRUE(h.program());
    harness::ExpectPlacementSound(h);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const tiref::Boot b = tiref::BootLayout(bad[s], t);
        const ffxref::Map fx = ffxref::Walks(1024, 1000, bad[s], 0, ffxref::OrEntry);
        std::set<std::uint32_t> expected;
        for (std::uint32_t l = 0; l < t.fs; ++l) {
            if (b.block[l] == kNoBlock) continue;
            expected.insert(b.block[l]);
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, b.block[l], l));
        }
        for (std::uint32_t l = t.fs; l < 40; ++l) {
            const std::uint32_t to = bad[s].count(l) ? fx.repl.at(l) : l;
            expected.insert(to);
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, to, l));
        }
        expected.insert(fx.copy0);
        expected.insert(fx.copy0 + 1);
        EXPECT_EQ(harness::WrittenBlocks(h, s), expected);
        for (const auto& e : h.device(s).pages) {
            const std::uint32_t l = e.second.logical;
            EXPECT_FALSE((l >= 7 && l < 10) || (l >= 16 && l < 20)) << "padding " << l << " programmed";
        }
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(harness::Written(h, s, fx.copy0 + c, 0), tiref::Page(g, 24, bad[s], s, c, 16));
            EXPECT_EQ(harness::Written(h, s, fx.copy0 + c, 1), Bytes(528, 0xFF));
        }
    }
}
