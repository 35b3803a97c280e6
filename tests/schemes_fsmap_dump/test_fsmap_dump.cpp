// The three file-system map schemes with a dump area through the scheme harness, on 4096 and
// 8192 blocks and on an 8-bit and a 16-bit bus: the count, the translation, every page the
// program pass writes and block 0's patched pages against the layout computed here
// (FsMapDumpRef.h), with the formats' own examples byte for byte; the shared checker on every
// case. Then the settings and images the schemes refuse, the registry rows (0x3b selecting the
// scheme of this family), the lines, the buffers the host will not give and the destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <typeinfo>
#include <vector>

#include "BBMgr_FSMap2_DW.h"
#include "BBMgr_FSMap2_DWSwap.h"
#include "BBMgr_FSMap2_DW_Offset.h"
#include "FsMapDumpRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using dumpref::BadSet;
using dumpref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Bad4 = std::array<BadSet, 4>;

const char* const kDump = "Dump Area Start Block";

struct Scheme {
    std::uint32_t id;
    const char* cls;
    const char* name;
    std::uint32_t offset;  // of the table in page 0
    bool swapped;          // replacement first, high bytes first on every bus
    const std::type_info* type;
};
const Scheme kDW = {0x34, "BBMgr_FSMap2_DW", "FSMAP2 with 4byte map", 12, false,
                    &typeid(BBMgr_FSMap2_DW)};
const Scheme kOffset = {0x3b, "BBMgr_FSMap2_DW_Offset", "FSMAP2 with table offset 52", 56, false,
                        &typeid(BBMgr_FSMap2_DW_Offset)};
const Scheme kSwap = {0x1d, "BBMgr_FSMap2_DWSwap", "FSMAP2 with 4byte map swap", 12, true,
                      &typeid(BBMgr_FSMap2_DWSwap)};

std::string FileOf(const Scheme& s) { return std::string("..\\") + s.cls + ".cpp"; }

dumpref::Order OrderOf(const Scheme& s, std::uint8_t width) {
    if (s.swapped) return dumpref::kSwappedHigh;
    return width == 16 ? dumpref::kHighFirst : dumpref::kLowFirst;
}

// Two pages per block keep whole devices small; page 1 of block 0 takes the table's rest.
Geometry Device(std::uint32_t blocks, std::uint8_t width, std::uint32_t max_bad = 160,
                std::uint32_t pages = 2) {
    return harness::SmallDeviceOfWidth(blocks, max_bad, pages, width);
}

// The scheme through the registry with this dump start, an image of random data over its
// first `data_blocks` blocks, powered up with these bad blocks.
struct Rig {
    Rig(const Scheme& sc, const Geometry& g, std::uint32_t d, std::uint32_t data_blocks,
        const Bad4& b)
        : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(d * 7 + sc.id, data_blocks);
        h.host().set_param(kDump, d);
        m = h.construct_by_id(sc.id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Every logical block of the count on the block of the layout on each socket, every page the
// pass wrote the image's page but block 0's patched pages; the shared checker.
void ExpectLayout(const SchemeHarness& h, const Scheme& sc, std::uint32_t d, const Bad4& bad) {
    const Geometry& g = h.geometry();
    const std::uint32_t n = g.dev_blocks;
    const std::uint32_t count = dumpref::DumpCount(g.image_blocks, n, d);
    ASSERT_EQ(h.translation().size(), count);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        std::size_t placed = 0;
        for (std::uint32_t l = 0; l < count; ++l) {
            const std::uint32_t want = dumpref::DumpBlock(bad[s], n, d, l);
            ASSERT_EQ(h.translation()[l][s], want) << "logical " << l;
            placed += want != dumpref::kNone;
        }
        const Bytes table = dumpref::DumpTable(bad[s], n, OrderOf(sc, g.data_width));
        ASSERT_EQ(h.device(s).pages.size(), placed * g.pages_per_block);
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(h, w.logical, w.page);
            if (w.logical == 0 && w.page == 0)
                want = dumpref::DumpPage0(want, table, sc.offset, g.main_bytes());
            if (w.logical == 0 && w.page == 1 &&
                dumpref::DumpContinues(table, sc.offset, g.main_bytes()))
                want = dumpref::DumpPage1(table, sc.offset, g.main_bytes(), g.page_bytes());
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

std::size_t CountLines(const Texts& log, const std::string& line) {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
}

}  // namespace

// The formats' cases, each scheme on both buses: D = 10 on 4096 blocks with an image of the
// 4007 blocks it can hold (logical 1 on block 10, logical 4006 on 4015, the last below the
// reserve; block 10 bad: logical 1 on its replacement; bad blocks inside the dump area and the
// reserve); D = 1 (the placement of the scheme without a dump area, the count min(image,
// device)); on 8192 blocks (reserve of 160 from 8032) a table that runs on into page 1.
TEST(FsMapDump, LayoutsAndTables) {
    BadSet many;
    for (std::uint32_t b = 1; b <= 130; ++b) many.insert(20 + 3 * b);  // 130 entries
    struct Case {
        const char* what;
        const Scheme* scheme;
        std::uint32_t blocks, d, data_blocks;
        Bad4 bad;
    };
    const Case cases[] = {
        {"D 10", &kDW, 4096, 10, 4007,
         {{BadSet{5}, BadSet{10, 300}, BadSet{3, 4015, 4016, 4017}, BadSet{}}}},
        {"D 10", &kSwap, 4096, 10, 4007, {{BadSet{5}, BadSet{10}, BadSet{}, BadSet{2, 4095}}}},
        {"D 1", &kSwap, 4096, 1, 4016,
         {{BadSet{5, 4017}, BadSet{5, 4016}, BadSet{}, BadSet{4015}}}},
        {"D 1", &kOffset, 4096, 1, 4016, {{BadSet{1}, BadSet{}, BadSet{4000}, BadSet{}}}},
        {"8192 blocks, D 3", &kOffset, 8192, 3, 8030, {{many, BadSet{5}, BadSet{}, BadSet{8029}}}},
        {"8192 blocks, D 3", &kDW, 8192, 3, 8030, {{many, BadSet{}, BadSet{8032}, BadSet{}}}},
    };
    for (const Case& c : cases) {
        for (std::uint8_t width : {8, 16}) {
            SCOPED_TRACE(std::string(c.scheme->cls) + ", " + c.what +
                         (width == 16 ? ", 16-bit" : ", 8-bit"));
            Rig r(*c.scheme, Device(c.blocks, width), c.d, c.data_blocks, c.bad);
            EXPECT_FALSE(r.refused);
            EXPECT_TRUE(r.h.host().miscompares().empty());
            ASSERT_TRUE(r.h.program());
            EXPECT_EQ(r.h.active_at_program(), 0xF);
            ExpectLayout(r.h, *c.scheme, c.d, c.bad);
            EXPECT_TRUE(r.h.host().errors().empty());
        }
    }
    // The count and the placements the formats name.
    {
        Rig r(kDW, Device(4096, 8), 10, 4007, cases[0].bad);
        EXPECT_EQ(r.m->NumBlocksProgGet(), 4007u);  // 4096 + 9 > 4096: 4096 - 9 - 80
        EXPECT_EQ(r.m->NumBlocksReadGet(), 4007u);
        u32 phys[4];
        r.m->BlockNumTranslate(1, phys);
        EXPECT_EQ(phys[3], 10u);
        EXPECT_EQ(phys[1], 4016u);  // block 10 bad: its replacement
        r.m->BlockNumTranslate(4006, phys);
        EXPECT_EQ(phys[3], 4015u);
        EXPECT_EQ(phys[2], 4019u);  // 4015 bad: 3 takes 4018 (past 4016, 4017), 4015 4019
        r.m->BlockNumTranslate(0, phys);
        EXPECT_EQ(phys[0], 0u);
    }
    {
        Rig r(kSwap, Device(4096, 16), 1, 4016, cases[2].bad);
        EXPECT_EQ(r.m->NumBlocksProgGet(), 4096u);
    }
    // 0x3b on 512-byte pages: 114 entries in page 0 from byte 56 ((512 - 56) / 4), page 1 from
    // entry 114, and "data_offset = 456 \n" each time page 1 is served.
    {
        Rig r(kOffset, Device(8192, 8), 3, 8030, cases[4].bad);
        ASSERT_TRUE(r.h.program());
        EXPECT_EQ(CountLines(r.h.host().event_log(), "data_offset = 456 \n"), 1u);
        const Bytes p0 = harness::Written(r.h, 0, 0, 0), p1 = harness::Written(r.h, 0, 0, 1);
        // Entry 0: 23 -> 8032; entry 113: 20 + 3 x 114 = 362 -> 8032 + 113 = 8145 at 508.
        EXPECT_EQ(Slice(p0, 0, 56), Slice(harness::ImagePageBytes(r.h, 0, 0), 0, 56));
        EXPECT_EQ(Slice(p0, 56, 4), (Bytes{0x17, 0x00, 0x60, 0x1F}));
        EXPECT_EQ(Slice(p0, 508, 4), (Bytes{0x6A, 0x01, 0xD1, 0x1F}));
        EXPECT_EQ(Slice(p1, 0, 4), (Bytes{0x6D, 0x01, 0xD2, 0x1F}));  // 365 -> 8146
        EXPECT_EQ(Slice(p1, 4 * 16, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));  // after entry 129
        r.h.host().clear_event_log();
        harness::Deliver(r.h, 0, 1);
        harness::Deliver(r.h, 0, 1);
        harness::Deliver(r.h, 0, 0);
        EXPECT_EQ(r.h.host().event_log(), (Texts{"data_offset = 456 \n", "data_offset = 456 \n"}));
    }
}

// Bad block 5 replaced by 4016 (0x0FB0), the entry as each scheme stores it on each bus.
TEST(FsMapDump, EntryOrders) {
    struct Case {
        const Scheme* scheme;
        std::uint8_t width;
        Bytes entry;
    };
    const Case cases[] = {
        {&kDW, 8, {0x05, 0x00, 0xB0, 0x0F}},     {&kDW, 16, {0x00, 0x05, 0x0F, 0xB0}},
        {&kOffset, 8, {0x05, 0x00, 0xB0, 0x0F}}, {&kOffset, 16, {0x00, 0x05, 0x0F, 0xB0}},
        {&kSwap, 8, {0x0F, 0xB0, 0x00, 0x05}},   {&kSwap, 16, {0x0F, 0xB0, 0x00, 0x05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme->cls) + (c.width == 16 ? ", 16-bit" : ", 8-bit"));
        for (int option : {0, 1}) {  // the host's byte-swap option changes nothing
            SchemeHarness h(Device(4096, c.width));
            h.host().set_option(8, option);
            h.set_bad_blocks(0, {5});
            h.set_random_image(3, 20);
            h.host().set_param(kDump, 10);
            ASSERT_NE(h.construct_by_id(c.scheme->id), nullptr);
            ASSERT_TRUE(h.initialize());
            ASSERT_FALSE(h.power_up());
            const harness::Delivery d = harness::Deliver(h, 0, 0);
            ASSERT_EQ(d.mode, DATA_MODE_SET);
            const Bytes img = harness::ImagePageBytes(h, 0, 0);
            Bytes want = img;
            std::copy(c.entry.begin(), c.entry.end(), want.begin() + c.scheme->offset);
            std::fill(want.begin() + c.scheme->offset + 4, want.begin() + c.scheme->offset + 320,
                      0xFF);
            EXPECT_EQ(d.pages[0], want);
        }
    }
}

// The settings and images refused: no "Dump Area Start Block" (the framework's missing-parameter
// text), 0 (logical block 1 would land on the table's block 0), the reserve's first block (no
// block left for logical block 1), an image longer than the N - R - D + 1 blocks it may fill
// (error 41 of the framework's size check over that capacity: programmed short, its last
// logical blocks would go past the device). Each raised once, then no blocks and every active
// socket failed; also with a host that ends Initialize in the error. The last block below the
// reserve and the longest image are taken.
TEST(FsMapDump, RefusedSettingsAndImages) {
    const std::uint32_t most = 528u * 2 * 4007;  // D = 10: blocks 0 and 10 .. 4015
    struct Case {
        const char* what;
        int d;  // -1: no setting
        std::uint32_t image_bytes;
        std::uint32_t code;
        std::string file, text, reason;
    };
    const std::string bbm = "..\\BadBlockMgr.cpp";
    const std::string invalid = "Invalid setting for \"Dump Area Start Block\"";
    const std::string too_large = "User data image size exceeds maximum available size";
    const Case cases[] = {
        {"no setting", -1, 528, 553, "", "Missing parameter: Dump Area Start Block", ""},
        {"D 0", 0, 528, 553, "", invalid, ""},
        {"D 4016", 4016, 528, 553, "", invalid, ""},
        {"D 5000", 5000, 528, 553, "", invalid, ""},
        {"image one byte too long", 10, most + 1, 41, bbm,
         too_large + " (" + std::to_string(most + 1) + " bytes provided, " + std::to_string(most) +
             " bytes max)",
         too_large},
    };
    for (const Scheme* sc : {&kDW, &kOffset, &kSwap}) {
        for (const Case& c : cases) {
            for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
                SCOPED_TRACE(std::string(sc->cls) + ", " + c.what +
                             (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
                SchemeHarness h(Device(4096, 8));
                h.host().set_error_mode(mode);
                h.set_image(Bytes(c.image_bytes, 0x5A));
                if (c.d >= 0) h.host().set_param(kDump, static_cast<std::uint32_t>(c.d));
                ASSERT_NE(h.construct_by_id(sc->id), nullptr);
                EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
                ASSERT_EQ(h.host().errors().size(), 1u);
                const std::string file = c.file.empty() ? FileOf(*sc) : c.file;
                skiptest::ExpectError(h.host(), 0, c.code, file.c_str(), c.text.c_str());
                skiptest::ExpectRefused(h, c.reason.empty() ? c.text : c.reason);
            }
        }
    }
    // Taken: the last block below the reserve as D (two logical blocks: 0, and 1 on 4015), and
    // the longest image for D = 10.
    struct Fine {
        std::uint32_t d, image_bytes, count;
    };
    for (const Fine& f : {Fine{4015, 528u * 2 * 2, 2}, Fine{10, most, 4007}}) {
        SchemeHarness h(Device(4096, 8));
        h.set_image(Bytes(f.image_bytes, 0x5A));
        h.host().set_param(kDump, f.d);
        ASSERT_NE(h.construct_by_id(kDW.id), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), f.count);
        EXPECT_FALSE(h.power_up());
        u32 phys[4];
        h.scheme()->BlockNumTranslate(f.count - 1, phys);
        EXPECT_EQ(phys[0], 4015u);
    }
}

// The registry rows, 0x3b selecting this family's scheme ahead of the later row with that ID;
// the lines of Initialize (the size over the blocks the image can fill, in hexadecimal; 0x1d's
// page geometry on the debug port); twelve buffers; block 0 required good; the host's
// selection left alone; the destruction.
TEST(FsMapDump, RowsLinesBuffersAndDestruction) {
    for (const Scheme* sc : {&kDW, &kOffset, &kSwap}) {
        for (std::uint8_t width : {8, 16}) {
            SCOPED_TRACE(std::string(sc->cls) + (width == 16 ? ", 16-bit" : ", 8-bit"));
            harness::ExpectRegistryRow(sc->id, sc->name, FileOf(*sc).c_str());
            SchemeHarness h(Device(4096, width, 80, 32));
            h.host().set_param("Required good block area: Start block", 10);
            h.host().set_param("Required good block area: Number of blocks", 5);
            h.host().set_param(kDump, 10);
            h.set_random_image(1, 20);
            BadBlockMgr* m = h.construct_by_id(sc->id);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(typeid(*m) == *sc->type) << typeid(*m).name();
            h.host().clear_event_log();
            h.plat().clear_debug();
            ASSERT_TRUE(h.initialize());
            EXPECT_TRUE(h.host().errors().empty());
            char size[96];
            const char* const fmt = "UBA_num_blocks = 4007, Max user data size = 0x%x bytes";
            std::snprintf(size, sizeof size, fmt, 528u * 32 * 4007);
            EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=4016, m_usRBABlkAmount=80",
                                                   "m_usUBAStartNo=0", size}));
            const Texts debug = h.plat().lines();
            const std::string geometry = width == 16 ? "m_page_size = 256, m_spare_size = 8"
                                                     : "m_page_size = 512, m_spare_size = 16";
            EXPECT_EQ(std::count(debug.begin(), debug.end(), geometry), sc->swapped ? 1 : 0);
            EXPECT_EQ(h.host().alloc_calls(), 12u);
            EXPECT_EQ(m->m_needed_good_blk_start, 0u);
            EXPECT_EQ(m->m_needed_good_blk_size, 1u);
            h.set_bad_blocks(1, {5, 4017});
            EXPECT_FALSE(h.power_up());
            EXPECT_TRUE(h.host().block_select_changes().empty());
            EXPECT_EQ(h.host().commits(), 0u);
            EXPECT_EQ(harness::DestroyLines(h),
                      (Texts{std::string(sc->cls) + ": dtor", "BadBlockMgr: dtor"}));
            EXPECT_EQ(h.host().live_blocks(), 0u);
        }
    }
}

// No memory from the host for any one of the twelve buffers (four tables, four page-0 and four
// page-1 buffers): 553 "Allocation of FS map Failed.", nothing is kept, the scheme is refused.
TEST(FsMapDump, AllocationFailureAtEachBuffer) {
    for (std::uint64_t n = 1; n <= 12; ++n) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE("allocation " + std::to_string(n) +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(Device(1024, 8));
            h.host().set_error_mode(mode);
            h.host().set_param(kDump, 4);
            h.host().set_memalloc_fail_at(h.host().alloc_calls() + n);
            ASSERT_NE(h.construct_by_id(kOffset.id), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, 553, FileOf(kOffset).c_str(),
                                  "Allocation of FS map Failed.");
            EXPECT_EQ(h.host().live_blocks(), 0u);
            skiptest::ExpectRefused(h, "Allocation of FS map Failed.");
        }
    }
}
