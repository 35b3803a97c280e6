// The ST XSR control pages on their own, from a map, S and partitions the tests choose: the set
// of eight pages per geometry and byte swap against pages computed from the format, the
// partition tables, the BMS blank pages, the geometries without control spare bytes, and the
// rows that serve the pages (the A, B compositions) on the three page formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "SchemeTestUtil.h"
#include "StXsrPages.h"
#include "StXsrRef.h"

namespace {

using harness::Geometry;
using stxsrref::Bytes;
using stxsrref::Geo;

const std::uint32_t kDev = 256, kS = 200, kSecond = 24, kUnlocked = 125;
// Listed on socket 0: 10 in partition 0, 30 in the locked area, 130 in the unlocked area, 210 in
// the RBA. The map the pages print: control blocks and the two replacements.
const std::set<std::uint32_t> kBad = {10, 30, 130, 210};
const stxsrref::Map kMap = {{kS + 3, 203}, {kS + 4, 255}, {kS + 5, 254}, {30, 253}, {130, 204}};

Geometry GeometryOf(Geo g) {
    Geometry x = harness::SmallDevice(kDev, 80, 8);
    switch (g) {
        case Geo::X8: break;
        case Geo::X16: x.data_width = 16; break;  // 512 + 16 words
        case Geo::Large8: x = Geometry::LargePage(kDev); break;
        case Geo::Large16: x = Geometry::Wide16(kDev); break;
    }
    x.max_bad_blocks = 80;
    return x;
}

const char* Name(Geo g) {
    return g == Geo::X8 ? "512 x8" : g == Geo::X16 ? "512 x16" : g == Geo::Large8 ? "2048 x8" : "1024 x16";
}

// A bare scheme of the geometry whose socket 0 lists kBad, and the set built from kMap.
struct Rig {
    explicit Rig(Geo geo, int option = 0) : g(geo), h(GeometryOf(geo)) {
        h.host().set_option(8, option);
        h.set_bad_blocks(0, std::vector<std::uint32_t>(kBad.begin(), kBad.end()));
        m = h.construct(harness::BareScheme::Construct);
        EXPECT_TRUE(h.initialize());
        h.power_up();
        map.assign(kDev, BB_NO_BLOCK);
        for (const auto& e : kMap) map[e.first] = e.second;
        const u32 id[3] = {1, 2, 3}, attr[3] = {0, 0x22, 0x30000000}, start[3] = {0, kSecond, kS},
                  length[3] = {20, 100, 56};
        bbm::BuildStXsrPartitionTables(id, attr, start, length, kSecond, 2, flags, attributes);
        EXPECT_TRUE(set.AllocateFromHeap(bbm::XSR_CTRL_PAGE_BYTES, 32));
    }
    bool Build(int s = 0) {
        u8* pages[8];
        for (u32 b = 0; b < 8; ++b) pages[b] = set.Buffer(4 * b + s);
        const bbm::StXsrPageValues v = {kS, kSecond, kUnlocked, map.data(), kDev, flags, attributes, 2};
        return bbm::BuildStXsrControlPages(*m, v, s, pages, {"test", 1});
    }
    Bytes Page(u32 b, int s = 0) const { return Bytes(set.Buffer(4 * b + s), set.Buffer(4 * b + s) + 528); }

    // The eight pages as the format gives them, in buffer order.
    std::vector<Bytes> Expected(bool hw_swap) const {
        using namespace stxsrref;
        std::vector<Bytes> p = {
            Header("ULOCKPCH", 1, 203),
            Header("LOCKPCHD", 1, 254),
            Header("LOCKPCHD", 2, 255),
            Partitions({{{1, 2, 0, kSecond}}, {{2, 1, kSecond, 100}}}),
            Partitions({{{1, 0, 0, kSecond}}, {{2, 0x22, kSecond, 100}}}),
            Table(0x01, kBad, kMap, kUnlocked, kS, kS),
            Table(0x01, kBad, kMap, kSecond, kUnlocked, kS),
            Table(0x02, kBad, kMap, kSecond, kUnlocked, kS),
        };
        const int kind[8] = {0, 2, 7, 1, 5, 3, 4, 6};
        const Geometry x = h.geometry();
        for (int b = 0; b < 8; ++b) Finish(p[b], g, kind[b], kS, kDev, x.pages_per_block, hw_swap);
        return p;
    }

    Geo g;
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
    std::vector<u32> map;
    bbm::XsrPartitionEntry flags[16], attributes[16];
    bbm::PageBuffers set;
};

std::string Hex(const Bytes& b, std::size_t from, std::size_t n) {
    std::string s;
    char t[4];
    for (std::size_t i = from; i < from + n && i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%s%02X", s.empty() ? "" : " ", b[i]);
        s += t;
    }
    return s;
}

TEST(StXsrPages, EverySetAgainstTheFormat) {
    struct Case {
        Geo g;
        int option;
    };
    const Case cases[] = {{Geo::X8, 0},     {Geo::X16, 0},     {Geo::X16, 1},
                          {Geo::Large8, 0}, {Geo::Large16, 0}, {Geo::Large16, 1}};
    for (const Case& c : cases) {
        Rig r(c.g, c.option);
        ASSERT_TRUE(r.Build()) << Name(c.g);
        const std::vector<Bytes> want = r.Expected(c.option != 0);
        for (u32 b = 0; b < 8; ++b)
            EXPECT_EQ(r.Page(b), want[b]) << Name(c.g) << " option " << c.option << " buffer " << b;
    }
}

// The format's own cases, read off the built pages.
// (One harness at a time: each rig in its own scope.)
TEST(StXsrPages, WorkedCases) {
    {
    Rig x8(Geo::X8);
    ASSERT_TRUE(x8.Build());
    // Buffer 3 (partitions with flags) has an all-0xFF spare; buffer 4 the marker group from
    // spare byte 0 and no page address.
    EXPECT_EQ(Hex(x8.Page(3), 512, 16), Hex(Bytes(16, 0xFF), 0, 16));
    EXPECT_EQ(Hex(x8.Page(4), 512, 3), "FE FF FF");
    // Three partitions before the terminator give two entries, entry 0 ending on partition 1's
    // Start.
    EXPECT_EQ(Hex(x8.Page(3), 8, 8), "00 10 01 00 02 00 00 00");
    EXPECT_EQ(Hex(x8.Page(3), 16, 16), "01 00 00 00 02 00 00 00 00 00 00 00 18 00 00 00");
    EXPECT_EQ(Hex(x8.Page(4), 32, 16), "02 00 00 00 22 00 00 00 18 00 00 00 64 00 00 00");
    EXPECT_EQ(x8.Page(3)[48], 0xFF);
    // The locked tables hold block 30 (replaced by 253, 53 above S) and not block 10 of
    // partition 0; the unlocked table block 130 (204); the RBA's block 210 is in neither.
    EXPECT_EQ(Hex(x8.Page(6), 0, 12), "FE FC 01 00 1E 00 35 00 FF FF FF FF");
    EXPECT_EQ(Hex(x8.Page(7), 0, 12), "FE FC 02 00 1E 00 35 00 FF FF FF FF");
    EXPECT_EQ(Hex(x8.Page(5), 0, 12), "FE FC 01 00 82 00 04 00 FF FF FF FF");
    // Each LPCB names the other; nAge 2 in buffer 2.
    EXPECT_EQ(Hex(x8.Page(1), 8, 4), "01 00 FE 00");
    EXPECT_EQ(Hex(x8.Page(2), 8, 4), "02 00 FF 00");
    }

    // 16-bit, the host's swap off: the header is exchanged word by word.
    Rig x16(Geo::X16, 0);
    ASSERT_TRUE(x16.Build());
    EXPECT_EQ(Hex(x16.Page(0), 0, 8), "4C 55 43 4F 50 4B 48 43");
    EXPECT_EQ(x16.Page(0)[512 + 4], 0xFE);
}

TEST(StXsrPages, GeometriesWithoutControlSpareBytes) {
    struct Case {
        std::uint32_t page_words;
        const char* text;
        bool debug;
    };
    const Case cases[] = {{256, "Under development.", false}, {4096, "Not defined spare area.", true}};
    for (const Case& c : cases) {
        Geometry g = harness::SmallDevice(kDev, 80, 8);
        g.page_words = c.page_words;
        harness::SchemeHarness h(g);
        BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
        ASSERT_TRUE(h.initialize());
        bbm::PageBuffers set;
        ASSERT_TRUE(set.AllocateFromHeap(bbm::XSR_CTRL_PAGE_BYTES, 32));
        u8* pages[8];
        for (u32 b = 0; b < 8; ++b) pages[b] = set.Buffer(4 * b);
        std::vector<u32> map(kDev, BB_NO_BLOCK);
        const bbm::StXsrPageValues v = {kS, kSecond, kUnlocked, map.data(), kDev, nullptr, nullptr, 0};
        h.host().clear_errors();
        h.plat().clear_debug();
        EXPECT_TRUE(bbm::BuildStXsrControlPages(*m, v, 0, pages, {"test", 7}));
        // Each page's spare setter raises, and its spare area stays 0xFF.
        ASSERT_EQ(h.host().errors().size(), 8u) << c.page_words;
        for (const auto& e : h.host().errors()) {
            EXPECT_EQ(e.code, 552u);
            EXPECT_EQ(e.text, c.text);
        }
        const auto& lines = h.plat().lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "m_page_size = 4096"), c.debug ? 8 : 0);
        EXPECT_EQ(Hex(Bytes(pages[1], pages[1] + 528), 512, 4), "FF FF FF FF");
    }
}

TEST(StXsrPages, BmsBlankPages) {
    struct Case {
        Geo g;
        int option;
    };
    for (const Case& c : {Case{Geo::Large8, 0}, Case{Geo::Large16, 0}, Case{Geo::Large16, 1}}) {
        Rig r(c.g, c.option);
        for (int kind : {100, 200, 300, 0}) {
            Bytes page(528, 0x00);
            bbm::BuildBmsBlankPage(*r.m, page.data(), kind);
            EXPECT_EQ(page, stxsrref::Bms(kind, c.g, c.option != 0)) << Name(c.g) << " kind " << kind;
        }
    }
    // The header, plainly: FE FC 02 00 for kind 200 on an 8-bit device.
    Rig r(Geo::Large8);
    Bytes page(528, 0x00);
    bbm::BuildBmsBlankPage(*r.m, page.data(), 200);
    EXPECT_EQ(Hex(page, 0, 4), "FE FC 02 00");
    EXPECT_EQ(Hex(page, 512, 8), "FF FF FF FF FF FE FF FF");
}

// The serving rows: per geometry, what control block k's page p holds, as the format's tables
// give it (buffer b, blank, BMS blank page of a kind).
TEST(StXsrPages, ServedPagesPerGeometry) {
    const int B = -1;  // blank
    struct Row {
        u32 k, page;
        int a, b;  // buffers; B blank; 100, 200, 300 a BMS blank page
    };
    struct Case {
        Geo g;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {Geo::X8,
         {{2, 0, 0, 0}, {2, 1, 0, 0}, {2, 2, B, B}, {2, 3, B, B}, {2, 4, 5, 5}, {2, 7, 5, 5},
          {4, 0, 1, 1}, {4, 1, 1, 1}, {4, 2, 3, 3}, {4, 3, 3, 3}, {4, 4, 6, 6}, {4, 7, 6, 6},
          {5, 0, 2, 2}, {5, 1, 2, 2}, {5, 2, 4, 4}, {5, 3, 4, 4}, {5, 6, 7, 7},
          {0, 0, B, B}, {1, 4, B, B}, {3, 0, B, B}, {6, 0, B, B}}},
        {Geo::X16,
         {{2, 0, 0, 0}, {2, 1, B, B}, {2, 2, 5, 5}, {2, 3, 5, 5}, {2, 4, B, B},
          {4, 0, 1, 1}, {4, 1, 3, 3}, {4, 2, 6, 6}, {4, 3, 6, 6}, {4, 7, B, B},
          {5, 0, 2, 2}, {5, 1, 4, 4}, {5, 3, 7, 7}, {5, 4, B, B}, {3, 1, B, B}}},
        {Geo::Large8,
         {{2, 0, 0, B}, {2, 1, 5, 300}, {2, 2, B, B}, {4, 0, 1, 3}, {4, 1, 6, 100},
          {4, 63, B, B}, {5, 0, 2, 4}, {5, 1, 7, 200}, {5, 2, B, B}, {0, 0, B, B}}},
        {Geo::Large16,
         {{2, 0, 0, B}, {2, 1, 5, 300}, {4, 0, 1, 3}, {4, 1, 6, 100}, {5, 0, 2, 4},
          {5, 1, 7, 200}, {5, 9, B, B}}},
    };
    for (const Case& c : cases) {
        Rig r(c.g);
        ASSERT_TRUE(r.Build());
        const std::vector<Bytes> want = r.Expected(false);
        const Geometry x = r.h.geometry();
        bbm::PageBuffers compose, blank, bms;
        ASSERT_TRUE(compose.AllocateFromHeap(x.page_bytes(), 4, 0x00));
        ASSERT_TRUE(blank.AllocateFromHeap(x.page_bytes(), 1));
        ASSERT_TRUE(bms.AllocateFromHeap(528, 1, 0x00));
        // Socket 0's set is built; socket 1's is not and gets nothing.
        const bbm::StXsrServeSources src = {&r.set, 0x1, blank.Buffer(0), bms.Buffer(0), &compose};
        const bbm::StXsrServeTable* t = bbm::StXsrServeTableOf(*r.m);
        ASSERT_NE(t, nullptr);
        auto half = [&](int v) {
            if (v == B) return Bytes(528, 0xFF);
            if (v >= 100) return stxsrref::Bms(v, c.g, false);
            return want[static_cast<std::size_t>(v)];
        };
        for (const Row& row : c.rows) {
            DATA_MODE_E mode = DATA_MODE_SET;
            u8* bufs[4] = {};
            EXPECT_EQ(bbm::ServeStXsrPage(*r.m, t, row.k, row.page, src, mode, bufs), 0);
            const std::string at = std::string(Name(c.g)) + " k " + std::to_string(row.k) +
                                   " page " + std::to_string(row.page);
            if (row.a == B && row.b == B) {
                EXPECT_EQ(mode, DATA_MODE_GANG) << at;
                EXPECT_EQ(bufs[0], blank.Buffer(0)) << at;
                continue;
            }
            ASSERT_EQ(mode, DATA_MODE_SET) << at;
            ASSERT_NE(bufs[0], nullptr) << at;
            EXPECT_EQ(bufs[1], nullptr) << at;
            const Bytes got(bufs[0], bufs[0] + x.page_bytes());
            EXPECT_EQ(got, stxsrref::Compose(half(row.a), half(row.b), x.main_bytes(), x.page_bytes())) << at;
        }
    }
}

}  // namespace
