// The Voicemate2 schemes (0x33, 0x41): registry rows, settings and refusals, the regions, the
// translation and the management pages per socket against an independent model of the two
// layouts, the worked examples of the management page, the sockets whose bad blocks leave no
// room, and a program pass with the table blocks' copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Vm2TestUtil.h"

using harness::SchemeHarness;
using namespace vm2test;

// Rows, the settings and what Initialize asks of the host, the whole device counted, and the
// destructor lines with every page back.
TEST(Voicemate2, RowsInitializeAndDestruction) {
    struct Case {
        Scheme scheme;
        const char* file;
        const char* dtor;
    } cases[] = {{{0x33, 0}, kFileVm2, "BBMgr_Voicemate2: dtor"},
                 {{0x41, 4}, kFileVm21, "BBMgr_Voicemate2_1: dtor"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.scheme));
        SchemeHarness h(Device());
        const std::size_t live = h.host().live_blocks();
        h.host().select_none(BLOCK_SELECT_PROG);
        bbm::Voicemate2Scheme* m = Start(h, c.scheme);
        ASSERT_NE(m, nullptr);
        BB_SCHEME_ROW row{};
        bool listed = false;
        for (int i = 0; i < BadBlockMgr::BBSchemeCount() && !listed; ++i)
            listed = BadBlockMgr::BBSchemeRowGet(i, &row) && row.id == c.scheme.id;
        ASSERT_TRUE(listed);
        EXPECT_STREQ(row.name, "Voicemate2");
        EXPECT_STREQ(row.file, c.file);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
        EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
        // Four pages of 512 + 16 bytes, and logical block 65 put into the selection.
        EXPECT_EQ(h.host().live_blocks(), live + 4);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(h.host().block_size(m->m_mgmt_page.Buffer(s)), 528u);
        EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 65));
        EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 0));
        EXPECT_EQ(h.host().commits(), 1u);
        EXPECT_EQ(h.host().param_asked(kSetLanguages), c.scheme.id == 0x41);
        // A second Initialize keeps the pages.
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.host().live_blocks(), live + 4);
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{c.dtor, "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// The worked example of the management page: BBMgr_Voicemate2 on this build's device (512
// main bytes, 32 pages a block) without bad blocks, and with bad block 66 on socket index 0.
// The ECC words were worked out separately from the code's definition.
TEST(Voicemate2, WorkedManagementPage) {
    SchemeHarness h(Device(32));
    h.set_bad_blocks(0, {66});
    ASSERT_NE(Start(h, {0x33, 0}), nullptr);
    EXPECT_FALSE(h.power_up());
    const std::uint32_t kBlock = 512 * 32;

    const std::vector<std::uint8_t> clean = Delivered(h, 1, 0);
    ASSERT_EQ(clean.size(), 528u);
    EXPECT_EQ(std::string(clean.begin(), clean.begin() + 10), "Voicemate2");
    EXPECT_EQ(Hex(clean, 14, 4), "00 10 40 00");  // entry 1: block 65
    const std::uint32_t pairs[] = {65, 67, 67, 69, 69, 71, 71, 73, 73, 75, 75, 77, 77, 79};
    for (std::uint32_t i = 0; i < 14; ++i)
        EXPECT_EQ(Be32(clean, 10 + 4 * (2 + i)), pairs[i] * kBlock) << "entry " << 2 + i;
    const std::uint32_t triple[] = {79, 82, 82};
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Be32(clean, 10 + 4 * (16 + i)), triple[i] * kBlock) << "entry " << 16 + i;
    const std::uint32_t static0[] = {2572, 2574, 2640, 2640, 2641, 2970};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(Be32(clean, 128 + 4 * i), static0[i] * kBlock) << "entry " << 100 + i;
    EXPECT_EQ(Hex(clean, 0, 32),
              "56 6F 69 63 65 6D 61 74 65 32 00 00 40 00 00 10 40 00 00 10 40 00 00 10 C0 00 "
              "00 10 C0 00 00 11");
    EXPECT_EQ(Hex(clean, 124, 4), "00 25 1A 95");
    EXPECT_EQ(Hex(clean, 252, 4), "00 25 16 9A");
    EXPECT_EQ(clean[256], 0xFF);
    // The same page on block 65, for every socket without bad blocks.
    EXPECT_EQ(Delivered(h, 1, 65), clean);
    EXPECT_EQ(Delivered(h, 3, 0), clean);

    // Bad block 66: the pairs move to 67, 69, ..., 79 and the triple to 81; the second half
    // is unchanged; the bad block is entry 200.
    const std::vector<std::uint8_t> moved = Delivered(h, 0, 0);
    for (std::uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(Be32(moved, 10 + 4 * (2 + 2 * i)), (67 + 2 * i) * kBlock);
        EXPECT_EQ(Be32(moved, 10 + 4 * (3 + 2 * i)), (69 + 2 * i) * kBlock);
    }
    EXPECT_EQ(Be32(moved, 10 + 4 * 16), 81 * kBlock);
    EXPECT_EQ(Hex(moved, 124, 4), "00 0F 0F F0");
    EXPECT_EQ(Hex(moved, 252, 4), "00 25 16 9A");
    EXPECT_EQ(Hex(moved, 256, 4), "00 10 80 00");
    EXPECT_EQ(moved[260], 0xFF);
    // Logical 79, 80, 81 go to 81, 82, 83 on that socket, 79, 80, 81 on the others.
    for (std::uint32_t L = 79; L <= 81; ++L) {
        u32 phys[4];
        h.scheme()->BlockNumTranslate(L, phys);
        EXPECT_EQ(phys[0], L + 2);
        EXPECT_EQ(phys[1], L);
    }
    // One bad block between 1 and 64 only moves the blocks after it up to 64.
    for (unsigned s = 0; s < 4; ++s) ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, {0x33, 0}, s));
}

// Both layouts with bad blocks inside the pairs, the triple or the quads, the static pairs,
// the areas after them and the fixed areas, one set per socket: regions, translation and pages
// against the model; then a program pass puts every block where the model says.
TEST(Voicemate2, LayoutsAgainstTheModel) {
    // Socket 0 has none. Blocks relative to D (the first static block) are written D + x.
    const std::uint32_t D = 0x80000000u;
    struct Case {
        Scheme scheme;
        std::vector<std::uint32_t> bad[3];  // sockets 1 to 3
    } cases[] = {
        {{0x33, 0},
         {{66, 80, 100},                               // inside pair 0 and the triple
          {10, 67, 68, 69, 81, 200, 448, 4000, 4095},  // areas, a cluster in the pairs
          {D + 1, D + 5, D + 67, D + 398 + 3, D + 398 + 70, D + 796 + 398}}},  // static regions
        {{0x41, 5},
         {{65, 70, 82, 86},                                   // single, pairs, both quads
          {5, 66, 67, 68, 83, 84, 130, 384, 400, 449, 1000},  // areas, clusters
          {D + 0, D + 3, D + 6, D + 66, D + 398 * 4 + 68, D + 398 * 4 + 397}}},
        {{0x41, 4},
         {{65, 66, 67, 68, 69, 70},  // a run of bad blocks at the regions' start
          {128, 129},
          {D + 2, D + 4, D + 398 + 1, D + 398 * 3 + 100, 4095}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.scheme));
        SchemeHarness h(Device());
        const std::uint32_t d = c.scheme.layout(4096).d();
        for (unsigned s = 1; s < 4; ++s) {
            std::vector<std::uint32_t> bad;
            for (std::uint32_t b : c.bad[s - 1]) bad.push_back(b >= D ? d + (b - D) : b);
            h.set_bad_blocks(s, bad);
        }
        // The image before Initialize, which reads the table blocks.
        SetImageBlankWhereUnplaced(h, c.scheme, c.scheme.id + c.scheme.langs);
        ASSERT_NE(Start(h, c.scheme), nullptr);
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty()) << h.host().event_log().back();
        for (unsigned s = 0; s < 4; ++s) ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, c.scheme, s));
        ASSERT_TRUE(h.program());
        ASSERT_NO_FATAL_FAILURE(ExpectProgrammed(h, c.scheme));
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// A logical block the layout cannot place on a socket (an area's excess past its end, the
// range without blocks of its own, the last area at the device end) gets no block there: the
// socket passes while that image block is blank or not selected, and fails at power-up when it
// holds data. A region that does not fit its area fails the socket whatever the image holds.
TEST(Voicemate2, NoRoomForABlock) {
    struct Case {
        const char* what;
        Scheme scheme;
        std::vector<std::uint32_t> bad;  // socket index 2; D + x as in the layout test
        std::uint32_t block;             // the image block in question (D + x allowed)
        bool always_fails;               // a region that does not fit
        bool every_socket;               // no socket has a block for it
    };
    const std::uint32_t D = 0x80000000u;
    std::vector<std::uint32_t> allPairs;  // every second block of 65..191: no pair fits
    for (std::uint32_t b = 66; b <= 191; b += 2) allPairs.push_back(b);
    std::vector<std::uint32_t> noStaticPair;  // R + 1, R + 3, ..., R + 67: no pair in R..R+67
    for (std::uint32_t x = 1; x <= 67; x += 2) noStaticPair.push_back(D + x);
    const std::vector<Case> cases = {
        {"bad block in 1..64: logical 64", {0x33, 0}, {10}, 64, false, false},
        {"range 82..191", {0x33, 0}, {}, 100, false, true},
        {"range 88..127", {0x41, 5}, {}, 127, false, true},
        {"bad block 192: logical 192", {0x33, 0}, {192}, 192, false, false},
        {"bad block in the last area: logical N - 1", {0x33, 0}, {4000}, 4095, false, false},
        {"bad block in 449..D-1: logical D - 1", {0x41, 5}, {500}, D - 1, false, false},
        {"bad block after pair B: logical R + 67", {0x33, 0}, {D + 10}, D + 67, false, false},
        {"last static area at the device end", {0x41, 4}, {4094}, 4095, false, false},
        {"no room for the dynamic regions", {0x33, 0}, allPairs, 1000, true, false},
        {"no room for a static pair", {0x41, 5}, noStaticPair, 1000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + Name(c.scheme));
        const std::uint32_t d = c.scheme.layout(4096).d();
        // Blocks near D are counted from it (D - 1 included).
        auto at = [&](std::uint32_t b) {
            return b >= D / 2 ? d + static_cast<std::uint32_t>(static_cast<std::int32_t>(b - D))
                              : b;
        };
        std::vector<std::uint32_t> bad;
        for (std::uint32_t b : c.bad) bad.push_back(at(b));
        const std::uint32_t block = at(c.block);
        enum { BLANK, WRITTEN, DESELECTED };
        for (int image : {BLANK, WRITTEN, DESELECTED}) {
            SCOPED_TRACE(image == BLANK ? "blank" : image == WRITTEN ? "written" : "deselected");
            SchemeHarness h(Device(1));
            h.set_bad_blocks(2, bad);
            ASSERT_NE(Start(h, c.scheme), nullptr);
            const harness::Geometry& g = h.geometry();
            std::vector<std::uint8_t> img(static_cast<std::size_t>(4096) * g.block_bytes(), 0xFF);
            if (image != BLANK) img[static_cast<std::size_t>(block) * g.block_bytes() + 7] = 0x5A;
            h.set_image(img);
            if (image == DESELECTED) h.host().set_selected(BLOCK_SELECT_PROG, block, false);
            EXPECT_FALSE(h.power_up());
            const bool fails = c.always_fails || image == WRITTEN;
            const unsigned failing = !fails ? 0 : c.every_socket ? 0xF : 0x4;
            std::vector<unsigned> want;
            for (unsigned s = 0; s < 4; ++s)
                if (failing & (1u << s)) want.push_back(1u << s);
            EXPECT_EQ(harness::ReportMasks(h.host()), want);
            EXPECT_EQ(h.host().active_mask(), 0xF & ~failing);
            if (fails) {
                const std::vector<std::string>& log = h.host().event_log();
                EXPECT_NE(std::find(log.begin(), log.end(),
                                    "too many bad block, " + std::to_string(bad.size()) +
                                        " bad block in socket 2 \n"),
                          log.end());
            }
            if (c.always_fails) {
                // No block at all on the socket, and no management page for it.
                for (std::uint32_t L : {0u, 1u, 65u, 1000u}) {
                    u32 phys[4];
                    h.scheme()->BlockNumTranslate(L, phys);
                    EXPECT_EQ(phys[2], BB_NO_BLOCK);
                    EXPECT_NE(phys[1], BB_NO_BLOCK);
                }
                EXPECT_TRUE(Delivered(h, 2, 0).empty());
                continue;
            }
            u32 phys[4];
            h.scheme()->BlockNumTranslate(block, phys);
            EXPECT_EQ(phys[2], BB_NO_BLOCK) << block;
            EXPECT_EQ(phys[1], c.every_socket ? BB_NO_BLOCK : block);
            ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, c.scheme, 2));
            if (image != BLANK) continue;
            // The socket programs everything else and nothing twice.
            ASSERT_TRUE(h.program());
            EXPECT_TRUE(h.device(2).rewritten.empty());
            EXPECT_NE(std::find(h.device(2).unplaced.begin(), h.device(2).unplaced.end(), block),
                      h.device(2).unplaced.end());
            harness::ExpectPlacementSound(h);
        }
    }
}

// The page holds 68 bad-block entries after byte 256: 68 are listed up to its last byte, 69
// fail the socket before anything is written past it.
TEST(Voicemate2, BadBlockListAndThePage) {
    for (std::uint32_t count : {68u, 69u}) {
        SCOPED_TRACE(count);
        SchemeHarness h(Device(1));
        std::vector<std::uint32_t> bad;
        for (std::uint32_t i = 0; i < count; ++i) bad.push_back(600 + 3 * i);
        h.set_bad_blocks(3, bad);
        ASSERT_NE(Start(h, {0x33, 0}), nullptr);
        EXPECT_FALSE(h.power_up());
        const std::vector<std::uint8_t> page = Delivered(h, 3, 0);
        if (count == 69) {
            EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{0x8});
            EXPECT_EQ(h.host().event_log().back(),
                      "Reserved block array too small, need:69 blocks on DUT1 \n");
            EXPECT_TRUE(page.empty());
            EXPECT_EQ(h.host().active_mask(), 0x7);
            continue;
        }
        EXPECT_TRUE(h.host().miscompares().empty());
        ASSERT_EQ(page.size(), 528u);
        EXPECT_EQ(Be32(page, 256), 600u * 512);
        EXPECT_EQ(Be32(page, 524), (600u + 3 * 67) * 512);
        ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, {0x33, 0}, 3));
    }
}

// "Voicemate2 - language cnt": missing or not 4 or 5 refuses the scheme after its error; so
// does a page the host gives no memory for, a device the layout does not fit, and a work
// buffer that does not hold the class's slots (100, or 20 + 30 x the languages, of one image
// block each). A refused scheme counts no block and fails every active socket after each
// power-up, with the first refusal's text.
TEST(Voicemate2, Refusals) {
    struct Case {
        const char* what;
        Scheme scheme;
        int langs;  // -1: the setting is missing
        harness::Geometry geometry;
        std::uint64_t alloc_fail;  // MemAlloc call that returns null (0: none)
        std::uint32_t code;
        std::uint16_t line;  // 0: any
        const char* text;
        const char* then = nullptr;  // the text of a check failing after it
    };
    harness::Geometry small = Device(1, 449 + 398 * 5 - 1);
    // 5 languages on pages of 512 + 17 bytes: 170 slots of 16928 bytes; 169 fit.
    harness::Geometry wideSpare = Device(32, 449 + 398 * 5);
    wideSpare.spare_words = 236;  // 748-byte pages: the work buffer holds 169 such blocks
    harness::Geometry tinyPage = Device(1);
    tinyPage.page_words = 240;
    tinyPage.spare_words = 8;
    harness::Geometry huge = harness::Geometry::LargePage(32768);
    const std::vector<Case> cases = {
        {"missing setting",
         {0x41, 0},
         -1,
         Device(1),
         0,
         553,
         343,
         "Missing parameter: Voicemate2 - language cnt"},
        {"3 languages",
         {0x41, 0},
         3,
         Device(1),
         0,
         553,
         345,
         "Parameter out of range: Voicemate2 - language cnt "},
        {"6 languages",
         {0x41, 0},
         6,
         Device(1),
         0,
         553,
         345,
         "Parameter out of range: Voicemate2 - language cnt "},
        {"no memory for a page", {0x33, 0}, 0, Device(1), 3, 553, 0, "memory not available"},
        {"one block too few",
         {0x33, 0},
         0,
         Device(1, 513 + 1524 - 1),
         0,
         552,
         0,
         "Voicemate2 layout needs 2037 blocks, device has 2036"},
        {"one block too few for 5",
         {0x41, 0},
         5,
         small,
         0,
         552,
         0,
         "Voicemate2 layout needs 2439 blocks, device has 2438"},
        {"a page of 248 bytes",
         {0x33, 0},
         0,
         tinyPage,
         0,
         552,
         0,
         "Voicemate2 management page needs 256 bytes, page has 248"},
        {"addresses past 32 bits",
         {0x33, 0},
         0,
         huge,
         0,
         552,
         0,
         "Voicemate2 byte addresses of 32768 blocks exceed 32 bits",
         "Voicemate2 work buffer holds 30 blocks of 135168 bytes, needs 100"},
        {"a work buffer one block short",
         {0x41, 0},
         5,
         wideSpare,
         0,
         553,
         0,
         "Voicemate2 work buffer holds 169 blocks of 23936 bytes, needs 170"},
        {"a work buffer for 30 of 100 blocks",
         {0x33, 0},
         0,
         harness::Geometry::LargePage(2048),
         0,
         553,
         0,
         "Voicemate2 work buffer holds 30 blocks of 135168 bytes, needs 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.geometry);
        const std::size_t live = h.host().live_blocks();
        if (c.langs >= 0) h.host().set_param(kSetLanguages, static_cast<std::uint32_t>(c.langs));
        if (c.alloc_fail) h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.alloc_fail);
        BadBlockMgr* m = h.construct_by_id(c.scheme.id);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.then ? 2u : 1u);
        if (c.then) {
            EXPECT_EQ(h.host().errors()[1].text, c.then);
        }
        const sim::RaisedError& e = h.host().errors()[0];
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.file, c.scheme.id == 0x33 ? kFileVm2 : kFileVm21);
        if (c.line) {
            EXPECT_EQ(e.line, c.line);
        }
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->NumBlocksReadGet(), 0u);
        // Nothing selected; no page is held when one of them could not be taken.
        EXPECT_EQ(h.host().commits(), 0u);
        if (c.alloc_fail) {
            EXPECT_EQ(h.host().live_blocks(), live);
        }

        h.set_present(1, false);
        EXPECT_FALSE(h.power_up());
        std::string reason = c.text;
        const std::vector<std::string> want = {reason + " on Skt4", reason + " on Skt2",
                                               reason + " on Skt1"};
        std::vector<std::string> lines;
        for (const std::string& l : h.host().event_log())
            if (l.find(" on Skt") != std::string::npos &&
                l.find("bad blocks=") == std::string::npos)
                lines.push_back(l);
        EXPECT_EQ(lines, want);
        EXPECT_EQ(h.host().active_mask(), 0x0);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

// The host refuses a socket failure: the notification answers true, the socket (its bad
// blocks leave the regions no room, or block 0 is bad) gets neither blocks nor a page, and the
// others are served as usual.
TEST(Voicemate2, HostRefusesAFailure) {
    std::vector<std::uint32_t> allPairs;
    for (std::uint32_t b = 66; b <= 191; b += 2) allPairs.push_back(b);
    const std::vector<std::uint32_t> cases[] = {allPairs, {0, 70}};
    for (const std::vector<std::uint32_t>& bad : cases) {
        SCOPED_TRACE(bad.size());
        SchemeHarness h(Device(1));
        h.host().set_miscompare_answer(false);
        h.set_bad_blocks(1, bad);
        h.set_bad_blocks(3, {66});
        ASSERT_NE(Start(h, {0x33, 0}), nullptr);
        EXPECT_TRUE(h.power_up());
        EXPECT_EQ(harness::ReportMasks(h.host()), std::vector<unsigned>{0x2});
        for (unsigned s : {0u, 2u, 3u}) ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, {0x33, 0}, s));
        for (std::uint32_t L : {0u, 65u, 300u, 4095u}) {
            u32 phys[4];
            h.scheme()->BlockNumTranslate(L, phys);
            EXPECT_EQ(phys[1], BB_NO_BLOCK) << L;
        }
        EXPECT_TRUE(Delivered(h, 1, 65).empty());
    }
}
