// The partition building blocks on their own: setting names and the settings reader, the
// layout checks, the per-socket block map and its translation, the per-partition skip map
// against an independent layout, and the two ways of editing the host's program selection,
// traced call by call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "BareScheme.h"
#include "LM_Phapi.h"
#include "PartitionBlocks.h"
#include "PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

const char* const kSiteFile = "..\\BBMgr_Test.cpp";
const bbm::ErrorSite kSite = {kSiteFile, 77};
const char* const kEndText = "Partition End Address exceeds device size.";
const char* const kNoRoom = "Not enough blocks in partition %d on DUT%d \n";

// Sixteen partitions' worth of member arrays.
struct Arrays {
    u32 start[16] = {}, end[16] = {}, length[16] = {}, size[16] = {};
    bbm::PartitionArrays View(u32 count = 16, bool marker = true) {
        return {start, end, length, size, count, marker};
    }
    void Set(const std::vector<Part>& parts) {
        for (u32 n = 0; n < 16; ++n) {
            const Part p = n < parts.size() ? parts[n] : Part{UNUSED, UNUSED, UNUSED};
            start[n] = p.start;
            end[n] = p.end;
            length[n] = p.length;
            size[n] = p.end - p.start + 1;
        }
    }
};

// The building blocks' state is held by a scheme of the bare contract: the framework's lists
// and nothing else.
class BlocksTest : public ::testing::Test {
protected:
    explicit BlocksTest(u32 blocks = 256) : h(Small(blocks)) {
        m = h.construct(harness::BareScheme::Construct);
        h.host().call([&] { m->Initialize(); });
        h.host().clear_errors();
    }
    // Reports the bad blocks of each socket as the power-up does.
    void Report(const std::map<int, std::set<u32>>& bad) {
        m->NewDevicesNotify();
        std::map<u32, u16> masks;
        for (const auto& e : bad)
            for (u32 b : e.second) masks[b] = static_cast<u16>(masks[b] | (1u << e.first));
        for (const auto& e : masks) m->ReportBadBlock(e.second, e.first);
    }
    sim::SimHost& host() { return h.host(); }

    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bbm::SchemeRefusal refusal;
};

}  // namespace

// ------------------------------------------------------------------ names and settings

TEST(PartitionNames, PatternNumberAndField) {
    struct Case {
        const char* pattern;
        u32 number;
        const char* field;
        const char* want;
    } cases[] = {
        {"QMP Partition %d", 3, "Length", "QMP Partition 3 Length"},
        {"QMP Partition %d", 0, "Start", "QMP Partition 0 Start"},
        {"IMP Partition %d", 16, "End", "IMP Partition 16 End"},
        {"SMP Partition %d", 7, "Fixed", "SMP Partition 7 Fixed"},
        {"MTK Partition %d", 2, "Max blocks", "MTK Partition 2 Max blocks"},
        {"NXP Partition 3 File %d", 12, "Header", "NXP Partition 3 File 12 Header"},
    };
    for (const Case& c : cases) {
        char buf[bbm::PART_NAME_MAX + 1];
        EXPECT_STREQ(bbm::PartitionSettingName(buf, sizeof buf, c.pattern, c.number, c.field),
                     c.want);
    }
    // Cut to the buffer, always terminated.
    char small[10];
    EXPECT_STREQ(bbm::PartitionSettingName(small, sizeof small, "QMP Partition %d", 12, "Start"),
                 "QMP Parti");
    char tiny[6];
    EXPECT_STREQ(bbm::PartitionSettingName(tiny, sizeof tiny, "ab%d", 1, "Start"), "ab1 S");
}

TEST_F(BlocksTest, ReadsEachPartitionsSettingsInOrderWithSize) {
    Arrays a;
    u32 fixed[16];
    for (u32& f : fixed) f = 0;
    SetPartitions(host(), "SMP", {{0, 49, 40}, {50, 99, 45}}, 3);
    for (unsigned n = 1; n <= 3; ++n) host().set_param("SMP Partition " + std::to_string(n) + " Fixed", n);
    const bbm::PartitionField extra[] = {{"Fixed", fixed, true, 0}};
    const bbm::PartitionNames names = {"SMP Partition %d", 1};
    const auto before = host().params_asked().size();
    EXPECT_TRUE(bbm::ReadPartitionTable(*m, a.View(3), names, extra, 1, {kEndText, false},
                                        refusal, kSite));
    std::vector<std::string> asked(host().params_asked().begin() + before,
                                   host().params_asked().end());
    std::vector<std::string> want;
    for (unsigned n = 1; n <= 3; ++n)
        for (const char* f : {"Start", "End", "Length", "Fixed"})
            want.push_back("SMP Partition " + std::to_string(n) + " " + f);
    EXPECT_EQ(asked, want);
    EXPECT_EQ(a.start[1], 50u);
    EXPECT_EQ(a.end[1], 99u);
    EXPECT_EQ(a.length[1], 45u);
    EXPECT_EQ(a.size[0], 50u);
    EXPECT_EQ(a.size[1], 50u);
    EXPECT_EQ(fixed[2], 3u);
    EXPECT_FALSE(refusal.Refused());
    EXPECT_TRUE(host().errors().empty());
}

// Numbering from 0 (a family that counts from 0) and an optional field that keeps its
// preset when the host has no such setting.
TEST_F(BlocksTest, ZeroBasedNamesAndOptionalField) {
    Arrays a;
    u32 attr[2] = {7, 7};
    SetPartitions(host(), "QMP", {{0, 9, 5}, {10, 19, 5}}, 2, 0);
    host().set_param("QMP Partition 1 Attribute", 4);
    const bbm::PartitionField extra[] = {{"Attribute", attr, false, 0}};
    EXPECT_TRUE(bbm::ReadPartitionTable(*m, a.View(2), {"QMP Partition %d", 0}, extra, 1,
                                        {kEndText, false}, refusal, kSite));
    EXPECT_TRUE(host().param_asked("QMP Partition 0 Start"));
    EXPECT_FALSE(host().param_asked("QMP Partition 2 Start"));
    EXPECT_EQ(a.start[1], 10u);
    EXPECT_EQ(attr[0], 7u);  // missing: preset kept
    EXPECT_EQ(attr[1], 4u);
    EXPECT_TRUE(host().errors().empty());
}

// A missing setting raises the framework's text with the field's own line (or the site's),
// refuses the scheme (its layout is unknown) and the other settings are still read.
TEST_F(BlocksTest, MissingSettingRefuses) {
    Arrays a;
    SetPartitions(host(), "MTK", {{0, 9, 5}}, 2);
    host().remove_param("MTK Partition 1 End");
    u32 flag[2] = {};
    const bbm::PartitionField extra[] = {{"CodeFlag", flag, true, 286}};
    EXPECT_FALSE(bbm::ReadPartitionTable(*m, a.View(2), {"MTK Partition %d", 1}, extra, 1,
                                         {nullptr, false}, refusal, kSite));
    ASSERT_EQ(host().errors().size(), 3u);
    EXPECT_EQ(host().errors()[0].text, "Missing parameter: MTK Partition 1 End");
    EXPECT_EQ(host().errors()[0].line, 77u);
    EXPECT_EQ(host().errors()[0].file, kSiteFile);
    EXPECT_EQ(host().errors()[0].code, 553u);
    EXPECT_EQ(host().errors()[1].text, "Missing parameter: MTK Partition 1 CodeFlag");
    EXPECT_EQ(host().errors()[1].line, 286u);
    EXPECT_EQ(host().errors()[2].text, "Missing parameter: MTK Partition 2 CodeFlag");
    EXPECT_TRUE(host().param_asked("MTK Partition 2 Length"));
    EXPECT_TRUE(refusal.Refused());
    EXPECT_STREQ(refusal.Reason(), "Missing parameter: MTK Partition 1 End");
}

// The End check: End beyond the device raises the family's text; a used partition is
// refused for it, and for an End on block m_dev_blocks too (outside the device); an unused
// partition only raises it; 0xFFFFFFFF never.
TEST_F(BlocksTest, EndCheck) {
    struct Case {
        Part p;
        bool raised;
        bool refused;
    } cases[] = {
        {{0, 255, 256}, false, false},
        {{0, 256, 10}, true, true},
        {{10, 300, 10}, true, true},
        {{UNUSED, 300, 10}, true, false},
        {{UNUSED, 256, 10}, false, false},
        {{UNUSED, UNUSED, UNUSED}, false, false},
    };
    for (const Case& c : cases) {
        Arrays a;
        bbm::SchemeRefusal r;
        host().clear_errors();
        SetPartitions(host(), "QMP", {c.p}, 1);
        bbm::ReadPartitionTable(*m, a.View(1), {"QMP Partition %d", 1}, nullptr, 0,
                                {kEndText, false}, r, kSite);
        SCOPED_TRACE(testing::Message() << c.p.start << " " << c.p.end);
        EXPECT_EQ(host().errors().size(), c.raised ? 1u : 0u);
        if (c.raised) {
            EXPECT_EQ(host().errors()[0].text, kEndText);
        }
        EXPECT_EQ(r.Refused(), c.refused);
    }
}

// Settings in pages: Start and End rounded down to blocks, Length rounded up.
TEST(PartitionSettings, SettingsInPages) {
    SchemeHarness h32(Small(256, 40, 32));
    BadBlockMgr* m32 = h32.construct(harness::BareScheme::Construct);
    h32.host().call([&] { m32->Initialize(); });
    bbm::SchemeRefusal refusal;
    Arrays a;
    SetPartitions(h32.host(), "SMP", {{0, 1279, 1000}, {1280, 3200, 33}}, 2);
    EXPECT_TRUE(bbm::ReadPartitionTable(*m32, a.View(2, false), {"SMP Partition %d", 1}, nullptr,
                                        0, {kEndText, true}, refusal, kSite));
    EXPECT_EQ(a.start[0], 0u);
    EXPECT_EQ(a.end[0], 39u);
    EXPECT_EQ(a.length[0], 32u);
    EXPECT_EQ(a.size[0], 40u);
    EXPECT_EQ(a.start[1], 40u);
    EXPECT_EQ(a.end[1], 100u);
    EXPECT_EQ(a.length[1], 2u);
}

// ------------------------------------------------------------------ layout checks

namespace {
struct LayoutCase {
    const char* what;
    std::vector<Part> parts;
    bbm::PartitionOrder order;
    std::vector<std::string> errors;  // in order; empty: sound
};
}  // namespace

TEST_F(BlocksTest, LayoutChecks) {
    const auto ANY = bbm::PARTITIONS_ANY_ORDER;
    const auto ASC = bbm::PARTITIONS_ASCENDING;
    const std::string inv = "Invalid setting for \"QMP Partition ";
    const LayoutCase cases[] = {
        {"sound", {{0, 49, 40}, {50, 99, 50}, {100, 255, 100}}, ASC, {}},
        {"one partition over the whole device", {{0, 255, 256}}, ASC, {}},
        {"length 0", {{0, 49, 0}}, ASC, {}},
        {"start beyond the device: both texts", {{0, 49, 40}, {300, 300, 0}}, ANY,
         {"Partition Start Address is invalid value.", "Partition Length is invalid value."}},
        {"start on the device end, length 0", {{256, 256, 0}}, ANY, {}},
        {"data beyond the device", {{200, 255, 57}}, ANY,
         {"Partition Length is invalid value."}},
        {"start negative: both texts", {{0x80000000u, 0x80000010u, 4}}, ANY,
         {"Partition Start Address is invalid value.", "Partition Length is invalid value."}},
        {"end below start", {{50, 40, 0}}, ANY, {inv + "1 End\""}},
        {"length beyond the partition", {{0, 49, 40}, {50, 59, 11}}, ANY, {inv + "2 Length\""}},
        {"length wrapping back into the device", {{10, 20, 0xFFFFFFFFu}}, ANY,
         {inv + "1 Length\""}},
        {"overlap", {{0, 49, 40}, {49, 99, 40}}, ANY, {inv + "2 Start\""}},
        {"overlap with an earlier one, not the previous",
         {{100, 149, 40}, {0, 49, 40}, {120, 130, 5}}, ANY, {inv + "3 Start\""}},
        {"hole, any order", {{0, 49, 40}, {UNUSED, UNUSED, UNUSED}, {100, 149, 40}}, ANY, {}},
        {"hole, ascending", {{0, 49, 40}, {UNUSED, UNUSED, UNUSED}, {100, 149, 40}}, ASC,
         {inv + "2 Start\""}},
        {"first slot unused, ascending", {{UNUSED, UNUSED, UNUSED}, {0, 49, 40}}, ASC,
         {inv + "1 Start\""}},
        {"descending, any order", {{100, 149, 40}, {0, 49, 40}}, ANY, {}},
        {"descending, ascending wanted", {{100, 149, 40}, {0, 49, 40}}, ASC,
         {inv + "2 Start\""}},
        {"two faults, one error each", {{0, 49, 60}, {40, 99, 10}}, ANY,
         {inv + "1 Length\"", inv + "2 Start\""}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Arrays a;
        a.Set(c.parts);
        bbm::SchemeRefusal r;
        host().clear_errors();
        const bbm::PartitionCheckTexts texts = {"Partition Start Address is invalid value.",
                                                "Partition Length is invalid value."};
        const bool sound =
            bbm::CheckPartitionLayout(*m, a.View(), {"QMP Partition %d", 1}, c.order, texts, r, kSite);
        EXPECT_EQ(sound, c.errors.empty());
        EXPECT_EQ(r.Refused(), !c.errors.empty());
        EXPECT_EQ(ErrorTexts(host()), c.errors);
        for (const sim::RaisedError& e : host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, kSiteFile);
        }
    }
}

// Without texts of its own a family names the setting for every check.
TEST_F(BlocksTest, LayoutChecksWithoutFamilyTexts) {
    Arrays a;
    a.Set({{0, 49, 40}, {300, 310, 5}, {200, 255, 60}});
    EXPECT_FALSE(bbm::CheckPartitionLayout(*m, a.View(), {"SMP Partition %d", 1},
                                           bbm::PARTITIONS_ASCENDING, {nullptr, nullptr},
                                           refusal, kSite));
    EXPECT_EQ(ErrorTexts(host()), (std::vector<std::string>{
                                      "Invalid setting for \"SMP Partition 2 Start\"",
                                      "Invalid setting for \"SMP Partition 2 Length\"",
                                      "Invalid setting for \"SMP Partition 3 Length\""}));
}

// ------------------------------------------------------------------ block map

TEST_F(BlocksTest, MapAllocationAndTranslation) {
    bbm::SocketBlockMap map;
    EXPECT_FALSE(map.Ready());
    const auto calls = host().alloc_calls();
    host().set_memalloc_fail_at(calls + 3);
    EXPECT_FALSE(map.Allocate(&host(), 256));
    EXPECT_FALSE(map.Ready());
    EXPECT_NE(map[0], nullptr);
    EXPECT_EQ(map[2], nullptr);
    EXPECT_NE(map[3], nullptr);
    EXPECT_EQ(host().block_size(map[0]), 4u * 256u);
    // A second allocation takes only the missing map and keeps the others.
    u32* first = map[0];
    ASSERT_TRUE(map.Allocate(&host(), 256));
    EXPECT_EQ(host().alloc_calls(), calls + 5);
    EXPECT_EQ(map[0], first);
    EXPECT_TRUE(map.Ready());
    for (int s = 0; s < 4; ++s)
        for (u32 k = 0; k < 256; ++k) ASSERT_EQ(map[s][k], BB_NO_BLOCK);

    map.Set(0, 10, 12);
    map.Set(1, 10, 10);
    map.Set(3, 10, 256);  // names no block of the device
    map.Set(0, 9, 11);
    map.Set(2, 9, 9);
    EXPECT_FALSE(map.Set(0, 256, 1));
    EXPECT_EQ(map.Get(0, 256), BB_NO_BLOCK);

    u32 phys[4];
    EXPECT_EQ(map.Translate(*m, 10, phys, bbm::UNMAPPED_AS_IS, kSite), 0xCu);
    EXPECT_EQ(phys[0], 12u);
    EXPECT_EQ(phys[1], 10u);
    EXPECT_EQ(phys[2], BB_NO_BLOCK);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);
    EXPECT_TRUE(host().errors().empty());

    // The fallback entry: socket 2 takes entry 9; socket 3 has none there either.
    EXPECT_EQ(map.Translate(*m, 10, phys, bbm::UNMAPPED_FALLBACK, kSite, bbm::CHECK_ALL_SOCKETS, 9),
              0x8u);
    EXPECT_EQ(phys[2], 9u);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);

    // Error 40 for each covered socket without a block, after all four have their answer:
    // all sockets, then only the active ones.
    EXPECT_EQ(map.Translate(*m, 10, phys, bbm::UNMAPPED_RAISE_40, kSite, bbm::CHECK_ALL_SOCKETS),
              0xCu);
    EXPECT_EQ(host().errors().size(), 2u);
    host().clear_errors();
    host().SocketStateSet(4, 4 - 3);  // socket index 3 out
    EXPECT_EQ(map.Translate(*m, 10, phys, bbm::UNMAPPED_RAISE_40, kSite), 0xCu);
    ASSERT_EQ(host().errors().size(), 1u);
    EXPECT_EQ(host().errors()[0].code, 40u);
    EXPECT_EQ(host().errors()[0].line, 77u);
    EXPECT_FALSE(host().errors()[0].has_text);
    host().reset_sockets();

    // A logical block outside the map has no block anywhere.
    EXPECT_EQ(map.Translate(*m, 300, phys, bbm::UNMAPPED_AS_IS, kSite), 0xFu);
    const auto live = host().live_blocks();
    map.Release();
    EXPECT_EQ(host().live_blocks(), live - 4);
    EXPECT_EQ(map[0], nullptr);
    EXPECT_EQ(map.Translate(*m, 10, phys, bbm::UNMAPPED_AS_IS, kSite), 0xFu);
}

// The last-block answer: an entry the layout never wrote (and a logical block outside the
// map) gives the device's last block with the debug line; an entry without room, and every
// entry of a map not held, give no block.
TEST_F(BlocksTest, LastBlockAnswer) {
    bbm::SocketBlockMap map;
    u32 phys[4];
    EXPECT_EQ(map.Translate(*m, 3, phys, bbm::UNMAPPED_LAST_BLOCK, kSite), 0xFu);
    ASSERT_TRUE(map.Allocate(&host(), 256));
    map.ClearAll(bbm::MAP_NO_ROOM);
    map.Clear(0);
    map.Set(1, 3, 17);
    map.Set(2, 3, 256);  // names no block of the device
    h.plat().clear_debug();
    EXPECT_EQ(map.Translate(*m, 3, phys, bbm::UNMAPPED_LAST_BLOCK, kSite), 0xCu);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{255, 17, BB_NO_BLOCK, BB_NO_BLOCK}));
    // No room is no room under the fallback policy too: socket 0 (never written) takes the
    // fallback entry, socket 1 (no room) does not.
    map.Set(0, 9, 9);
    map.Set(1, 9, 9);
    EXPECT_EQ(map.Translate(*m, 4, phys, bbm::UNMAPPED_FALLBACK, kSite, bbm::CHECK_NO_SOCKET, 9),
              0xEu);
    EXPECT_EQ(phys[0], 9u);
    EXPECT_EQ(map.Translate(*m, 300, phys, bbm::UNMAPPED_LAST_BLOCK, kSite), 0u);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{255, 255, 255, 255}));
    EXPECT_EQ(h.plat().lines(), (std::vector<std::string>{
                                    "unused 3 blk in 0 has called", "unused 300 blk in 0 has called",
                                    "unused 300 blk in 1 has called", "unused 300 blk in 2 has called",
                                    "unused 300 blk in 3 has called"}));
    EXPECT_TRUE(host().errors().empty());
}

// ------------------------------------------------------------------ per-partition skip map

namespace {
struct MapCase {
    const char* what;
    std::vector<Part> parts;
    std::map<int, std::set<u32>> bad;
};
}  // namespace

// Several partitions with bad blocks at partition starts, ends and in runs, different per
// socket: every entry of every socket against the independent layout, the counts, and the
// sockets that fail the reserve rule.
TEST_F(BlocksTest, SkipMapAgainstIndependentLayout) {
    const MapCase cases[] = {
        {"no bad blocks", {{0, 49, 40}, {50, 99, 50}, {100, 255, 100}}, {}},
        {"bad at starts and ends",
         {{0, 49, 40}, {50, 99, 45}, {100, 199, 90}},
         {{0, {1, 49, 50, 99, 100}}, {1, {0, 50}}, {2, {199}}, {3, {48, 49, 98, 99}}}},
        {"runs",
         {{10, 59, 40}, {60, 159, 80}},
         {{0, {10, 11, 12, 13}}, {1, {70, 71, 72, 73, 74, 75, 76, 77, 78, 79}},
          {2, {55, 56, 57, 58, 59, 60, 61}}, {3, {5, 6, 160, 161}}}},
        {"reserve exceeded on two sockets",
         {{0, 19, 18}, {20, 39, 10}},
         {{0, {3, 4, 5}}, {1, {19}}, {2, {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}},
          {3, {0, 18}}}},
        {"a partition without reserve, out of order, with a hole",
         {{200, 209, 10}, {UNUSED, UNUSED, UNUSED}, {0, 9, 10}},
         {{0, {205}}, {1, {0}}, {3, {210, 10}}}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.what);
        Arrays a;
        a.Set(c.parts);
        Report(c.bad);
        bbm::SocketBlockMap map;
        ASSERT_TRUE(map.Allocate(&host(), 256));
        host().clear_miscompares();
        host().clear_event_log();
        u32 counts[4][16];
        const bbm::PartitionMapSpec spec = {kNoRoom, 0, kSite, nullptr};
        for (int s = 0; s < 4; ++s) {
            map.Set(s, 250, 3);  // left from an earlier scan: cleared
            bbm::BuildPartitionSkipMap(*m, s, a.View(), counts[s], map, spec);
        }
        std::vector<unsigned> failed;
        std::vector<std::string> lines;
        for (int s = 0; s < 4; ++s) {
            const std::set<u32>& bad = c.bad.count(s) ? c.bad.at(s) : std::set<u32>();
            std::vector<u32> want(256, BB_NO_BLOCK);
            for (u32 n = 0; n < c.parts.size(); ++n) {
                const Part& p = c.parts[n];
                if (p.start == UNUSED) continue;
                for (u32 t = 0; t <= p.end - p.start; ++t) want[p.start + t] = RefPartitionBlock(bad, p, t);
                EXPECT_EQ(counts[s][n], BadIn(bad, p)) << "socket " << s << " partition " << n;
                if (BadIn(bad, p) > p.end - p.start + 1 - p.length) {
                    failed.push_back(1u << s);
                    lines.push_back("Not enough blocks in partition " + std::to_string(n) +
                                    " on DUT" + std::to_string(4 - s) + " \n");
                }
            }
            for (u32 k = 0; k < 256; ++k)
                ASSERT_EQ(map[s][k], want[k]) << "socket " << s << " logical " << k;
        }
        EXPECT_EQ(ReportMasks(host()), failed);
        EXPECT_EQ(host().event_log(), lines);
        EXPECT_TRUE(host().errors().empty());
    }
}

// The walk's first candidate Start - B: entries Start .. Start + B - 1 get no block, image
// block Start + B + t the t-th good block at or after Start; a candidate before block 0 is
// no block either.
TEST_F(BlocksTest, SkipWalkWithDataOffset) {
    Report({{0, {100, 103}}, {1, {}}});
    const bbm::GoodBlockWalk list0 = bbm::GoodBlockWalk::Of(*m, 0);
    std::vector<u32> map(256, 0xAAAAAAAAu);
    ASSERT_TRUE(bbm::PartitionSkipWalk(list0, 100, 199, 2, map.data(), 256));
    EXPECT_EQ(map[99], 0xAAAAAAAAu);
    EXPECT_EQ(map[100], BB_NO_BLOCK);
    EXPECT_EQ(map[101], BB_NO_BLOCK);
    const Part p = {100, 199, 0};
    for (u32 t = 0; t + 2 <= 99; ++t)
        EXPECT_EQ(map[102 + t], RefPartitionBlock({100, 103}, p, t)) << t;
    EXPECT_EQ(map[200], 0xAAAAAAAAu);

    std::vector<u32> first(256, 0);
    ASSERT_TRUE(bbm::PartitionSkipWalk(bbm::GoodBlockWalk::Of(*m, 1), 0, 9, 3, first.data(), 256));
    EXPECT_EQ(first[0], BB_NO_BLOCK);
    EXPECT_EQ(first[2], BB_NO_BLOCK);
    EXPECT_EQ(first[3], 0u);
    EXPECT_EQ(first[9], 6u);
    // A partition at or past the map's end is not walked.
    EXPECT_FALSE(bbm::PartitionSkipWalk(list0, 250, 256, 0, map.data(), 256));
}

// A partition reaching the map's end: error 32 and no walk (nothing written past the map);
// the other partitions are built.
TEST_F(BlocksTest, SkipMapAssertions) {
    Arrays a;
    a.Set({{0, 9, 5}, {250, 256, 2}, {0x80000000u, 0x80000001u, 1}});
    Report({});
    bbm::SocketBlockMap map;
    ASSERT_TRUE(map.Allocate(&host(), 256));
    u32 counts[16];
    bbm::BuildPartitionSkipMap(*m, 0, a.View(), counts, map, {kNoRoom, 0, kSite, nullptr});
    EXPECT_EQ(ErrorTexts(host()), (std::vector<std::string>{"assert failed: endPart<m_dev_blocks",
                                                            "assert failed: endPart<m_dev_blocks",
                                                            "assert failed: logBlock>=0"}));
    EXPECT_EQ(host().errors()[0].code, 32u);
    EXPECT_EQ(map[0][4], 4u);
    EXPECT_EQ(map[0][250], BB_NO_BLOCK);
}

// The hooks: bad blocks that do not count are still skipped; a partition the scheme maps
// itself gets neither the reserve rule nor the walk.
TEST_F(BlocksTest, SkipMapHooks) {
    struct Hooks : bbm::PartitionMapHooks {
        bool CountBadBlock(int s, u32 n, u32 b) override {
            seen.push_back(b);
            return b != 10;
        }
        bool SkipPartition(int s, u32 n) override { return n != 1; }
        std::vector<u32> seen;
    } hooks;
    Arrays a;
    a.Set({{10, 19, 9}, {20, 29, 5}});
    Report({{0, {5, 10, 12, 21, 22, 23, 24, 25, 26}}});
    bbm::SocketBlockMap map;
    ASSERT_TRUE(map.Allocate(&host(), 256));
    u32 counts[16];
    bbm::BuildPartitionSkipMap(*m, 0, a.View(), counts, map, {kNoRoom, 0, kSite, &hooks});
    EXPECT_EQ(hooks.seen, (std::vector<u32>{10, 12, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(counts[1], 6u);
    EXPECT_TRUE(host().miscompares().empty());  // 1 <= 10 - 9; partition 1 not judged
    EXPECT_EQ(map[0][10], 11u);
    EXPECT_EQ(map[0][11], 13u);
    EXPECT_EQ(map[0][17], 19u);
    EXPECT_EQ(map[0][18], BB_NO_BLOCK);  // past End: no block
    EXPECT_EQ(map[0][19], BB_NO_BLOCK);
    EXPECT_EQ(map[0][20], BB_NO_BLOCK);
}

// ------------------------------------------------------------------ selection

TEST(PartitionSelection, DataRangesOnlyWithoutCommit) {
    TraceHost th;
    Arrays a;
    a.Set({{0, 9, 3}, {UNUSED, UNUSED, UNUSED}, {40, 63, 2}, {20, 29, 0}});
    bbm::SelectPartitionDataRanges(&th, 64, a.View());
    std::vector<SelCall> want;
    Range(want, 0, 64, false);
    Range(want, 0, 3, true);
    Range(want, 40, 2, true);
    EXPECT_EQ(th.trace, want);
    EXPECT_EQ(th.commits(), 0u);
}

// The gap deselection of the family's worked example: slot 3 (unused) takes 4095 down to
// 950, slot 2 takes 49 down to 40, slot 1 nothing; a commit after each of the 16 slots.
TEST(PartitionSelection, GapDeselectionWorkedExample) {
    TraceHost th;
    Arrays a;
    a.Set({{0, 49, 40}, {50, 1023, 900}});
    u32 gaps[16];
    bbm::DeselectPartitionGaps(&th, 4096, a.View(), gaps, {true, true});
    std::vector<SelCall> want;
    for (int n = 16; n >= 4; --n) want.push_back(Commit());
    OutDown(want, 4095, 950);
    want.push_back(Commit());
    OutDown(want, 49, 40);
    want.push_back(Commit());
    want.push_back(Commit());
    EXPECT_EQ(th.trace, want);
    EXPECT_EQ(th.commits(), 16u);
    EXPECT_EQ(gaps[2], 3146u);
    EXPECT_EQ(gaps[1], 10u);
    EXPECT_EQ(gaps[0], 0u);
    EXPECT_EQ(gaps[15], 0u);

    // Without the commits (and without the last slot's tail) the same blocks go.
    TraceHost plain;
    bbm::DeselectPartitionGaps(&plain, 4096, a.View(), gaps, {false, false});
    want.erase(std::remove(want.begin(), want.end(), Commit()), want.end());
    EXPECT_EQ(plain.trace, want);
    EXPECT_EQ(plain.commits(), 0u);
}

// All 16 slots used: the last slot's tail first (when its data does not reach the device
// end), then the gap below it; slot 1 takes the blocks below its Start.
TEST(PartitionSelection, GapDeselectionWithTheLastSlotUsed) {
    std::vector<Part> parts;
    for (u32 n = 0; n < 16; ++n) parts.push_back({2 + 10 * n, 2 + 10 * n + 9, 6});
    Arrays a;
    a.Set(parts);
    for (bool tail : {true, false}) {
        TraceHost th;
        u32 gaps[16];
        bbm::DeselectPartitionGaps(&th, 200, a.View(), gaps, {tail, true});
        std::vector<SelCall> want;
        if (tail) OutDown(want, 199, 158);
        for (int n = 15; n >= 1; --n) {
            OutDown(want, 2 + 10 * n - 1, 2 + 10 * (n - 1) + 6);
            want.push_back(Commit());
        }
        OutDown(want, 1, 0);
        want.push_back(Commit());
        EXPECT_EQ(th.trace, want) << "tail " << tail;
        EXPECT_EQ(gaps[15], 4u);
        EXPECT_EQ(gaps[0], 2u);
    }
    // Data up to the device end: no tail; slot 2 takes the blocks between the two data
    // ranges and the slots in between take nothing.
    a.Set({{0, 149, 100}});
    for (u32 n = 1; n < 16; ++n) {
        a.start[n] = 150 + (n - 1) * 3;
        a.end[n] = a.start[n] + 2;
        a.length[n] = 3;
    }
    TraceHost th;
    u32 gaps[16];
    bbm::DeselectPartitionGaps(&th, 195, a.View(), gaps, {true, false});
    std::vector<SelCall> want;
    OutDown(want, 149, 100);
    EXPECT_EQ(th.trace, want);
}

// On any sound ascending layout the gap deselection leaves exactly the data ranges selected.
TEST(PartitionSelection, GapDeselectionLeavesTheDataRanges) {
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        const u32 dev = 300;
        std::vector<Part> parts;
        u32 at = rng() % 5;
        const u32 used = 1 + rng() % 16;
        for (u32 n = 0; n < used && at < dev; ++n) {
            const u32 size = 1 + rng() % 30;
            if (at + size > dev) break;
            parts.push_back({at, at + size - 1, static_cast<u32>(rng() % (size + 1))});
            at += size + rng() % 4;
        }
        Arrays a;
        a.Set(parts);
        sim::SimHost host;
        u32 gaps[16];
        bbm::DeselectPartitionGaps(&host, dev, a.View(), gaps, {true, true});
        for (u32 b = 0; b < dev; ++b) {
            bool data = false;
            for (const Part& p : parts) data = data || (b >= p.start && b < p.start + p.length);
            ASSERT_EQ(host.selected(BLOCK_SELECT_PROG, b), data) << "round " << round << " block " << b;
        }
        for (const sim::BlockSelectChange& c : host.block_select_changes()) ASSERT_LT(c.block, dev);
        EXPECT_EQ(host.commits(), 16u);
    }
}

// A layout the checks would refuse never names a block outside the device nor wraps.
TEST(PartitionSelection, GapDeselectionStaysInsideTheDevice) {
    Arrays a;
    a.Set({{0, 9, 5}, {UNUSED, UNUSED, UNUSED}, {30, 39, 5}, {20, 29, 5}, {60, 80, 25}});
    sim::SimHost host;
    u32 gaps[16];
    bbm::DeselectPartitionGaps(&host, 64, a.View(), gaps, {true, true});
    for (const sim::BlockSelectChange& c : host.block_select_changes()) EXPECT_LT(c.block, 64u);
}
