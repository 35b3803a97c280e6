// The skip schemes that write their lists into logical block 0, through the scheme harness:
// what the six share (rows, the framework's checks, the skip placement with their table
// pages, the refusals, host memory), then each one's pages against the bytes its format gives,
// computed in TableRef.h.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_EPROG_Skip.h"
#include "BBMgr_Skip_BBList.h"
#include "BBMgr_Skip_PalmOne.h"
#include "BBMgr_TIAC_Skip.h"
#include "BBMgr_VoceraSkip_BBTable.h"
#include "BBMgr_makeBBtable_skip.h"
#include "SkipTestUtil.h"
#include "TableRef.h"

using harness::BadRun;
using harness::Deliver;
using harness::Delivery;
using harness::Geometry;
using harness::ImagePageBytes;
using harness::SchemeHarness;
using harness::SchemeLines;
using harness::SetAllBad;
using harness::SmallDevice;
using harness::Written;
using skiptest::RefSkip;
using tableref::BadSet;
using tableref::Bytes;

namespace {

const char* const kNoMemory = "memory not available";

// The scheme's lines of a power-up (whose notification's result is `refused`).
std::vector<std::string> PowerUpLines(SchemeHarness& h, bool refused = false) {
    h.host().clear_event_log();
    EXPECT_EQ(h.power_up(), refused);
    return SchemeLines(h);
}

struct Row {
    u32 id;
    const char* name;
    const char* cls;
    const char* file;
    u32 pages;                     // pages per block of the test device
    std::vector<u32> tables;       // pages of logical block 0 that hold tables
    const char* memory_text;       // error 553 when the host refuses a table buffer
    std::uint64_t memory_fail_at;  // the MemAlloc call that is refused
};

const Row kRows[] = {
    {0x2f, "EPROG Skip", "BBMgr_EPROG_Skip", "..\\BBMgr_EPROG_Skip.cpp", 32, {0}, kNoMemory, 1},
    {0x2e, "TIAC Skip", "BBMgr_TIAC_Skip", "..\\BBMgr_TIAC_Skip.cpp", 32, {9, 10}, kNoMemory, 1},
    {0x5a,
     "Vocera Skip with BB Table",
     "BBMgr_VoceraSkip_BBTable",
     "..\\BBMgr_VoceraSkip_BBTable.cpp",
     64,
     {63},
     kNoMemory,
     1},
    {0x65,
     "Skip with BB list",
     "BBMgr_Skip_BBL",
     "..\\BBMgr_Skip_BBList.cpp",
     32,
     {0, 1},
     "Allocation of Bad Block Number page Failed.",
     1},
    {0x30,
     "make BBtable and skip",
     "BBMgr_makeBBtable_Skip",
     "..\\BBMgr_makeBBtable_skip.cpp",
     32,
     {31},
     kNoMemory,
     1},
    // Its third buffer set: the two taken before it go back too.
    {0x27,
     "Skip PalmOne",
     "BBMgr_Skip_PalmOne",
     "..\\BBMgr_Skip_PalmOne.cpp",
     32,
     {15},
     kNoMemory,
     3},
};

bool IsTablePage(const Row& r, u32 logical, u32 page) {
    return logical == 0 && std::find(r.tables.begin(), r.tables.end(), page) != r.tables.end();
}

}  // namespace

// Row by row: the registry row, a clean Initialize, the framework's refusals after the scan,
// the skip placement on the sockets that pass with every page but the tables from the image,
// the shared checker, the destructor chain and all host memory back.
TEST(Block0ListSchemes, RowsChecksPlacementAndMemory) {
    // Socket 0: one bad block too many (6 allowed); 1: block 0; 2: none; 3: runs and the end.
    const std::array<BadSet, 4> bad = {BadRun(30, 7), BadSet{0, 40}, BadSet{},
                                       BadSet{12, 13, 44, 45, 46, 63}};
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        SchemeHarness h(SmallDevice(64, 6, r.pages));
        h.set_random_image(r.id, 64);
        SetAllBad(h, bad);
        const std::size_t live = h.host().live_blocks();
        h.plat().clear_debug();
        BadBlockMgr* m = h.construct_by_id(r.id);
        ASSERT_NE(m, nullptr);
        if (r.id == 0x65) {
            EXPECT_EQ(h.plat().lines(), std::vector<std::string>{"BBMgr_Skip_BBL: ctor"});
        }
        harness::ExpectRegistryRow(r.id, r.name, r.file);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;

        const std::vector<std::string> lines = PowerUpLines(h);
        EXPECT_EQ(lines, (std::vector<std::string>{"To many bad blocks on Skt4, need:8 blocks",
                                                   "Block 0 is bad on Skt3"}));
        EXPECT_EQ(h.host().active_mask(), 0xC);

        ASSERT_TRUE(h.program());
        // Six blocks held back (sixteen by the Vocera scheme's default).
        const u32 count = r.id == 0x5a ? 48u : 58u;
        ASSERT_EQ(m->NumBlocksProgGet(), count);
        EXPECT_EQ(m->NumBlocksReadGet(), count);
        ASSERT_EQ(h.translation().size(), count);
        for (unsigned s = 2; s < 4; ++s) {
            for (u32 l = 0; l < count; ++l) {
                const u32 phys = RefSkip(bad[s], l, 0, 64);
                ASSERT_EQ(h.translation()[l][s], phys) << "socket " << s << " logical " << l;
                for (u32 p = 0; p < r.pages; ++p) {
                    const Bytes w = Written(h, s, phys, p);
                    ASSERT_FALSE(w.empty()) << "socket " << s << " block " << phys << " page " << p;
                    if (!IsTablePage(r, l, p)) {
                        ASSERT_EQ(w, ImagePageBytes(h, l, p))
                            << "socket " << s << " logical " << l << " page " << p;
                    }
                }
            }
        }
        harness::ExpectPlacementSound(h);
        // A read-back takes every page from the image's place, the tables' pages included.
        EXPECT_TRUE(h.read(3));
        EXPECT_TRUE(h.read_faults().empty());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{std::string(r.cls) + ": dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// What a scheme cannot serve refuses it in Initialize with its error: a table buffer the host
// refuses, a device without the table's page, a setting that would wrap a count, a list that
// cannot fit a page. From then on it counts no blocks, delivers nothing and fails every active
// socket after each power-up; its memory still goes back.
TEST(Block0ListSchemes, RefusalsFailEverySocket) {
    struct Case {
        const char* what;
        u32 id;
        u32 pages;
        u32 max_bad;
        std::function<void(SchemeHarness&)> setup;
        u32 code;
        const char* file;
        u16 line;  // 0: any
        std::string text;
    };
    std::vector<Case> cases;
    for (const Row& r : kRows)
        cases.push_back(
            {r.name, r.id, r.pages, 6,
             [&r](SchemeHarness& h) { h.host().set_memalloc_fail_at(r.memory_fail_at); }, 553,
             r.file, static_cast<u16>(r.id == 0x65 ? 184 : 0), r.memory_text});
    cases.push_back({"Vocera on 32 pages", 0x5a, 32, 6, [](SchemeHarness&) {}, 552,
                     "..\\BBMgr_VoceraSkip_BBTable.cpp", 0,
                     "Table page 63 needs 64 pages per block, device has 32"});
    cases.push_back({"XBLKS on 16 pages", 0x30, 16, 6, [](SchemeHarness&) {}, 552,
                     "..\\BBMgr_makeBBtable_skip.cpp", 0,
                     "Table page 31 needs 32 pages per block, device has 16"});
    cases.push_back(
        {"Vocera allowing more than the device's blocks", 0x5a, 64, 6,
         [](SchemeHarness& h) { h.host().set_param("Max Bad Block Allowed in Handle Blocks", 65); },
         553, "..\\BBMgr_VoceraSkip_BBTable.cpp", 0,
         "Invalid setting for \"Max Bad Block Allowed in Handle Blocks\""});
    // 257 16-bit entries do not fit 512 main bytes.
    cases.push_back({"BB list of 257", 0x65, 32, 257, [](SchemeHarness&) {}, 553,
                     "..\\BBMgr_Skip_BBList.cpp", 174,
                     "Too many Bad Block Number locations needed!!"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also with a host that ends Initialize in the error.
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SchemeHarness h(SmallDevice(64, c.max_bad, c.pages));
            h.set_random_image(3, 8);
            const std::size_t live = h.host().live_blocks();
            c.setup(h);
            BadBlockMgr* m = h.construct_by_id(c.id);
            ASSERT_NE(m, nullptr);
            h.host().set_error_mode(mode);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.code, c.file, c.text.c_str());
            if (c.line) {
                EXPECT_EQ(h.host().errors()[0].line, c.line);
            }
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            EXPECT_EQ(m->NumBlocksReadGet(), 0u);
            for (int round = 0; round < 2; ++round) {
                h.host().clear_event_log();
                h.host().clear_miscompares();
                h.host().reset_sockets();
                EXPECT_FALSE(h.power_up());
                std::vector<std::string> want;
                for (int skt = 4; skt >= 1; --skt)
                    want.push_back(c.text + " on Skt" + std::to_string(skt));
                const std::vector<std::string> lines = SchemeLines(h);
                EXPECT_EQ(lines, want);
                EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
                EXPECT_EQ(h.host().active_mask(), 0);
            }
            // The scans find a working framework: no error of theirs.
            EXPECT_EQ(h.host().errors().size(), 1u);
            ASSERT_TRUE(h.program());
            EXPECT_TRUE(h.translation().empty());
            h.destroy();
            EXPECT_EQ(h.host().live_blocks(), live);
            EXPECT_EQ(h.host().leak_report(), "");
        }
    }
}

// The appended three-argument translation of two rows: only listed bad blocks at or above the
// start count; the two-argument form starts at 0.
TEST(Block0ListSchemes, AppendedTranslationFromAStartBlock) {
    for (u32 id : {0x5au, 0x65u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(SmallDevice(64, 6, 64));
        h.set_bad_blocks(0, {2, 10, 13});
        ASSERT_NE(h.construct_by_id(id), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        struct T {
            u32 logical, start, want;
        };
        for (const T t : {T{12, 0, 15}, T{12, 4, 14}, T{12, 11, 12}, T{1, 0, 1}, T{2, 0, 3}}) {
            u32 phys[4] = {};
            if (id == 0x5a)
                static_cast<BBMgr_VoceraSkip_BBTable*>(h.scheme())
                    ->BlockNumTranslate(t.logical, phys, t.start);
            else
                static_cast<BBMgr_Skip_BBL*>(h.scheme())
                    ->BlockNumTranslate(t.logical, phys, t.start);
            EXPECT_EQ(phys[0], t.want) << t.logical << " from " << t.start;
            EXPECT_EQ(phys[1], t.logical);
        }
        // Past the device end: error 40 from the scheme's file, no block for that socket.
        u32 phys[4] = {};
        h.scheme()->BlockNumTranslate(61, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK);
        EXPECT_EQ(phys[1], 61u);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].line, id == 0x5a ? 244 : 409);
    }
}

// ------------------------------------------------------------------ EPROG Skip

// Each socket's page 0: the good blocks of 1..255 in ascending order, 0xFF after them. A
// listed block 0 (the socket fails) does not make the blocks listed after it good entries; a
// device with more bad blocks than the one before gets nothing of the earlier table.
TEST(EprogSkip, GoodBlockTablePerSocket) {
    Geometry g = SmallDevice(300, 50, 2);
    g.image_blocks = 4;
    SchemeHarness h(g);
    h.set_random_image(4, 4);
    std::array<BadSet, 4> bad = {BadSet{}, BadSet{5, 6}, BadSet{255}, BadSet{0, 3, 7}};
    SetAllBad(h, bad);
    BadBlockMgr* m = h.construct_by_id(0x2f);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    Delivery d = Deliver(h, 0, 0);
    EXPECT_EQ(d.result, 0);
    ASSERT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(tableref::FirstDifference(d.pages[s], tableref::Eprog(bad[s], 528)), "")
            << "socket " << s;
    // The Part's examples.
    EXPECT_EQ(d.pages[0][254], 255);
    EXPECT_EQ(d.pages[0][255], 0xFF);
    EXPECT_EQ(Bytes(d.pages[1].begin() + 3, d.pages[1].begin() + 6), (Bytes{4, 7, 8}));
    EXPECT_EQ(d.pages[1][252], 255);
    EXPECT_EQ(d.pages[1][253], 0xFF);
    EXPECT_EQ(d.pages[2][253], 254);
    EXPECT_EQ(d.pages[2][254], 0xFF);
    EXPECT_EQ(Bytes(d.pages[3].begin(), d.pages[3].begin() + 5), (Bytes{1, 2, 4, 5, 6}));

    // The program pass puts them on the passing sockets' block 0 page 0; the read-back takes
    // that page from the image.
    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 3; ++s) EXPECT_EQ(Written(h, s, 0, 0), tableref::Eprog(bad[s], 528));
    harness::ExpectPlacementSound(h);
    ImagePageInfo info = h.host().window_info(0, 4);
    u8* dst = nullptr;
    m->PageDataGetRead(0, 0, dst, info);
    EXPECT_EQ(dst, info.data_p);

    bad[0] = BadRun(1, 40);
    SetAllBad(h, bad);
    h.host().reset_sockets();
    EXPECT_FALSE(h.power_up());
    d = Deliver(h, 0, 0);
    EXPECT_EQ(tableref::FirstDifference(d.pages[0], tableref::Eprog(bad[0], 528)), "");
}

// ------------------------------------------------------------------ TIAC Skip

// The blocks programmed: those the image fills when it names fewer than the reserve allows.
// An image of exactly one block of whole pages counts 1, one byte more 2; no size leaves n.
TEST(TiacSkip, ImageBlockCount) {
    struct Case {
        u32 bytes;
        u32 want;
    };
    // 32 pages of 512 main bytes fill one block; n = 64 - 6.
    for (const Case c : {Case{16384, 1}, Case{16385, 2}, Case{16384 * 5 + 1, 6}, Case{0, 58},
                         Case{64 * 16896, 58}}) {
        SCOPED_TRACE(c.bytes);
        SchemeHarness h(SmallDevice(64, 6, 32));
        h.set_image(Bytes(c.bytes, 0x00));
        BadBlockMgr* m = h.construct_by_id(0x2e);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->NumBlocksProgGet(), c.want);
        EXPECT_EQ(m->NumBlocksReadGet(), c.want);
    }
}

// Pages 9 and 10 with the hardware byte swap off (least significant byte first) and on (most
// significant first): the first 128 entries on page 9, the next on page 10 from its first
// byte, both spare areas 0xFF, blocks at or above L + the count left out. The appended swap
// turns one order into the other.
TEST(TiacSkip, ListPagesInTheOptionsByteOrder) {
    Geometry g = SmallDevice(600, 140, 11);
    const u32 pageBytes = g.page_bytes(), blockBytes = g.block_bytes();
    const u32 imageBytes = 300 * blockBytes;
    // The blocks programmed, from the image size: ceil((S + ceil(S / 512) x 16) / block).
    const std::uint64_t s2 = imageBytes + (imageBytes + 511ull) / 512 * 16;
    const u32 programmed = static_cast<u32>((s2 + blockBytes - 1) / blockBytes);
    ASSERT_EQ(programmed, 310u);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{0x123}, BadRun(2, 130),
                                       BadSet{3, 5, programmed + 4, 590}};
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        SchemeHarness h(g);
        h.set_image(Bytes(imageBytes, 0xFF));
        h.host().set_option(8, option);
        SetAllBad(h, bad);
        BadBlockMgr* m = h.construct_by_id(0x2e);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        ASSERT_EQ(m->NumBlocksProgGet(), programmed);
        std::array<Delivery, 2> pages = {Deliver(h, 0, 9), Deliver(h, 0, 10)};
        for (unsigned half = 0; half < 2; ++half) {
            ASSERT_EQ(pages[half].mode, DATA_MODE_SET);
            for (unsigned s = 0; s < 4; ++s) {
                const std::uint64_t below = std::uint64_t{programmed} + bad[s].size();
                EXPECT_EQ(tableref::FirstDifference(
                              pages[half].pages[s],
                              tableref::Tiac(bad[s], below, option != 0, half, 512, pageBytes)),
                          "")
                    << "socket " << s << " page " << 9 + half;
            }
        }
        const Bytes b123 = option ? Bytes{0, 0, 1, 0x23} : Bytes{0x23, 1, 0, 0};
        EXPECT_EQ(Bytes(pages[0].pages[1].begin(), pages[0].pages[1].begin() + 4), b123);
        EXPECT_EQ(pages[0].pages[0], Bytes(pageBytes, 0xFF));
        EXPECT_EQ(pages[1].pages[0], Bytes(pageBytes, 0xFF));
        // Entry 128 (block 130) is page 10's first; page 9's spare area stays erased.
        EXPECT_EQ(pages[1].pages[2][option ? 3 : 0], 130);
        EXPECT_EQ(Bytes(pages[0].pages[2].begin() + 512, pages[0].pages[2].end()), Bytes(16, 0xFF));
        // Socket 3: blocks 3 and 5 only.
        EXPECT_EQ(Bytes(pages[0].pages[3].begin() + 8, pages[0].pages[3].begin() + 12),
                  Bytes(4, 0xFF));

        static_cast<BBMgr_TIAC_Skip*>(m)->SwapBadBlockTable();
        for (unsigned s = 0; s < 4; ++s)
            for (unsigned half = 0; half < 2; ++half)
                EXPECT_EQ(Deliver(h, 0, 9 + half).pages[s],
                          tableref::Tiac(bad[s], std::uint64_t{programmed} + bad[s].size(),
                                         option == 0, half, 512, pageBytes))
                    << "swapped, socket " << s << " page " << 9 + half;
    }
}

// ------------------------------------------------------------------ Vocera Skip with BB Table

// Page 63 is the image page with the first 16 listed bad blocks, most significant byte first,
// in main bytes 480 to 511. With the default of 16, a 17th bad block fails the socket (data 1)
// and the list keeps 16; a larger allowed number keeps more, and the page still shows 16.
TEST(VoceraSkip, ListInTheLastMainBytesOfPage63) {
    Geometry g = SmallDevice(1200, 20, 64);
    g.image_blocks = 2;
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{0x0123, 0x0456}, BadRun(100, 17),
                                       BadRun(200, 18)};
    struct Case {
        u32 allowed;  // 0: the setting is missing
        std::vector<std::string> lines;
        std::vector<unsigned> masks;  // the sockets failed, with data 1
        std::array<u32, 4> kept;
    };
    const Case cases[] = {
        {0,
         {"Found too many bad blocks, on skt 2, max allowed is 16 \n",
          "Found too many bad blocks, on skt 1, max allowed is 16 \n"},
         {4, 8},
         {0, 2, 16, 16}},
        {20, {}, {}, {0, 2, 17, 18}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allowed);
        SchemeHarness h(g);
        h.set_random_image(6, 2);
        if (c.allowed) h.host().set_param("Max Bad Block Allowed in Handle Blocks", c.allowed);
        SetAllBad(h, bad);
        BadBlockMgr* m = h.construct_by_id(0x5a);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->NumBlocksProgGet(), 2u);
        const std::vector<std::string> lines = PowerUpLines(h);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(harness::ReportMasks(h.host()), c.masks);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(m->m_bad_blk_listed[s], c.kept[s]) << "socket " << s;

        const Delivery d = Deliver(h, 0, 63);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(tableref::FirstDifference(
                          d.pages[s], tableref::Vocera(ImagePageBytes(h, 0, 63), bad[s], 512)),
                      "")
                << "socket " << s;
        EXPECT_EQ(Bytes(d.pages[1].begin() + 480, d.pages[1].begin() + 486),
                  (Bytes{0x01, 0x23, 0x04, 0x56, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(d.pages[0].begin() + 480, d.pages[0].begin() + 512), Bytes(32, 0xFF));
        // Other pages of block 0 are the image's, for all sockets at once.
        const Delivery other = Deliver(h, 0, 62);
        EXPECT_EQ(other.mode, DATA_MODE_GANG);
        EXPECT_EQ(other.pages[0], ImagePageBytes(h, 0, 62));
    }
}

// Page 63 comes through the framework's checks: a window that does not hold it raises error 40
// and delivers nothing, and nothing is read from outside the window.
TEST(VoceraSkip, Page63OnlyFromInsideTheWindow) {
    Geometry g = SmallDevice(64, 6, 64);
    g.image_blocks = 4;
    SchemeHarness h(g);
    h.set_random_image(2, 4);
    ASSERT_NE(h.construct_by_id(0x5a), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    const Delivery d = Deliver(h, 0, 63, h.host().window_info(1, 2));
    EXPECT_NE(d.result, 0);
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(d.null[s]);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 40u);
}

// ------------------------------------------------------------------ Skip with BB list

// Page 0: the image's page 0 with byte 41 = the listed count (modulo 256); page 1: the listed
// blocks most significant byte first, then 0xFF. 256 entries (the most a 512-byte main area
// takes) fill the main area; the spare area stays 0xFF.
TEST(SkipBBL, CountAndListPages) {
    Geometry g = SmallDevice(1000, 256, 2);
    g.image_blocks = 2;
    SchemeHarness h(g);
    h.set_random_image(8, 2);
    const std::array<BadSet, 4> bad = {BadSet{0x0010, 0x0201}, BadSet{}, BadRun(300, 256),
                                       BadRun(600, 257)};
    SetAllBad(h, bad);
    ASSERT_NE(h.construct_by_id(0x65), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    // The framework cuts the socket with 257 to 256.
    EXPECT_EQ(h.host().event_log().back(), "To many bad blocks on Skt1, need:258 blocks");
    const std::array<BadSet, 4> kept = {bad[0], bad[1], bad[2], BadRun(600, 256)};

    const Delivery p0 = Deliver(h, 0, 0), p1 = Deliver(h, 0, 1);
    ASSERT_EQ(p0.mode, DATA_MODE_SET);
    ASSERT_EQ(p1.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(tableref::FirstDifference(
                      p0.pages[s], tableref::BblHeader(ImagePageBytes(h, 0, 0), kept[s].size())),
                  "")
            << "socket " << s;
        EXPECT_EQ(tableref::FirstDifference(p1.pages[s], tableref::BblList(kept[s], 528)), "")
            << "socket " << s;
    }
    EXPECT_EQ(p0.pages[0][41], 2);
    EXPECT_EQ(Bytes(p1.pages[0].begin(), p1.pages[0].begin() + 6),
              (Bytes{0x00, 0x10, 0x02, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(p0.pages[1][41], 0);
    EXPECT_EQ(p1.pages[1], Bytes(528, 0xFF));
    EXPECT_EQ(p0.pages[2][41], 0);
    EXPECT_EQ(Bytes(p1.pages[2].begin() + 510, p1.pages[2].end()),
              (Bytes{0x02, 0x2B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // Page 0 follows the image: a changed image page is delivered as it now is.
    h.host().image_buffer()[7] ^= 0xFF;
    h.host().image_buffer()[41] ^= 0xFF;
    const Delivery again = Deliver(h, 0, 0);
    EXPECT_EQ(again.pages[0], tableref::BblHeader(ImagePageBytes(h, 0, 0), 2));
}

// The page checks of its own delivery: a block at or above the blocks programmed or a page at
// or above the pages per block (line 224), a page outside the window (233): error 40 and no
// page.
TEST(SkipBBL, PagesOutsideTheImageOrWindow) {
    SchemeHarness h(SmallDevice(64, 6, 2));
    h.set_random_image(9, 64);
    BadBlockMgr* m = h.construct_by_id(0x65);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    // Six of the image's 64 blocks held back.
    ASSERT_EQ(m->NumBlocksProgGet(), 58u);
    struct Case {
        u32 block, page, window_start, window_blocks;
        u16 line;
    };
    for (const Case c : {Case{58, 0, 0, 64, 224}, Case{0, 2, 0, 64, 224}, Case{1, 0, 0, 1, 233},
                         Case{0, 1, 1, 2, 233}}) {
        SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
        h.host().clear_errors();
        const Delivery d =
            Deliver(h, c.block, c.page, h.host().window_info(c.window_start, c.window_blocks));
        EXPECT_NE(d.result, 0);
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(d.null[s]);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 40, "..\\BBMgr_Skip_BBList.cpp", nullptr);
        EXPECT_EQ(h.host().errors()[0].line, c.line);
    }
    const Delivery inside = Deliver(h, 57, 1, h.host().window_info(56, 2));
    EXPECT_EQ(inside.result, 0);
    EXPECT_EQ(inside.pages[0], ImagePageBytes(h, 57, 1));
}

// Page 0's buffers are taken at its first request: when the host refuses them, error 553 with
// the format's text, every active socket fails at once, and the scheme is refused.
TEST(SkipBBL, RefusedHeaderPageRefusesTheScheme) {
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(1, 8);
        BadBlockMgr* m = h.construct_by_id(0x65);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        h.host().set_error_mode(mode);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 1);
        h.host().clear_event_log();
        EXPECT_EQ(h.program(), mode == sim::SimHost::ErrorMode::Return);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, "..\\BBMgr_Skip_BBList.cpp",
                              "Allocation of Bad struct page Failed.");
        EXPECT_EQ(h.host().errors()[0].line, 249);
        EXPECT_EQ(h.host().event_log(),
                  (std::vector<std::string>{"Allocation of Bad struct page Failed. on Skt4",
                                            "Allocation of Bad struct page Failed. on Skt3",
                                            "Allocation of Bad struct page Failed. on Skt2",
                                            "Allocation of Bad struct page Failed. on Skt1"}));
        EXPECT_EQ(h.host().active_mask(), 0);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.destroy();
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

// ------------------------------------------------------------------ make BBtable and skip

// Page 31: "XBLKS", the whole count, 40 entries (00 00 for none), the CRC-16 of bytes 0 to 87;
// built afresh at every request.
TEST(MakeBBtableSkip, SignedTableWithCrc) {
    Geometry g = SmallDevice(1200, 50, 32);
    g.image_blocks = 1;
    SchemeHarness h(g);
    h.set_random_image(5, 1);
    std::array<BadSet, 4> bad = {BadSet{}, BadSet{0x0123, 0x0456}, BadRun(100, 45), BadSet{1}};
    SetAllBad(h, bad);
    ASSERT_NE(h.construct_by_id(0x30), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    Delivery d = Deliver(h, 0, 31);
    ASSERT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(tableref::FirstDifference(d.pages[s], tableref::Xblks(bad[s], 528)), "")
            << "socket " << s;
    EXPECT_EQ(Bytes(d.pages[0].begin(), d.pages[0].begin() + 8),
              (Bytes{0x58, 0x42, 0x4C, 0x4B, 0x53, 0, 0, 0}));
    EXPECT_EQ(Bytes(d.pages[0].begin() + 8, d.pages[0].begin() + 88), Bytes(80, 0));
    EXPECT_EQ(Bytes(d.pages[0].begin() + 88, d.pages[0].begin() + 91), (Bytes{0x21, 0x2D, 0xFF}));
    EXPECT_EQ(Bytes(d.pages[1].begin() + 6, d.pages[1].begin() + 12),
              (Bytes{2, 0, 0x23, 0x01, 0x56, 0x04}));
    EXPECT_EQ(Bytes(d.pages[2].begin() + 6, d.pages[2].begin() + 8), (Bytes{45, 0}));

    bad[3] = BadRun(2, 3);
    SetAllBad(h, bad);
    EXPECT_FALSE(h.power_up());
    d = Deliver(h, 0, 31);
    EXPECT_EQ(d.pages[3], tableref::Xblks(bad[3], 528));
}

// ------------------------------------------------------------------ Skip PalmOne

// Page 15 framed by its tags with the CRC-32 of the main area in spare bytes 0 to 3 (the
// factory mark byte 5 stays 0xFF); a third bad block below block 4 fails the device, with the
// socket index in the text. 125 entries are the most a 512-byte main area takes.
TEST(SkipPalmOne, FramedListWithCrc) {
    Geometry g = SmallDevice(300, 130, 16);
    g.image_blocks = 1;
    SchemeHarness h(g);
    h.set_random_image(5, 1);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{0, 1, 2}, BadSet{1, 2}, BadRun(100, 125)};
    SetAllBad(h, bad);
    BadBlockMgr* m = h.construct_by_id(0x27);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 5u);
    const std::vector<std::string> lines = PowerUpLines(h);
    EXPECT_EQ(lines, (std::vector<std::string>{"Block 0 is bad on Skt3",
                                               "Too many early bad blocks on Skt1"}));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{2, 2}));

    const Delivery d = Deliver(h, 0, 15);
    ASSERT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s)
        EXPECT_EQ(tableref::FirstDifference(d.pages[s], tableref::PalmOne(bad[s], 512, 528)), "")
            << "socket " << s;
    Bytes empty(528, 0xFF);
    const Bytes frame = {0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    std::copy(frame.begin(), frame.end(), empty.begin());
    const Bytes crc = {0xB4, 0x03, 0xB6, 0x3E};
    std::copy(crc.begin(), crc.end(), empty.begin() + 512);
    EXPECT_EQ(d.pages[0], empty);
    EXPECT_EQ(Bytes(d.pages[3].begin() + 508, d.pages[3].begin() + 512),
              (Bytes{0xAF, 0xDE, 0xFE, 0xCA}));
}

// A list whose tail tag would leave the main area (126 entries on 512 bytes) fails its socket
// at power-up, and that socket gets no page 15; nothing is written past the page.
TEST(SkipPalmOne, ListTooLongForThePageFailsTheSocket) {
    Geometry g = SmallDevice(300, 130, 16);
    g.image_blocks = 1;
    SchemeHarness h(g);
    h.set_random_image(5, 1);
    SetAllBad(h, {BadSet{}, BadRun(10, 126), BadSet{}, BadSet{}});
    ASSERT_NE(h.construct_by_id(0x27), nullptr);
    ASSERT_TRUE(h.initialize());
    const std::vector<std::string> lines = PowerUpLines(h);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "Reserved block array too small, need:126 blocks on DUT3 \n"});
    EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{2});
    EXPECT_EQ(h.host().active_mask(), 0xD);
    const Delivery d = Deliver(h, 0, 15);
    EXPECT_TRUE(d.null[1]);
    EXPECT_EQ(d.pages[0], tableref::PalmOne({}, 512, 528));

    // Refused by the host: the notification says so.
    h.host().reset_sockets();
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
}

// With 2048-byte pages the CRC goes to spare bytes 1 to 4 (spare byte 0 stays 0xFF) and the
// factory mark is left at the algorithm's position.
TEST(SkipPalmOne, LargePageCrcPlace) {
    Geometry g = SmallDevice(64, 6, 16);
    g.page_words = 2048;
    g.spare_words = 64;
    g.image_blocks = 1;
    SchemeHarness h(g);
    h.set_random_image(5, 1);
    SetAllBad(h, {BadSet{}, BadSet{7, 9}, BadSet{}, BadSet{}});
    BadBlockMgr* m = h.construct_by_id(0x27);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    EXPECT_FALSE(h.power_up());
    const Delivery d = Deliver(h, 0, 15);
    EXPECT_EQ(d.pages[0], tableref::PalmOne({}, 2048, 2112));
    EXPECT_EQ(d.pages[1], tableref::PalmOne({7, 9}, 2048, 2112));
    EXPECT_EQ(d.pages[0][2048], 0xFF);
}
