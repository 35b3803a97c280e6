// "BBM_ReadBack": a window of device blocks read into the image at the same positions or moved
// to image block 0; pages outside the window, outside the host's window and of blocks listed
// bad on any socket answered with null pointers; no socket failed for its bad blocks; the
// optional one-position special mark record; the operator notes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "PagesTestUtil.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

using harness::Geometry;
using harness::SchemeHarness;

namespace {

const char* const kFile = "..\\BBMgr_ReadBack.cpp";
const char* const kReadBad = "BBM RB: Read Bad Blocks";
const char* const kMove = "BBM RB: Move Read Blocks";
const char* const kFrom = "BBM RB: Read Chip Blocks From";
const char* const kTotal = "BBM RB: Total Read Blocks";
const char* const kStyle = "BBM RB: BB Mark Style";
const char* const kLocation = "BBM RB: BB Mark Location";

// 64 device blocks of 2 pages; the image covers `image` blocks.
Geometry Device(std::uint32_t image) {
    Geometry g = harness::SmallDevice(64, 4, 2);
    g.image_blocks = image;
    return g;
}

BadBlockMgr* Make(SchemeHarness& h, const std::map<std::string, u32>& settings) {
    for (const auto& s : settings) h.host().set_param(s.first, s.second);
    BadBlockMgr* m = h.construct_by_id(0x8c);
    EXPECT_NE(m, nullptr);
    if (m) {
        h.host().clear_event_log();  // the construction's line
        EXPECT_TRUE(h.initialize());
    }
    return m;
}

// The read pointer and the page pointers of one page, checked to agree: gang mode, one pointer
// for all four sockets.
u8* PagePointer(BadBlockMgr* m, u32 block, u32 page, ImagePageInfo info) {
    DATA_MODE_E mode = DATA_MODE_SET;
    u8* bufs[4] = {};
    m->PageDataGet(block, page, mode, bufs, info);
    EXPECT_EQ(mode, DATA_MODE_GANG);
    for (u8* b : bufs) EXPECT_EQ(b, bufs[0]);
    u8* dst = reinterpret_cast<u8*>(1);
    m->PageDataGetRead(block, page, dst, info);
    EXPECT_EQ(dst, bufs[0]);
    return dst;
}

}  // namespace

// Initialize writes the operator notes, one event-log line each, as they are: the warning with
// its two rules of 58 exclamation marks, the window, the closing note.
TEST(ReadBack, OperatorNotes) {
    const std::string rule(58, '!');
    const std::vector<std::string> head = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n" + rule + "\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Quillmar Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and "
        "PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        rule + "\n\n",
        "\nAccording the default settings and/or the special feature settings, \n",
        "This BBM will work as below information: \n"};
    const std::string tail =
        "\nPlease Note that this BBM may automatically adjust some parameters if you settings had "
        "been over range!\n";
    struct Case {
        const char* what;
        std::map<std::string, u32> settings;
        std::vector<std::string> middle;
    } cases[] = {
        {"no settings", {},
         {"Only blocks #0th ~ #39th of the chip will be read and other location of the image file "
          "is meaningless\n",
          "#0th ~ #39th blocks of the chip will located at the same location of the image file.\n"}},
        {"moved, bad blocks read, a record", {{kMove, 1}, {kFrom, 10}, {kTotal, 5}, {kReadBad, 1},
          {kStyle, 5}, {kLocation, 2}},
         {"BB mark located at #2th of spare area, style is 0x5\n",
          "As enabled to read the bad block, Please pay attention to the below settings:\n",
          "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n",
          "___2nd, Verify may have errors because of the error-bits;\n\n",
          "Only blocks #10th ~ #14th of the chip will be read and other location of the image file "
          "is meaningless\n",
          "#10th ~ #14th blocks of the chip will located from 0th ~ #4th blocks of the image "
          "file.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(40));
        BadBlockMgr* m = Make(h, c.settings);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.host().errors().empty());
        std::vector<std::string> want = head;
        // The record's line comes before the summary.
        std::size_t summary = want.size() - 2;
        std::vector<std::string> middle = c.middle;
        if (!middle.empty() && middle[0].compare(0, 7, "BB mark") == 0) {
            want.insert(want.begin() + static_cast<std::ptrdiff_t>(summary), middle[0]);
            middle.erase(middle.begin());
        }
        want.insert(want.end(), middle.begin(), middle.end());
        want.push_back(tail);
        EXPECT_EQ(h.host().event_log(), want);
    }
}

// The window rules: the start falls back to block 0 when out of range, the size to the largest
// window that fits; moved, the window never reaches past the device end.
TEST(ReadBack, WindowFromTheSettings) {
    struct Case {
        const char* what;
        std::uint32_t image;
        std::map<std::string, u32> settings;
        u32 from, total, count;
    } cases[] = {
        {"no settings", 40, {}, 0, 40, 40},
        {"moved 10, 5 blocks", 40, {{kMove, 1}, {kFrom, 10}, {kTotal, 5}}, 10, 5, 5},
        {"start beyond the device", 64, {{kFrom, 5000}}, 0, 64, 64},
        {"start 10, total 0", 40, {{kFrom, 10}, {kTotal, 0}}, 10, 30, 40},
        {"start 10, total 20", 40, {{kFrom, 10}, {kTotal, 20}}, 10, 20, 40},
        {"start 10, total 31", 40, {{kFrom, 10}, {kTotal, 31}}, 10, 30, 40},
        {"start at the image end", 40, {{kFrom, 40}}, 0, 40, 40},
        {"moved, start 60, no total", 40, {{kMove, 1}, {kFrom, 60}}, 60, 4, 4},
        {"moved, start 60, total 10", 40, {{kMove, 1}, {kFrom, 60}, {kTotal, 10}}, 60, 4, 4},
        {"moved, start at the device end", 40, {{kMove, 1}, {kFrom, 64}}, 0, 40, 40},
        {"moved, total beyond the image", 40, {{kMove, 1}, {kTotal, 50}}, 0, 40, 40},
        {"moved, start 30, total 34", 64, {{kMove, 1}, {kFrom, 30}, {kTotal, 34}}, 30, 34, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(c.image));
        BadBlockMgr* m = Make(h, c.settings);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->NumBlocksProgGet(), c.count);
        EXPECT_EQ(m->NumBlocksReadGet(), c.count);
        const std::string window = "Only blocks #" + std::to_string(c.from) + "th ~ #" +
                                   std::to_string(c.from + c.total - 1) + "th of the chip";
        bool logged = false;
        for (const std::string& l : h.host().event_log())
            if (l.compare(0, window.size(), window) == 0) logged = true;
        EXPECT_TRUE(logged) << window;
        // Every translated block of the walk lies on the device.
        for (u32 l = 0; l < c.count; ++l) {
            u32 phys[4];
            m->BlockNumTranslate(l, phys);
            const bool move = c.settings.count(kMove) != 0;
            for (u32 p : phys) EXPECT_EQ(p, move ? l + c.from : l);
        }
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// No settings, a bad block 17 on socket 2: block 17 gives null pages on all sockets and
// translates to block 0 on socket 2 only; the neighbours are delivered. Pages outside the
// window are null with a debug line on page 0. No socket is failed for its bad blocks, not even
// for block 0 or more than the limit. With "BBM RB: Read Bad Blocks" every page is delivered
// and translated as it is.
TEST(ReadBack, BadBlocksAndTheWindow) {
    for (bool read_bad : {false, true}) {
        SCOPED_TRACE(read_bad);
        SchemeHarness h(Device(40));
        h.set_random_image(2, 40);
        h.set_bad_blocks(0, {0, 1, 2, 3, 4, 5});
        h.set_bad_blocks(2, {17});
        std::map<std::string, u32> settings = {{kFrom, 10}, {kTotal, 20}};
        if (read_bad) settings[kReadBad] = 1;
        BadBlockMgr* m = Make(h, settings);
        ASSERT_NE(m, nullptr);
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        EXPECT_EQ(h.host().active_mask(), 0xF);

        const ImagePageInfo info = h.host().window_info(0, 40);
        u8* base = h.host().image_buffer().data();
        h.plat().clear_debug();
        u32 phys[4];
        m->BlockNumTranslate(17, phys);
        if (read_bad) {
            EXPECT_EQ(phys[2], 17u);
            EXPECT_NE(PagePointer(m, 17, 0, info), nullptr);
        } else {
            EXPECT_EQ(phys[2], 0u);
            for (u32 p : {0u, 1u}) EXPECT_EQ(PagePointer(m, 17, p, info), nullptr);
        }
        EXPECT_EQ(phys[0], 17u);
        EXPECT_EQ(phys[1], 17u);
        EXPECT_EQ(phys[3], 17u);
        for (u32 b : {10u, 16u, 18u, 29u})
            for (u32 p : {0u, 1u}) EXPECT_EQ(PagePointer(m, b, p, info), base + (b * 2 + p) * 528);
        for (u32 b : {9u, 30u, 39u})
            for (u32 p : {0u, 1u}) EXPECT_EQ(PagePointer(m, b, p, info), nullptr);
        std::vector<std::string> debug;
        if (!read_bad) {
            debug.push_back("BlockNumTranslate Bad block at dut #2, block #17");
            // PageDataGet and PageDataGetRead each on page 0.
            debug.push_back("PageDataGetRead Bad block at dut #2, block #17");
            debug.push_back("PageDataGetRead Bad block at dut #2, block #17");
        }
        for (u32 b : {9u, 30u, 39u}) {
            debug.push_back("PageDataGetRead Block #" + std::to_string(b) + " over range A");
            debug.push_back("PageDataGetRead Block #" + std::to_string(b) + " over range A");
        }
        EXPECT_EQ(h.plat().lines(), debug);

        // A program pass: nothing outside the window, nothing of block 17 unless bad blocks are
        // read; socket 2's block 0 receives nothing.
        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 4; ++s) {
            std::set<u32> want;
            for (u32 b = 10; b < 30; ++b)
                if (read_bad || b != 17) want.insert(b);
            EXPECT_EQ(harness::WrittenBlocks(h, s), want) << "socket " << s;
        }
        EXPECT_EQ(h.device(2).page(0, 0), nullptr);
        // Reading bad blocks too puts data on listed blocks: the algorithm then fails the
        // socket before it programs one (a block found bad at power-up never takes data).
        if (!read_bad) harness::ExpectPlacementSound(h);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Moved window (device blocks 10 to 29 into image blocks 0 to 19): the bad-block test compares
// the device block read with the lists, which hold device blocks. Device block 15 bad on
// socket 1 leaves image block 5 out; image block 15 (device block 25) is read. Beyond the
// window, null pages with the debug line of the moved window.
TEST(ReadBack, MovedWindowTestsTheDeviceBlock) {
    SchemeHarness h(Device(40));
    h.set_random_image(4, 40);
    h.set_bad_blocks(1, {15});
    BadBlockMgr* m = Make(h, {{kMove, 1}, {kFrom, 10}, {kTotal, 20}});
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(h.power_up());
    ASSERT_EQ(m->NumBlocksProgGet(), 20u);
    const ImagePageInfo info = h.host().window_info(0, 40);
    u8* base = h.host().image_buffer().data();
    h.plat().clear_debug();
    u32 phys[4];
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 15u);
    EXPECT_EQ(phys[1], 0u);
    EXPECT_EQ(PagePointer(m, 5, 1, info), nullptr);
    m->BlockNumTranslate(15, phys);
    for (u32 p : phys) EXPECT_EQ(p, 25u);
    EXPECT_EQ(PagePointer(m, 15, 0, info), base + 15 * 2 * 528);
    EXPECT_EQ(PagePointer(m, 20, 0, info), nullptr);
    // Asked for a block whose device block lies past the device end: no block, error 40.
    EXPECT_TRUE(h.host().errors().empty());
    m->BlockNumTranslate(54, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    h.host().clear_errors();
    EXPECT_EQ(h.plat().lines(),
              (std::vector<std::string>{"BlockNumTranslate Bad block at dut #1, block #15",
                                        "PageDataGetRead Block #20 over range B",
                                        "PageDataGetRead Block #20 over range B"}));

    // Read socket 0 after a program pass: image block L holds device block L + 10, image block
    // 5 keeps what the buffer held (no socket gives its page), past the window nothing changes.
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.translation()[5][0], 15u);
    harness::ExpectPlacementSound(h);
    const std::vector<u8> before = h.image();
    std::vector<u8>& buf = h.host().image_buffer();
    std::memset(buf.data(), 0xA5, buf.size());
    ASSERT_TRUE(h.read(0));
    EXPECT_TRUE(h.read_faults().empty());
    for (u32 l = 0; l < 40; ++l) {
        const bool stored = l < 20 && l != 5;
        for (u32 p = 0; p < 2; ++p) {
            const u8* got = buf.data() + (l * 2 + p) * 528;
            if (stored)
                EXPECT_EQ(0, std::memcmp(got, before.data() + (l * 2 + p) * 528, 528)) << l;
            else
                EXPECT_EQ(got[0], 0xA5) << l;
        }
    }
}

// A page of the window that does not lie wholly inside the host's window (it ends past
// data_last_p or starts before data_p): error 40 and no pointer, so nothing is stored outside
// the host's buffer.
TEST(ReadBack, PagesOutsideTheHostWindowAreNull) {
    SchemeHarness h(Device(40));
    h.ensure_image();
    BadBlockMgr* m = Make(h, {});
    ASSERT_NE(m, nullptr);
    const ImagePageInfo win = h.host().window_info(8, 4);  // blocks 8 to 11
    ImagePageInfo short_end = win;
    short_end.data_last_p -= 1;
    struct Case {
        const char* what;
        u32 block, page;
        ImagePageInfo info;
    } cases[] = {
        {"page past data_last_p", 12, 0, win},
        {"last page one byte short", 11, 1, short_end},
        {"page before data_p", 7, 1, win},
        {"no window", 8, 0, ImagePageInfo{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.host().clear_errors();
        u8* dst = reinterpret_cast<u8*>(1);
        ImagePageInfo info = c.info;
        m->PageDataGetRead(c.block, c.page, dst, info);
        EXPECT_EQ(dst, nullptr);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].line, 983);
    }
    h.host().clear_errors();
    EXPECT_EQ(PagePointer(m, 11, 1, win), h.host().image_buffer().data() + (11 * 2 + 1) * 528);
    EXPECT_TRUE(h.host().errors().empty());
}

// The special mark record: style 5 at location 2 with 16 spare units gives 0, 0, 5, then 15 up
// to entry 16, in a host block of 2 x 16 + 20 bytes. Style 0 keeps the factory-mark test; a
// missing or out-of-range location raises its error and builds nothing; a style outside 1 to 6
// refuses the scheme. A second Initialize gives the first record back before it takes one.
TEST(ReadBack, SpecialMarkRecord) {
    {
        SchemeHarness h(Device(40));
        const std::size_t live = h.host().live_blocks();
        BadBlockMgr* m = Make(h, {{kStyle, 5}, {kLocation, 2}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        u16* rec = m->GetSpecialBBmark();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(h.host().block_size(rec), 52u);
        std::vector<u16> want = {0, 0, 5};
        want.resize(17, 15);
        EXPECT_EQ(std::vector<u16>(rec, rec + 17), want);
        EXPECT_EQ(h.host().live_blocks(), live + 1);

        const std::uint64_t calls = h.host().alloc_calls();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.host().alloc_calls(), calls + 1);
        EXPECT_EQ(h.host().live_blocks(), live + 1);
        ASSERT_TRUE(m->HasSpecialBBmark());
        u16* again = m->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(again, again + 17), want);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
    }
    struct Case {
        const char* what;
        std::map<std::string, u32> settings;
        const char* error;  // null: none
    } cases[] = {
        {"style 0", {{kStyle, 0}, {kLocation, 2}}, nullptr},
        {"location missing", {{kStyle, 3}}, "'BBM RB: BB Mark Location' missed"},
        {"location at the spare end", {{kStyle, 3}, {kLocation, 16}},
         "'BBM RB: BB Mark Location' has bad value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(40));
        const std::size_t live = h.host().live_blocks();
        BadBlockMgr* m = Make(h, c.settings);
        ASSERT_NE(m, nullptr);
        if (c.error) {
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, 553, kFile, c.error);
        } else {
            EXPECT_TRUE(h.host().errors().empty());
        }
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(m->NumBlocksProgGet(), 40u);
    }
    for (u32 style : {7u, 15u, 0x10005u}) {
        SCOPED_TRACE(style);
        SchemeHarness h(Device(40));
        h.set_random_image(1, 4);
        BadBlockMgr* m = Make(h, {{kStyle, style}, {kLocation, 2}});
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFile,
                              "Invalid setting for \"BBM RB: BB Mark Style\"");
        skiptest::ExpectRefused(h, "Invalid setting for \"BBM RB: BB Mark Style\"");
    }
}

TEST(ReadBack, DestructorLines) {
    SchemeHarness h(Device(40));
    ASSERT_NE(Make(h, {{kStyle, 1}, {kLocation, 0}}), nullptr);
    const std::size_t live = h.host().live_blocks();
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_ReadBack: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live - 1);
}
