// The SMP partition skip family: the rows, their settings and destructor chains on BBMgr_Skip,
// bounds in pages turned into blocks, the selection traces of each member (tails, the blocks
// before, between and after the partitions, the boot partition) with their one commit, the
// per-partition skip map on four sockets, the boot partition's copies of the image's first
// block, the tail of partition 1 that the member without boot handling keeps, blocks outside
// the partitions that have no block, and the refused settings and layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Qualcomm.h"
#include "BBMgr_Skip_Partition.h"
#include "BBMgr_Skip_Partition_NO_OMAP_boot.h"
#include "BBMgr_Skip_Partition_OMAP_boot.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

struct Member {
    u32 id;
    const char* cls;   // class name of the destructor line
    const char* file;  // file name of the errors
    u32 named;         // partitions named
    bool reference;    // every tail and the blocks outside the partitions out; the record
    bool boot;         // partition 1 is the boot partition
};

const Member kMembers[] = {
    {0x42, "BBMgr_SkipMPF", "..\\BBMgr_Skip_Partition.cpp", 28, true, false},
    {0x78, "BBMgr_SkipMPF_OMAP", "..\\BBMgr_Skip_Partition_OMAP_boot.cpp", 16, false, true},
    {0x95, "BBMgr_SkipMPF_No_OMAP", "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp", 16, false,
     false},
};

const Member& MemberOf(u32 id) {
    for (const Member& m : kMembers)
        if (m.id == id) return m;
    ADD_FAILURE() << "no member " << id;
    return kMembers[0];
}

// "SMP Partition Number" and the partitions' bounds in pages, numbered from 1.
void Settings(sim::SimHost& host, const std::vector<Part>& pages) {
    host.set_param("SMP Partition Number", static_cast<u32>(pages.size()));
    SetPartitions(host, "SMP", pages, static_cast<u32>(pages.size()), 1);
}

// Block bounds as pages of a device with `ppb` pages per block: Start and End on the first
// page of their blocks, Length in whole blocks.
std::vector<Part> InPages(const std::vector<Part>& blocks, u32 ppb) {
    std::vector<Part> v;
    for (const Part& p : blocks) v.push_back({p.start * ppb, p.end * ppb, p.length * ppb});
    return v;
}

BadBlockMgr* Make(SchemeHarness& h, const Member& c, const std::vector<Part>& pages) {
    Settings(h.host(), pages);
    BadBlockMgr* m = h.construct_by_id(c.id);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return m;
}

BadBlockMgr* MakeOn(SchemeHarness& h, TraceHost& host, const Member& c,
                    const std::vector<Part>& pages) {
    host.set_image(std::vector<u8>{}, h.geometry().image_blocks * h.geometry().block_bytes());
    Settings(host, pages);
    return ConstructOn(h, host, c.id);
}

// The partition members of a member (in blocks), whichever class it is.
struct Bounds {
    std::vector<u32> start, end, length, size, tail;
};
Bounds BoundsOf(BadBlockMgr* m, u32 id, u32 n) {
    Bounds b;
    auto take = [&](const auto* s) {
        for (u32 i = 0; i < n; ++i) {
            b.start.push_back(s->m_PartStart[i]);
            b.end.push_back(s->m_PartEnd[i]);
            b.length.push_back(s->m_PartLength[i]);
            b.size.push_back(s->m_PartSize[i]);
            b.tail.push_back(s->m_PartTail[i]);
        }
    };
    if (id == 0x42) take(static_cast<BBMgr_SkipMPF*>(m));
    if (id == 0x78) take(static_cast<BBMgr_SkipMPF_OMAP*>(m));
    if (id == 0x95) take(static_cast<BBMgr_SkipMPF_No_OMAP*>(m));
    return b;
}

}  // namespace

// ------------------------------------------------------------------ rows

// Each row: its name, its settings (the count, the partitions it names, then the reference's
// three mark settings), the whole device as its count, its record (the reference's 64-entry
// record; none for the other two), a class on BBMgr_Skip and its destructor chain.
TEST(SmpFamily, RowsSettingsAndDestructorChains) {
    for (const Member& c : kMembers) {
        SCOPED_TRACE(c.cls);
        SchemeHarness h(Small());
        h.ensure_image();
        h.host().set_param("Special BB Mark Valid", 1);
        h.host().set_param("Bad Block Marker Offset", 6);
        BadBlockMgr* m = Make(h, c, InPages({{0, 99, 90}, {100, 199, 90}}, 2));
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = Skip with Partition style"));
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        std::vector<std::string> want = {"SMP Partition Number"};
        for (int n = 1; n <= 2; ++n)
            for (const char* f : {"Start", "End", "Length"})
                want.push_back("SMP Partition " + std::to_string(n) + " " + f);
        if (c.reference)
            for (const char* s :
                 {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
                want.push_back(s);
        std::vector<std::string> got;
        for (const std::string& n : h.host().params_asked())
            if (n.find("SMP") == 0 || n.find("Mark") != std::string::npos) got.push_back(n);
        EXPECT_EQ(got, want);
        EXPECT_EQ(m->NumBlocksProgGet(), 256u);
        EXPECT_EQ(m->NumBlocksReadGet(), 256u);
        EXPECT_NE(dynamic_cast<BBMgr_Skip*>(m), nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_Qualcomm*>(m), nullptr);
        EXPECT_EQ(m->HasSpecialBBmark(), c.reference);
        if (c.reference) {
            const u16* r = m->GetSpecialBBmark();
            ASSERT_NE(r, nullptr);
            std::vector<u16> record(64, 0);
            record[0] = record[5] = record[6] = 3;
            record[63] = 15;
            EXPECT_EQ(std::vector<u16>(r, r + 64), record);
        } else {
            EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        }
        EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{std::string(c.cls) + ": dtor",
                                                             "BBMgr_Skip: dtor",
                                                             "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// ------------------------------------------------------------------ pages and selection

// 32 pages per block. Partition 1: pages 0, 1279, 1000: blocks 0 to 39 with 32 data blocks
// (1000 / 32 rounded up), tail 32 to 39. Partition 2: pages 3210, 6390, 3000: Start 100 and
// End 199 rounded down, 94 data blocks, tail 194 to 199. The reference takes out the tails
// (partitions from the last down, each from its End down) and then, ascending, blocks 40 to 99
// and 200 to the device end; the boot member selects blocks 0 to 38, takes out 39 (its Length
// is Size - 1) and partition 2's tail; the member without boot handling only partition 2's
// tail. One commit each.
TEST(SmpFamily, PagesToBlocksAndSelectionTraces) {
    const std::vector<Part> pages = {{0, 1279, 1000}, {3210, 6390, 3000}};
    for (const Member& c : kMembers) {
        SCOPED_TRACE(c.cls);
        SchemeHarness h(Small(256, 40, 32));
        h.ensure_image();
        TraceHost th;
        BadBlockMgr* m = MakeOn(h, th, c, pages);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(th.errors().empty());
        const Bounds b = BoundsOf(m, c.id, 2);
        EXPECT_EQ(b.start, (std::vector<u32>{0, 100}));
        EXPECT_EQ(b.end, (std::vector<u32>{39, 199}));
        EXPECT_EQ(b.size, (std::vector<u32>{40, 100}));
        EXPECT_EQ(b.length, (std::vector<u32>{c.boot ? 39u : 32u, 94}));
        EXPECT_EQ(b.tail, (std::vector<u32>{c.reference ? 8u : 0u, 6}));

        std::vector<SelCall> want;
        if (c.boot) {
            Range(want, 0, 39, true);
            want.push_back(Out(39));
        }
        OutDown(want, 199, 194);
        if (c.reference) {
            OutDown(want, 39, 32);
            Range(want, 40, 60, false);
            Range(want, 200, 56, false);
        }
        want.push_back(Commit());
        EXPECT_EQ(th.trace, want);
        m->DeleteObj();
        EXPECT_EQ(th.live_blocks(), 0u) << th.leak_report();
    }
}

// ------------------------------------------------------------------ the map

// The reference: three partitions, bad blocks at starts, ends and in runs on four sockets;
// socket 3 has more bad blocks in partition 2 than its reserve and the host refuses its
// failure: it stays in the job, and the data that does not fit gets no block instead of
// going past the partition. Only the data ranges stay selected.
TEST(SmpFamily, ReferenceLayoutOnFourSockets) {
    SchemeHarness h(Small());
    h.host().set_miscompare_answer(false);
    SetBad(h, kThreePartsBad);
    h.set_random_image(3, 256);
    // Lengths one page short of whole blocks: rounded up.
    std::vector<Part> pages = InPages(kThreeParts, 2);
    for (Part& p : pages) p.length -= 1;
    Make(h, MemberOf(0x42), pages);
    EXPECT_TRUE(h.host().errors().empty());
    ExpectThreePartsWithRefusedFailure(h);
}

// The boot partition, blocks 0 to 3: blocks 0 to 2 selected, 3 out. Socket 0 with block 1 bad
// maps logical 0, 1, 2 to 0, 2, 3; each receives image block 0, page by page, through one
// pointer per socket into the host's work buffer. Socket 1 with blocks 1 and 2 bad has more
// than the one spare block: it fails. Partition 2 is placed by the skip map.
TEST(SmpFamily, BootPartitionCopiesImageBlockZero) {
    SchemeHarness h(Small());
    h.host().select_range(BLOCK_SELECT_PROG, 0, 100);
    const std::vector<Part> parts = {{0, 3, 3}, {4, 99, 80}};
    const std::vector<std::set<u32>> bad = {{1}, {1, 2}, {}, {4, 50}};
    SetBad(h, bad);
    h.set_random_image(11, 256);
    std::vector<Part> pages = InPages(parts, 2);
    pages[0].length = 1;  // replaced by Size - 1
    BadBlockMgr* m = Make(h, MemberOf(0x78), pages);
    EXPECT_TRUE(h.host().errors().empty());
    for (u32 b = 0; b < 256; ++b)
        ASSERT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), b < 3 || (b >= 4 && b < 84)) << b;

    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{2u});
    EXPECT_EQ(h.host().event_log().back(), "Not enough blocks in partition 0 on DUT3 \n");

    // The page pointers: one per socket, into the work buffer at the page.
    ImagePageInfo info = h.host().window_info(0, 8);
    for (u32 p = 0; p < 2; ++p) {
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {};
        EXPECT_EQ(m->PageDataGet(2, p, mode, bufs, info), 0);
        EXPECT_EQ(mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(bufs[s], h.host().scratch() + p * 528u);
    }

    h.program();
    EXPECT_EQ(h.active_at_program(), 0xDu);
    for (unsigned s : {0u, 2u, 3u}) {
        SCOPED_TRACE(s);
        std::set<u32> placed;
        for (u32 l = 0; l < 3; ++l) {
            const u32 phys = RefPartitionBlock(bad[s], parts[0], l);
            ASSERT_EQ(h.translation()[l][s], phys);
            for (u32 p = 0; p < 2; ++p) {
                const harness::WrittenPage* w = h.device(s).page(phys, p);
                ASSERT_NE(w, nullptr) << "block " << phys << " page " << p;
                EXPECT_EQ(w->bytes, harness::ImagePageBytes(h, 0, p));
            }
            placed.insert(phys);
        }
        for (u32 t = 0; t < parts[1].length; ++t) {
            const u32 phys = RefPartitionBlock(bad[s], parts[1], t);
            ASSERT_EQ(h.translation()[4 + t][s], phys);
            harness::ExpectHolds(h, s, phys, 4 + t);
            placed.insert(phys);
        }
        EXPECT_EQ(WrittenBlocks(h, s), placed);
    }
    EXPECT_EQ((std::vector<u32>{0, 2, 3}),
              (std::vector<u32>{h.translation()[0][0], h.translation()[1][0], h.translation()[2][0]}));
    ExpectPlacementSound(h);
    EXPECT_TRUE(h.host().errors().empty());
}

// Without boot handling, partition 1's tail keeps the host's selection and is programmed
// with the image blocks that lie there, on the partition's good blocks; where the socket's
// bad blocks leave no block for the last of them, that block raises error 40 and is skipped
// on that socket. Partition 2's tail leaves the selection.
TEST(SmpFamily, NoBootHandlingKeepsPartitionOnesTail) {
    SchemeHarness h(Small());
    h.host().select_range(BLOCK_SELECT_PROG, 0, 50);
    const std::vector<Part> parts = {{0, 19, 10}, {20, 49, 20}};
    const std::vector<std::set<u32>> bad = {{}, {3}, {25}, {}};
    SetBad(h, bad);
    h.set_random_image(5, 256);
    Make(h, MemberOf(0x95), InPages(parts, 2));
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    for (u32 b = 0; b < 256; ++b)
        ASSERT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), b < 40) << b;
    h.program();
    const Part whole = {0, 19, 20};
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        std::set<u32> placed;
        for (u32 t = 0; t < 20; ++t) {
            const u32 phys = RefPartitionBlock(bad[s], whole, t);
            ASSERT_EQ(h.translation()[t][s], phys) << t;
            if (phys == BB_NO_BLOCK) continue;
            harness::ExpectHolds(h, s, phys, t);
            placed.insert(phys);
        }
        for (u32 t = 0; t < 20; ++t) {
            const u32 phys = RefPartitionBlock(bad[s], parts[1], t);
            ASSERT_EQ(h.translation()[20 + t][s], phys);
            harness::ExpectHolds(h, s, phys, 20 + t);
            placed.insert(phys);
        }
        EXPECT_EQ(WrittenBlocks(h, s), placed);
        EXPECT_EQ(h.device(s).unplaced, s == 1 ? std::vector<u32>{19} : std::vector<u32>{});
    }
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 40u);
    EXPECT_EQ(h.host().errors()[0].file, MemberOf(0x95).file);
    ExpectPlacementSound(h);
}

// Blocks outside the partitions: the reference takes them out of the selection; the two
// other members leave them in the host's selection without a block, so that each socket's
// translation answers no block and raises error 40 on every active socket, all four answers
// given before the first raise (also when the host ends the operation in it). A job skips
// them.
TEST(SmpFamily, BlocksOutsideThePartitionsHaveNoBlock) {
    for (const Member& c : kMembers) {
        for (const bool throws : {false, true}) {
            SCOPED_TRACE(std::string(c.cls) + (throws ? ", throwing host" : ""));
            SchemeHarness h(Small());
            h.host().select_ranges(BLOCK_SELECT_PROG, {{0, 9}, {15, 15}, {20, 29}});
            h.set_random_image(9, 256);
            h.set_present(1, false);
            Make(h, c, InPages({{0, 9, 8}, {20, 29, 10}}, 2));
            EXPECT_FALSE(h.power_up());
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, 15), !c.reference);
            if (throws) h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
            u32 phys[4] = {7, 7, 7, 7};
            h.host().call([&] { h.scheme()->BlockNumTranslate(15, phys); });
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BB_NO_BLOCK) << s;
            const std::size_t raised = c.reference ? 0 : throws ? 1 : 3;
            ASSERT_EQ(h.host().errors().size(), raised);
            for (const sim::RaisedError& e : h.host().errors()) {
                EXPECT_EQ(e.code, 40u);
                EXPECT_EQ(e.file, c.file);
            }
            if (throws || c.reference) continue;
            h.host().clear_errors();
            h.program();
            for (unsigned s : {0u, 2u, 3u}) {
                EXPECT_EQ(h.device(s).unplaced, std::vector<u32>{15});
                EXPECT_EQ(WrittenBlocks(h, s).count(15), 0u);
            }
            EXPECT_EQ(h.host().errors().size(), 3u);
        }
    }
}

// ------------------------------------------------------------------ refusals

// Settings and layouts the members cannot serve, with bounds in pages of 2-page blocks:
// error 553 naming the setting (or the family's End text), the selection unchanged, no block
// counted, no record, every active socket failed after the power-up with the first reason.
TEST(SmpFamily, RefusedSettingsAndLayouts) {
    const std::string end = "Partition End Address exceeds device size.";
    auto invalid = [](const std::string& name) { return "Invalid setting for \"" + name + "\""; };
    struct Case {
        const char* what;
        std::vector<Part> blocks;  // turned into pages
        std::vector<std::string> errors;
        const char* missing = nullptr;
        u32 count = 0;  // "SMP Partition Number" when not 0
    };
    for (const Member& member : kMembers) {
        std::vector<Part> many(member.named + 1, Part{0, 0, 0});
        for (u32 i = 0; i < many.size(); ++i) many[i] = {i * 4, i * 4 + 3, 2};
        const Case cases[] = {
            {"a count above the partitions named", many, {invalid("SMP Partition Number")}},
            {"no count", {{0, 9, 5}}, {"Missing parameter: SMP Partition Number"},
             "SMP Partition Number"},
            {"no partition setting", {{0, 9, 5}, {10, 19, 5}},
             {"Missing parameter: SMP Partition 2 Length"}, "SMP Partition 2 Length"},
            {"a negative tail", {{0, 9, 5}, {10, 19, 11}}, {invalid("SMP Partition 2 Length")}},
            {"out of order", {{100, 149, 40}, {0, 49, 40}}, {invalid("SMP Partition 2 Start")}},
            {"overlap", {{0, 50, 40}, {50, 99, 40}}, {invalid("SMP Partition 2 Start")}},
            {"End beyond the device", {{0, 9, 5}, {10, 300, 5}}, {end}},
            {"End on the device end", {{0, 9, 5}, {10, 256, 5}}, {end}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(member.cls) + ": " + c.what);
            SchemeHarness h(Small());
            h.ensure_image();
            SetBad(h, {{}, {7}});
            h.set_present(2, false);
            Settings(h.host(), InPages(c.blocks, 2));
            if (c.missing) h.host().remove_param(c.missing);
            BadBlockMgr* m = h.construct_by_id(member.id);
            ASSERT_NE(m, nullptr);
            h.initialize();
            ExpectRefusedScheme(h, m, c.errors, member.file);
            h.destroy();
            EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
        }
    }
}

// The boot member whose image read comes back short: error 552 "ImageBufGet Failed", the
// scheme refused, and no boot copy is ever made of what the work buffer held before.
TEST(SmpFamily, ShortReadOfTheBootBlockRefuses) {
    SchemeHarness h(Small());
    SetBad(h, {{}, {7}});
    h.set_present(2, false);
    const std::vector<u8> image(900, 0x11);
    h.host().set_image(image, 1000);  // shorter than one image block (1056 bytes)
    std::memset(h.host().scratch(), 0x5A, 1056);
    BadBlockMgr* m = Make(h, MemberOf(0x78), InPages({{0, 3, 3}, {4, 99, 80}}, 2));
    ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{"ImageBufGet Failed"});
    EXPECT_EQ(h.host().errors()[0].code, 552u);
    EXPECT_EQ(h.host().errors()[0].file, MemberOf(0x78).file);
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    h.host().clear_errors();
    ImagePageInfo info = h.host().window_info(0, 8);
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {};
    EXPECT_NE(m->PageDataGet(0, 0, mode, bufs, info), 0);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(bufs[s], nullptr);
    h.host().clear_errors();
    ExpectRefusedJob(h, "ImageBufGet Failed");
    EXPECT_TRUE(h.device(0).pages.empty());
}
