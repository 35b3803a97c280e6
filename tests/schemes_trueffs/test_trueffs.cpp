// The ORNAND TrueFFS scheme through the scheme harness: its row and settings, the transfer
// budget on the full device, the walks and the table blocks on four sockets against the
// independent layout, the bitmap and partition table pages, the failures of full partitions
// and a full table partition, the special mark record, the refused settings and geometries,
// and 16-bit pages.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_ORNAND_TrueFFS_MPF.h"
#include "PartitionTestUtil.h"
#include "SchemeTestUtil.h"
#include "TrueFfsRef.h"

using namespace tffs;
using harness::Deliver;
using harness::Delivery;
using harness::Geometry;
using harness::ImagePageBytes;
using harness::SchemeHarness;
using parttest::ErrorTexts;
using parttest::Logged;

namespace {

const char* const kFile = "..\\BBMgr_ORNAND_TrueFFS_MPF.cpp";

Geometry Device(std::uint32_t blocks, std::uint32_t pages = 2) {
    return harness::SmallDevice(blocks, 80, pages);
}

BBMgr_ORNAND_TrueFFS* Make(SchemeHarness& h, const std::vector<TPart>& parts) {
    SetParts(h.host(), parts);
    BadBlockMgr* m = h.construct_by_id(0x9e);
    if (!m) return nullptr;
    h.initialize();
    return static_cast<BBMgr_ORNAND_TrueFFS*>(m);
}

// Each socket's translation of every logical block against the independent layout, and no
// physical block named twice.
void ExpectMaps(SchemeHarness& h, const std::vector<TPart>& parts,
                const std::vector<std::set<std::uint32_t>>& bad) {
    const std::uint32_t n = h.geometry().dev_blocks;
    std::vector<Layout> refs;
    for (unsigned s = 0; s < 4; ++s) refs.push_back(Ref(n, parts, bad[s]));
    std::vector<std::set<std::uint32_t>> seen(4);
    for (std::uint32_t l = 0; l < n; ++l) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(l, phys);
        for (unsigned s = 0; s < 4; ++s) {
            ASSERT_EQ(phys[s], refs[s].map[l]) << "socket " << s << " logical " << l;
            if (phys[s] != BB_NO_BLOCK) {
                ASSERT_TRUE(seen[s].insert(phys[s]).second) << phys[s];
            }
        }
    }
}

// The program selection: only what a socket places, never the table partition's lower blocks.
void ExpectSelection(SchemeHarness& h, const std::vector<TPart>& parts,
                     const std::vector<std::set<std::uint32_t>>& bad) {
    const std::uint32_t n = h.geometry().dev_blocks;
    std::vector<Layout> refs;
    for (unsigned s = 0; s < 4; ++s) refs.push_back(Ref(n, parts, bad[s]));
    const TPart& tp = parts.back();
    for (std::uint32_t l = 0; l < n; ++l) {
        bool placed = false;
        for (unsigned s = 0; s < 4; ++s) placed = placed || refs[s].map[l] != BB_NO_BLOCK;
        const bool want = placed && !(l >= tp.start && l + 2 <= tp.end);
        ASSERT_EQ(h.host().selected(BLOCK_SELECT_PROG, l), want) << "logical " << l;
    }
}

// The example of four partitions on 4096 blocks.
const std::vector<TPart> kExample = {
    {0, 15, 12, 0}, {16, 31, 12, 0}, {32, 4079, 3000, 0x000105}, {4080, 4095, 2, 0}};

}  // namespace

// ------------------------------------------------------------------ row

TEST(TrueFfs, RowSettingsCountsAndDestruction) {
    harness::ExpectRegistryRow(0x9e, "ORNAND TrueFFS 6.5.2", kFile);
    SchemeHarness h(Device(4096));
    BBMgr_ORNAND_TrueFFS* m = Make(h, kExample);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(h.host().errors().empty()) << ErrorTexts(h.host()).front();
    bool built = false;
    for (const std::string& l : h.host().event_log())
        built = built || l.rfind("BBMgr_ORNAND_TrueFFS was built on ", 0) == 0;
    EXPECT_TRUE(built);
    std::vector<std::string> want;
    for (int p = 1; p <= 16; ++p)
        for (const char* f : {"Start", "End", "Length", "Attribute"})
            want.push_back("QMP Partition " + std::to_string(p) + " " + f);
    for (const char* s : {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
        want.push_back(s);
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.find("QMP") == 0 || n.find("Mark") != std::string::npos) got.push_back(n);
    EXPECT_EQ(got, want);
    EXPECT_EQ(max_partitions, 4u);
    EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
    EXPECT_EQ(m->GetNumBlocksPreProg(), 1);
    EXPECT_EQ(m->m_attr_trans[2], 5u);
    EXPECT_EQ(m->m_attr_spare[2], 1u);
    EXPECT_EQ(m->m_attr_qmu[2], 0u);

    h.set_bad_blocks(1, {4095});
    h.power_up();
    u32 phys[4];
    EXPECT_EQ(m->GetPreProgBlock(0, phys), 4095);
    EXPECT_EQ(phys[0], 4095u);
    EXPECT_EQ(phys[1], 4094u);
    EXPECT_EQ(m->GetPreProgBlock(1, phys), -1);
    m->BlockNumTranslate(4096, phys);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 552u);
    EXPECT_EQ(h.host().errors()[0].text, "Wrong Block # Passed In");

    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor",
                                        "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// ------------------------------------------------------------------ the budget

// 4096 blocks: c = 4013 and, without bad blocks, a budget of 73 shared in proportion to the
// partitions' units (73 x 12 / 4013 = 0 for partitions 1, 2 and 4, 73 x 3001 / 4013 = 54 for
// partition 3) with the remainder 19 to partition 3, the last TrueFFS partition: its walk
// places logical blocks 32 to 3105. Socket 1's bad block 100 leaves 72 (53 + 19) and shifts
// the walk: logical 3104 goes to block 3105, and logical 3105, which the other sockets place,
// has no block there (it is not left on block 3105 as well). The partition table page
// records partition 3 with everything up to the table blocks: TotalGU = 4094 - bad - 32.
TEST(TrueFfs, TransferBudgetOnTheFullDevice) {
    SchemeHarness h(Device(4096));
    SetTemplates(h, 512);
    BBMgr_ORNAND_TrueFFS* m = Make(h, kExample);
    ASSERT_NE(m, nullptr);
    const std::vector<std::set<std::uint32_t>> bad = {{}, {100}, {}, {}};
    parttest::SetBad(h, bad);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty());

    const Layout r = Ref(4096, kExample, {});
    EXPECT_EQ(r.c, 4013);
    EXPECT_EQ(r.F, 73);
    EXPECT_EQ(r.units[2], (Units{4062, 3988, 73, 1, 0, 32, 4093, 32}));
    EXPECT_EQ(Ref(4096, kExample, {100}).units[2], (Units{4061, 3988, 72, 1, 0, 32, 4093, 32}));
    ExpectMaps(h, kExample, bad);
    u32 phys[4];
    m->BlockNumTranslate(3104, phys);
    EXPECT_EQ(phys[0], 3104u);
    EXPECT_EQ(phys[1], 3105u);
    m->BlockNumTranslate(3105, phys);
    EXPECT_EQ(phys[0], 3105u);
    EXPECT_EQ(phys[1], BB_NO_BLOCK);
    ExpectSelection(h, kExample, bad);
    EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 3105));
    EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 3106));
    EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 12));

    for (std::uint32_t pg = 0; pg < 2; ++pg) {
        const Delivery d = Deliver(h, 4094, pg);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(d.pages[s], CnandPage(ImagePageBytes(h, 4094, pg), Ref(4096, kExample, bad[s])))
                << "socket " << s;
        const Delivery b = Deliver(h, 4095, pg);
        EXPECT_EQ(b.pages[0], ImagePageBytes(h, 4095, pg));
        EXPECT_EQ(b.pages[1], BbtPage(ImagePageBytes(h, 4095, pg), {100}, false));
    }
}

// ------------------------------------------------------------------ four sockets

// Five partitions on 1024 blocks: two TrueFFS partitions, the second packed behind the first
// with a quick-mount unit. Socket 1: a bad block in partitions 1 and 2 and a bad block N - 1
// (the bitmap block goes to N - 2, the partition table block to N - 3, and the line names
// them); socket 2: bad blocks in the first walk and at the second walk's first block (its
// first unit moves up past it); socket 3: as many bad blocks in partition 1 as its reserve
// holds. Every socket's map, pages and selection as the independent layout has them.
TEST(TrueFfs, WalksAndTablesOnFourSockets) {
    const std::vector<TPart> parts = {{0, 9, 8, 0},
                                      {10, 19, 8, 0},
                                      {20, 599, 300, 0x010102},
                                      {600, 1009, 200, 0x010101},
                                      {1010, 1023, 2, 0}};
    const std::vector<std::set<std::uint32_t>> bad = {
        {}, {5, 15, 1023}, {100, 101, 326, 700}, {8, 9, 12}};
    SchemeHarness h(Device(1024));
    SetTemplates(h, 512);
    h.host().set_param("Debug Messages in Eventlog", 2);
    BBMgr_ORNAND_TrueFFS* m = Make(h, parts);
    ASSERT_NE(m, nullptr);
    parttest::SetBad(h, bad);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty()) << ErrorTexts(h.host()).front();

    ExpectMaps(h, parts, bad);
    ExpectSelection(h, parts, bad);
    EXPECT_EQ(Ref(1024, parts, bad[2]).units[3][7], 326u);
    EXPECT_EQ(Ref(1024, parts, bad[2]).units[3][5], 328u);
    EXPECT_TRUE(Logged(h.host(), "Mapped socket: 3  BB/PP-table blocks to: 1022 1021 "));
    EXPECT_TRUE(Logged(h.host(),
                       "Relocating whole Partition Skt: 2 P: 3 StartP:  600 Map2:  326 EndP:  807"));
    EXPECT_TRUE(Logged(h.host(), "Allocating blks between QMU & FirstU - Skt:2, Partition:3, "
                                 "BadBlock:326, FirstU:328"));
    EXPECT_TRUE(Logged(h.host(), "Skt P StartB EndB Size TotalGU VirtulU TransU SparU QickMUs "
                                 "FirsU LasU FirsQMU BB TBB"));
    EXPECT_TRUE(Logged(h.host(), "SKT:3, Blocks mapped 1023 --> 1022"));

    h.program();
    for (unsigned s = 0; s < 4; ++s) {
        const Layout r = Ref(1024, parts, bad[s]);
        for (std::uint32_t l = 0; l + 2 < 1024; ++l)
            if (r.map[l] != BB_NO_BLOCK && h.host().selected(BLOCK_SELECT_PROG, l))
                harness::ExpectHolds(h, s, r.map[l], l);
        for (std::uint32_t pg = 0; pg < 2; ++pg) {
            EXPECT_EQ(harness::Written(h, s, r.map[1023], pg),
                      BbtPage(ImagePageBytes(h, 1023, pg), bad[s], false));
            EXPECT_EQ(harness::Written(h, s, r.map[1022], pg),
                      CnandPage(ImagePageBytes(h, 1022, pg), r));
        }
    }
    harness::ExpectPlacementSound(h);
}

// ------------------------------------------------------------------ failures

struct FailCase {
    const char* what;
    std::set<std::uint32_t> bad;  // socket 2's
    std::string line;
    unsigned address, data;
};

// A partition 1, 2 or table partition with more bad blocks than its reserve, or a table
// partition without two good blocks, fails the socket with the count as address; a walk
// pushed onto the next partition's blocks gives the later block none, so no block holds two
// logical blocks; the other sockets are mapped as usual.
TEST(TrueFfs, FullPartitionsFailTheirSocket) {
    const std::vector<TPart> parts = {
        {0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1019, 500, 0x000101}, {1020, 1023, 1, 0}};
    const FailCase cases[] = {
        {"partition 1", {3, 4, 5}, "Too many bad (3) blocks in partition 0 on DUT2", 3, 0x4343},
        {"partition 2", {10, 11, 12}, "Too many bad (3) blocks in partition 1 on DUT2", 3, 0x4343},
        {"table partition", {1021, 1022, 1023}, "Too many bad (3) blocks in partition 3 on DUT2", 3,
         0x4444},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(1024));
        SetTemplates(h, 512);
        BBMgr_ORNAND_TrueFFS* m = Make(h, parts);
        ASSERT_NE(m, nullptr);
        h.set_bad_blocks(2, {c.bad.begin(), c.bad.end()});
        h.set_bad_blocks(0, {500});
        h.power_up();
        ASSERT_EQ(h.host().miscompares().size(), 1u);
        const sim::MisCompareReport& r = h.host().miscompares()[0];
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.mask, 4u);
        EXPECT_EQ(r.address, c.address);
        EXPECT_EQ(r.data, c.data);
        EXPECT_TRUE(Logged(h.host(), c.line));
        std::set<std::uint32_t> seen;
        for (std::uint32_t l = 0; l < 1024; ++l) {
            u32 phys[4];
            m->BlockNumTranslate(l, phys);
            ASSERT_EQ(phys[0], Ref(1024, parts, {500}).map[l]) << l;
            if (phys[2] == BB_NO_BLOCK) continue;
            EXPECT_FALSE(c.bad.count(phys[2])) << l;
            EXPECT_TRUE(seen.insert(phys[2]).second) << "block " << phys[2] << " twice";
        }
    }
}

// ------------------------------------------------------------------ P = 3

// Two boot partitions and the table partition: no TrueFFS partition, so the partition table
// page is served as the image has it; the bitmap page still carries the socket's bad blocks.
TEST(TrueFfs, ThreePartitionsServeThePartitionTableUnchanged) {
    const std::vector<TPart> parts = {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1023, 2, 0}};
    SchemeHarness h(Device(1024));
    SetTemplates(h, 512);
    ASSERT_NE(Make(h, parts), nullptr);
    h.set_bad_blocks(3, {2, 1000});
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().errors().empty());
    ExpectMaps(h, parts, {{}, {}, {}, {2, 1000}});
    ExpectSelection(h, parts, {{}, {}, {}, {2, 1000}});
    for (std::uint32_t pg = 0; pg < 2; ++pg) {
        const Delivery d = Deliver(h, 1022, pg);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], ImagePageBytes(h, 1022, pg));
        EXPECT_EQ(Deliver(h, 1023, pg).pages[3],
                  BbtPage(ImagePageBytes(h, 1023, pg), {2, 1000}, false));
    }
}

// ------------------------------------------------------------------ the templates

// Without the templates the table pages raise 552 with their lines and deliver nothing.
TEST(TrueFfs, MissingTemplatesRaise552) {
    SchemeHarness h(Device(1024));
    h.set_random_image(3, 1024);
    ASSERT_NE(Make(h, {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1019, 500, 0}, {1020, 1023, 2, 0}}),
              nullptr);
    h.power_up();
    const Delivery b = Deliver(h, 1023, 1);
    const Delivery c = Deliver(h, 1022, 0);
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(b.null[s] && c.null[s]);
    EXPECT_EQ(ErrorTexts(h.host()), (std::vector<std::string>{
                                        "BBTABLE not found in image.bin",
                                        "CNAND-PP-TABLE not found in image.bin"}));
    for (const sim::RaisedError& e : h.host().errors()) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.file, kFile);
    }
    EXPECT_TRUE(Logged(h.host(), "BBTABLE not found in image.bin - 1"));
    EXPECT_TRUE(Logged(h.host(), "CNAND not found in image.bin - 0"));
}

// On a 16-bit bus the signature stands at byte m_page_size (the middle of the main area); the
// bitmap page is served with the bytes of each 16-bit unit exchanged, the partition table page
// as written (little-endian, no exchange).
TEST(TrueFfs, SixteenBitPages) {
    Geometry g = harness::Geometry::Wide16(1024);
    g.pages_per_block = 2;
    const std::vector<TPart> parts = {
        {0, 9, 8, 0}, {10, 19, 8, 0}, {20, 599, 300, 0x000101}, {600, 1009, 200, 0}, {1010, 1023, 2, 0}};
    SchemeHarness h(g);
    SetTemplates(h, 1024);
    BBMgr_ORNAND_TrueFFS* m = Make(h, parts);
    ASSERT_NE(m, nullptr);
    h.set_bad_blocks(0, {7, 300, 1023});
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().errors().empty()) << ErrorTexts(h.host()).front();
    ExpectMaps(h, parts, {{7, 300, 1023}, {}, {}, {}});
    const Delivery b = Deliver(h, 1023, 0);
    EXPECT_EQ(b.pages[0], BbtPage(ImagePageBytes(h, 1023, 0), {7, 300, 1023}, true));
    EXPECT_EQ(b.pages[1], BbtPage(ImagePageBytes(h, 1023, 0), {}, true));
    const Delivery c = Deliver(h, 1022, 1);
    EXPECT_EQ(c.pages[0], CnandPage(ImagePageBytes(h, 1022, 1), Ref(1024, parts, {7, 300, 1023})));
}

// ------------------------------------------------------------------ the mark record

struct MarkCase {
    const char* what;
    std::uint32_t page_words, spare_words;
    std::uint8_t width;
    std::uint32_t V, O, M;
    std::vector<std::pair<unsigned, unsigned>> set;  // entries other than 0 (63 is 15)
};

TEST(TrueFfs, MarkRecordByWidthPageAndSettings) {
    const MarkCase cases[] = {
        {"x8 512", 512, 16, 8, 0, 9, 0, {{5, 3}}},
        {"x8 512 with V", 512, 16, 8, 1, 9, 2, {{5, 3}, {9, 3}}},
        {"x8 2048", 2048, 64, 8, 0, 0, 0, {{0, 3}}},
        {"x8 2048 with V", 2048, 64, 8, 1, 1, 0, {{0, 3}, {1, 3}}},
        {"x16 1024", 1024, 32, 16, 0, 4, 1, {{0, 1}}},
        {"x16 1024 with V", 1024, 32, 16, 1, 4, 0, {{0, 1}, {4, 1}}},
        {"x16 1024 M 1", 1024, 32, 16, 1, 4, 1, {{0, 3}, {4, 3}}},
        {"x16 256 M 2", 256, 8, 16, 1, 2, 2, {{0, 5}, {2, 5}, {5, 5}}},
        {"x16 256", 256, 8, 16, 0, 0, 0, {{0, 1}, {5, 1}}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = Device(1024);
        g.page_words = c.page_words;
        g.spare_words = c.spare_words;
        g.data_width = c.width;
        SchemeHarness h(g);
        h.host().set_param("Special BB Mark Valid", c.V);
        h.host().set_param("Bad Block Marker Offset", c.O);
        h.host().set_param("Bad Block Mark Masks", c.M);
        BBMgr_ORNAND_TrueFFS* m =
            Make(h, {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1019, 500, 0}, {1020, 1023, 2, 0}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* r = m->GetSpecialBBmark();
        ASSERT_NE(r, nullptr);
        std::vector<unsigned> want(64, 0);
        for (const auto& e : c.set) want[e.first] = e.second;
        want[63] = 15;
        EXPECT_EQ(std::vector<unsigned>(r, r + 64), want);
    }
}

// ------------------------------------------------------------------ refused settings

TEST(TrueFfs, RefusedSettingsAndGeometries) {
    struct Case {
        const char* what;
        Geometry g;
        std::vector<TPart> parts;
        std::vector<std::string> errors;
        unsigned code;
    };
    const Case cases[] = {
        {"end beyond the device", Device(1024),
         {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1030, 2, 0}},
         {"Partition End Address exceeds device size."}, 553},
        {"end below start", Device(1024),
         {{0, 9, 8, 0}, {19, 10, 8, 0}, {20, 1023, 2, 0}},
         {"Partition Start address exceeds end address."}, 553},
        {"overlap", Device(1024),
         {{0, 9, 8, 0}, {9, 19, 8, 0}, {20, 1023, 2, 0}}, {"Partition overlap."}, 553},
        {"two partitions", Device(1024), {{0, 9, 8, 0}, {10, 1023, 8, 0}},
         {"Invalid setting for \"QMP Partition 3 Start\""}, 553},
        {"a hole before the table partition", Device(1024),
         {{0, 9, 8, 0}, {10, 19, 8, 0}, {UNUSED, UNUSED, UNUSED, 0}, {20, 1023, 2, 0}},
         {"Invalid setting for \"QMP Partition 3 Start\""}, 553},
        {"records past the main area", Device(1024),
         {{0, 9, 8, 0},    {10, 19, 8, 0},   {20, 29, 8, 0},   {30, 39, 8, 0},
          {40, 49, 8, 0},  {50, 59, 8, 0},   {60, 69, 8, 0},   {70, 79, 8, 0},
          {80, 89, 8, 0},  {90, 99, 8, 0},   {100, 109, 8, 0}, {110, 1023, 2, 0}},
         {"CNAND records of 9 partitions exceed the 512-byte main area"}, 552},
        {"bitmap longer than the main area", Device(4104),
         {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 4103, 2, 0}},
         {"BBTABLE bitmap of 4104 blocks exceeds the 512-byte main area"}, 552},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        BBMgr_ORNAND_TrueFFS* m = Make(h, c.parts);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(ErrorTexts(h.host()), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.file, kFile);
        }
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->GetNumBlocksPreProg(), 0);
        EXPECT_FALSE(m->HasSpecialBBmark());
        h.set_present(2, false);
        parttest::ExpectRefusedJob(h, c.errors[0]);
    }
    {
        // Eleven partitions fill the main area to byte 508: accepted.
        SchemeHarness h(Device(1024));
        std::vector<TPart> eleven;
        for (std::uint32_t p = 0; p < 10; ++p) eleven.push_back({10 * p, 10 * p + 9, 8, 0});
        eleven.push_back({100, 1023, 2, 0});
        Make(h, eleven);
        EXPECT_TRUE(h.host().errors().empty()) << ErrorTexts(h.host()).front();
    }
    // A missing attribute refuses the scheme.
    SchemeHarness a(Device(1024));
    SetParts(a.host(), {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1023, 2, 0}});
    a.host().remove_param("QMP Partition 2 Attribute");
    BadBlockMgr* m = a.construct_by_id(0x9e);
    a.initialize();
    EXPECT_EQ(ErrorTexts(a.host()),
              std::vector<std::string>{"Missing parameter: QMP Partition 2 Attribute"});
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
}

// A host that refuses the framework's failure of one socket (block 0 bad) costs the others
// nothing: they are mapped as usual, the refused socket gets no block at all, and the
// notification answers true.
TEST(TrueFfs, RefusedFrameworkFailureLeavesThatSocketEmpty) {
    const std::vector<TPart> parts = {{0, 9, 8, 0}, {10, 19, 8, 0}, {20, 1023, 2, 0}};
    SchemeHarness h(Device(1024));
    SetTemplates(h, 512);
    BBMgr_ORNAND_TrueFFS* m = Make(h, parts);
    ASSERT_NE(m, nullptr);
    h.host().set_miscompare_answer(false);
    h.set_bad_blocks(1, {0});
    h.set_bad_blocks(2, {4});
    EXPECT_TRUE(h.power_up());
    EXPECT_TRUE(Logged(h.host(), "Block 0 is bad on Skt3"));
    const Layout r = Ref(1024, parts, {4});
    for (std::uint32_t l = 0; l < 1024; ++l) {
        u32 phys[4];
        m->BlockNumTranslate(l, phys);
        ASSERT_EQ(phys[1], BB_NO_BLOCK) << l;
        ASSERT_EQ(phys[2], r.map[l]) << l;
    }
}
