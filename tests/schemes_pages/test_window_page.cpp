// The window pointer of any image page (BadBlockMgr::ImagePagePtr): the page's place in the
// host's window with the image and window checks of the framework's page source, without its
// block counts.
#include <gtest/gtest.h>

#include <vector>

#include "BareScheme.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

namespace {

const char* const kFrameworkFile = "..\\BadBlockMgr.cpp";

}  // namespace

// A window of blocks 8 to 11 on a device of 16 blocks of 4 pages: its first page, its last
// page and the pages just outside, for a scheme whose counts would refuse all of them.
TEST(ImagePagePtr, FirstAndLastPageOfTheWindowAndJustOutside) {
    harness::SchemeHarness h(harness::SmallDevice(16, 1, 4));
    h.set_random_image(5, 16);
    harness::BareScheme* m =
        static_cast<harness::BareScheme*>(h.construct(harness::BareScheme::Construct));
    ASSERT_TRUE(h.initialize());
    // Counts that leave every block out: the pointer does not look at them.
    m->prog_count = 0;
    m->read_count = 0;
    const std::size_t page = 528, block = 4 * page;
    std::vector<u8>& img = h.host().image_buffer();
    const ImagePageInfo win = h.host().window_info(8, 4);
    ASSERT_EQ(win.data_offset, 8 * block);

    struct Case {
        const char* what;
        u32 block, page;
        std::uint16_t line;  // 0: delivered
    } cases[] = {
        {"first page of the window", 8, 0, 0},
        {"last page of the window", 11, 3, 0},
        {"page before the window", 7, 3, 983},
        {"page after the window", 12, 0, 983},
        {"page past its block", 9, 4, 974},
        {"block past the image", 16, 0, 974},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.host().clear_errors();
        u8* p = m->ImagePagePtr(c.block, c.page, win);
        if (c.line == 0) {
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_EQ(p, img.data() + c.block * block + c.page * page);
        } else {
            EXPECT_EQ(p, nullptr);
            ASSERT_EQ(h.host().errors().size(), 1u);
            const sim::RaisedError& e = h.host().errors()[0];
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.file, kFrameworkFile);
            EXPECT_FALSE(e.has_text);
        }
    }

    // The last page of the window with one byte less in the window: outside.
    ImagePageInfo short_win = win;
    short_win.data_last_p -= 1;
    h.host().clear_errors();
    EXPECT_EQ(m->ImagePagePtr(11, 3, short_win), nullptr);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].line, 983);

    // The framework's page source still applies its counts first.
    h.host().clear_errors();
    DATA_MODE_E mode = DATA_MODE_SET;
    u8* bufs[4] = {img.data(), img.data(), img.data(), img.data()};
    ImagePageInfo info = win;
    EXPECT_NE(m->PageDataGet(8, 0, mode, bufs, info), 0);
    for (u8* b : bufs) EXPECT_EQ(b, nullptr);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].line, 974);
}
