// "Qualcomm Multiple Partition v2.1": the count and the data offset with the settings they
// ask for, the selection of the shifted data ranges with its one commit, the map whose walk
// starts B blocks before Start against an independent layout on four sockets, the special
// mark record of "BB Mark position" on both bus widths, the refused settings and layouts, and
// the partition arrays on the run-time heap.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_QualcommMPF_21.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

const char* const kFile = "..\\BBMgr_QualcommMPF_21.cpp";
const u32 kBlockWords = 2 * (512 + 16);  // an image block of Small(): 2 pages of 528 bytes

// The count, the offset and `count` partitions numbered from 0 (those not given unused).
void Settings(sim::SimHost& host, u32 count, u32 offset, const std::vector<Part>& parts) {
    host.set_param("QMP Max Partitions", count);
    host.set_param("QMP Data Offset", offset);
    SetPartitions(host, "QMP", parts, count, 0);
}

BBMgr_QualcommMPF_21* Make(SchemeHarness& h, u32 count, u32 offset, const std::vector<Part>& parts) {
    Settings(h.host(), count, offset, parts);
    BadBlockMgr* m = h.construct_by_id(0x73);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<BBMgr_QualcommMPF_21*>(m);
}

// The same on a tracing host.
BBMgr_QualcommMPF_21* MakeOn(SchemeHarness& h, TraceHost& host, u32 count, u32 offset,
                             const std::vector<Part>& parts) {
    Settings(host, count, offset, parts);
    return static_cast<BBMgr_QualcommMPF_21*>(ConstructOn(h, host, 0x73));
}

}  // namespace

// ------------------------------------------------------------------ row and settings

// The row, the settings it asks for (a count of 2 asks for the partitions numbered 0 and 1
// and no others), its counts, and its destructor chain; the partition arrays come from the
// run-time heap (taken again by a second Initialize, not added) and go back with the scheme.
TEST(QualcommMPF21, RowSettingsHeapAndDestructorChain) {
    SchemeHarness h(Small());
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BBMgr_QualcommMPF_21* m = Make(h, 2, 0, {{1, 50, 40}, {51, 100, 40}});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
    EXPECT_TRUE(h.host().errors().empty());
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.find("QMP") == 0 || n.find("Mark") != std::string::npos) got.push_back(n);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "QMP Max Partitions", "QMP Data Offset", "QMP Partition 0 Start",
                       "QMP Partition 0 End", "QMP Partition 0 Length", "QMP Partition 1 Start",
                       "QMP Partition 1 End", "QMP Partition 1 Length", "BB Mark position"}));
    EXPECT_EQ(m->m_PartCount, 2u);
    EXPECT_EQ(m->m_PartSize[1], 50u);
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);
    EXPECT_EQ(m->NumBlocksReadGet(), 256u);
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    EXPECT_TRUE(m->HasSpecialBBmark());

    const std::size_t live = h.rig.os.live_heap_blocks();
    EXPECT_GT(live, heap);
    h.host().set_param("QMP Max Partitions", 3);
    SetPartitions(h.host(), "QMP", {{1, 50, 40}, {51, 100, 40}}, 3, 0);
    h.initialize();
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.rig.os.live_heap_blocks(), live);
    EXPECT_EQ(m->m_PartCount, 3u);
    EXPECT_EQ(m->m_PartStart[2], UNUSED);

    EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_QualcommMPF_21: dtor",
                                                         "BBMgr_Qualcomm: dtor",
                                                         "BBMgr_Skip: dtor",
                                                         "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// ------------------------------------------------------------------ selection

// The header blocks 0 .. B - 1 out, then, ascending, every block outside the used partitions'
// data ranges shifted by B; one commit. An unused partition keeps nothing, whatever its
// Length; the partitions may come in any order.
TEST(QualcommMPF21, SelectionOfTheShiftedDataRanges) {
    struct Case {
        const char* what;
        u32 offset;
        std::vector<Part> parts;
        std::vector<std::pair<u32, u32>> kept;  // [first, last]
        u32 header;                             // B
    };
    const Case cases[] = {
        {"B = 1: image block 0 out, 1 to 90 kept", kBlockWords, {{0, 99, 90}}, {{1, 90}}, 1},
        {"B = 2, an unused partition with a Length",
         2 * kBlockWords,
         {{10, 59, 40}, {60, 159, 90}, {UNUSED, UNUSED, 5}},
         {{12, 51}, {62, 151}},
         2},
        {"B = 0, partitions out of order", 0, {{100, 149, 40}, {0, 49, 30}}, {{0, 29}, {100, 139}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Small());
        TraceHost th;
        BBMgr_QualcommMPF_21* m = MakeOn(h, th, static_cast<u32>(c.parts.size()), c.offset, c.parts);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(th.errors().empty());
        EXPECT_EQ(m->m_DataOffsetBlocks, c.header);
        std::vector<SelCall> want;
        Range(want, 0, c.header, false);
        for (u32 b = 0; b < 256; ++b) {
            bool kept = false;
            for (const auto& r : c.kept) kept = kept || (b >= r.first && b <= r.second);
            if (!kept) want.push_back(Out(b));
        }
        want.push_back(Commit());
        EXPECT_EQ(th.trace, want);
        m->DeleteObj();
        EXPECT_EQ(th.live_blocks(), 0u) << th.leak_report();
    }
}

// ------------------------------------------------------------------ the map

// Image block Start + B + t on the t-th good block at or after Start, on four sockets: the
// Part's example (B = 1: image block 1 on the first good block at or after 0), and two
// partitions with B = 2 where socket 1 uses its whole reserve and socket 2 has one bad block
// more than its reserve (it fails with the partition's index; the host takes it out).
TEST(QualcommMPF21, LayoutWithADataOffsetOnFourSockets) {
    struct Case {
        const char* what;
        u32 B;
        std::vector<Part> parts;
        std::vector<std::set<u32>> bad;
        std::vector<unsigned> reports;
        const char* line;  // the last event-log line, or null
    };
    std::set<u32> run11, run10;
    for (u32 b = 61; b <= 71; ++b) run11.insert(b);
    for (u32 b = 11; b <= 20; ++b) run10.insert(b);
    const Case cases[] = {
        {"B = 1", 1, {{0, 99, 90}}, {{4}, {1, 2}, {99}, {}}, {}, nullptr},
        {"B = 2",
         2,
         {{10, 59, 40}, {60, 159, 90}},
         {{10, 59, 60}, run10, run11, {159}},
         {4},
         "Not enough blocks in partition 1 on DUT2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Small());
        SetBad(h, c.bad);
        h.set_random_image(7, 256);
        Make(h, static_cast<u32>(c.parts.size()), c.B * kBlockWords, c.parts);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), c.reports);
        if (c.line) {
            EXPECT_EQ(h.host().event_log().back(), c.line);
        }
        h.program();
        EXPECT_EQ(h.active_at_program(), c.reports.empty() ? 0xFu : 0xBu);
        ExpectLayout(h, c.parts, c.bad, c.B);
        for (u32 l = 0; l < c.B; ++l)
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(h.translation()[l][s], BB_NO_BLOCK);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// ------------------------------------------------------------------ the data offset

// The offset counts device words: bytes on an 8-bit device, 16-bit words on a 16-bit one. An
// offset inside an image block raises its error, and the data start is the block boundary
// below it.
TEST(QualcommMPF21, DataOffsetInWholeImageBlocks) {
    const std::string text = "This algorithm only supports data beginning at a block offset.";
    struct Case {
        const char* what;
        harness::Geometry g;
        u32 offset;
        u32 B;
        bool raised;
    };
    const Case cases[] = {
        {"x8, one block", Small(), kBlockWords, 1, false},
        {"x8, one block and 100 bytes", Small(), kBlockWords + 100, 1, true},
        {"x8, 100 bytes", Small(), 100, 0, true},
        {"x16, one block of 2 x 264 words", SmallWith(256, 8, 16), 528, 1, false},
        {"x16, one block in bytes: two blocks of words", SmallWith(256, 8, 16), 1056, 2, false},
        {"x16, half a block", SmallWith(256, 8, 16), 264, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        BBMgr_QualcommMPF_21* m = Make(h, 1, c.offset, {{0, 99, 90}});
        EXPECT_EQ(m->m_DataOffset, c.offset);
        EXPECT_EQ(m->m_DataOffsetBlocks, c.B);
        if (c.raised) {
            ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{text});
            EXPECT_EQ(h.host().errors()[0].code, 553u);
            EXPECT_EQ(h.host().errors()[0].file, kFile);
        } else {
            EXPECT_TRUE(h.host().errors().empty());
        }
        EXPECT_EQ(m->NumBlocksProgGet(), 256u);
        for (u32 b = 0; b < 256; ++b)
            ASSERT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), b >= c.B && b < c.B + 90) << b;
    }
}

// ------------------------------------------------------------------ special mark record

// 64 entries, 0 but the end code at 63; with D 5 on an 8-bit device with 512-word pages (else
// 0) and P the value of "BB Mark position" (D without it): 8-bit, entries D and P = 3; 16-bit,
// entries D and P / 2 = 1. Used on every page size.
TEST(QualcommMPF21, SpecialMarkRecords) {
    const u32 none = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        harness::Geometry g;
        u32 position;  // none: no setting
        std::map<u32, u16> codes;
    };
    const Case cases[] = {
        {"x8 512, no setting: only entry 5", Small(), none, {{5, 3}}},
        {"x8 512, P 9", Small(), 9, {{5, 3}, {9, 3}}},
        {"x8 512, P 62", Small(), 62, {{5, 3}, {62, 3}}},
        {"x8 2048, no setting: entry 0", SmallWith(2048, 64, 8), none, {{0, 3}}},
        {"x8 2048, P 40", SmallWith(2048, 64, 8), 40, {{0, 3}, {40, 3}}},
        {"x16 256, P 11: entries 0 and 5", SmallWith(256, 8, 16), 11, {{0, 1}, {5, 1}}},
        {"x16 1024, no setting: entry 0", SmallWith(1024, 32, 16), none, {{0, 1}}},
        {"x16 256, P 125: entry 62", SmallWith(256, 8, 16), 125, {{0, 1}, {62, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        if (c.position != none) h.host().set_param("BB Mark position", c.position);
        BBMgr_QualcommMPF_21* m = Make(h, 1, 0, {{1, 50, 40}});
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* r = m->GetSpecialBBmark();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(h.host().block_size(r), 128u);
        std::vector<u16> want(64, 0);
        for (const auto& kv : c.codes) want[kv.first] = kv.second;
        want[63] = 15;
        EXPECT_EQ(std::vector<u16>(r, r + 64), want);
    }
}

// ------------------------------------------------------------------ refusals

// Settings and layouts the scheme cannot serve: error 553 naming the setting (or the Part's
// own text), no block counted, no record, every active socket failed after the power-up with
// the first reason; the selection stays as it was when the refusal came before it. Each case
// also with a host that ends Initialize in the first error.
TEST(QualcommMPF21, RefusedSettingsAndLayouts) {
    const std::string length0 = "Invalid setting for \"QMP Partition 0 Length\"";
    const std::string end = "Partition End Address exceeds device size.";
    const std::string memory = "memory not available";
    struct Case {
        const char* what;
        u32 count;
        u32 B;
        std::vector<Part> parts;
        std::vector<std::string> errors;
        bool selection_changed;
        const char* missing = nullptr;  // a setting the host does not have
        u32 mark_position = 0;          // "BB Mark position" when not 0
        bool heap_fails = false;        // the heap gives nothing for the arrays
    };
    const Case cases[] = {
        {"no partitions", 0, 0, {}, {"Image Error: Number of Partitions set to 0."}, false},
        {"no count", 1, 0, {{0, 9, 5}}, {"Missing parameter: QMP Max Partitions"}, false,
         "QMP Max Partitions"},
        {"no offset", 1, 0, {{0, 9, 5}}, {"Missing parameter: QMP Data Offset"}, false,
         "QMP Data Offset"},
        {"no partition setting", 2, 0, {{0, 9, 5}, {10, 19, 5}},
         {"Missing parameter: QMP Partition 1 End"}, false, "QMP Partition 1 End"},
        {"Length + B beyond the partition", 1, 2, {{0, 99, 99}}, {length0}, false},
        {"Length + B beyond the device", 1, 1, {{200, 255, 56}}, {length0}, false},
        {"Length beyond the partition", 1, 0, {{10, 19, 11}}, {length0}, false},
        {"overlap", 2, 0, {{0, 99, 50}, {99, 150, 10}},
         {"Invalid setting for \"QMP Partition 1 Start\""}, false},
        {"End beyond the device", 1, 0, {{0, 300, 10}}, {end}, false},
        {"a count the heap cannot hold", 0x20000000u, 0, {}, {memory}, false},
        {"the heap gives nothing", 2, 0, {{0, 9, 5}}, {memory}, false, nullptr, 0, true},
        {"mark position on the end code", 1, 0, {{0, 99, 90}},
         {"Invalid setting for \"BB Mark position\""}, true, nullptr, 63},
        {"mark position past the record", 1, 0, {{0, 99, 90}},
         {"Invalid setting for \"BB Mark position\""}, true, nullptr, 4096},
    };
    for (const bool throws : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (throws ? ", throwing host" : ""));
            SchemeHarness h(Small());
            SetBad(h, {{}, {7}});
            h.set_present(2, false);
            if (throws) h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
            h.host().set_param("QMP Max Partitions", c.count);
            h.host().set_param("QMP Data Offset", c.B * kBlockWords);
            SetPartitions(h.host(), "QMP", c.parts, static_cast<u32>(c.parts.size()), 0);
            if (c.missing) h.host().remove_param(c.missing);
            if (c.mark_position) h.host().set_param("BB Mark position", c.mark_position);
            BadBlockMgr* m = h.construct_by_id(0x73);
            ASSERT_NE(m, nullptr);
            if (c.heap_fails) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 5);
            h.initialize();
            const std::vector<std::string> errors =
                throws ? std::vector<std::string>{c.errors[0]} : c.errors;
            ExpectRefusedScheme(h, m, errors, kFile, c.selection_changed);
            h.destroy();
            EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
        }
    }
}
