// The skip schemes that write at the top of the device, through the scheme harness: the
// SAMSUNG header in the last good block, the DPS boot header and the MX31 boot block on the
// last four good blocks. Layouts and pages are compared with TopRef.h and the harness's
// independent skip; bad blocks lie among, at and just below the blocks each format takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SkipTestUtil.h"
#include "TopRef.h"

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
using skiptest::ExpectError;
using skiptest::ExpectRefused;
using skiptest::RefSkip;
using topref::BadSet;
using topref::Bytes;
using topref::FromTop;

namespace {

// The scheme's lines of a power-up (whose notification's result is `refused`).
std::vector<std::string> PowerUpLines(SchemeHarness& h, bool refused = false) {
    h.host().clear_event_log();
    EXPECT_EQ(h.power_up(), refused);
    return SchemeLines(h);
}

// A socket's bad blocks with another block added (the block a scheme has marked).
BadSet With(BadSet bad, std::uint32_t block) {
    bad.insert(block);
    return bad;
}

// Initialize of the scheme of row `id` (the host refusing MemAlloc call `memalloc_fail_at`, 0:
// none) raises one error, `code` with `text` from `file`, and refuses the scheme: nothing to
// program, every active socket fails with the reason after the scan.
void ExpectInitializeRefuses(SchemeHarness& h, std::uint32_t id, std::uint64_t memalloc_fail_at,
                             std::uint32_t code, const char* file, const char* text) {
    h.host().set_memalloc_fail_at(memalloc_fail_at);
    ASSERT_NE(h.construct_by_id(id), nullptr);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    ExpectError(h.host(), 0, code, file, text);
    ExpectRefused(h, text);
}

// ------------------------------------------------------------------ SAMSUNG

const char* const kSamsungFile = "..\\BBMgr_SAMSUNG_Skip.cpp";
const char* const kSerialSetting = "SAMSUNG: Serial Data";
const std::uint32_t kSerial = 0x12345678;

// Page 4 of the header block as the format gives it: BD, the number of entries, the bad blocks
// but the marked block N - 1 as 16-bit numbers (most significant byte first), 0xFF after them.
Bytes SamsungHeader(const BadSet& listed, std::uint32_t dev_blocks, std::size_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    p[0] = 0xBD;
    std::size_t n = 0;
    for (std::uint32_t b : listed) {
        if (b == dev_blocks - 1) continue;
        p[2 + 2 * n] = static_cast<std::uint8_t>(b >> 8);
        p[3 + 2 * n] = static_cast<std::uint8_t>(b);
        ++n;
    }
    p[1] = static_cast<std::uint8_t>(n);
    return p;
}

// Page 5: the image's page with the serial number at 150..153, most significant byte first.
Bytes WithSerial(Bytes page) {
    for (unsigned i = 0; i < 4; ++i) page[150 + i] = static_cast<std::uint8_t>(kSerial >> (24 - 8 * i));
    return page;
}

BadBlockMgr* StartSamsung(SchemeHarness& h) {
    h.host().set_param(kSerialSetting, kSerial);
    BadBlockMgr* m = h.construct_by_id(0x7c);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    return m;
}

// Each socket's image on the skip rule below its last good block, the image's last logical
// block on the last good block with pages 0 to 3 left out, the header in page 4 and the serial in
// page 5. The marked block N - 1 is reported back to the scheme as bad at every power-up, so a
// socket without factory bad blocks has its last good block at N - 2 with a header of no entry
// (BD 00): where the format's own example puts it on N - 1 with BD FF, the power-up's order,
// which reports the marked block before the scheme builds anything, decides.
TEST(SamsungSkip, HeaderSerialAndSkipBelowEachSocketsLastGoodBlock) {
    const Geometry g = SmallDevice(64, 6, 8);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{63}, BadSet{5, 62}, BadSet{10, 11, 60}};
    SchemeHarness h(g);
    h.set_random_image(0x7c, 64);
    SetAllBad(h, bad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = StartSamsung(h);
    ASSERT_NE(m, nullptr);
    harness::ExpectRegistryRow(0x7c, "SAMSUNG Skip bad block", kSamsungFile);
    EXPECT_TRUE(h.host().errors().empty());

    // Blocks N - max .. N - 2 out of the program selection, N - 1 in, one commit.
    std::vector<sim::BlockSelectChange> want_select;
    for (std::uint32_t b = 58; b <= 62; ++b) want_select.push_back({BLOCK_SELECT_PROG, b, false});
    want_select.push_back({BLOCK_SELECT_PROG, 63, true});
    ASSERT_EQ(h.host().block_select_changes().size(), want_select.size());
    for (std::size_t i = 0; i < want_select.size(); ++i) {
        EXPECT_EQ(h.host().block_select_changes()[i].block, want_select[i].block);
        EXPECT_EQ(h.host().block_select_changes()[i].selected, want_select[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);

    EXPECT_TRUE(PowerUpLines(h).empty());
    EXPECT_EQ(h.mark_result(), 0);
    // Block 63 joined every socket's bad blocks before the reports.
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.bad_table()[63] & (1u << s));
    ASSERT_TRUE(h.program());
    EXPECT_EQ(m->NumBlocksProgGet(), 64u);
    EXPECT_EQ(m->NumBlocksReadGet(), 64u);

    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const BadSet listed = With(bad[s], 63);
        const std::uint32_t last = FromTop(listed, 63, 0);
        for (std::uint32_t l = 0; l < 58; ++l) {
            const std::uint32_t want = RefSkip(listed, l, 0, last);
            ASSERT_NE(want, BB_NO_BLOCK);
            ASSERT_EQ(h.translation()[l][s], want) << "logical " << l;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
        }
        ASSERT_EQ(h.translation()[63][s], last);
        for (std::uint32_t p = 0; p < 4; ++p) EXPECT_TRUE(Written(h, s, last, p).empty()) << p;
        EXPECT_EQ(Written(h, s, last, 4), SamsungHeader(listed, 64, g.page_bytes()));
        EXPECT_EQ(Written(h, s, last, 5), WithSerial(ImagePageBytes(h, 63, 5)));
        for (std::uint32_t p = 6; p < 8; ++p) EXPECT_EQ(Written(h, s, last, p), ImagePageBytes(h, 63, p));
    }
    // Socket 0 without factory bad blocks: the header on 62, no entry.
    EXPECT_EQ(h.translation()[63][0], 62u);
    EXPECT_EQ(Written(h, 0, 62, 4)[1], 0x00);
    // Socket 2: its real bad block 62 is listed, the marked block 63 is not.
    EXPECT_EQ(h.translation()[63][2], 61u);
    const Bytes header2 = Written(h, 2, 61, 4);
    ASSERT_EQ(header2.size(), g.page_bytes());
    EXPECT_EQ(Bytes(header2.begin(), header2.begin() + 6),
              (Bytes{0xBD, 0x02, 0x00, 0x05, 0x00, 0x3E}));
    harness::ExpectPlacementSound(h);

    // The blocks to mark: 63 on every socket, pages 0 to 3 of zeros.
    int counts[4] = {};
    u32* lists[4] = {};
    Bytes page(g.page_bytes(), 0xFF);
    int pages = 0;
    EXPECT_EQ(m->GetBlocksToMarkBad(counts, lists, page.data(), &pages), 0);
    EXPECT_EQ(pages, 4);
    EXPECT_EQ(page, Bytes(g.page_bytes(), 0x00));
    for (unsigned s = 0; s < 4; ++s) {
        ASSERT_EQ(counts[s], 1);
        ASSERT_NE(lists[s], nullptr);
        EXPECT_EQ(lists[s][0], 63u);
    }
    m->CleanUpGetBlocksToMarkBad(counts, lists);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(lists[s], nullptr);

    h.power_down();
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_SAMSUNG_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
}

// Pages 0 to 3 of the header block on no socket, page 5 with the serial number (and its debug
// line) except while the host verifies with operation 13, later pages the image's.
TEST(SamsungSkip, SerialPageFollowsTheHostsOperation) {
    SchemeHarness h(SmallDevice(64, 6, 8));
    h.set_random_image(3, 64);
    StartSamsung(h);
    h.power_up();
    for (std::uint32_t p = 0; p < 4; ++p) {
        const Delivery d = Deliver(h, 63, p);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(d.null[s]) << p;
    }
    struct Case {
        std::uint32_t op;
        bool serial;
    };
    for (const Case c : {Case{3, true}, Case{10, true}, Case{13, false}}) {
        SCOPED_TRACE("operation " + std::to_string(c.op));
        h.host().set_current_op(c.op);
        h.plat().clear_debug();
        const Delivery d = Deliver(h, 63, 5);
        EXPECT_EQ(d.mode, DATA_MODE_GANG);
        const Bytes image = ImagePageBytes(h, 63, 5);
        EXPECT_EQ(d.pages[0], c.serial ? WithSerial(image) : image);
        const std::vector<std::string> lines = h.plat().lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Header = :185286120"), c.serial ? 1 : 0);
    }
    const Delivery d = Deliver(h, 63, 6);
    EXPECT_EQ(d.mode, DATA_MODE_GANG);
    EXPECT_EQ(d.pages[0], ImagePageBytes(h, 63, 6));
}

// The image's last block before the reserve, 61, on a socket with one more bad block than its
// neighbours (max 2: 40 and the marked 63): its skip reaches the last good block 62, so it has
// no block there. Holding image data it fails the socket after the scan (62 image blocks, the
// header block and two bad blocks need 65 of 64); blank or unselected, it is left out.
TEST(SamsungSkip, ImageBlockReachingTheLastGoodBlock) {
    struct Case {
        const char* name;
        std::uint32_t data_blocks;  // image blocks with random data
        bool deselect;              // the host takes block 61 out after Initialize
        bool fails;
    };
    const Case cases[] = {{"Written", 62, false, true},
                          {"Blank", 61, false, false},
                          {"Unselected", 62, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(SmallDevice(64, 2, 8));
        h.set_random_image(61, c.data_blocks);
        h.set_bad_blocks(0, {40});
        StartSamsung(h);
        if (c.deselect) h.host().set_selected(BLOCK_SELECT_PROG, 61, false);
        const std::vector<std::string> lines = PowerUpLines(h);
        if (c.fails) {
            EXPECT_EQ(lines, std::vector<std::string>{"To many bad blocks on Skt4, need:65 blocks"});
            EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{1});
        } else {
            EXPECT_TRUE(lines.empty());
        }
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.device(0).page(62, 0) == nullptr);
        if (!c.fails && !c.deselect) {
            EXPECT_EQ(h.translation()[61][0], BB_NO_BLOCK);
            EXPECT_EQ(h.device(0).unplaced, std::vector<std::uint32_t>{61});
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, 1, 61, 61));
        }
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).rewritten.empty());
        harness::ExpectPlacementSound(h);
    }
}

// The count byte and the main area hold 255 entries: a socket with 256 bad blocks besides the
// marked one fails after the scan and gets no header; 255 fill the main area exactly.
TEST(SamsungSkip, ListLongerThanTheHeaderFailsTheSocket) {
    const Geometry g = SmallDevice(1024, 300, 8);
    SchemeHarness h(g);
    h.ensure_image();
    const BadSet full = BadRun(100, 255);
    SetAllBad(h, {BadRun(100, 256), full, BadSet{}, BadSet{}});
    StartSamsung(h);
    EXPECT_EQ(PowerUpLines(h), std::vector<std::string>{
                                   "Reserved block array too small, need:256 blocks on DUT4 \n"});
    const Delivery d = Deliver(h, 1023, 4);
    EXPECT_TRUE(d.null[0]);
    ASSERT_FALSE(d.null[1]);
    EXPECT_EQ(d.pages[1], SamsungHeader(With(full, 1023), 1024, g.page_bytes()));
    EXPECT_EQ(d.pages[1][1], 0xFF);
    EXPECT_EQ(d.pages[1][511], static_cast<std::uint8_t>(354));
    EXPECT_EQ(d.pages[1][512], 0xFF);
}

TEST(SamsungSkip, Refusals) {
    struct Case {
        const char* name;
        Geometry g;
        bool serial;
        std::uint64_t memalloc_fail_at;
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"NoSerial", SmallDevice(64, 6, 8), false, 0, 553, "Missing parameter: SAMSUNG: Serial Data"},
        {"FivePages", SmallDevice(64, 6, 5), true, 0, 552,
         "Table page 5 needs 6 pages per block, device has 5"},
        {"NoMemory", SmallDevice(64, 6, 8), true, 1, 553, "memory not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        h.set_random_image(1, 8);
        if (c.serial) h.host().set_param(kSerialSetting, kSerial);
        ExpectInitializeRefuses(h, 0x7c, c.memalloc_fail_at, c.code, kSamsungFile, c.text);
        // Nothing to mark on a refused scheme.
        EXPECT_EQ(h.mark_result(), 2);
    }
}

// ------------------------------------------------------------------ boot header and boot block

// A device of pages of 2048 + 64 bytes, 64 blocks, 6 bad blocks allowed.
Geometry BootDevice(std::uint32_t pages) {
    Geometry g = Geometry::LargePage(64);
    g.pages_per_block = pages;
    g.max_bad_blocks = 6;
    return g;
}

// Byte offset of page `page` of logical block `logical` in the harness's image.
std::size_t ImageAt(const Geometry& g, std::uint32_t logical, std::uint32_t page) {
    return (static_cast<std::size_t>(logical) * g.pages_per_block + page) * g.page_bytes();
}

void PutImageLe32(SchemeHarness& h, std::size_t at, std::uint32_t v) {
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    for (unsigned i = 0; i < 4; ++i) img[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Bad blocks of the boot tests: none; one among the last four; one just below them; bad blocks
// low, at the top and among the last four.
const std::array<BadSet, 4> kBootBad = {BadSet{}, BadSet{62}, BadSet{59}, BadSet{3, 4, 20, 61, 63}};

// ------------------------------------------------------------------ DPS

const char* const kDpsFile = "..\\BBMgr_Skip_DPS.cpp";

// The boot header fields of the image's page 0 of each header block (logical 54 to 57): field
// 52, the record block numbers j = 0..15 (j = 15 lies at 840).
struct DpsFields {
    std::uint32_t block;
    std::array<std::uint32_t, 16> records;
};
const DpsFields kDpsFields[4] = {
    // Rising through j = 14: j = 0..13 move, j = 14 stays, 840 moves down.
    {19, {2, 3, 5, 19, 20, 40, 41, 50, 52, 53, 54, 56, 57, 58, 59, 60}},
    // Rising until j = 2.
    {0, {10, 12, 11, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 63}},
    // Not rising after j = 0.
    {63, {7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 5}},
    {3, {4, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 59}},
};

// The literal walk of the field at 840: from the last listed bad block down, one lower for each
// at or above the value, stopping at the first below it.
std::uint32_t DpsTopValue(const BadSet& listed, std::uint32_t v) {
    for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
        if (*it < v) break;
        --v;
    }
    return v;
}

// Page 0 of a header block for a socket with these listed bad blocks.
Bytes DpsHeaderPage(Bytes p, const BadSet& listed) {
    topref::PutLe(p, 52, topref::SkipOf(listed, topref::GetLe32(p, 52)), 4);
    topref::PutLe(p, 68, static_cast<std::uint32_t>(listed.size()), 4);
    // The moved records, each compared with its predecessor as the image has it.
    const Bytes image = p;
    for (std::uint32_t j = 0; j < 14; ++j) {
        const std::size_t at = topref::RecordAt(j) + 8;
        const std::uint32_t v = topref::GetLe32(image, at);
        if (j > 0 && v <= topref::GetLe32(image, topref::RecordAt(j - 1) + 8)) break;
        topref::PutLe(p, at, topref::SkipOf(listed, v), 4);
    }
    topref::PutLe(p, 840, DpsTopValue(listed, topref::GetLe32(image, 840)), 4);
    topref::PutSectorCodes(p, 4, topref::Code256Word, false);
    return p;
}

TEST(SkipDps, HeaderBlocksOnTheLastFourGoodBlocksWithTheirFieldsMoved) {
    const Geometry g = BootDevice(4);
    SchemeHarness h(g);
    h.set_random_image(0x54, 64);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::size_t page0 = ImageAt(g, 54 + k, 0);
        PutImageLe32(h, page0 + 52, kDpsFields[k].block);
        PutImageLe32(h, page0 + 68, 0xA5A5A5A5u);
        for (std::uint32_t j = 0; j < 16; ++j)
            PutImageLe32(h, page0 + topref::RecordAt(j) + 8, kDpsFields[k].records[j]);
    }
    SetAllBad(h, kBootBad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x54);
    ASSERT_NE(m, nullptr);
    harness::ExpectRegistryRow(0x54, "Skip with DPS", kDpsFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
    // Spare bytes 0 and 53, low byte, AND; the end at 54.
    ASSERT_TRUE(m->HasSpecialBBmark());
    const u16* record = m->GetSpecialBBmark();
    for (std::uint32_t i = 0; i < 56; ++i)
        EXPECT_EQ(record[i], i == 0 || i == 53 ? 3 : i == 54 ? 15 : 0) << i;

    EXPECT_TRUE(PowerUpLines(h).empty());
    ASSERT_TRUE(h.program());
    EXPECT_EQ(m->NumBlocksProgGet(), 58u);
    EXPECT_EQ(m->NumBlocksReadGet(), 54u);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < 54; ++l) {
            ASSERT_EQ(h.translation()[l][s], RefSkip(kBootBad[s], l, 0, 64)) << l;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, h.translation()[l][s], l));
        }
        for (std::uint32_t l = 54; l < 58; ++l) {
            const std::uint32_t phys = FromTop(kBootBad[s], 63, 57 - l);
            ASSERT_EQ(h.translation()[l][s], phys) << l;
            EXPECT_EQ(Written(h, s, phys, 0), DpsHeaderPage(ImagePageBytes(h, l, 0), kBootBad[s]))
                << "logical " << l;
            for (std::uint32_t p = 1; p < 4; ++p)
                EXPECT_EQ(Written(h, s, phys, p), ImagePageBytes(h, l, p)) << l << " page " << p;
        }
    }
    // Without bad blocks: the image's pages with the count 0 and the sector codes rewritten.
    Bytes plain = ImagePageBytes(h, 54, 0);
    topref::PutLe(plain, 68, 0, 4);
    topref::PutSectorCodes(plain, 4, topref::Code256Word, false);
    EXPECT_EQ(Written(h, 0, 60, 0), plain);
    // Socket 1 (62 bad): the header on 59, 60, 61 and 63.
    EXPECT_EQ((std::array<std::uint32_t, 4>{h.translation()[54][1], h.translation()[55][1],
                                           h.translation()[56][1], h.translation()[57][1]}),
              (std::array<std::uint32_t, 4>{59, 60, 61, 63}));
    // Page 1 of a header block: the image's, for all sockets.
    const Delivery d = Deliver(h, 55, 1);
    EXPECT_EQ(d.mode, DATA_MODE_GANG);
    EXPECT_EQ(d.pages[0], ImagePageBytes(h, 55, 1));
    harness::ExpectPlacementSound(h);

    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Skip_DPS: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
}

TEST(SkipDps, Refusals) {
    Geometry small_image = BootDevice(4);
    small_image.image_blocks = 3;
    Geometry wide = Geometry::Wide16(64);
    wide.pages_per_block = 4;
    wide.max_bad_blocks = 6;
    struct Case {
        const char* name;
        Geometry g;
        std::uint64_t memalloc_fail_at;
        std::uint32_t code;
        std::uint16_t line;  // 0: any
        const char* text;
    };
    const Case cases[] = {
        {"SmallPages", SmallDevice(64, 6, 8), 0, 552, 0,
         "Boot page layout needs pages of 2048 + 64 bytes, device has 512 + 16"},
        {"ThreeImageBlocks", small_image, 0, 552, 0,
         "Boot page layout needs 4 image blocks, image has 3"},
        {"SixteenBit", wide, 0, 553, 173, "device data width specified niether 16 nor 8!?"},
        {"NoPageBuffer", BootDevice(4), 2, 553, 184, "Allocation of DPS Failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        h.set_random_image(2, 3);
        ExpectInitializeRefuses(h, 0x54, c.memalloc_fail_at, c.code, kDpsFile, c.text);
        if (c.line) {
            EXPECT_EQ(h.host().errors()[0].line, c.line);
        }
    }

    // No memory for the record: the error, no record (the factory mark applies), no refusal.
    SchemeHarness h(BootDevice(4));
    h.set_random_image(2, 64);
    h.host().set_memalloc_fail_at(1);
    BadBlockMgr* m = h.construct_by_id(0x54);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    ExpectError(h.host(), 0, 553, kDpsFile, "memory not available");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->NumBlocksProgGet(), 58u);
}

// ------------------------------------------------------------------ MX31

const char* const kMx31File = "..\\BBMgr_Skip_MX31.cpp";
const std::uint32_t kBootBytes = 8 * 2112;

// The used records of the image's boot block (all others unused): index, type, block. Block 57
// is a reserve block mapped by the skip rule; 59 lies in the reserve past it (no block).
struct Mx31Record {
    std::uint32_t index, type, block;
};
const Mx31Record kMx31Records[] = {{0, 1, 10}, {2, 2, 30}, {8, 5, 61}, {9, 3, 57}, {10, 4, 59}};

// The image of an MX31 job: random blocks, the boot block of image block 60 with its signature,
// garbage in fields 52 and 68, the records of kMx31Records and `extra`.
void Mx31Image(SchemeHarness& h, const std::vector<Mx31Record>& extra = {},
               const Bytes& signature = {0xB1, 0xB1, 0x0D, 0x40}) {
    const Geometry& g = h.geometry();
    h.set_random_image(0x86, 64);
    const std::size_t boot = ImageAt(g, 60, 0);
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    std::copy(signature.begin(), signature.end(), img.begin() + static_cast<std::ptrdiff_t>(boot));
    PutImageLe32(h, boot + 52, 0xDEADBEEFu);
    PutImageLe32(h, boot + 68, 0x01020304u);
    for (std::uint32_t i = 0; i < 16; ++i) PutImageLe32(h, boot + topref::RecordAt(i) + 4, 255);
    std::vector<Mx31Record> all(std::begin(kMx31Records), std::end(kMx31Records));
    all.insert(all.end(), extra.begin(), extra.end());
    for (const Mx31Record& r : all) {
        PutImageLe32(h, boot + topref::RecordAt(r.index) + 4, r.type);
        PutImageLe32(h, boot + topref::RecordAt(r.index) + 8, r.block);
    }
}

// Where socket s puts logical block l: the skip rule below N - max = 58, the boot blocks on the
// last four good blocks, no block in between.
std::uint32_t Mx31Map(const BadSet& bad, std::uint32_t l) {
    if (l < 58) return RefSkip(bad, l, 0, 64);
    if (l >= 60) return FromTop(bad, 63, 63 - l);
    return 0xFFFFFFFFu;
}

// Socket s's boot block: the image's eight pages with its fields and the codes of sectors 0..11.
Bytes Mx31Copy(const SchemeHarness& h, const BadSet& bad, const std::vector<std::uint32_t>& kept) {
    const std::size_t boot = ImageAt(h.geometry(), 60, 0);
    Bytes p(h.image().begin() + static_cast<std::ptrdiff_t>(boot),
            h.image().begin() + static_cast<std::ptrdiff_t>(boot + kBootBytes));
    topref::PutLe(p, 52, Mx31Map(bad, 54), 4);
    topref::PutLe(p, 68, static_cast<std::uint32_t>(bad.size()), 4);
    for (std::uint32_t i = 0; i < 16; ++i) {
        const std::size_t at = topref::RecordAt(i);
        if (topref::GetLe32(p, at + 4) == 255 || std::count(kept.begin(), kept.end(), i)) continue;
        topref::PutLe(p, at + 8, Mx31Map(bad, topref::GetLe32(p, at + 8)), 4);
    }
    topref::PutSectorCodes(p, 12, topref::Code512Byte, true);
    return p;
}

Bytes PageOf(const Bytes& copy, std::uint32_t page) {
    return Bytes(copy.begin() + page * 2112, copy.begin() + (page + 1) * 2112);
}

TEST(SkipMx31, BootBlockOnTheLastFourGoodBlocksPerSocket) {
    const Geometry g = BootDevice(10);
    SchemeHarness h(g);
    Mx31Image(h);
    SetAllBad(h, kBootBad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x86);
    ASSERT_NE(m, nullptr);
    harness::ExpectRegistryRow(0x86, "Skip_MX31", kMx31File);
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;

    // Every block: the image in, the reserve 54..59 out, the boot blocks in; one commit.
    const std::vector<sim::BlockSelectChange>& changes = h.host().block_select_changes();
    ASSERT_EQ(changes.size(), 64u);
    for (std::uint32_t b = 0; b < 64; ++b) {
        EXPECT_EQ(changes[b].block, b);
        EXPECT_EQ(changes[b].selected, b < 54 || b >= 60) << b;
    }
    EXPECT_EQ(h.host().commits(), 1u);

    EXPECT_TRUE(PowerUpLines(h).empty());
    ASSERT_TRUE(h.program());
    EXPECT_EQ(m->NumBlocksProgGet(), 64u);
    EXPECT_EQ(m->NumBlocksReadGet(), 64u);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < 54; ++l) {
            ASSERT_EQ(h.translation()[l][s], Mx31Map(kBootBad[s], l)) << l;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, h.translation()[l][s], l));
        }
        const Bytes copy = Mx31Copy(h, kBootBad[s], {});
        for (std::uint32_t l = 60; l < 64; ++l) {
            const std::uint32_t phys = Mx31Map(kBootBad[s], l);
            ASSERT_EQ(h.translation()[l][s], phys) << l;
            for (std::uint32_t p = 0; p < 8; ++p)
                EXPECT_EQ(Written(h, s, phys, p), PageOf(copy, p)) << l << " page " << p;
            for (std::uint32_t p = 8; p < 10; ++p)
                EXPECT_EQ(Written(h, s, phys, p), ImagePageBytes(h, l, p)) << l << " page " << p;
        }
    }
    // Without bad blocks: the boot block on 60..63, field 52 = 54, field 68 = 0, the records'
    // blocks as the image has them (59 has no block: all ones).
    const Bytes plain = Written(h, 0, 60, 0);
    ASSERT_EQ(plain.size(), 2112u);
    EXPECT_EQ(topref::GetLe32(plain, 52), 54u);
    EXPECT_EQ(topref::GetLe32(plain, 68), 0u);
    EXPECT_EQ(topref::GetLe32(plain, topref::RecordAt(0) + 8), 10u);
    EXPECT_EQ(topref::GetLe32(plain, topref::RecordAt(10) + 8), 0xFFFFFFFFu);
    // Socket 1 (62 bad): 59, 60, 61 and 63; socket 3: 62, 60, 59 and 58 from the top.
    EXPECT_EQ(h.translation()[60][1], 59u);
    EXPECT_EQ(h.translation()[63][1], 63u);
    EXPECT_EQ(h.translation()[60][3], 58u);
    EXPECT_EQ(h.translation()[63][3], 62u);
    harness::ExpectPlacementSound(h);

    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Skip_MX31: dtor", "BBMgr_Skip: dtor",
                                        "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
}

// A boot block without the signature: error 40 at line 436 for each byte that differs, and the
// scheme refuses (no block of the image is patched as a boot block).
TEST(SkipMx31, WrongSignatureRefuses) {
    struct Case {
        Bytes signature;
        std::size_t errors;
    };
    for (const Case& c : {Case{{0xB1, 0xB1, 0x0D, 0x41}, 1}, Case{{0, 0, 0, 0}, 4}}) {
        SchemeHarness h(BootDevice(10));
        Mx31Image(h, {}, c.signature);
        ASSERT_NE(h.construct_by_id(0x86), nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors);
        for (std::size_t i = 0; i < c.errors; ++i) {
            ExpectError(h.host(), i, 40, kMx31File, nullptr);
            EXPECT_EQ(h.host().errors()[i].line, 436);
        }
        ExpectRefused(h, "Boot block signature B1 B1 0D 40 not found in the image");
    }
}

// A used record naming block 64 of a 64-block device: error 40 at Initialize, and the number
// stays as the image has it in every socket's boot block while the other records move.
TEST(SkipMx31, RecordBeyondTheDeviceKeepsItsNumber) {
    SchemeHarness h(BootDevice(10));
    Mx31Image(h, {{5, 7, 64}});
    SetAllBad(h, kBootBad);
    ASSERT_NE(h.construct_by_id(0x86), nullptr);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    ExpectError(h.host(), 0, 40, kMx31File, nullptr);
    EXPECT_TRUE(PowerUpLines(h).empty());
    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s) {
        const std::uint32_t phys = Mx31Map(kBootBad[s], 61);
        const Bytes page0 = Written(h, s, phys, 0);
        EXPECT_EQ(page0, PageOf(Mx31Copy(h, kBootBad[s], {5}), 0)) << s;
        EXPECT_EQ(topref::GetLe32(page0, topref::RecordAt(5) + 8), 64u);
    }
}

// "Bad Block Marker Offset" 1 moves the factory mark to spare byte 48 on pages of 2048 main
// words; on any other page it is an invalid setting that refuses the scheme.
TEST(SkipMx31, MarkOffsetSetting) {
    struct Case {
        bool present;
        std::uint32_t value;
        std::uint32_t offset;
    };
    for (const Case& c : {Case{false, 0, 0}, Case{true, 0, 0}, Case{true, 1, 48}, Case{true, 2, 0}}) {
        SchemeHarness h(BootDevice(10));
        if (c.present) h.host().set_param("Bad Block Marker Offset", c.value);
        BadBlockMgr* m = h.construct_by_id(0x86);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetBadBlockMarkOffset(), c.offset) << c.value;
        EXPECT_TRUE(h.host().errors().empty());
    }
    SchemeHarness h(SmallDevice(64, 6, 32));
    h.set_random_image(1, 8);
    h.host().set_param("Bad Block Marker Offset", 1);
    BadBlockMgr* m = h.construct_by_id(0x86);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    ASSERT_EQ(h.host().errors().size(), 1u);
    ExpectError(h.host(), 0, 553, kMx31File, "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(h.host().errors()[0].line, 176);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(h.host().errors().size(), 1u);
    ExpectRefused(h, "Invalid setting for \"BB Marker Offset\"");
}

TEST(SkipMx31, LayoutRefusals) {
    Geometry small_image = BootDevice(10);
    small_image.image_blocks = 3;
    Geometry big_reserve = BootDevice(10);
    big_reserve.max_bad_blocks = 61;
    struct Case {
        const char* name;
        Geometry g;
        std::uint64_t memalloc_fail_at;
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"SmallPages", SmallDevice(64, 6, 8), 0, 552,
         "Boot page layout needs pages of 2048 + 64 bytes, device has 512 + 16"},
        {"ThreeImageBlocks", small_image, 0, 552,
         "Boot page layout needs 4 image blocks, image has 3"},
        {"ReserveTooLarge", big_reserve, 0, 552, "Reserve of 61 blocks and 4 boot blocks exceed 64 blocks"},
        {"NoMapMemory", BootDevice(10), 1, 553, "memory not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(c.g);
        Mx31Image(h);
        ExpectInitializeRefuses(h, 0x86, c.memalloc_fail_at, c.code, kMx31File, c.text);
    }
}

// A socket whose failure the host refused (block 0 bad) gets an empty map: no block of the
// image or of the boot block lands on it; the others keep theirs.
TEST(SkipMx31, SocketWhoseFailureTheHostRefusedGetsNothing) {
    SchemeHarness h(BootDevice(10));
    Mx31Image(h);
    SetAllBad(h, {BadSet{}, BadSet{0, 30}, BadSet{}, BadSet{}});
    ASSERT_NE(h.construct_by_id(0x86), nullptr);
    ASSERT_TRUE(h.initialize());
    h.host().set_miscompare_answer(false);
    EXPECT_EQ(PowerUpLines(h, true), std::vector<std::string>{"Block 0 is bad on Skt3"});
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.device(1).pages.empty());
    EXPECT_FALSE(h.device(0).pages.empty());
    const Delivery d = Deliver(h, 62, 0);
    EXPECT_TRUE(d.null[1]);
    EXPECT_FALSE(d.null[0]);
    harness::ExpectPlacementSound(h);
}

}  // namespace
