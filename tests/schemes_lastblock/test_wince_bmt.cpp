// "WinCE of Calcifer" through the scheme harness on 64 pages of 2048 + 64 bytes: the worked
// replacements and table page of the format against a page computed here (the 6-byte ECC bit by
// bit), the replacement bound for a "BB: max allowed" above the reserve, block 0 bad, the
// selection, the special mark record, the refusals (geometry, image length, memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_WINCE_BMT.h"
#include "SchemeTestUtil.h"
#include "schemes_relocation/RelocRef.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using relocref::Bytes;
using relocref::Pairs;
using BadSet = std::set<std::uint32_t>;

Geometry Large(std::uint32_t blocks, std::uint32_t image, std::uint32_t max_bad = 40,
               bool wide = false) {
    Geometry g = wide ? Geometry::Wide16(blocks) : Geometry::LargePage(blocks);
    g.image_blocks = image;
    g.max_bad_blocks = max_bad;
    return g;
}

struct Rig {
    explicit Rig(const Geometry& g, const std::vector<BadSet>& bad = {}) : h(g) {
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(7, g.image_blocks);
        m = h.construct_by_id(0x4e);
        EXPECT_NE(m, nullptr);
        h.initialize();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

// Page 63 of block 0 as programmed: the image page, "NR", the count of every listed block, the
// pairs, FF to the end of the main area, the image's spare bytes 0 to 39, the ECC at 40 + 6k.
Bytes RefTablePage(const SchemeHarness& h, std::size_t count, const Pairs& pairs) {
    Bytes page = harness::ImagePageBytes(h, 0, 63);
    std::fill(page.begin(), page.begin() + 2048, 0xFF);
    Bytes t = relocref::NrTable(pairs, false);
    t[2] = static_cast<std::uint8_t>(count);
    t[3] = static_cast<std::uint8_t>(count >> 8);
    std::copy(t.begin(), t.end(), page.begin());
    relocref::PutPageEcc(page, 2048, 1);
    return page;
}

}  // namespace

TEST(WinceBmt, RegistryRowSelectionAndLines) {
    harness::ExpectRegistryRow(0x4e, "WinCE of Calcifer", "..\\BBMgr_WINCE_BMT.cpp");
    Rig r(Large(4096, 8));
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(r.m->NumBlocksProgGet(), 3969u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 3969u);
    EXPECT_NE(std::find(r.h.host().event_log().begin(), r.h.host().event_log().end(),
                        "UBA_num_blocks = 3968, Max user data size = 536346624 bytes"),
              r.h.host().event_log().end());
    EXPECT_FALSE(r.h.power_up());
    // Block 0 in, the reserve 3969 to 4095 out, one commit.
    const auto& ch = r.h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 128u);
    EXPECT_EQ(ch[0].block, 0u);
    EXPECT_TRUE(ch[0].selected);
    for (std::uint32_t i = 1; i < 128; ++i) {
        EXPECT_EQ(ch[i].kind, BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, 3968u + i);
        EXPECT_FALSE(ch[i].selected);
    }
    EXPECT_EQ(r.h.host().commits(), 1u);
    EXPECT_EQ(harness::DestroyLines(r.h),
              (std::vector<std::string>{"BBMgr_WINCE_BMT: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// The special mark record: 3 0 0 0 0 3 15 on the 8-bit bus, 1 0 0 0 0 1 15 on the 16-bit bus.
TEST(WinceBmt, SpecialMarkRecord) {
    for (bool wide : {false, true}) {
        Rig r(Large(1024, 8, 40, wide));
        ASSERT_TRUE(r.m->HasSpecialBBmark());
        const u16* c = r.m->GetSpecialBBmark();
        const u16 m = wide ? 1 : 3;
        EXPECT_EQ(std::vector<u16>(c, c + 7), (std::vector<u16>{m, 0, 0, 0, 0, m, 15}));
    }
}

// No memory for the record: error 553 "memory not available", no record (the factory-mark test
// applies), the scheme goes on. The record is the last allocation of Initialize.
TEST(WinceBmt, RecordWithoutMemory) {
    std::uint64_t calls = 0;
    {
        Rig probe(Large(1024, 8));
        calls = probe.h.host().alloc_calls();
    }
    SchemeHarness h(Large(1024, 8));
    h.host().set_memalloc_fail_at(calls);
    h.set_random_image(3, 8);
    BadBlockMgr* m = h.construct_by_id(0x4e);
    ASSERT_NE(m, nullptr);
    h.initialize();
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].text, "memory not available");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->NumBlocksProgGet(), 897u);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
}

// The first sector 01 00 .. 00 gives 55 55 15 00 00 00; an arbitrary page against the bitwise
// reference, sector by sector.
TEST(WinceBmt, EccFor2048Byte) {
    Bytes main(2048, 0), spare(24, 0xAA);
    main[0] = 0x01;
    BBMgr_WINCE_BMT::EccFor2048Byte(main.data(), spare.data());
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 6), (Bytes{0x55, 0x55, 0x15, 0, 0, 0}));
    for (std::size_t i = 0; i < main.size(); ++i) main[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
    BBMgr_WINCE_BMT::EccFor2048Byte(main.data(), spare.data());
    for (unsigned k = 0; k < 4; ++k) {
        const relocref::Ecc e = relocref::SectorEcc(main.data() + 512 * k, 1);
        EXPECT_EQ(Bytes(spare.begin() + 6 * k, spare.begin() + 6 * k + 6), Bytes(e.begin(), e.end())) << k;
    }
}

// The worked cases on 4096 blocks, the bound for a "BB: max allowed" of 150 (block 3965 lies
// between N - 150 and the reserve start and still gets a reserve block), a reserve block listed
// (counted, no pair): the translation and page 63 of block 0 as programmed.
TEST(WinceBmt, ReplacementsAndTablePage) {
    struct Case {
        BadSet bad;
        std::uint32_t max_bad;
        Pairs pairs;
    };
    const Case cases[] = {
        {{}, 40, {}},
        {{5, 4095}, 40, {{5, 4094}}},
        {{5, 100, 3965, 4000, 4094}, 150, {{5, 4095}, {100, 4093}, {3965, 4092}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad.size());
        Rig r(Large(4096, 8, c.max_bad), {c.bad, c.bad, c.bad, c.bad});
        EXPECT_FALSE(r.h.power_up());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        for (const auto& p : c.pairs) {
            u32 phys[4];
            r.m->BlockNumTranslate(p.first, phys);
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], p.second);
        }
        u32 phys[4];
        r.m->BlockNumTranslate(7, phys);
        EXPECT_EQ(phys[3], 7u);
        const harness::Delivery d = harness::Deliver(r.h, 0, 63);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], RefTablePage(r.h, c.bad.size(), c.pairs));
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// A whole program pass on 256 blocks: socket 0 with block 0 bad (failed with data 0), socket 1
// more bad blocks than "BB: max allowed" (failed, data 1), socket 2 with a reserve block listed
// (counted, no pair) and socket 3 programmed with their tables; nothing of the failed sockets' tables is written.
TEST(WinceBmt, ProgramPassWithFailures) {
    const std::vector<BadSet> bad = {{0, 9}, {1, 2, 3, 4, 5}, {10, 200}, {}};
    Rig r(Large(256, 129, 4), bad);
    r.h.host().clear_event_log();
    EXPECT_FALSE(r.h.power_up());
    // The framework's own checks first (block 0, more than "BB: max allowed"), then the table's.
    EXPECT_EQ(harness::Reports(r.h.host()),
              (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {1, 0}}));
    EXPECT_EQ(harness::SchemeLines(r.h),
              (std::vector<std::string>{"Block 0 is bad on Skt4", "To many bad blocks on Skt3, need:6 blocks",
                                        "blocks for map table or OS are bad on DUT1"}));
    ASSERT_TRUE(r.h.program());
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(harness::Written(r.h, 2, 0, 63), RefTablePage(r.h, 2, {{10, 255}}));
    EXPECT_EQ(harness::Written(r.h, 3, 0, 63), RefTablePage(r.h, 0, {}));
    harness::ExpectPlacementSound(r.h);
}

// Refusals: this build's small-page device (552), an image reaching into the reserve (41), an
// image larger than the device (553), the host refusing memory (553). Nothing is programmed,
// every socket fails after power-up, no socket passes.
TEST(WinceBmt, Refusals) {
    struct Case {
        const char* name;
        Geometry g;
        std::uint32_t image;  // blocks of the host's image
        int alloc_fail;
        std::uint32_t code;
        const char* text;
    };
    // The image into the reserve: the programmer's image area is the whole device and the
    // image itself one block longer than the 897 blocks below the reserve.
    const Case cases[] = {
        {"small page", harness::SmallDevice(4096, 40, 32), 8, -1, 552,
         "Only Large page devices supportted by this BBM now"},
        {"image into reserve", Large(1024, 1024), 898, -1, 41,
         "Image blks exceed blocks below the reserve"},
        {"image over device", Large(1024, 1025), 8, -1, 553, "Image blks exceed device blks"},
        {"no memory", Large(1024, 8), 8, 1, 553, "Allocation of FS map Failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        if (c.alloc_fail >= 0) h.host().set_memalloc_fail_at(static_cast<unsigned>(c.alloc_fail), true);
        h.set_random_image(3, c.image);
        BadBlockMgr* m = h.construct_by_id(0x4e);
        ASSERT_NE(m, nullptr);
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors().back().code, c.code);
        EXPECT_EQ(h.host().errors().back().text, c.text);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(m->HasSpecialBBmark());
        h.power_up();
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
        h.program();
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(harness::WrittenBlocks(h, s).empty());
    }
}

// A programmer's image area is the whole device (its user blocks): an image that fills the 897
// blocks below the reserve of a 1024-block device is programmed, not refused. The table page
// goes to block 0 page 63, the bad block 300 to the top block 1023, the reserve stays out.
TEST(WinceBmt, ImageAreaOfTheWholeDevice) {
    const std::vector<BadSet> bad = {{300}, {}, {300}, {}};
    SchemeHarness h(Large(1024, 1024));
    for (unsigned s = 0; s < 4; ++s)
        h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
    h.set_random_image(5, 897);
    BadBlockMgr* m = h.construct_by_id(0x4e);
    ASSERT_NE(m, nullptr);
    h.initialize();
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 897u);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    u32 phys[4];
    m->BlockNumTranslate(300, phys);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[1], 300u);
    m->BlockNumTranslate(896, phys);
    EXPECT_EQ(phys[0], 896u);
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(harness::Written(h, 0, 0, 63), RefTablePage(h, 1, {{300, 1023}}));
    EXPECT_EQ(harness::Written(h, 1, 0, 63), RefTablePage(h, 0, {}));
    for (unsigned s = 0; s < 4; ++s) {
        const std::set<std::uint32_t> w = harness::WrittenBlocks(h, s);
        EXPECT_EQ(std::count_if(w.begin(), w.end(), [](std::uint32_t b) { return b > 896 && b < 1023; }), 0);
    }
    harness::ExpectPlacementSound(h);
}
