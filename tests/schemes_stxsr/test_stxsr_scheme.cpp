// "ST8815 STM+XSR File System" (0x8f) through the scheme harness on its own geometry (2048 +
// 64-byte pages, 64 pages per block, on 8 and 16 bits): the partition settings and their job
// selection, every socket's map against the layout computed here, the socket failures, the
// control pages served per control block, the loader pointer rewrite with its ECC, the settings
// and devices it refuses, the lists sized from its limit, and one whole program pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_STM_XSR.h"
#include "SchemeTestUtil.h"
#include "StXsrLayoutRef.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using stxsrref::Bytes;
using Mode = sim::SimHost::ErrorMode;
using stxsrref::kNone;
using stxsrref::Layout;
using stxsrref::LayoutOf;
using stxsrref::Part;
using stxsrref::RefMap;
using stxsrref::Setting;

// The format's example on a 1024-block device: partition 0 (Start 0, Length 20), 1 (Start 24,
// Attribute 0x22, Length 100), 2 the RBA (928, 96), then the terminator.
const std::vector<Part> kParts = {
    {1, 0, 0, 20}, {2, 0x22, 24, 100}, {3, 0x30000000, 928, 96}, {4, 0, kNone, 0}};

Geometry Large(std::uint32_t blocks = 1024) { return Geometry::LargePage(blocks); }
Geometry Wide(std::uint32_t blocks = 1024) { return Geometry::Wide16(blocks); }

struct Rig {
    Rig(const Geometry& g, const std::vector<Part>& parts = kParts,
        const std::array<std::set<std::uint32_t>, 4>& bad = {}, int option = 0,
        const std::vector<std::string>& missing = {}, Mode mode = Mode::Return)
        : h(g), parts(parts), bad(bad) {
        sim::SimHost& host = h.host();
        host.set_option(8, option);
        host.set_error_mode(mode);
        for (unsigned i = 0; i < parts.size(); ++i) {
            const Part& p = parts[i];
            const std::pair<const char*, std::uint32_t> v[] = {
                {"ID", p.id}, {"Attribute", p.attribute}, {"Start", p.start}, {"Length", p.length}};
            for (const auto& f : v)
                if (std::find(missing.begin(), missing.end(), Setting(i, f.first)) == missing.end())
                    host.set_param(Setting(i, f.first), f.second);
        }
        for (unsigned s = 0; s < 4; ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        scheme = static_cast<BBMgr_STM_XSR*>(h.construct_by_id(0x8f));
    }
    std::uint32_t Phys(std::uint32_t L, unsigned s) {
        u32 phys[4];
        scheme->BlockNumTranslate(L, phys);
        return phys[s];
    }
    SchemeHarness h;
    std::vector<Part> parts;
    std::array<std::set<std::uint32_t>, 4> bad;
    BBMgr_STM_XSR* scheme = nullptr;
};

bool HasLine(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
}

TEST(StXsr, RegistryRow) {
    harness::ExpectRegistryRow(0x8f, "ST8815 STM+XSR File System", "..\\BBMgr_STM_XSR.cpp");
}

// The format's example: its values, lines, counts and job selection.
TEST(StXsr, PartitionsAndJobSelection) {
    Rig r(Large());
    ASSERT_NE(r.scheme, nullptr);
    r.h.plat().clear_debug();
    ASSERT_TRUE(r.h.initialize());
    BBMgr_STM_XSR& x = *r.scheme;
    EXPECT_FALSE(x.m_refusal.Refused()) << x.m_refusal.Reason();
    EXPECT_EQ(x.m_partition_num, 2);
    EXPECT_EQ(x.m_usRBAStartNo, 928u);
    EXPECT_EQ(x.m_usRBABlkAmount, 96u);
    EXPECT_EQ(x.m_UnlockedAreaStartBlk, 125u);
    EXPECT_EQ(x.m_usUBABlkAmount, 928u);
    EXPECT_EQ(x.m_End[0], 23u);
    const std::uint32_t ctrl[6] = {928, 929, 932, 933, 930, 931};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(x.m_ctrl_blk[j], ctrl[j]);
    EXPECT_EQ(x.m_max_bad_blocks, 90u);
    EXPECT_EQ(x.NumBlocksProgGet(), 1024u);
    EXPECT_EQ(x.NumBlocksReadGet(), 934u);
    const auto& lines = r.h.plat().lines();
    EXPECT_TRUE(HasLine(lines, "BBMgr_STM_XSR::Initialize "));
    EXPECT_TRUE(HasLine(lines, "BBMgr_STM_XSR::InitializePartInfo "));
    EXPECT_TRUE(HasLine(lines, "m_partition_num = 2, m_UnlockedAreaStartBlk = 125, m_usRBAStartNo = 928 "
                               "m_usRBABlkAmount = 96 "));
    // Program selection: 0 to 3 in, 20 to 23 out, the control blocks 928 to 933 in, the blocks
    // after them out; the erase selection and the rest as the host had them; one commit.
    const sim::SimHost& host = r.h.host();
    for (std::uint32_t b = 0; b < 1024; ++b) {
        const bool out = (b >= 20 && b <= 23) || b >= 934;
        EXPECT_EQ(host.selected(BLOCK_SELECT_PROG, b), !out) << b;
        EXPECT_TRUE(host.selected(BLOCK_SELECT_ERASE, b)) << b;
    }
    for (const auto& c : host.block_select_changes()) EXPECT_EQ(c.kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(host.commits(), 1u);
    EXPECT_EQ(harness::DestroyLines(r.h), std::vector<std::string>({"BBMgr_STM_XSR: dtor", "BadBlockMgr: dtor"}));
}

// Each socket's map from the format's edge cases, and the control pages each control block
// serves, on 8 bits and on 16 bits with and without the host's byte swap.
TEST(StXsr, MapsAndControlPages) {
    // Socket 0: 5 and 6 (logical 4, 5, 6 on 4, 7, 8). Socket 1: S and the last block (the bottom
    // control blocks on S + 1 to S + 4, the top ones on 1022 and 1021). Socket 2: Start[1] and
    // more of partition 1 on both sides of the unlocked start, and one in the RBA. Socket 3: none.
    const std::array<std::set<std::uint32_t>, 4> bad = {
        std::set<std::uint32_t>{5, 6}, std::set<std::uint32_t>{928, 1023},
        std::set<std::uint32_t>{24, 30, 130, 200, 950}, std::set<std::uint32_t>{}};
    struct Case {
        Geometry g;
        int option;
        stxsrref::Geo geo;
    };
    const Case cases[] = {{Large(), 0, stxsrref::Geo::Large8},
                          {Wide(), 0, stxsrref::Geo::Large16},
                          {Wide(), 1, stxsrref::Geo::Large16}};
    for (const Case& c : cases) {
        Rig r(c.g, kParts, bad, c.option);
        ASSERT_TRUE(r.h.initialize());
        EXPECT_FALSE(r.h.power_up());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const Layout l = LayoutOf(kParts, 1024);
        for (unsigned s = 0; s < 4; ++s) {
            const std::vector<std::uint32_t> want = RefMap(l, bad[s]);
            for (std::uint32_t L = 0; L < 1024; ++L) ASSERT_EQ(r.Phys(L, s), want[L]) << "socket " << s << " L " << L;
        }
        EXPECT_EQ(r.Phys(4, 0), 4u);
        EXPECT_EQ(r.Phys(5, 0), 7u);
        EXPECT_EQ(r.Phys(6, 0), 8u);
        for (std::uint32_t j = 0; j < 4; ++j) EXPECT_EQ(r.Phys(928 + j, 1), 929 + j);
        EXPECT_EQ(r.Phys(932, 1), 1022u);
        EXPECT_EQ(r.Phys(933, 1), 1021u);
        EXPECT_EQ(r.Phys(24, 2), 1021u);  // a bad Start[1] is replaced like any later block
        EXPECT_EQ(r.Phys(30, 2), 1020u);
        EXPECT_EQ(r.Phys(130, 2), 932u);
        EXPECT_EQ(r.Phys(200, 2), 933u);
        EXPECT_EQ(r.Phys(21, 3), kNone);  // the gap after partition 0's skip
        EXPECT_EQ(r.Phys(934, 3), kNone);

        // The control pages, as composed for each socket from its own set.
        const Geometry& g = r.h.geometry();
        for (unsigned s = 0; s < 4; ++s) {
            const std::vector<std::uint32_t> m = RefMap(l, bad[s]);
            stxsrref::Map map;
            for (std::uint32_t b = 0; b < 1024; ++b)
                if (m[b] != kNone) map[b] = m[b];
            using namespace stxsrref;
            auto fin = [&](Bytes p, int k) {
                Finish(p, c.geo, k, l.S, 1024, 64, c.option != 0);
                return p;
            };
            const Bytes b0 = fin(Header("ULOCKPCH", 1, m[l.S + 3]), 0);
            const Bytes b1 = fin(Header("LOCKPCHD", 1, m[l.S + 5]), 2);
            const Bytes b2 = fin(Header("LOCKPCHD", 2, m[l.S + 4]), 7);
            const Bytes b3 = fin(Partitions({{{1, 2, 0, 24}}, {{2, 1, 24, 100}}}), 1);
            const Bytes b4 = fin(Partitions({{{1, 0, 0, 24}}, {{2, 0x22, 24, 100}}}), 5);
            const Bytes b5 = fin(Table(1, bad[s], map, l.unlocked, l.S, l.S), 3);
            const Bytes b6 = fin(Table(1, bad[s], map, l.second, l.unlocked, l.S), 4);
            const Bytes b7 = fin(Table(2, bad[s], map, l.second, l.unlocked, l.S), 6);
            const Bytes blank(528, 0xFF);
            struct Served {
                std::uint32_t L, page;
                Bytes a, b;
            };
            const Served served[] = {
                {930, 0, b0, blank}, {930, 1, b5, Bms(300, c.geo, c.option != 0)},
                {932, 0, b1, b3},    {932, 1, b6, Bms(100, c.geo, c.option != 0)},
                {933, 0, b2, b4},    {933, 1, b7, Bms(200, c.geo, c.option != 0)},
            };
            for (const Served& v : served) {
                const harness::Delivery d = harness::Deliver(r.h, v.L, v.page);
                ASSERT_EQ(d.mode, DATA_MODE_SET);
                EXPECT_EQ(d.pages[s], Compose(v.a, v.b, g.main_bytes(), g.page_bytes()))
                    << "socket " << s << " L " << v.L << " page " << v.page << " option " << c.option;
            }
        }
        // The first, second and fourth bottom control blocks, and pages 2 on, are blank.
        for (const auto& lp : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                 {928, 0}, {929, 1}, {931, 0}, {930, 2}, {932, 63}, {933, 5}}) {
            const harness::Delivery d = harness::Deliver(r.h, lp.first, lp.second);
            EXPECT_EQ(d.mode, DATA_MODE_GANG);
            EXPECT_EQ(d.pages[0], Bytes(g.page_bytes(), 0xFF)) << lp.first << " page " << lp.second;
        }
    }
}

// The socket failures: a bad loader block; a partition 0 whose skip runs into partition 1
// (also when its last block lands on Start[1] - 1, as the format has it); too many listed
// blocks for the tables. A refused failure leaves that socket without a block.
TEST(StXsr, SocketFailures) {
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::set<std::uint32_t> bad;  // socket 1
        std::string line;
        bool accept;
    };
    std::vector<Part> big = kParts;
    big[2] = {3, 0x30000000, 800, 224};
    std::set<std::uint32_t> many;
    for (std::uint32_t b = 300; b < 428; ++b) many.insert(b);
    const Case cases[] = {
        {"bad loader block", kParts, {2}, "XLoader block are bad in socket 3 \n", true},
        {"partition 0 ends on Start[1] - 1", kParts, {5, 6, 7}, "too many bad block, 3 bad block in socket 3 \n", true},
        {"partition 0 reaches partition 1", kParts, {5, 6, 7, 8}, "too many bad block, 4 bad block in socket 3 \n", true},
        {"128 listed blocks", big, many, "Map table is too small for 128 blocks on DUT2 \n", true},
        {"bad loader block, refused", kParts, {3}, "XLoader block are bad in socket 3 \n", false},
        {"too many, refused", kParts, {5, 6, 7}, "too many bad block, 3 bad block in socket 3 \n", false},
    };
    for (const Case& c : cases) {
        Rig r(Large(), c.parts, {std::set<std::uint32_t>{}, c.bad, {}, {}});
        ASSERT_TRUE(r.h.initialize()) << c.what;
        r.h.host().set_miscompare_answer(c.accept);
        EXPECT_EQ(r.h.power_up(), !c.accept) << c.what;
        EXPECT_TRUE(HasLine(r.h.host().event_log(), c.line)) << c.what;
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>({2})) << c.what;
        // The other sockets are laid out all the same.
        EXPECT_EQ(r.Phys(5, 0), 5u) << c.what;
        EXPECT_EQ(r.Phys(c.parts[2].start + 4, 0), 1023u) << c.what;
        if (!c.accept) {
            for (std::uint32_t L : {0u, 5u, 100u, 932u}) EXPECT_EQ(r.Phys(L, 1), kNone) << c.what;
            EXPECT_TRUE(harness::Deliver(r.h, 932, 0).null[1]) << c.what;
        }
    }
    // With the skip reaching partition 1, the block that would land on it gets none.
    Rig r(Large(), kParts, {std::set<std::uint32_t>{5, 6, 7, 8}, {}, {}, {}});
    ASSERT_TRUE(r.h.initialize());
    r.h.power_up();
    EXPECT_EQ(r.Phys(19, 0), 23u);
    EXPECT_EQ(r.Phys(20, 0), kNone);
    EXPECT_EQ(r.Phys(24, 0), 24u);
}

// Page 1 of the loader blocks: the 16-bit words exchanged, block 0's word at 0x10 set to the
// block after partition 0's data, the pointer table rewritten to physical blocks, the loader
// ECC (the inverted 3-byte code of each sector at spare bytes 16i + 2), exchanged back.
TEST(StXsr, LoaderPointerRewrite) {
    const Geometry g = Large();
    const std::size_t page = g.page_bytes(), block = g.block_bytes();
    Bytes image(static_cast<std::size_t>(8) * block, 0xFF);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
    // A value as the loader reads it, after the exchange: image bytes b1 b0 b3 b2.
    auto put = [&](std::uint32_t L, std::uint32_t off, std::uint32_t v) {
        std::uint8_t* p = image.data() + L * block + page + off;
        p[0] = static_cast<std::uint8_t>(v >> 8);
        p[1] = static_cast<std::uint8_t>(v);
        p[2] = static_cast<std::uint8_t>(v >> 24);
        p[3] = static_cast<std::uint8_t>(v >> 16);
    };
    const std::uint32_t B = 0x20000, base = 0x800;
    // Block 0: a pointer into block 5 (shifted to 7 on socket 0), one past the map (kept, error
    // 40), then the end of the table (0) and an entry after it (kept).
    put(0, 0x10, 0x12345678);
    put(0, 0x100, 5 * B + 0x1234 - base);
    put(0, 0x120, 5000 * B);
    put(0, 0x140, 0);
    put(0, 0x160, 6 * B);
    // Block 1: the table begins with 0xFFFFFFFF: kept.
    put(1, 0x100, 0xFFFFFFFF);
    put(1, 0x120, 6 * B);
    // Block 2: a pointer into block 6 (8 on socket 0), counted from page 1 of block 2.
    put(2, 0x100, 6 * B + 0x40 - 2 * B - base);
    put(2, 0x120, 0xFFFFFFFF);

    Rig r(g, kParts, {std::set<std::uint32_t>{5, 6}, {}, {}, {}});
    r.h.set_image(image);
    ASSERT_TRUE(r.h.initialize());
    r.h.power_up();
    const Layout l = LayoutOf(kParts, 1024);

    auto expected = [&](std::uint32_t L, unsigned s) {
        const Bytes p(image.begin() + L * block + page, image.begin() + L * block + 2 * page);
        return stxsrref::LoaderPage(p, L, RefMap(l, r.bad[s]), l.length0);
    };
    for (std::uint32_t L : {0u, 1u, 2u}) {
        r.h.host().clear_errors();
        const harness::Delivery d = harness::Deliver(r.h, L, 1);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], expected(L, s)) << "L " << L << " socket " << s;
        // The pointer past the map raises 40 once per socket.
        EXPECT_EQ(r.h.host().errors().size(), L == 0 ? 4u : 0u) << L;
        for (const auto& e : r.h.host().errors()) EXPECT_EQ(e.code, 40u);
    }
    // The values themselves on socket 0: 0x10 holds map[20] = 22, the first pointer names block 7.
    const harness::Delivery d = harness::Deliver(r.h, 0, 1);
    Bytes p = d.pages[0];
    gbbm2ref::Swap16(p);
    EXPECT_EQ(p[0x10], 22);
    EXPECT_EQ(p[0x100] | p[0x101] << 8 | p[0x102] << 16 | p[0x103] << 24, static_cast<int>(7 * B + 0x1234 - base));
    // Other pages of the loader blocks are the image's.
    EXPECT_EQ(harness::Deliver(r.h, 0, 2).pages[0], harness::ImagePageBytes(r.h, 0, 2));
}

// Settings the layout cannot hold refuse the scheme with error 553, in both error modes.
TEST(StXsr, RefusedSettings) {
    struct Case {
        const char* what;
        std::vector<Part> parts;
        std::vector<std::string> missing;
        const char* text;
    };
    auto with = [](std::size_t i, Part p) {
        std::vector<Part> v = kParts;
        v[i] = p;
        return v;
    };
    std::vector<Part> sixteen;
    for (std::uint32_t i = 0; i < 16; ++i) sixteen.push_back({i, 0, i * 10, 5});
    const Case cases[] = {
        {"no RBA", with(2, {3, 0x22, 928, 96}), {}, "Invalid setting for \"ST770 Partition 2 Attribute\""},
        {"partition 0 ends the list", with(0, {1, 0, kNone, 20}), {}, "Invalid setting for \"ST770 Partition 0 Start\""},
        {"no end within 16", sixteen, {}, "Invalid setting for \"ST770 Partition 15 Start\""},
        {"RBA under 6", with(2, {3, 0x30000000, 1019, 5}), {}, "Invalid setting for \"ST770 Partition 2 Length\""},
        {"beyond 16 bits", with(1, {2, 0x22, 0x10000, 100}), {}, "Invalid setting for \"ST770 Partition 1 Start\""},
        {"partition 1 above the RBA", with(1, {2, 0, 990, 10}), {}, "Invalid setting for \"ST770 Partition 1 Start\""},
        {"missing setting", kParts, {"ST770 Partition 3 Length"}, "Missing parameter: ST770 Partition 3 Length"},
        {"RBA not at the end", with(2, {3, 0x30000000, 900, 96}), {}, "RBA area is not at the end of the device"},
    };
    for (const Case& c : cases)
        for (Mode mode : {Mode::Return, Mode::Throw}) {
            Rig r(Large(), c.parts, {}, 0, c.missing, mode);
            r.h.initialize();
            const auto& e = r.h.host().errors();
            ASSERT_FALSE(e.empty()) << c.what;
            EXPECT_EQ(e[0].code, 553u) << c.what;
            EXPECT_EQ(e[0].text, c.text) << c.what;
            EXPECT_TRUE(r.scheme->m_refusal.Refused()) << c.what;
            EXPECT_EQ(r.scheme->NumBlocksProgGet(), 0u) << c.what;
            // The refused scheme fails every socket after the power-up, its lists sized.
            r.h.host().clear_miscompares();
            r.h.power_up();
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>({1, 2, 4, 8})) << c.what;
        }
}

// Any other geometry is refused (this build's device among them): nothing counted, every
// active socket failed after the power-up with the reason.
TEST(StXsr, RefusedGeometries) {
    Geometry pages32 = Large();
    pages32.pages_per_block = 32;
    for (const Geometry& g : {Geometry::SmallPage(), pages32}) {
        Rig r(g);
        r.h.initialize();
        ASSERT_EQ(r.h.host().errors().size(), 1u);
        EXPECT_EQ(r.h.host().errors()[0].code, 552u);
        const std::string reason = r.h.host().errors()[0].text;
        EXPECT_NE(reason.find("2048 + 64"), std::string::npos) << reason;
        EXPECT_EQ(r.scheme->NumBlocksProgGet(), 0u);
        EXPECT_EQ(r.scheme->NumBlocksReadGet(), 0u);
        r.h.set_present(2, false);
        r.h.power_up();
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>({1, 2, 8}));
        EXPECT_TRUE(HasLine(r.h.host().event_log(), reason + " on Skt4"));
    }
    const std::string want = "Loader pages need 2048 + 64 bytes in 128 KiB blocks, device has 512 + 16 bytes in 16 KiB blocks";
    Rig r(Geometry::SmallPage());
    r.h.initialize();
    EXPECT_EQ(r.h.host().errors()[0].text, want);
}

// The lists hold the RBA's size less the six control blocks, plus one: a socket with more
// listed blocks is failed by the framework, and nothing is written past its list.
TEST(StXsr, ListsSizedFromTheRba) {
    std::set<std::uint32_t> bad;
    for (std::uint32_t b = 200; b < 295; ++b) bad.insert(b);  // 95 > 90
    Rig r(Large(), kParts, {bad, {}, {}, {}});
    ASSERT_TRUE(r.h.initialize());
    EXPECT_EQ(r.scheme->m_max_bad_blocks, 90u);
    EXPECT_EQ(r.scheme->m_bad_blk_capacity, 91u);
    r.h.power_up();
    EXPECT_LE(r.scheme->m_bad_blk_listed[0], 91u);
    const std::vector<unsigned> masks = harness::ReportMasks(r.h.host());
    EXPECT_TRUE(std::find(masks.begin(), masks.end(), 1u) != masks.end());
    EXPECT_EQ(r.Phys(5, 1), 5u);
}

// A whole program pass on a shortened device: the loader, partition 0's skip, partition 1 with
// its replacements and the control blocks on every socket, against the layout computed here.
TEST(StXsr, ProgramPass) {
    const std::vector<Part> parts = {
        {1, 0, 0, 8}, {2, 0x22, 12, 70}, {3, 0x30000000, 104, 24}, {4, 0, kNone, 0}};
    const std::array<std::set<std::uint32_t>, 4> bad = {
        std::set<std::uint32_t>{5, 20, 90}, std::set<std::uint32_t>{104, 127},
        std::set<std::uint32_t>{12, 100}, std::set<std::uint32_t>{}};
    Rig r(Large(128), parts, bad);
    r.h.set_random_image(7, 104);
    // The host's job: the loader, partition 0, part of partition 1 and the RBA; the scheme
    // changes it in Initialize.
    r.h.host().select_ranges(BLOCK_SELECT_PROG, {{0, 30}, {85, 127}});
    ASSERT_TRUE(r.h.initialize());
    EXPECT_FALSE(r.h.power_up());
    ASSERT_TRUE(r.h.program());
    const Layout l = LayoutOf(parts, 128);
    const Geometry& g = r.h.geometry();
    for (unsigned s = 0; s < 4; ++s) {
        const std::vector<std::uint32_t> m = RefMap(l, bad[s]);
        // The image blocks where the map puts them (page 1 of the loader blocks aside).
        for (std::uint32_t L : {4u, 5u, 7u, 8u, 12u, 20u, 29u, 90u, 100u, 103u}) {
            if (m[L] == kNone || !r.h.host().selected(BLOCK_SELECT_PROG, L)) continue;
            for (std::uint32_t p : {0u, 1u, 63u})
                EXPECT_EQ(harness::Written(r.h, s, m[L], p), harness::ImagePageBytes(r.h, L, p))
                    << "socket " << s << " L " << L << " page " << p;
        }
        // Nothing on a listed block, nothing past the control blocks.
        for (const auto& e : r.h.device(s).pages) {
            EXPECT_EQ(bad[s].count(e.first.first), 0u) << "socket " << s << " block " << e.first.first;
            EXPECT_LT(e.second.logical, l.S + 6) << "socket " << s;
        }
        // The control blocks' first pages: the UPCB header in the third bottom one, the LPCBs.
        const harness::PageBytes upcb = harness::Written(r.h, s, m[l.S + 2], 0);
        ASSERT_EQ(upcb.size(), g.page_bytes()) << s;
        EXPECT_EQ(std::string(upcb.begin(), upcb.begin() + 8), "ULOCKPCH");
        EXPECT_EQ(upcb[10] | upcb[11] << 8, static_cast<int>(m[l.S + 3]));
        const harness::PageBytes lpcb = harness::Written(r.h, s, m[l.S + 4], 0);
        EXPECT_EQ(std::string(lpcb.begin(), lpcb.begin() + 8), "LOCKPCHD");
        EXPECT_EQ(lpcb[10] | lpcb[11] << 8, static_cast<int>(m[l.S + 5]));
        EXPECT_EQ(std::string(lpcb.begin() + 1024, lpcb.begin() + 1032), "XSRPARTI");
        const harness::PageBytes lpcb2 = harness::Written(r.h, s, m[l.S + 5], 0);
        EXPECT_EQ(lpcb2[8], 2);
        EXPECT_EQ(lpcb2[10] | lpcb2[11] << 8, static_cast<int>(m[l.S + 4]));
    }
    // Socket 0's replacements in its locked table: block 20 (locked area) on the top cursor.
    const std::vector<std::uint32_t> m0 = RefMap(l, bad[0]);
    const harness::PageBytes table = harness::Written(r.h, 0, m0[l.S + 4], 1);
    EXPECT_EQ(table[4] | table[5] << 8, 20);
    EXPECT_EQ(table[6] | table[7] << 8, static_cast<int>(m0[20] - l.S));
    harness::ExpectPlacementSound(r.h);
}

}  // namespace

namespace {

// The scheme's own helpers: the loader's sector code (byte 3 = 0x01 gives A5 AA AA; a
// word-order slip would give AA AA AA) and its place in the spare area, the swaps by width.
TEST(StXsr, EccAndSwapHelpers) {
    Rig r(Large());
    ASSERT_TRUE(r.h.initialize());
    BBMgr_STM_XSR& x = *r.scheme;
    Bytes sector(512, 0x00);
    sector[3] = 0x01;
    std::uint8_t out[3] = {};
    x.GenSTEcc512(sector.data(), out);
    EXPECT_EQ(Bytes(out, out + 3), Bytes({0xA5, 0xAA, 0xAA}));
    // Four sectors: sector i's code at spare bytes 16i + 2 to 16i + 4, the rest 0xFF.
    Bytes page(2048 + 64, 0x00);
    page[3] = 0x01;           // sector 0: A5 AA AA
    page[512 + 0] = 0x01;     // sector 1: AA AA AA
    Bytes want(64, 0xFF);
    const std::uint8_t codes[4][3] = {{0xA5, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) want[16 * i + 2 + j] = codes[i][j];
    EXPECT_EQ(x.MakeSTMEcc(page.data(), page.data() + 2048), 0);
    EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), want);
    EXPECT_EQ(x.MakeSTMEcc(nullptr, page.data()), -1);

    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8};
    x.SwapEndianBuff(b.data(), 8, 2);
    EXPECT_EQ(b, Bytes({2, 1, 4, 3, 6, 5, 8, 7}));
    x.SwapEndianBuff(b.data(), 8, 4);
    EXPECT_EQ(b, Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
    x.SwapEndianBuff(b.data(), 8, 3);
    x.SwapEndianBuff(b.data(), 8, 8);
    EXPECT_EQ(b, Bytes({3, 4, 1, 2, 7, 8, 5, 6}));
    EXPECT_EQ(BBMgr_STM_XSR::SwapEndian(0x12345678u), 0x78563412u);
}

}  // namespace
