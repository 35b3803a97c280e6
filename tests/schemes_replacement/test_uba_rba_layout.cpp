// The UBA/RBA layout: the check series in their order and texts, the user-block count and the
// step over the RBA, the settings under both read policies, the placement of generated blocks,
// the translation and the job selection of generated blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "RbaRef.h"
#include "SchemeTestUtil.h"
#include "UbaRbaLayout.h"

namespace {

using Texts = std::vector<std::string>;
const char* const kFile = "..\\Layout.cpp";
const bbm::ErrorSite kSite = {kFile, 77};

struct Rig {
    explicit Rig(harness::Geometry g = harness::SmallDevice(4096, 80, 2)) : h(g) {
        m = h.construct(harness::BareScheme::Construct);
        EXPECT_TRUE(h.initialize());
        h.host().clear_errors();
        h.host().clear_event_log();
    }
    Texts ErrorTexts() {
        Texts t;
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, kFile);
            EXPECT_EQ(e.line, 77u);
            t.push_back(e.text);
        }
        return t;
    }
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

}  // namespace

// Both series in their order: every failing check raises its own error, then the scheme is
// refused; U only when all passed, and a U that would wrap is refused naming the UBA setting.
TEST(UbaRbaLayout, CheckSeries) {
    struct Case {
        const char* what;
        std::uint32_t dev, image, rba, rba_blocks, uba, unlocked;
        Texts rba_texts, gbbm_texts;
        std::uint32_t u;  // U when the RBA series passed
    };
    const std::string uBad = "Invalid setting for \"UBA area: Start block\"";
    const Case cases[] = {
        {"the RBA at the end, UBA from 0", 4096, 4096, 4056, 40, 0, 110, {}, {}, 4056},
        {"UBA below the RBA, image to the end: the RBA is stepped over", 4096, 4096, 100, 10, 0, 50,
         {}, {"RBA area is not at the end of the device"}, 4086},
        {"UBA right after the RBA", 4096, 4096, 100, 10, 110, 200, {},
         {"RBA area is not at the end of the device", "Start of second partition overlaps with RBA area"},
         3986},
        {"image larger than the device", 4096, 4097, 4056, 40, 0, 110,
         {"Image blks exceed device blks"}, {"Image blks exceed device blks"}, 0},
        {"UBA past the device, RBA past its end", 4096, 4096, 4090, 40, 5000, 6000,
         {"UBA area exceeds device size.", "RBA area exceeds device size."},
         {"UBA area exceeds device size.", "RBA area exceeds device size.",
          "RBA area is not at the end of the device",
          "Start of second partition overlaps with RBA area"},
         0},
        {"an RBA end that would wrap", 4096, 4096, 0xFFFFFFF0u, 0x20, 0, 10,
         {"RBA area exceeds device size."},
         {"RBA area exceeds device size.", "RBA area is not at the end of the device"}, 0},
        {"UBA at the RBA start", 4096, 4096, 4056, 40, 4056, 4060,
         {"UBA start block is in RBA area."},
         {"UBA start block is in RBA area.", "Start of second partition overlaps with RBA area"}, 0},
        {"UBA on the RBA's last block", 4096, 4096, 4056, 40, 4095, 4095,
         {"UBA start block is in RBA area."},
         {"UBA start block is in RBA area.", "Start of second partition overlaps with RBA area"}, 0},
        {"second partition below the UBA", 4096, 4096, 4056, 40, 20, 10, {},
         {"Start of second partition is below UBA start"}, 4036},
        {"an image smaller than the UBA start", 4096, 50, 4056, 40, 60, 70, {uBad}, {uBad}, 0},
        {"an image smaller than the RBA above the UBA", 4096, 5, 100, 10, 0, 50, {uBad},
         {"RBA area is not at the end of the device"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = harness::SmallDevice(c.dev, 80, 2);
        g.image_blocks = c.image;
        for (int series = 0; series < 2; ++series) {
            Rig r(g);
            bbm::UbaRbaLayout l;
            l.m_usRBAStartNo = c.rba;
            l.m_usRBABlkAmount = c.rba_blocks;
            l.m_usUBAStartNo = c.uba;
            bbm::SchemeRefusal refusal;
            const Texts& want = series == 0 ? c.rba_texts : c.gbbm_texts;
            const bool ok = l.RunChecks(*r.m, series == 0 ? bbm::kRbaChecks : bbm::kGbbmChecks,
                                        c.unlocked, refusal, kSite);
            EXPECT_EQ(r.ErrorTexts(), want) << (series == 0 ? "RBA series" : "GBBM series");
            EXPECT_EQ(ok, want.empty());
            EXPECT_EQ(refusal.Refused(), !want.empty());
            if (!want.empty()) {
                EXPECT_EQ(std::string(refusal.Reason()), want[0]);
            }
            if (series == 0 && ok) {
                EXPECT_EQ(l.m_usUBABlkAmount, c.u);
            }
        }
    }
}

// U and the step over the RBA, the format's worked examples among them.
TEST(UbaRbaLayout, UserBlocksAndTheStepOverTheRba) {
    struct Case {
        std::uint32_t image, uba, rba, rba_blocks, u;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;  // logical -> physical
    };
    const Case cases[] = {
        // UBA from 0, RBA at 100 (10 blocks): logical 99 on 99, 100 on 110.
        {4096, 0, 100, 10, 4086, {{0, 0}, {99, 99}, {100, 110}, {4085, 4095}}},
        // UBA above the RBA: no step.
        {4096, 200, 100, 10, 3896, {{0, 200}, {3895, 4095}}},
        // UBA right after the RBA.
        {4096, 110, 100, 10, 3986, {{0, 110}, {3985, 4095}}},
        // The RBA at the end, the UBA below it: U ends right below the RBA.
        {4096, 10, 4056, 40, 4046, {{0, 10}, {4045, 4055}}},
        {4096, 0, 0, 0, 4096, {{5, 5}}},
    };
    for (const Case& c : cases) {
        bbm::UbaRbaLayout l;
        l.m_usRBAStartNo = c.rba;
        l.m_usRBABlkAmount = c.rba_blocks;
        l.m_usUBAStartNo = c.uba;
        u32 u = 0;
        ASSERT_TRUE(l.UserBlockCount(c.image, &u));
        EXPECT_EQ(u, c.u) << c.uba << " " << c.rba;
        for (const auto& b : c.blocks) {
            EXPECT_EQ(l.UserBlock(b.first), b.second) << b.first;
            EXPECT_EQ(l.UserBlock(b.first), rbaref::UserBlock(c.uba, c.rba, c.rba_blocks, b.first));
        }
    }
    bbm::UbaRbaLayout wraps;
    wraps.m_usUBAStartNo = 10;
    wraps.m_usRBAStartNo = 20;
    wraps.m_usRBABlkAmount = 5;
    u32 u = 7;
    EXPECT_FALSE(wraps.UserBlockCount(14, &u));
    EXPECT_EQ(u, 7u);
    EXPECT_TRUE(wraps.UserBlockCount(15, &u));
    EXPECT_EQ(u, 0u);
}

// The RBA size sets the limit before the lists are sized; the other settings and their lines;
// missing settings under both policies; an RBA without room for the held blocks.
TEST(UbaRbaLayout, SettingsAndTheLimit) {
    struct Case {
        const char* what;
        bool has_size;
        std::uint32_t size;
        bbm::SettingRead how;
        bool limit_set;
        std::uint32_t limit;
        Texts errors;
    };
    const Case cases[] = {
        {"a size of 10 less 3", true, 10, bbm::SETTING_REQUIRED, true, 7, {}},
        {"exactly the held blocks", true, 3, bbm::SETTING_PLAIN, true, 0, {}},
        {"below the held blocks", true, 2, bbm::SETTING_REQUIRED, false, 80,
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"missing, required", false, 0, bbm::SETTING_REQUIRED, false, 80,
         {"Missing parameter: RBA area: Number of blocks"}},
        {"missing, plain: the preset 0 is below the held blocks", false, 0, bbm::SETTING_PLAIN,
         false, 80, {"Invalid setting for \"RBA area: Number of blocks\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        if (c.has_size) r.h.host().set_param("RBA area: Number of blocks", c.size);
        bbm::UbaRbaLayout l;
        bbm::SchemeRefusal refusal;
        EXPECT_EQ(l.ReadReserveSize(*r.m, c.how, 3, refusal), c.limit_set);
        EXPECT_EQ(r.m->m_max_bad_blocks, c.limit);
        // Nothing raised yet: the refusal holds the text the scheme raises after the lists.
        EXPECT_TRUE(r.h.host().errors().empty());
        EXPECT_EQ(refusal.Refused(), !c.errors.empty());
        EXPECT_EQ(Texts{refusal.Reason()}, c.errors.empty() ? Texts{""} : c.errors);
    }

    // The two starts with their lines; a missing one under each policy.
    Rig r;
    r.h.host().set_param("RBA area: Number of blocks", 10);
    r.h.host().set_param("RBA area: Start block", 100);
    bbm::UbaRbaLayout l;
    bbm::SchemeRefusal refusal;
    ASSERT_TRUE(l.ReadReserveSize(*r.m, bbm::SETTING_REQUIRED, 3, refusal));
    EXPECT_TRUE(l.ReadRbaStart(*r.m, bbm::SETTING_REQUIRED, refusal, kSite));
    l.m_usUBAStartNo = 33;
    EXPECT_FALSE(l.ReadUbaStart(*r.m, bbm::SETTING_PLAIN, refusal, kSite));
    EXPECT_FALSE(refusal.Refused());
    EXPECT_EQ(r.h.host().event_log(),
              (Texts{"m_usRBAStartNo=100, m_usRBABlkAmount=10", "m_usUBAStartNo=33"}));
    EXPECT_FALSE(l.ReadUbaStart(*r.m, bbm::SETTING_REQUIRED, refusal, kSite));
    EXPECT_EQ(r.ErrorTexts(), Texts{"Missing parameter: UBA area: Start block"});
    EXPECT_TRUE(refusal.Refused());
}

// The largest image the UBA holds, in its line, and the framework's size check behind it.
TEST(UbaRbaLayout, MaxUserDataSize) {
    Rig r(harness::SmallDevice(256, 8, 4));
    bbm::UbaRbaLayout l;
    l.m_usUBABlkAmount = 246;
    // 528 bytes (main and spare: the framework's Initialize set the spare area on) x 4 pages.
    EXPECT_EQ(l.MaxUserDataSize(*r.m), 528u * 4 * 246);
    r.h.set_image(std::vector<std::uint8_t>(528u * 4 * 246 + 1, 0xFF));
    l.CheckUserDataSize(*r.m);
    EXPECT_EQ(r.h.host().event_log(), Texts{"Max user data size = 519552 bytes"});
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 41u);
    r.m->m_spare_area_type = 0;
    EXPECT_EQ(l.MaxUserDataSize(*r.m), 512u * 4 * 246);
}

// Generated blocks placed by the three kinds of placement, the format's examples, and the
// translation over them: user blocks stepped over the RBA, the first entry's replacement,
// sockets without a block, and a logical block past the generated ones.
TEST(UbaRbaLayout, PlacementAndTranslation) {
    Rig r(harness::SmallDevice(4096, 80, 2));
    BadBlockMgr& m = *r.m;
    m.NewDevicesNotify();
    m.ReportBadBlock(0x2, 5);     // socket 1
    m.ReportBadBlock(0x2, 100);   // socket 1: the first map block
    m.ReportBadBlock(0x4, 4095);  // socket 2: the device's last block
    m.m_bad_blk_list_p[1][0].replacement = 4060;
    m.m_bad_blk_list_p[1][1].replacement = 103;

    bbm::UbaRbaLayout l;
    l.m_usRBAStartNo = 100;
    l.m_usRBABlkAmount = 10;
    l.m_usUBAStartNo = 0;
    l.m_usUBABlkAmount = 4086;
    // Fixed: the map blocks on RBA start and + 1 whatever they are; the reserve from + 3.
    bbm::SpecialBlocks maps;
    bbm::ReserveArea reserve;
    for (int s = 0; s < 4; ++s) {
        ASSERT_TRUE(l.PlaceSpecials(m, s, {2, 3, 0, 0, 0}, maps, &reserve));
        EXPECT_EQ(maps.Count(), 2u);
        EXPECT_EQ(maps.At(0, s), 100u);
        EXPECT_EQ(maps.At(1, s), 101u);
        EXPECT_EQ(reserve.Bottom(), 103u);
        EXPECT_EQ(reserve.Top(), 110u);
    }
    u32 phys[4];
    struct T {
        u32 logical;
        u8 no_block;
        std::vector<u32> want;
    };
    const T cases[] = {
        {0, 0, {0, 0, 0, 0}},
        {5, 0, {5, 4060, 5, 5}},          // the listed block to its replacement
        {99, 0, {99, 99, 99, 99}},
        {100, 0, {110, 110, 110, 110}},  // stepped over the RBA
        {4086, 0, {100, 103, 100, 100}},  // map block 0; bad on socket 1
        {4087, 0x9, {BB_NO_BLOCK, 101, 101, BB_NO_BLOCK}},
    };
    for (const T& c : cases) {
        const u8 missing = l.Translate(m, c.logical, maps, c.no_block, phys, kSite);
        EXPECT_EQ(std::vector<u32>(phys, phys + 4), c.want) << c.logical;
        EXPECT_EQ(missing, c.no_block) << c.logical;
    }
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(l.Translate(m, 4088, maps, 0, phys, kSite), 0xF);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(4, BB_NO_BLOCK));
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 40u);
    EXPECT_FALSE(r.h.host().errors()[0].has_text);

    // Good blocks at both ends of an RBA that ends the device (the GBBM example: RBA 4056 to
    // 4095): 4056, 4057, 4093, 4094, 4095; with 4095 bad on socket 2: 4092, 4093, 4094.
    l.m_usRBAStartNo = 4056;
    l.m_usRBABlkAmount = 40;
    bbm::SpecialBlocks sp;
    ASSERT_TRUE(l.PlaceSpecials(m, 0, {0, 0, 2, 1, 3}, sp, &reserve));
    ASSERT_TRUE(l.PlaceSpecials(m, 2, {0, 0, 2, 1, 3}, sp, nullptr));
    const std::vector<u32> s0 = {4056, 4057, 4093, 4094, 4095}, s2 = {4056, 4057, 4092, 4093, 4094};
    for (u32 k = 0; k < 5; ++k) {
        EXPECT_EQ(sp.At(k, 0), s0[k]) << k;
        EXPECT_EQ(sp.At(k, 2), s2[k]) << k;
    }
    EXPECT_EQ(reserve.Bottom(), 4059u);  // above the passed-over third bottom block
    EXPECT_EQ(reserve.Top(), 4093u);     // below the lowest top block
    EXPECT_EQ(sp.At(5, 0), BB_NO_BLOCK);
    // The top blocks descending (the first of them on the highest good block): four from the
    // bottom, then 4094 and 4093 on socket 2.
    bbm::SpecialPlacement down = {0, 0, 4, 0, 2};
    down.high_descending = true;
    ASSERT_TRUE(l.PlaceSpecials(m, 2, down, sp, &reserve));
    const std::vector<u32> d2 = {4056, 4057, 4058, 4059, 4094, 4093};
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(sp.At(k, 2), d2[k]) << k;
    EXPECT_EQ(reserve.Bottom(), 4060u);
    EXPECT_EQ(reserve.Top(), 4093u);
    // Fixed blocks that would lie past the RBA's end, and more blocks than a placement holds,
    // are not placed.
    l.m_usRBABlkAmount = 1;
    EXPECT_FALSE(l.PlaceSpecials(m, 0, {2, 2, 0, 0, 0}, sp, nullptr));
    EXPECT_EQ(sp.At(1, 0), BB_NO_BLOCK);
    l.m_usRBABlkAmount = 40;
    EXPECT_FALSE(l.PlaceSpecials(m, 0, {0, 0, 5, 0, 5}, sp, nullptr));
}

// Generated blocks join the selection block by block, program then erase, with or without the
// commit.
TEST(UbaRbaLayout, GeneratedBlocksSelection) {
    Rig r;
    sim::SimHost& host = r.h.host();
    host.select_none(BLOCK_SELECT_PROG);
    host.select_none(BLOCK_SELECT_ERASE);
    const std::size_t before = host.block_select_changes().size();
    const unsigned commits = host.commits();
    bbm::SelectGeneratedBlocks(&host, 40, 2, {true, true, true});
    const auto& ch = host.block_select_changes();
    ASSERT_EQ(ch.size(), before + 4);
    const BLOCK_SELECT_E kinds[] = {BLOCK_SELECT_PROG, BLOCK_SELECT_ERASE, BLOCK_SELECT_PROG,
                                    BLOCK_SELECT_ERASE};
    const u32 blocks[] = {40, 40, 41, 41};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(ch[before + i].kind, kinds[i]);
        EXPECT_EQ(ch[before + i].block, blocks[i]);
        EXPECT_TRUE(ch[before + i].selected);
    }
    EXPECT_EQ(host.commits(), commits + 1);
    EXPECT_TRUE(host.selected(BLOCK_SELECT_ERASE, 41));
    // Program only, no commit.
    bbm::SelectGeneratedBlocks(&host, 50, 1, {true, false, false});
    EXPECT_EQ(host.block_select_changes().size(), before + 5);
    EXPECT_EQ(host.commits(), commits + 1);
    EXPECT_TRUE(host.selected(BLOCK_SELECT_PROG, 50));
    EXPECT_FALSE(host.selected(BLOCK_SELECT_ERASE, 50));
}
