// "Mixed style Multiple Partition" through the scheme harness: the four styles side by side with
// bad blocks at partition starts, in runs and in reserves, against a map computed here; the
// table page byte for byte against a table built here with the Reed-Solomon code as a
// polynomial division; the budgets, the table's capacity and the refused settings; and the
// table read back from the pages as programmed, with corrupted copies.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_MixedStyleMPF.h"
#include "MixedRef.h"
#include "OknfsRef.h"
#include "RsSectorCode.h"
#include "SchemeTestUtil.h"
#include "SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
using Bad4 = std::array<BadSet, 4>;
using Texts = std::vector<std::string>;
using mixedref::Block;
using mixedref::kNone;
using mixedref::kParts;
using mixedref::Part;
using mixedref::SetParts;
using mixedref::Table;

const char* const kFile = "..\\BBMgr_MixedStyleMPF.cpp";
Geometry Device() { return harness::SmallDevice(128, 70, 2); }

struct Rig {
    explicit Rig(const Bad4& b, const std::vector<Part>& parts = kParts,
                 const Geometry& g = Device())
        : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(41, g.image_blocks);
        SetParts(h, parts);
        m = h.construct_by_id(0x9c);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
    }
    BBMgr_MixedStyleMPF* mixed() { return static_cast<BBMgr_MixedStyleMPF*>(m); }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
};

// Each active socket's data blocks where the styles put them, the table pages on page 0 of the
// table partition's blocks, every other page the image's; the shared checker.
void ExpectLayout(SchemeHarness& h, const Bad4& bad, const std::vector<Part>& parts) {
    const Geometry& g = h.geometry();
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        std::size_t pages = 0;
        for (const Part& p : parts)
            for (std::uint32_t l = p.start; l < p.start + p.length; ++l) {
                const std::uint32_t want = Block(parts, bad[s], l);
                ASSERT_EQ(h.translation()[l][s], want) << "logical " << l;
                if (want != kNone) pages += g.pages_per_block;
            }
        ASSERT_EQ(h.device(s).pages.size(), pages);
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(h, w.logical, w.page);
            if (w.logical < parts[0].length && w.page == 0) {
                want.assign(g.page_bytes(), 0xFF);
                const Bytes t = Table(parts, bad[s], g.dev_blocks);
                std::copy(t.begin(), t.end(), want.begin());
            }
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

// Page 0 of the table blocks as read back: one word per byte (8-bit bus).
struct ReadBack {
    std::array<std::vector<u16>, 4> words[2];
    u16* bufs[2][4];
    ReadBack(const SchemeHarness& h) {
        for (std::uint32_t c = 0; c < 2; ++c)
            for (unsigned s = 0; s < 4; ++s) {
                Bytes p = harness::Written(h, s, c, 0);
                p.resize(h.geometry().page_bytes(), 0xFF);
                words[c][s].assign(p.begin(), p.end());
                bufs[c][s] = words[c][s].data();
            }
    }
};

// Runs the read-back over both copies; true when the table was delivered.
bool RunReadBack(BadBlockMgr* m, ReadBack& rb, std::vector<u8>& table) {
    EXPECT_EQ(m->BB_QueryStyle(), static_cast<int>(BBMARK_TABLE));
    EXPECT_EQ(m->BB_TableGetNumPages(), 2);
    EXPECT_EQ(m->BB_InitialHandleBBMark(), 1);
    for (int i = 0; i < 2; ++i) {
        int block = -1, page = -1;
        EXPECT_TRUE(m->BB_TableQueryPage(i, block, page));
        EXPECT_EQ(block, i);
        EXPECT_EQ(page, 0);
        EXPECT_TRUE(m->BB_TableAnalyzeResult(i, rb.bufs[i]));
    }
    int block, page;
    EXPECT_FALSE(m->BB_TableQueryPage(2, block, page));
    return m->BB_GetBadBlockInfo(table.data());
}

}  // namespace

TEST(MixedStyleScheme, RegistryRowAndCodeVectors) {
    harness::ExpectRegistryRow(0x9c, "Mixed style Multiple Partition", kFile);
    const Bytes ff(520, 0xFF), zero(520, 0x00);
    Bytes ecc(8);
    ASSERT_TRUE(bbm::RsSectorEcc(ff.data(), 520, ecc.data()));
    EXPECT_EQ(ecc, (Bytes{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
    EXPECT_EQ(oknfsref::Ecc(ff), ecc);
    ASSERT_TRUE(bbm::RsSectorEcc(zero.data(), 520, ecc.data()));
    EXPECT_EQ(ecc, Bytes(8, 0));
}

// The four styles with bad blocks at partition starts, in runs, in reserves and outside every
// partition; socket 3 passes the reserve of its style-2 partition but not its maxBB of 3. Then
// the table read back from the pages as programmed gives each socket's bad blocks.
TEST(MixedStyleScheme, StylesTablePagesAndReadBack) {
    const Bad4 bad = {{BadSet{23}, BadSet{4, 10, 11, 12, 24, 45, 48, 50, 66, 100},
                       BadSet{2, 30, 31, 32, 60, 61}, BadSet{26, 27, 28, 29}}};
    Rig r(bad);
    EXPECT_EQ(r.h.host().errors().size(), 0u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 128u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 128u);
    EXPECT_FALSE(r.m->HasSpecialBBmark());
    for (std::uint32_t b = 0; b < 128; ++b) {
        bool data = false;
        for (const Part& p : kParts) data = data || (b >= p.start && b < p.start + p.length);
        EXPECT_EQ(r.h.host().selected(BLOCK_SELECT_PROG, b), data) << "block " << b;
    }
    r.h.host().clear_event_log();
    EXPECT_FALSE(r.h.power_up());
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Not enough blocks in partition 2 on DUT1 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{8u});
    ASSERT_TRUE(r.h.program());
    EXPECT_EQ(r.h.active_at_program(), 0x7);
    ExpectLayout(r.h, bad, kParts);

    ReadBack rb(r.h);
    r.h.host().set_socket_present(3, false);
    std::vector<u8> table(128, 0xEE);
    ASSERT_TRUE(RunReadBack(r.m, rb, table));
    for (std::uint32_t b = 0; b < 128; ++b) {
        unsigned want = 0;
        for (unsigned s = 0; s < 3; ++s)
            if (bad[s].count(b)) want |= 1u << s;
        ASSERT_EQ(table[b], want) << "block " << b;
    }
    // Copy 0 corrupted on socket 1 (one bit of an entry, then one bit of the code): copy 1 still
    // gives its bad blocks. Both copies corrupted: no table.
    for (std::size_t at : {60u, 525u}) {
        ReadBack one(r.h);
        one.words[0][1][at] ^= 0x10;
        std::fill(table.begin(), table.end(), 0xEE);
        EXPECT_TRUE(RunReadBack(r.m, one, table)) << at;
        EXPECT_EQ(table[100], 0x2) << at;
    }
    ReadBack both(r.h);
    both.words[0][1][48] ^= 0x01;
    both.words[1][1][6] ^= 0x01;
    EXPECT_FALSE(RunReadBack(r.m, both, table));
    EXPECT_EQ(harness::DestroyLines(r.h), (Texts{"BBMgr_MixedStyleMPF: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// The budgets and the table's room, one socket each: a bad block in a style-0 data range (its
// entry left without a block), a reserve overrun of a skip partition and of a partition in
// place, more bad blocks than the table holds.
TEST(MixedStyleScheme, SocketFailures) {
    struct Case {
        const char* what;
        BadSet bad;
        std::vector<Part> parts;
        const char* line;
    };
    BadSet many;
    for (std::uint32_t b = 20; b < 79; ++b) many.insert(b);
    const std::vector<Part> wide = {{0, 3, 2, 0, 1, 0}, {4, 100, 16, 1, 0, 0}};
    const Case cases[] = {
        {"style 0 data block", BadSet{1}, kParts, "Not enough blocks in partition 0 on DUT3 \n"},
        {"skip reserve", BadSet{5, 6, 7, 8, 9}, kParts,
         "Not enough blocks in partition 1 on DUT3 \n"},
        {"in-place reserve", BadSet{48, 49, 50, 66, 67, 68, 69}, kParts,
         "Not enough blocks in partition 3 on DUT3 \n"},
        {"table room", many, wide, "Not enough blocks in partition 0 on DUT3 \n"},
        {"budget and table room, reported once", many, kParts,
         "Not enough blocks in partition 2 on DUT3 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            Rig r(Bad4{{BadSet{}, c.bad, BadSet{}, BadSet{}}}, c.parts);
            r.h.host().clear_event_log();
            EXPECT_FALSE(r.h.power_up());
            EXPECT_EQ(harness::SchemeLines(r.h), Texts{c.line});
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2u});
            if (std::string(c.what) == "style 0 data block") {
                u32 phys[4];
                r.m->BlockNumTranslate(1, phys);
                EXPECT_EQ(phys[1], BB_NO_BLOCK);
                EXPECT_EQ(phys[0], 1u);
            }
        }
        // A host that refuses the failure: the notification says so.
        Rig q(Bad4{{BadSet{}, c.bad, BadSet{}, BadSet{}}}, c.parts);
        q.h.host().set_miscompare_answer(false);
        EXPECT_TRUE(q.h.power_up());
    }
}

// Settings the design cannot honour refuse the scheme with the setting's name; a refused scheme
// walks nothing and fails every active socket after each power-up.
TEST(MixedStyleScheme, RefusedSettings) {
    struct Case {
        const char* what;
        std::vector<Part> parts;
        const char* text;
    };
    auto with = [](std::size_t n, Part p) {
        std::vector<Part> v = kParts;
        if (n < v.size()) v[n] = p; else v.push_back(p);
        return v;
    };
    const Case cases[] = {
        {"style 4", with(1, {4, 23, 16, 4, 0, 0}), "Invalid setting for \"QMP Partition 2 Style\""},
        {"maxBB above reserve", with(1, {4, 23, 16, 1, 0, 5}),
         "Invalid setting for \"QMP Partition 2 maxBB\""},
        {"maxBB on style 0", with(0, {0, 3, 2, 0, 1, 1}),
         "Invalid setting for \"QMP Partition 1 maxBB\""},
        {"attribute 2", with(2, {24, 47, 20, 2, 2, 0}),
         "Invalid setting for \"QMP Partition 3 Attribute\""},
        {"table on a skip partition", with(0, {0, 3, 2, 1, 1, 0}),
         "Invalid setting for \"QMP Partition 1 Attribute\""},
        {"second table partition", with(4, {72, 75, 2, 0, 1, 0}),
         "Invalid setting for \"QMP Partition 5 Attribute\""},
        {"overlap", with(2, {23, 47, 20, 2, 0, 0}),
         "Invalid setting for \"QMP Partition 3 Start\""},
        {"hole", with(1, {kNone, kNone, 0, 0, 0, 0}),
         "Invalid setting for \"QMP Partition 2 Start\""},
        {"data beyond the partition", with(3, {48, 71, 25, 3, 0, 0}),
         "Invalid setting for \"QMP Partition 4 Length\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device());
        SetParts(h, c.parts);
        ASSERT_NE(h.construct_by_id(0x9c), nullptr);
        EXPECT_TRUE(h.initialize());
        // (A hole is named once for each used partition after it.)
        ASSERT_GE(h.host().errors().size(), 1u);
        for (std::size_t i = 0; i < h.host().errors().size(); ++i)
            skiptest::ExpectError(h.host(), i, 553, kFile, c.text);
        skiptest::ExpectRefused(h, c.text);
        EXPECT_EQ(h.scheme()->BB_QueryStyle(), static_cast<int>(BBMARK_DEFAULT));
    }
    // No host memory for the maps or the table pages.
    for (std::uint64_t at : {1u, 5u, 7u}) {
        SchemeHarness h(Device());
        SetParts(h, kParts);
        ASSERT_NE(h.construct_by_id(0x9c), nullptr);
        h.host().set_memalloc_fail_at(at);
        EXPECT_TRUE(h.initialize());
        ASSERT_GE(h.host().errors().size(), 1u) << at;
        EXPECT_EQ(h.host().errors().back().text, "memory not available") << at;
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u) << at;
    }
}

// Other pages: on a 2048 + 64 page the table fills the first 528 bytes, on a 16-bit device it is
// stored with the bytes of each 16-bit unit exchanged (one bus word w holds logical bytes w & 0xFF,
// then w >> 8); both read back.
TEST(MixedStyleScheme, TableOnLargeAndWidePages) {
    const BadSet bad = {4, 24, 50, 100};
    for (const Geometry& g : {skiptest::SmallLarge(128, 20), skiptest::Small16(128, 20)}) {
        SCOPED_TRACE(g.data_width == 16 ? "16-bit" : "large page");
        Rig r(Bad4{{BadSet{}, bad, BadSet{}, BadSet{}}}, kParts, g);
        ASSERT_EQ(r.h.host().errors().size(), 0u);
        EXPECT_FALSE(r.h.power_up());
        ASSERT_TRUE(r.h.program());
        Bytes want(g.page_bytes(), 0xFF);
        const Bytes t = Table(kParts, bad, 128);
        std::copy(t.begin(), t.end(), want.begin());
        const bool wide = g.data_width == 16;
        if (wide)
            for (std::size_t i = 0; i + 1 < want.size(); i += 2) std::swap(want[i], want[i + 1]);
        for (std::uint32_t c = 0; c < 2; ++c) ASSERT_EQ(harness::Written(r.h, 1, c, 0), want);
        std::array<std::vector<u16>, 4> words;
        u16* bufs[4];
        for (unsigned s = 0; s < 4; ++s) {
            const Bytes p = harness::Written(r.h, s, 0, 0);
            ASSERT_EQ(p.size(), g.page_bytes());
            if (wide)
                for (std::size_t i = 0; i < p.size(); i += 2)
                    words[s].push_back(static_cast<u16>(p[i] << 8 | p[i + 1]));
            else
                words[s].assign(p.begin(), p.end());
            bufs[s] = words[s].data();
        }
        std::vector<u8> table(128, 0xEE);
        EXPECT_EQ(r.m->BB_InitialHandleBBMark(), 1);
        EXPECT_TRUE(r.m->BB_TableAnalyzeResult(0, bufs));
        EXPECT_TRUE(r.m->BB_TableAnalyzeResult(1, bufs));
        ASSERT_TRUE(r.m->BB_GetBadBlockInfo(table.data()));
        for (std::uint32_t b = 0; b < 128; ++b)
            ASSERT_EQ(table[b], bad.count(b) ? 0x2 : 0x0) << "block " << b;
    }
}
