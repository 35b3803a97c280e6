// The QMP partition skip family: the rows and their settings, the gap deselection with its
// commits (the two-partition example, a used slot 16 with and without a tail), the special
// mark records on both bus widths, the refused layouts and settings, the per-partition skip
// map on four sockets, and the MLC member's blank pages.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Marvell.h"
#include "BBMgr_QualcommMPF.h"
#include "QmpTestUtil.h"
#include "schemes_pages/PagesTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;
using qmptest::kMembers;
using qmptest::Make;
using qmptest::MakeOn;
using qmptest::Member;
using qmptest::MemberOf;

// ------------------------------------------------------------------ rows

// Each row: its name in the event log, its settings (the 48 partition settings of its names
// in order, then the three mark settings where its record reads them), the whole device as
// its count, its record on this build's pages, and its destructor chain.
TEST(QmpFamily, RowsSettingsAndDestructorChains) {
    for (const Member& c : kMembers) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(Small());
        BadBlockMgr* m = Make(h, c, {{1, 50, 40}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Logged(h.host(), std::string("Bad blocking scheme = ") + c.name));
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        std::vector<std::string> want;
        for (int n = 1; n <= 16; ++n)
            for (const char* f : {"Start", "End", "Length"})
                want.push_back(std::string(c.prefix) + " Partition " + std::to_string(n) + " " + f);
        if (c.mark_settings)
            for (const char* s : {"Special BB Mark Valid", "Bad Block Marker Offset",
                                  "Bad Block Mark Masks"})
                want.push_back(s);
        std::vector<std::string> got;
        for (const std::string& n : h.host().params_asked())
            if (n.find(" Partition ") != std::string::npos || n.find("Mark") != std::string::npos)
                got.push_back(n);
        EXPECT_EQ(got, want);
        EXPECT_EQ(m->NumBlocksProgGet(), 256u);
        EXPECT_EQ(m->NumBlocksReadGet(), 256u);
        // Every member but the Infinion one uses its record on 512-word pages.
        EXPECT_EQ(m->HasSpecialBBmark(), c.id != 0x88);
        EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{std::string(c.cls) + ": dtor",
                                                             "BBMgr_Qualcomm: dtor",
                                                             "BBMgr_Skip: dtor",
                                                             "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// ------------------------------------------------------------------ gap deselection

// Partitions 1 and 2 (Start 0, Length 40, End 49; Start 50, Length 900, End 1023) on a
// 4096-block device: slot 3 removes 4095 down to 950, slot 2 removes 49 down to 40, slot 1
// nothing; 16 commits, one after each slot (Marvell: the same blocks, no commit).
TEST(QmpFamily, GapDeselectionOfTwoPartitions) {
    for (const Member& c : kMembers) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(Small(4096, 80, 2));
        TraceHost th;
        BadBlockMgr* m = MakeOn(h, th, c, {{0, 49, 40}, {50, 1023, 900}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(th.errors().empty());
        std::vector<SelCall> want;
        auto commit = [&] {
            if (c.commits) want.push_back(Commit());
        };
        for (int n = 16; n >= 4; --n) commit();
        OutDown(want, 4095, 950);  // slot 3
        commit();
        OutDown(want, 49, 40);  // slot 2
        commit();
        commit();  // slot 1: nothing below Start 0
        EXPECT_EQ(th.trace, want);
        EXPECT_EQ(th.commits(), c.commits ? 16u : 0u);
        for (u32 b = 0; b < 4096; ++b)
            ASSERT_EQ(th.selected(BLOCK_SELECT_PROG, b), b < 40 || (b >= 50 && b < 950)) << b;
        if (c.id == 0x1a || c.id == 0x69) {
            const u32* gap = c.id == 0x1a ? static_cast<BBMgr_QualcommMPF*>(m)->m_PartGap
                                          : static_cast<BBMgr_Marvell*>(m)->m_PartGap;
            std::vector<u32> gaps(16, 0);
            gaps[2] = 4096 - 950;
            gaps[1] = 10;
            EXPECT_EQ(std::vector<u32>(gap, gap + 16), gaps);
        }
        m->DeleteObj();
        EXPECT_EQ(th.live_blocks(), 0u) << th.leak_report();
    }
}

// All 16 slots used, 16 blocks each (data 12, the rest reserve). Slot 16 with its data up to
// the device end: no tail. With data ending at 250: blocks 255 down to 250 go first, before
// slot 16's gap; Marvell leaves them selected.
TEST(QmpFamily, UsedSlot16WithAndWithoutTail) {
    for (u32 last : {16u, 10u}) {
        for (const Member& c : kMembers) {
            SCOPED_TRACE(std::string(c.name) + ", slot 16 length " + std::to_string(last));
            std::vector<Part> parts;
            for (u32 i = 0; i < 16; ++i) parts.push_back({16 * i, 16 * i + 15, i < 15 ? 12 : last});
            SchemeHarness h(Small(256, 40, 2));
            TraceHost th;
            BadBlockMgr* m = MakeOn(h, th, c, parts);
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(th.errors().empty());
            const bool tail = last < 16 && c.id != 0x69;
            std::vector<SelCall> want;
            if (tail) OutDown(want, 255, 240 + last);
            for (u32 i = 15; i >= 1; --i) {
                OutDown(want, 16 * i - 1, 16 * (i - 1) + 12);  // slot i + 1's gap
                if (c.commits) want.push_back(Commit());
            }
            if (c.commits) want.push_back(Commit());  // slot 1
            EXPECT_EQ(th.trace, want);
            for (u32 b = 0; b < 256; ++b) {
                const bool data = b < 240 ? b % 16 < 12 : !tail || b < 240 + last;
                ASSERT_EQ(th.selected(BLOCK_SELECT_PROG, b), data) << b;
            }
            m->DeleteObj();
        }
    }
}

// ------------------------------------------------------------------ special mark records

// The records, entry by entry, for the settings and geometries of the cases; every entry not
// named is 0. The 64-entry record reads "Special BB Mark Valid" (V), "Bad Block Marker
// Offset" (O) and "Bad Block Mark Masks" (M).
TEST(QmpFamily, SpecialMarkRecords) {
    const harness::Geometry x8 = Small(), x8big = SmallWith(2048, 64, 8), x16 = SmallWith(256, 8, 16),
                            x16big = SmallWith(1024, 32, 16);
    struct Case {
        const char* what;
        harness::Geometry g;
        u32 id;
        std::map<std::string, u32> settings;
        bool has;
        u32 bytes;
        std::map<u32, u16> codes;  // up to the end code
    };
    const std::map<u32, u16> m30 = {{5, 3}, {14, 3}, {15, 3}, {16, 15}};
    const Case cases[] = {
        {"x8 512, V 1, O 6", x8, 0x1a, {{"V", 1}, {"O", 6}}, true, 128,
         {{0, 3}, {5, 3}, {6, 3}, {63, 15}}},
        {"x16 256, V 1, O 2, M 2", x16, 0x1a, {{"V", 1}, {"O", 2}, {"M", 2}}, true, 128,
         {{0, 5}, {2, 5}, {5, 5}, {63, 15}}},
        {"x16 256, V 1, O 7, M 0", x16, 0x1a, {{"V", 1}, {"O", 7}}, true, 128,
         {{0, 1}, {5, 1}, {7, 1}, {63, 15}}},
        {"x16 1024, V 1, O 10, M 1", x16big, 0x1a, {{"V", 1}, {"O", 10}, {"M", 1}}, true, 128,
         {{0, 3}, {10, 3}, {63, 15}}},
        {"x16 256, V 0, M 2", x16, 0x1a, {{"M", 2}, {"O", 9}}, true, 128,
         {{0, 1}, {5, 1}, {63, 15}}},
        {"x8 2048, V 0, O 30", x8big, 0x1a, {{"O", 30}}, true, 128, {{0, 3}, {63, 15}}},
        {"x8 512, V 1, O 62", x8, 0x1a, {{"V", 1}, {"O", 62}}, true, 128,
         {{0, 3}, {5, 3}, {62, 3}, {63, 15}}},
        {"x8 512, V 1, O 3, M 2 (no masks on 8 bits)", x8, 0x1a, {{"V", 1}, {"O", 3}, {"M", 2}}, true,
         128, {{0, 3}, {3, 3}, {5, 3}, {63, 15}}},
        {"x8 512, no mark settings", x8, 0x1a, {}, true, 128, {{0, 3}, {5, 3}, {63, 15}}},
        {"Atmel", x8, 0x9f, {{"V", 1}, {"O", 6}}, true, 128, {{0, 3}, {5, 3}, {6, 3}, {63, 15}}},
        {"MLC", x16, 0x99, {{"V", 1}, {"O", 2}, {"M", 2}}, true, 128,
         {{0, 5}, {2, 5}, {5, 5}, {63, 15}}},
        {"FTL", x8, 0x93, {{"V", 1}, {"O", 6}}, true, 128, {{0, 3}, {5, 3}, {6, 3}, {63, 15}}},
        {"Marvell x8", x8, 0x69, {{"V", 1}, {"O", 9}}, true, 18, {{0, 3}, {5, 3}, {6, 15}}},
        {"Marvell x16", x16, 0x69, {}, true, 18, {{0, 1}, {5, 1}, {6, 15}}},
        {"Marvell x8 2048", x8big, 0x69, {}, true, 18, {{0, 3}, {5, 3}, {6, 15}}},
        {"M30 x8", x8, 0x83, {{"V", 1}, {"O", 9}}, true, 34, m30},
        {"M30 x16", x16big, 0x83, {}, true, 34, m30},
        {"Infinion x8 2048", x8big, 0x88, {}, true, 110, {{0, 3}, {52, 3}, {53, 3}, {54, 15}}},
        {"Infinion x16 1024", x16big, 0x88, {}, true, 110, {{0, 1}, {26, 1}, {27, 1}, {28, 15}}},
        {"Infinion x8 512", x8, 0x88, {}, false, 110, {}},
        {"Infinion x16 256", x16, 0x88, {}, false, 110, {}},
    };
    const std::map<std::string, std::string> names = {{"V", "Special BB Mark Valid"},
                                                      {"O", "Bad Block Marker Offset"},
                                                      {"M", "Bad Block Mark Masks"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (const auto& kv : c.settings) h.host().set_param(names.at(kv.first), kv.second);
        BadBlockMgr* m = Make(h, MemberOf(c.id), {{1, 50, 40}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->HasSpecialBBmark(), c.has);
        if (!c.has) continue;
        const u16* r = m->GetSpecialBBmark();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(h.host().block_size(r), c.bytes);
        const u32 end = c.codes.rbegin()->first;
        std::vector<u16> want(end + 1, 0);
        for (const auto& kv : c.codes) want[kv.first] = kv.second;
        EXPECT_EQ(std::vector<u16>(r, r + end + 1), want);
    }
}

// The record is built once per object: a second Initialize takes no memory and reads no
// mark setting again.
TEST(QmpFamily, RecordBuiltOnce) {
    SchemeHarness h(Small());
    h.host().set_param("Special BB Mark Valid", 1);
    h.host().set_param("Bad Block Marker Offset", 7);
    BadBlockMgr* m = Make(h, MemberOf(0x1a), {{1, 50, 40}});
    const u16* r = m->GetSpecialBBmark();
    const auto calls = h.host().alloc_calls();
    h.host().set_param("Bad Block Marker Offset", 70);
    h.initialize();
    EXPECT_EQ(h.host().alloc_calls(), calls);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->GetSpecialBBmark(), r);
    EXPECT_EQ(r[7], 3u);
}

// ------------------------------------------------------------------ refusals

// Layouts the gap deselection cannot serve, and layouts with data outside their partitions:
// refused with error 553 naming the setting, the selection unchanged, no block counted, no
// record, and every active socket failed after each power-up with the first reason.
TEST(QmpFamily, RefusedLayouts) {
    struct LayoutCase {
        const char* what;
        std::vector<Part> parts;
        std::vector<std::string> errors;  // "%s" stands for "<prefix> Partition "
    };
    const std::string end = "Partition End Address exceeds device size.";
    const LayoutCase cases[] = {
        {"hole", {{1, 50, 40}, {UNUSED, UNUSED, UNUSED}, {100, 149, 40}}, {"2 Start"}},
        {"first slot unused", {{UNUSED, UNUSED, UNUSED}, {1, 50, 40}}, {"1 Start"}},
        {"out of order", {{100, 149, 40}, {1, 50, 40}}, {"2 Start"}},
        {"overlap", {{1, 50, 40}, {50, 99, 40}}, {"2 Start"}},
        {"length beyond the partition", {{1, 50, 51}}, {"1 Length"}},
        {"start beyond the device", {{300, 310, 5}}, {end, "1 Start", "1 Length"}},
        {"data beyond the device", {{200, 255, 57}}, {"1 Length"}},
        {"end on the device end", {{1, 256, 40}}, {end}},
        {"end below start", {{10, 5, 0}}, {"1 End"}},
    };
    for (u32 id : {0x1au, 0x83u, 0x88u, 0x69u}) {
        const Member& member = MemberOf(id);
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(std::string(member.name) + ": " + c.what);
            std::vector<std::string> errors;
            for (const std::string& e : c.errors)
                errors.push_back(e == end ? e
                                          : "Invalid setting for \"" + std::string(member.prefix) +
                                                " Partition " + e + "\"");
            SchemeHarness h(Small());
            SetBad(h, {{}, {7}});
            h.set_present(2, false);
            BadBlockMgr* m = Make(h, member, c.parts);
            ExpectRefusedScheme(h, m, errors, member.file);
        }
    }
}

// Mark settings the 64-entry record cannot hold: an offset on or past the end code (with V
// set; without V the offset names nothing and is accepted), and a bus of another width.
TEST(QmpFamily, RefusedMarkSettings) {
    const std::string offset = "Invalid setting for \"Bad Block Marker Offset\"";
    const std::string width = "device data width specified niether 16 nor 8!?";
    struct Case {
        const char* what;
        u8 width;
        u32 id;
        u32 valid, offset;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {"offset 63", 8, 0x1a, 1, 63, offset},
        {"offset 64", 8, 0x93, 1, 64, offset},
        {"offset 4096 on 16 bits", 16, 0x9f, 1, 4096, offset},
        {"offset 63 without V", 8, 0x99, 0, 63, ""},
        {"32-bit bus", 32, 0x1a, 0, 0, width},
        {"32-bit bus, fixed record", 32, 0x83, 0, 0, width},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(SmallWith(512, 16, c.width));
        SetBad(h, {{}, {7}});
        h.set_present(2, false);
        h.host().set_param("Special BB Mark Valid", c.valid);
        h.host().set_param("Bad Block Marker Offset", c.offset);
        const Member& member = MemberOf(c.id);
        BadBlockMgr* m = Make(h, member, {{1, 50, 40}});
        if (c.error.empty()) {
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_TRUE(m->HasSpecialBBmark());
            EXPECT_EQ(m->NumBlocksProgGet(), 256u);
            continue;
        }
        ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{c.error});
        EXPECT_EQ(h.host().errors()[0].file, member.file);
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        ExpectRefusedJob(h, c.error);
        // After the next power-up too.
        h.host().reset_sockets();
        h.host().clear_miscompares();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 8u}));
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// ------------------------------------------------------------------ the map

// Three partitions, bad blocks at starts, ends and in runs on four sockets; socket 3 has more
// bad blocks in partition 2 than its reserve and the host refuses its failure: the socket
// stays in the job, and the data that does not fit gets no block instead of going past the
// partition. Every member places the image as the per-partition skip map has it.
TEST(QmpFamily, LayoutOnFourSockets) {
    for (const Member& c : kMembers) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(Small());
        h.host().set_miscompare_answer(false);
        SetBad(h, kThreePartsBad);
        h.set_random_image(c.id, 256);
        Make(h, c, kThreeParts);
        ExpectThreePartsWithRefusedFailure(h);
    }
}

// ------------------------------------------------------------------ blank pages

// "Multiple Parition Skip for MLC" while programming: a page whose bytes (main and spare
// area) are all 0xFF is left out on every socket, with a debug line naming its logical block
// and page; a page with one spare byte programmed is programmed. Under any other operation
// every page is delivered. The reference member programs the blank pages.
TEST(QmpFamily, MlcLeavesBlankPagesOutWhileProgramming) {
    for (u32 id : {0x99u, 0x1au}) {
        SCOPED_TRACE(id);
        harness::Geometry g = Small(8, 2, 4);
        const std::size_t pb = g.page_bytes();
        std::vector<u8> img(8 * g.block_bytes());
        for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<u8>(i * 13 + 5);
        auto page = [&](u32 l, u32 p) { return img.data() + (l * g.pages_per_block + p) * pb; };
        std::memset(page(2, 1), 0xFF, pb);
        std::memset(page(4, 0), 0xFF, pb);
        std::memset(page(4, 3), 0xFF, pb);
        page(4, 3)[pb - 1] = 0x7E;
        SchemeHarness h(g);
        h.set_image(img);
        h.set_bad_blocks(1, {2});
        const std::vector<Part> parts = {{1, 7, 5}};
        BadBlockMgr* m = Make(h, MemberOf(id), parts);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(h.power_up());
        h.plat().clear_debug();
        h.program();

        std::vector<std::string> skipped;
        for (u32 l = 1; l <= 5; ++l) {
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                const bool blank = (l == 2 && p == 1) || (l == 4 && p == 0);
                if (blank && id == 0x99)
                    skipped.push_back("Page Skip on Blk = " + std::to_string(l) +
                                      ", Page = " + std::to_string(p));
                for (unsigned s = 0; s < 4; ++s) {
                    const u32 phys = h.translation()[l][s];
                    ASSERT_EQ(phys, RefPartitionBlock(h.bad_blocks(s), parts[0], l - 1));
                    const harness::WrittenPage* w = h.device(s).page(phys, p);
                    EXPECT_EQ(w == nullptr, blank && id == 0x99)
                        << "socket " << s << " logical " << l << " page " << p;
                }
            }
        }
        EXPECT_EQ(h.plat().lines(), skipped);
        EXPECT_EQ(h.translation()[2][1], 3u);
        harness::ExpectPlacementSound(h);

        // Verify after programming (10), a verify of its own (13), a read (6): delivered.
        pagestest::ExpectDeliveredOutsideProgram(h, m, 2, 1);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The MLC member's blank page comes from the module heap and goes back with the scheme.
TEST(QmpFamily, MlcBlankPageMemory) {
    SchemeHarness h(Small());
    const std::size_t heap = h.rig.os.live_heap_blocks();
    parttest::SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    ASSERT_NE(h.construct_by_id(0x99), nullptr);
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 1);
    h.destroy();
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
