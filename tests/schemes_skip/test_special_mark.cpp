// Skip schemes with a special mark record: the fixed records of "Skip with Specail Bad Block
// flag", the two "Centrality Skip" rows and "Magellan Navigation large blocks", the records
// built from the host's settings by "Skip with Specail Bad Block Mark" and "...Mark2", their
// refusals, their placement and the wait of Mark2 after every page.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Centrality.h"
#include "BBMgr_Magellan_Nav_Skip.h"
#include "BBMgr_SAM_BSP_Custom.h"
#include "BBMgr_Skip_BBMark.h"
#include "BBMgr_Skip_BBMark2.h"
#include "BBMgr_Skip_BBflag.h"
#include "SimMap.h"
#include "SkipTestUtil.h"
#include "hw.h"

using harness::Geometry;
using harness::SchemeHarness;
using skiptest::RefSkip;
using harness::SmallDevice;
using skiptest::Small16;

namespace {

const char* const kOffset = "Bad Block Marker Offset";
const char* const kMasks = "Bad Block Mark Masks";

std::vector<u16> RecordOf(BadBlockMgr* m, std::size_t entries) {
    const u16* r = m->GetSpecialBBmark();
    if (!r) return {};
    return std::vector<u16>(r, r + entries);
}

// A record of `entries` entries, all 0 but those given.
std::vector<u16> Record(std::size_t entries, const std::map<u32, u16>& codes) {
    std::vector<u16> r(entries, 0);
    for (const auto& c : codes) r[c.first] = c.second;
    return r;
}

}  // namespace

// ------------------------------------------------------------------ fixed records

TEST(FixedMarkRecords, RecordsPerSchemeAndBusWidth) {
    struct Case {
        std::uint32_t id;
        std::uint8_t width;
        std::uint32_t bytes;
        std::vector<u16> record;
    } cases[] = {
        {0x47, 8, 18, {0, 0, 0, 0, 3, 3, 15}},          {0x47, 16, 18, {0, 0, 0, 0, 1, 1, 15}},
        {0x50, 8, 18, {0, 0, 0, 0, 3, 3, 15}},          {0x50, 16, 18, {0, 0, 0, 0, 3, 1, 15}},
        {0x6d, 8, 18, {0, 0, 0, 0, 3, 3, 15}},          {0x6d, 16, 18, {0, 0, 0, 0, 3, 1, 15}},
        {0x96, 8, 128, Record(64, {{5, 3}, {63, 15}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << std::hex << c.id << " width " << std::dec << int(c.width));
        SchemeHarness h(c.width == 8 ? SmallDevice(16, 2, 1) : Small16(16, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->HasSpecialBBmark());  // nothing before Initialize
        const std::size_t live = h.host().live_blocks();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(m->HasSpecialBBmark());
        ASSERT_NE(m->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(h.host().live_blocks(), live + 1);
        EXPECT_EQ(h.host().block_size(m->GetSpecialBBmark()), c.bytes);
        EXPECT_EQ(RecordOf(m, c.record.size()), c.record);
        EXPECT_EQ(m->m_initialized, 1);

        // A second Initialize keeps the first record and takes nothing.
        u16* first = m->GetSpecialBBmark();
        const std::uint64_t calls = h.host().alloc_calls();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->GetSpecialBBmark(), first);
        EXPECT_EQ(h.host().alloc_calls(), calls);
        EXPECT_EQ(RecordOf(m, c.record.size()), c.record);

        // The record goes back to the host with the scheme.
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
    }
}

TEST(FixedMarkRecords, DestructorLines) {
    struct Case {
        std::uint32_t id;
        const char* line;
    } cases[] = {{0x47, "BBMgr_Skip_BBFlag: dtor"}, {0x50, "BBMgr_Centrality: dtor"},
                 {0x6d, "BBMgr_SAM_BSPC: dtor"},    {0x96, "BBMgr_Magellan_Nav_Skip: dtor"},
                 {0x3c, "BBMgr_Skip_BBMark: dtor"}, {0x90, "BBMgr_Skip_BBMark2: dtor"}};
    for (const Case& c : cases) {
        SchemeHarness h(SmallDevice(16, 2, 1));
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kOffset, 3);
        ASSERT_NE(h.construct_by_id(c.id), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{c.line, "BadBlockMgr: dtor"}));
    }
}

// "Magellan Navigation large blocks" serves 8-bit devices only: on a 16-bit bus its error,
// the framework's Initialize all the same, and the scheme refused.
TEST(FixedMarkRecords, MagellanRefusesA16BitBus) {
    SchemeHarness h(Small16(16, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    BadBlockMgr* m = h.construct_by_id(0x96);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 553, "..\\BBMgr_Magellan_Nav_Skip.cpp",
                          "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(m->m_initialized, 1);
    EXPECT_NE(m->m_bad_blk_list_p[0], nullptr);
    skiptest::ExpectRefused(h, "device data width specified niether 16 nor 8!?");
}

// Without host memory for the record: error 553, no record (the algorithm's own mark test
// applies), and the scheme places the image as usual.
TEST(FixedMarkRecords, NoMemoryForTheRecord) {
    for (std::uint32_t id : {0x47u, 0x50u, 0x6du, 0x96u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.set_bad_blocks(1, {0, 7});
        BadBlockMgr* m = h.construct_by_id(id);
        ASSERT_NE(m, nullptr);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 1);
        ASSERT_TRUE(h.initialize());
        const char* file = id == 0x47   ? "..\\BBMgr_Skip_BBflag.cpp"
                           : id == 0x50 ? "..\\BBMgr_Centrality.cpp"
                           : id == 0x6d ? "..\\BBMgr_SAM_BSP_Custom.cpp"
                                        : "..\\BBMgr_Magellan_Nav_Skip.cpp";
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, file, "memory not available");
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(m->NumBlocksProgGet(), 29u);
        h.power_up();
        ASSERT_TRUE(h.program());
        skiptest::ExpectPlacement(h, 29, [](unsigned, u32 l) { return l; });
    }
}

// The four fixed-record schemes place with the skip rule from block 0 (block 0 bad: logical 0
// on block 1, the framework fails that socket); the three with the appended form also from a
// start block.
TEST(FixedMarkRecords, SkipPlacement) {
    const std::vector<std::vector<u32>> bad = {{5, 6, 7}, {0}, {}, {28, 29, 30}};
    for (std::uint32_t id : {0x47u, 0x50u, 0x6du, 0x96u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
        BadBlockMgr* m = h.construct_by_id(id);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(h.host().event_log().back(), "Block 0 is bad on Skt3");
        u32 phys[4] = {};
        m->BlockNumTranslate(0, phys);
        EXPECT_EQ(phys[1], 1u);
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.active_at_program(), 0xD);
        skiptest::ExpectPlacement(h, 29, [&](unsigned s, u32 l) {
            return RefSkip(bad[s], l, 0, 32);
        });
        EXPECT_TRUE(h.host().errors().empty());
    }
    SchemeHarness h(SmallDevice(32, 3, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.set_bad_blocks(0, {3, 4});
    h.construct_by_id(0x50);
    ASSERT_TRUE(h.initialize());
    h.power_up();
    auto* c = dynamic_cast<BBMgr_Centrality*>(h.scheme());
    ASSERT_NE(c, nullptr);
    u32 phys[4] = {};
    c->BlockNumTranslate(3, phys, 4);
    EXPECT_EQ(phys[0], 3u);
    c->BlockNumTranslate(4, phys, 4);
    EXPECT_EQ(phys[0], 5u);
    c->BlockNumTranslate(31, phys, 0);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 0, 40, "..\\BBMgr_Centrality.cpp", nullptr);
}

// ------------------------------------------------------------------ records from settings

struct SettingCase {
    std::uint8_t width;
    std::uint32_t spare;  // spare words per page
    bool haveP;
    std::uint32_t p;
    bool haveM;
    std::uint32_t m;
    std::map<u32, u16> codes;  // expected non-zero entries; empty: refused
    const char* refusal;       // the error's text when refused
};

Geometry SettingGeometry(const SettingCase& c) {
    Geometry g = c.width == 8 ? SmallDevice(16, 2, 1) : Small16(16, 2);
    g.spare_words = c.spare;
    return g;
}

void RunSettingCase(std::uint32_t id, const char* file, std::size_t entries, const SettingCase& c) {
    SCOPED_TRACE(::testing::Message() << "width " << int(c.width) << " spare " << c.spare << " P "
                                      << (c.haveP ? std::to_string(c.p) : "-") << " M "
                                      << (c.haveM ? std::to_string(c.m) : "-"));
    SchemeHarness h(SettingGeometry(c));
    h.set_random_image(1, h.geometry().image_blocks);
    if (c.haveP) h.host().set_param(kOffset, c.p);
    if (c.haveM) h.host().set_param(kMasks, c.m);
    BadBlockMgr* m = h.construct_by_id(id);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(h.initialize());
    if (!c.refusal) {
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(m->HasSpecialBBmark());
        EXPECT_EQ(h.host().block_size(m->GetSpecialBBmark()), 2 * entries);
        EXPECT_EQ(RecordOf(m, entries), Record(entries, c.codes));
        EXPECT_EQ(m->NumBlocksProgGet(), 14u);
        return;
    }
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 553, file, c.refusal);
    skiptest::ExpectRefused(h, c.refusal);
}

TEST(SettingMarkRecords, SkipWithSpecailBadBlockMark) {
    const char* file = "..\\BBMgr_Skip_BBMark.cpp";
    const SettingCase cases[] = {
        // 8-bit: code 3 at 0, 5 and P, whatever the masks; P = 0 set twice.
        {8, 16, true, 0, false, 0, {{0, 3}, {5, 3}, {31, 15}}, nullptr},
        {8, 16, true, 2, true, 2, {{0, 3}, {2, 3}, {5, 3}, {31, 15}}, nullptr},  // P 1-4 kept
        {8, 16, true, 20, false, 0, {{0, 3}, {5, 3}, {20, 3}, {31, 15}}, nullptr},
        {8, 16, true, 30, true, 9, {{0, 3}, {5, 3}, {30, 3}, {31, 15}}, nullptr},
        // 16-bit: masks 0/1/2 -> codes 1/3/5; P 1-4 ends as 0.
        {16, 16, true, 7, true, 2, {{0, 5}, {5, 5}, {7, 5}, {31, 15}}, nullptr},
        {16, 16, true, 9, true, 0, {{0, 1}, {5, 1}, {9, 1}, {31, 15}}, nullptr},
        {16, 16, true, 6, false, 0, {{0, 1}, {5, 1}, {6, 1}, {31, 15}}, nullptr},
        {16, 16, true, 3, true, 1, {{0, 3}, {5, 3}, {31, 15}}, nullptr},
        // Refused: masks outside 0-2 on a 16-bit device, a position with no entry before the
        // end code, no position.
        {16, 16, true, 7, true, 3, {}, "Invalid setting for \"Bad Block Mark Masks\""},
        {8, 16, true, 31, false, 0, {}, "Invalid setting for \"Bad Block Marker Offset\""},
        {16, 16, true, 40, false, 0, {}, "Invalid setting for \"Bad Block Marker Offset\""},
        {8, 16, false, 0, true, 1, {}, "Missing parameter: Bad Block Marker Offset"},
    };
    for (const SettingCase& c : cases) RunSettingCase(0x3c, file, 32, c);
}

TEST(SettingMarkRecords, SkipWithSpecailBadBlockMark2) {
    const char* file = "..\\BBMgr_Skip_BBMark2.cpp";
    const SettingCase cases[] = {
        {8, 16, true, 0, false, 0, {{0, 3}, {5, 3}, {15, 15}}, nullptr},
        {8, 16, true, 9, true, 2, {{0, 3}, {5, 3}, {9, 3}, {15, 15}}, nullptr},
        {16, 16, true, 7, true, 3, {{0, 1}, {5, 1}, {7, 1}, {15, 15}}, nullptr},  // other: 1
        {16, 16, true, 2, true, 1, {{0, 3}, {5, 3}, {15, 15}}, nullptr},
        {16, 16, true, 8, true, 2, {{0, 5}, {5, 5}, {8, 5}, {15, 15}}, nullptr},
        {16, 16, true, 8, true, 0, {{0, 1}, {5, 1}, {8, 1}, {15, 15}}, nullptr},
        {8, 16, true, 16, false, 0, {}, "bad block mark offset is over a spare size"},
        {8, 16, true, 15, false, 0, {}, "Invalid setting for \"Bad Block Marker Offset\""},
        {16, 16, false, 0, false, 0, {}, "Missing parameter: Bad Block Marker Offset"},
    };
    for (const SettingCase& c : cases) RunSettingCase(0x90, file, 16, c);
    // One entry per spare word on a large-page device.
    RunSettingCase(0x90, file, 64,
                   {8, 64, true, 50, false, 0, {{0, 3}, {5, 3}, {50, 3}, {63, 15}}, nullptr});
}

TEST(SettingMarkRecords, Mark2DebugLineAndOnceOnly) {
    SchemeHarness h(SmallDevice(16, 2, 1));
    h.set_random_image(1, h.geometry().image_blocks);
    h.host().set_param(kOffset, 9);
    BadBlockMgr* m = h.construct_by_id(0x90);
    h.plat().clear_debug();
    ASSERT_TRUE(h.initialize());
    const auto& lines = h.plat().lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "spare size = 16, word = 1, bbmark = 9"),
              lines.end());
    u16* first = m->GetSpecialBBmark();
    h.host().set_param(kOffset, 3);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->GetSpecialBBmark(), first);
    EXPECT_EQ(first[9], 3);
    EXPECT_EQ(first[3], 0);
}

TEST(SettingMarkRecords, NoMemoryForTheRecord) {
    for (std::uint32_t id : {0x3cu, 0x90u}) {
        SchemeHarness h(SmallDevice(16, 2, 1));
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kOffset, 9);
        BadBlockMgr* m = h.construct_by_id(id);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 1);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].text, "memory not available");
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->NumBlocksProgGet(), 14u);
    }
}

TEST(SettingMarkRecords, SkipPlacement) {
    const std::vector<std::vector<u32>> bad = {{}, {2, 3}, {13, 14, 15}, {9}};
    for (std::uint32_t id : {0x3cu, 0x90u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SmallDevice(32, 3, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kOffset, 6);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
        ASSERT_NE(h.construct_by_id(id), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        ASSERT_TRUE(h.program());
        skiptest::ExpectPlacement(h, 29, [&](unsigned s, u32 l) {
            return RefSkip(bad[s], l, 0, 32);
        });
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// ------------------------------------------------------------------ Mark2's wait

// Every page Mark2 hands out costs a wait: 1 ms on FPGA version 0xF110, otherwise 6 ms.
TEST(SettingMarkRecords, Mark2WaitsAfterEveryPage) {
    struct Case {
        u32 version;
        u32 ms;
    } cases[] = {{0xF110, 1}, {0xF111, 6}, {0x0001F110, 1}, {0x0008, 6}};
    for (const Case& c : cases) {
        SchemeHarness h(SmallDevice(16, 2, 2));
        h.set_random_image(1, h.geometry().image_blocks);
        h.host().set_param(kOffset, 4);
        ASSERT_NE(h.construct_by_id(0x90), nullptr);
        ASSERT_TRUE(h.initialize());
        h.power_up();
        hw::wr32(sim::fpga_reg_addr(REG_FPGA_VER), c.version);
        const std::size_t before = h.rig.os.delays().size();
        ASSERT_TRUE(h.program());
        const std::vector<u32>& d = h.rig.os.delays();
        // 14 blocks of 2 pages.
        ASSERT_EQ(d.size() - before, 28u);
        for (std::size_t i = before; i < d.size(); ++i) EXPECT_EQ(d[i], c.ms) << c.version;
    }
}

// Outside the programmed blocks or pages: one error 40 from Mark2's file, no page, no wait.
TEST(SettingMarkRecords, Mark2PageOutsideTheJob) {
    SchemeHarness h(SmallDevice(16, 2, 2));
    h.set_random_image(1, h.geometry().image_blocks);
    h.host().set_param(kOffset, 4);
    BadBlockMgr* m = h.construct_by_id(0x90);
    ASSERT_TRUE(h.initialize());
    ImagePageInfo info = h.host().window_info(0, 16);
    for (std::pair<u32, u32> bp : {std::make_pair(14u, 0u), std::make_pair(0u, 2u)}) {
        h.host().clear_errors();
        const std::size_t before = h.rig.os.delays().size();
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {info.data_p, info.data_p, info.data_p, info.data_p};
        m->PageDataGet(bp.first, bp.second, mode, bufs, info);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 40, "..\\BBMgr_Skip_BBMark2.cpp", nullptr);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        for (u8* p : bufs) EXPECT_EQ(p, nullptr);
        EXPECT_EQ(h.rig.os.delays().size(), before);
    }
    // A page of the job: the framework's pointer into the window.
    DATA_MODE_E mode = DATA_MODE_SET;
    u8* bufs[4] = {};
    h.host().clear_errors();
    m->PageDataGet(13, 1, mode, bufs, info);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(mode, DATA_MODE_GANG);
    EXPECT_EQ(bufs[0], info.data_p + (13 * 2 + 1) * 528);
}
