// The padded 1024-block zone skips "SKIP CUSTOMER TYPE1" and "SKIP CUSTOMER TYPE3": the
// padding deselection, the layouts with bad blocks, the translation-time failure of a zone
// that overflows (host accepting and refusing), the power-up checks, the system area read
// from the image with its checks, and the device sizes the layouts serve.
#include <gtest/gtest.h>

#include "BBMgr_PENMAN1.h"
#include "BBMgr_PENMAN3.h"
#include "ZonedTestUtil.h"

using harness::SchemeHarness;
using namespace zonetest;

namespace {

const char* const kFile1 = "..\\BBMgr_PENMAN1.cpp";
const char* const kFile3 = "..\\BBMgr_PENMAN3.cpp";

// The zones of a device of n blocks (a multiple of 1024): 1001 data blocks in zone 0, 1000 in
// every other; with a system area of `sys` blocks the top zone ends below it.
std::vector<Zone> KiloZones(u32 n, u32 sys = 0, bool system_area = false) {
    std::vector<Zone> z = {{0, 1023, 1001}};
    for (u32 k = 1024; k < n; k += 1024) z.push_back({k, k + 1023, 1000});
    if (system_area) {
        z.back() = {n - 1024, n - sys - 1, 1000 - sys};
        if (sys) z.push_back({n - sys, n - 1, sys});
    }
    return z;
}

std::vector<u32> Blocks(u32 first, u32 last) {
    std::vector<u32> v;
    for (u32 b = first; b <= last; ++b) v.push_back(b);
    return v;
}

std::set<u32> BlockRun(u32 first, u32 count) {
    std::set<u32> s;
    for (u32 i = 0; i < count; ++i) s.insert(first + i);
    return s;
}

// An image whose page 1 carries `text` at bytes 4 to 7 (one page per block: page 1 is image
// block 1), random main areas over its first blocks.
std::vector<std::uint8_t> SysImage(const harness::Geometry& g, const char* text) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(8) * g.block_bytes(), 0xFF);
    for (std::size_t i = 0; i < img.size(); ++i)
        if (i % g.page_bytes() < g.main_bytes()) img[i] = static_cast<std::uint8_t>(i * 31 + 7);
    for (int i = 0; i < 4; ++i) img[g.page_bytes() + 4 + i] = static_cast<std::uint8_t>(text[i]);
    return img;
}

}  // namespace

// ------------------------------------------------------------------ SKIP CUSTOMER TYPE1

// No bad blocks on 4096 blocks: 1001-1023, 2024-2047, 3048-3071 and 4072-4095 out of the
// selection (ascending, one commit); every other block on itself. Then bad blocks at a zone
// start, in padding and in runs: each data block on the good block of its zone computed here.
TEST(Penman1, SelectionAndLayouts) {
    TraceHost th;
    SchemeHarness ht(Device());
    BadBlockMgr* t = MakeTraced(ht, th, BBMgr_PENMAN1::Construct);
    t->NewDevicesNotify();
    EXPECT_FALSE(t->BadBlocksReadNotify());
    std::vector<u32> pad = Blocks(1001, 1023);
    for (u32 k = 2; k <= 4; ++k)
        for (u32 b : Blocks(1024 * k - 24, 1024 * k - 1)) pad.push_back(b);
    EXPECT_EQ(th.trace, DeselectTrace(pad));
    EXPECT_EQ(PaddingBlocks(KiloZones(4096)), pad);
    t->DeleteObj();

    const std::vector<std::vector<std::set<u32>>> cases = {
        {},
        {BlockRun(1024, 24), {1001, 1010, 2030}, BlockRun(3000, 20), {1, 2048, 3072}},
    };
    for (const auto& bad : cases) {
        SchemeHarness h(Device());
        h.set_random_image(3, 4096);
        SetBad(h, bad);
        BadBlockMgr* m = Make(h, 0x2au);
        EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
        EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
        ASSERT_FALSE(h.power_up());
        h.program();
        ExpectZoneLayout(h, KiloZones(4096), bad);
        if (!bad.empty()) {
            // The Part's example: 24 bad blocks at 1024-1047 on socket 0.
            EXPECT_EQ(h.translation()[1024][0], 1048u);
            EXPECT_EQ(h.translation()[1999][0], 2023u);
        }
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.host().miscompares().empty());
        EXPECT_EQ(harness::DestroyLines(h), (std::vector<std::string>{"BadBlockMgr: dtor"}));
    }
}

// A 25th and a 26th bad block in zone 1 of socket 2 push its last two data blocks, 2022 and
// 2023, past the zone: the socket fails at the first of them with data 0 and is not reported
// again; with the failure refused, error 40 follows each report and the blocks still get no
// block. (The Part's example has the 25th bad block fail logical 1999, which its own skip
// puts on 2024, a padding block inside the zone: the skip rule holds, and the failure falls
// on the last data block.)
TEST(Penman1, ZoneOverflowAtTranslation) {
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(Device());
        h.set_random_image(5, 4096);
        SetBad(h, {{}, {}, BlockRun(1024, 26)});
        Make(h, 0x2au);
        ASSERT_FALSE(h.power_up());
        h.host().set_miscompare_answer(accept);
        h.host().clear_event_log();
        h.program();
        EXPECT_EQ(h.translation()[1999][2], 2025u);
        EXPECT_EQ(h.translation()[2021][2], 2047u);
        EXPECT_EQ(h.translation()[2022][2], BB_NO_BLOCK);
        EXPECT_EQ(h.translation()[2023][2], BB_NO_BLOCK);
        std::vector<std::string> lines = {"translated error blk = 2022, skt = 2 \n"};
        std::vector<std::pair<unsigned, unsigned>> reports = {{4, 0}};
        std::vector<std::pair<u32, std::string>> errors;
        if (!accept) {
            lines.push_back("translated error blk = 2023, skt = 2 \n");
            reports.push_back({4, 0});
            errors.assign(2, {40, "too many bad block"});
        }
        EXPECT_EQ(h.host().event_log(), lines);
        EXPECT_EQ(Reports(h.host()), reports);
        EXPECT_EQ(Errors(h.host()), errors);
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile1);
        EXPECT_EQ(h.device(2).pages.count({2048, 0}), accept ? 0u : 1u);
        harness::ExpectPlacementSound(h);
    }
}

// A padding block asked for directly is skipped inside its zone without a check; pushed past
// the zone it gets no block, silently.
TEST(Penman1, PaddingTranslation) {
    SchemeHarness h(Device());
    SetBad(h,
           {{1005},
            {1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023}});
    BadBlockMgr* m = Make(h, 0x2au);
    ASSERT_FALSE(h.power_up());
    h.host().clear_event_log();
    u32 phys[4];
    h.host().call([&] { m->BlockNumTranslate(1010, phys); });
    EXPECT_EQ(phys[0], 1011u);
    EXPECT_EQ(phys[1], BB_NO_BLOCK);
    EXPECT_EQ(phys[2], 1010u);
    EXPECT_TRUE(h.host().event_log().empty());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty());
}

// Block 0 bad: the framework's line, then the scheme's with data 0. More bad blocks than 24
// per zone (96 on 4096 blocks): the count line with data 1; exactly 96 passes.
TEST(Penman1, PowerUpChecks) {
    SchemeHarness h(Device(4096, 120));
    std::set<u32> many;
    for (u32 i = 0; i < 97; ++i) many.insert(100 + 40 * i);
    std::set<u32> limit(many.begin(), std::prev(many.end()));
    SetBad(h, {{0, 9}, many, limit});
    Make(h, 0x2au);
    h.host().clear_event_log();
    ASSERT_FALSE(h.power_up());
    EXPECT_EQ(SchemeLines(h.host()),
              (std::vector<std::string>{"Block 0 is bad on Skt4",
                                        "Both blocks for map table are bad on DUT1",
                                        "too many bad block, 97 bad block in socket 3 \n"}));
    EXPECT_EQ(Reports(h.host()),
              (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {1, 0}, {2, 1}}));
}

// Devices that are not whole zones: fewer than 1024 blocks refuse; a last zone cut short is
// all data, without padding, and a block pushed past the device end fails its socket.
TEST(Penman1, DeviceSizes) {
    {
        SchemeHarness h(Device(1023));
        BadBlockMgr* m = Make(h, 0x2au);
        EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>{
                                        {552, "Zone layout needs 1024 blocks, device has 1023"}}));
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    }
    SchemeHarness h(Device(2500));
    h.set_random_image(9, 2500);
    const std::vector<std::set<u32>> bad = {{2499}, {2048, 2100}};
    SetBad(h, bad);
    Make(h, 0x2au);
    ASSERT_FALSE(h.power_up());
    std::vector<u32> pad = Blocks(1001, 1023);
    for (u32 b : Blocks(2024, 2047)) pad.push_back(b);
    for (u32 b = 0; b < 2500; ++b)
        EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, b),
                  !std::binary_search(pad.begin(), pad.end(), b))
            << b;
    h.host().clear_event_log();
    h.program();
    // Socket 1's two bad blocks in the last zone push its last two blocks out; socket 0's
    // one its last.
    EXPECT_EQ(h.host().event_log(),
              (std::vector<std::string>{"translated error blk = 2498, skt = 1 \n",
                                        "translated error blk = 2499, skt = 0 \n"}));
    EXPECT_EQ(h.translation()[2499][0], BB_NO_BLOCK);
    EXPECT_EQ(h.translation()[2498][0], 2498u);
    EXPECT_EQ(h.translation()[2497][1], 2499u);
    EXPECT_EQ(h.translation()[2498][1], BB_NO_BLOCK);
    EXPECT_TRUE(h.host().errors().empty());
    harness::ExpectPlacementSound(h);
}

// ------------------------------------------------------------------ SKIP CUSTOMER TYPE3

// "0008" on 4096 blocks: 1001-1023, 2024-2047, 3048-3071 and 4064-4087 out of the selection,
// 4088-4095 (the system area) in; the layout with bad blocks at a zone start, in padding and
// 24 in the top zone's data, which then fills its padding and stops below the system area.
TEST(Penman3, SystemAreaLayout) {
    const harness::Geometry g = Device();
    TraceHost th;
    SchemeHarness ht(g);
    th.set_image(SysImage(g, "0008"), 4096 * g.block_bytes());
    th.set_window(256, g.block_bytes());
    BadBlockMgr* t = MakeTraced(ht, th, BBMgr_PENMAN3::Construct);
    t->NewDevicesNotify();
    EXPECT_FALSE(t->BadBlocksReadNotify());
    std::vector<u32> pad = Blocks(1001, 1023);
    for (u32 b : Blocks(2024, 2047)) pad.push_back(b);
    for (u32 b : Blocks(3048, 3071)) pad.push_back(b);
    for (u32 b : Blocks(4064, 4087)) pad.push_back(b);
    EXPECT_EQ(th.trace, DeselectTrace(pad));
    EXPECT_EQ(PaddingBlocks(KiloZones(4096, 8, true)), pad);
    EXPECT_EQ(static_cast<BBMgr_PENMAN3*>(t)->m_sys_blocks, 8u);
    EXPECT_TRUE(th.errors().empty());
    t->DeleteObj();

    SchemeHarness h(g);
    h.set_image(SysImage(g, "0008"));
    const std::vector<std::set<u32>> bad = {BlockRun(3072, 24), {1001, 2048}, {4070, 4087}};
    SetBad(h, bad);
    Make(h, 0x60u);
    ASSERT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    h.program();
    ExpectZoneLayout(h, KiloZones(4096, 8, true), bad);
    EXPECT_EQ(h.translation()[4063][0], 4087u);
    for (u32 b = 4088; b < 4096; ++b) EXPECT_EQ(h.translation()[b][0], b);
    EXPECT_TRUE(h.host().errors().empty());
}

// Blocks past the 1000th of their zone stay where they are on every socket, bad or not.
TEST(Penman3, BlocksPastThe1000thStay) {
    const harness::Geometry g = Device();
    SchemeHarness h(g);
    h.set_image(SysImage(g, "0008"));
    SetBad(h, {{1001, 1010}, BlockRun(990, 40), {1023}, {2030}});
    BadBlockMgr* m = Make(h, 0x60u);
    h.host().set_miscompare_answer(false);
    h.power_up();
    h.host().clear_errors();
    for (u32 l = 1001; l <= 1023; ++l) {
        u32 phys[4];
        h.host().call([&] { m->BlockNumTranslate(l, phys); });
        for (u32 p : phys) EXPECT_EQ(p, l);
    }
    for (u32 l : {2025u, 4073u, 4090u}) {
        u32 phys[4];
        h.host().call([&] { m->BlockNumTranslate(l, phys); });
        for (u32 p : phys) EXPECT_EQ(p, l);
    }
    EXPECT_TRUE(h.host().errors().empty());
}

// The value at image page 1 bytes 4 to 7, a hexadecimal number up to the first other
// character: from 0 to 1000 it sets the system area; above, or without the bytes in the
// window, the scheme is refused with 553 "can't get image buffer".
TEST(Penman3, SystemAreaValue) {
    struct Case {
        const char* text;
        bool ok;
        u32 sys;
    } cases[] = {{"0008", true, 8},    {"0010", true, 16}, {"8zzz", true, 8},  {"zzzz", true, 0},
                 {"03E8", true, 1000}, {"03e9", false, 0}, {"FFFF", false, 0}, {"1000", false, 0}};
    const harness::Geometry g = Device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(g);
        h.set_image(SysImage(g, c.text));
        BadBlockMgr* m = Make(h, 0x60u);
        h.host().clear_event_log();
        ASSERT_FALSE(h.power_up());
        if (!c.ok) {
            ASSERT_EQ(Errors(h.host()),
                      (std::vector<std::pair<u32, std::string>>{{553, "can't get image buffer"}}));
            EXPECT_EQ(h.host().errors()[0].file, kFile3);
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            EXPECT_EQ(CountLogged(h.host(), "can't get image buffer on Skt1"), 1u);
            EXPECT_EQ(h.host().active_mask(), 0u);
            EXPECT_EQ(h.host().block_select_changes().size(), 0u);
            continue;
        }
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(static_cast<BBMgr_PENMAN3*>(m)->m_sys_blocks, c.sys);
        for (u32 b = 3072; b < 4096; ++b) {
            const bool padding = b >= 4096 - c.sys - 24 && b < 4096 - c.sys;
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), !padding) << b;
        }
    }
    // A window that ends before byte 8 of page 1.
    SchemeHarness h(g);
    const std::vector<std::uint8_t> img = SysImage(g, "0008");
    h.host().set_image(img.data(), 530, 530);
    h.host().set_window(1, g.block_bytes());
    Make(h, 0x60u);
    h.power_up();
    EXPECT_EQ(Errors(h.host()),
              (std::vector<std::pair<u32, std::string>>{{553, "can't get image buffer"}}));
}

// A bad system block fails its socket (data 0); so do 25 bad blocks in the top zone, whose
// data would reach the system area, 25 in zone 1 and 24 in zone 0 (23 spares), each zone
// pushed past its end (data 1). The translation past a zone gives no block, and error 40
// only for a socket the host kept.
TEST(Penman3, SystemBlocksAndZoneRoom) {
    const harness::Geometry g = Device(4096, 120);
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(g);
        h.set_image(SysImage(g, "0008"));
        SetBad(h, {BlockRun(3100, 25), {4090, 4095}, BlockRun(1024, 25), BlockRun(1, 24)});
        BadBlockMgr* m = Make(h, 0x60u);
        h.host().set_miscompare_answer(accept);
        h.host().clear_event_log();
        EXPECT_EQ(h.power_up(), !accept);
        EXPECT_EQ(
            SchemeLines(h.host()),
            (std::vector<std::string>{"system block is bad on DUT2", "system block is bad on DUT2",
                                      "system block is bad on DUT1",
                                      "too many bad block, 25 bad block in socket 2 \n",
                                      "too many bad block, 24 bad block in socket 1 \n"}));
        EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{
                                         {2, 0}, {2, 0}, {1, 1}, {4, 1}, {8, 1}}));
        h.host().clear_errors();
        u32 top[4], z1[4];
        h.host().call([&] { m->BlockNumTranslate(4063, top); });
        h.host().call([&] { m->BlockNumTranslate(2023, z1); });
        EXPECT_EQ(top[0], BB_NO_BLOCK);
        EXPECT_EQ(top[1], 4063u);
        EXPECT_EQ(z1[2], BB_NO_BLOCK);
        EXPECT_EQ(z1[3], 2023u);
        const std::vector<std::pair<u32, std::string>> raised =
            accept ? std::vector<std::pair<u32, std::string>>{}
                   : std::vector<std::pair<u32, std::string>>(2, {40, "too many bad block"});
        EXPECT_EQ(Errors(h.host()), raised);
    }
}

// Devices that are not at least two whole zones refuse; 2048 blocks is zone 0 and the top.
TEST(Penman3, DeviceSizes) {
    struct Case {
        u32 blocks;
        const char* error;
    } cases[] = {{1024, "Zone layout needs 2048 blocks, device has 1024"},
                 {3000, "Zone layout does not fit a device of 3000 blocks"},
                 {2048, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        const harness::Geometry g = Device(c.blocks);
        SchemeHarness h(g);
        h.set_image(SysImage(g, "0004"));
        BadBlockMgr* m = Make(h, 0x60u);
        if (c.error) {
            EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>{{552, c.error}}));
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            continue;
        }
        ASSERT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().errors().empty());
        for (u32 b = 0; b < 2048; ++b) {
            const bool padding = (b >= 1001 && b <= 1023) || (b >= 2020 && b <= 2043);
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), !padding) << b;
        }
    }
}
