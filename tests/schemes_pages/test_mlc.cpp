// The MLC skip schemes: the plain skip rule with pages left unprogrammed. "Skip Bad Blocks for
// MLC" and "Skip bad blocks MLC2" leave a fixed set of pages of logical block 0 out, "Skip bad
// blocks MLC3" every all-0xFF page while the host programs. A read stores every page.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "PagesTestUtil.h"
#include "RefSkip.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

using harness::SchemeHarness;
using harness::SmallDevice;
using pagestest::Erased;
using pagestest::ImagePage;

namespace {

// Pages of 128-page blocks, so that pages 126 and 127 exist.
const std::uint32_t kPages = 128;

struct PageSetCase {
    std::uint32_t id;
    std::set<std::uint32_t> left_out;  // pages of logical block 0
};

const PageSetCase kPageSets[] = {
    {0x62, {2, 3, 4, 5, 126, 127}},
    {0x8a, {4, 5, 6, 7, 8, 9, 126, 127}},
};

}  // namespace

// Logical block 0 lands on block 0 of three sockets and on block 1 of socket 1 (block 0 bad;
// the host refuses that socket's failure, so it stays in the job): on every socket the pages
// of the set stay unprogrammed, every other page of every block holds its image page. A read
// then stores every page, the left-out ones included (as the device holds them: erased).
TEST(MlcPageSets, LeftOutPagesOfLogicalBlockZero) {
    for (const PageSetCase& c : kPageSets) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        SchemeHarness h(SmallDevice(6, 1, kPages));
        h.set_random_image(c.id, 6);
        const std::vector<std::vector<u32>> bad = {{}, {0}, {3}, {}};
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(false);
        EXPECT_TRUE(h.power_up());  // "Block 0 is bad on Skt3", refused
        ASSERT_EQ(m->NumBlocksProgGet(), 5u);
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.active_at_program(), 0xF);
        for (unsigned s = 0; s < 4; ++s) {
            for (u32 l = 0; l < 5; ++l) {
                const u32 phys = harness::RefSkip(bad[s], l, 0, 6);
                ASSERT_EQ(h.translation()[l][s], phys);
                for (u32 p = 0; p < kPages; ++p) {
                    const harness::WrittenPage* w = h.device(s).page(phys, p);
                    if (l == 0 && c.left_out.count(p)) {
                        EXPECT_EQ(w, nullptr) << "socket " << s << " page " << p;
                        continue;
                    }
                    ASSERT_NE(w, nullptr) << "socket " << s << " logical " << l << " page " << p;
                    EXPECT_EQ(w->logical, l);
                    EXPECT_EQ(0, std::memcmp(w->bytes.data(), ImagePage(h, l, p), 528));
                }
            }
        }
        harness::ExpectPlacementSound(h);

        const std::vector<u8> image = h.image();
        ASSERT_TRUE(h.read(1));
        EXPECT_TRUE(h.read_faults().empty());
        for (u32 l = 0; l < 5; ++l) {
            for (u32 p = 0; p < kPages; ++p) {
                const u8* got = ImagePage(h, l, p);
                if (l == 0 && c.left_out.count(p))
                    EXPECT_TRUE(Erased(got, 528)) << "page " << p;
                else
                    EXPECT_EQ(0, std::memcmp(got, image.data() + (l * kPages + p) * 528, 528))
                        << "logical " << l << " page " << p;
            }
        }
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The pages are left out for every socket at once (gang mode, four null pointers) and only
// for logical block 0; the read pointer of a left-out page is the framework's.
TEST(MlcPageSets, NullOnEverySocketAndFrameworkReadPointer) {
    for (const PageSetCase& c : kPageSets) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.id);
        SchemeHarness h(SmallDevice(4, 1, kPages));
        h.ensure_image();
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_TRUE(h.initialize());
        ImagePageInfo info = h.host().window_info(0, 4);
        for (u32 block : {0u, 1u}) {
            for (u32 p = 0; p < kPages; ++p) {
                DATA_MODE_E mode = DATA_MODE_SET;
                u8* bufs[4] = {};
                m->PageDataGet(block, p, mode, bufs, info);
                EXPECT_EQ(mode, DATA_MODE_GANG);
                u8* want = h.host().image_buffer().data() + (block * kPages + p) * 528;
                const bool out = block == 0 && c.left_out.count(p);
                for (u8* b : bufs) EXPECT_EQ(b, out ? nullptr : want) << block << "/" << p;
                u8* dst = nullptr;
                m->PageDataGetRead(block, p, dst, info);
                EXPECT_EQ(dst, want);
            }
        }
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// "Skip bad blocks MLC3" on an 8-bit and a 16-bit device: while programming, a page that is
// 0xFF in every byte, spare area included, is left out with a debug line naming its block and
// page; a page with one spare byte programmed, or (16-bit) with its first half 0xFF and data
// in the second, is programmed. Under any other operation every page is delivered.
TEST(Mlc3, AllErasedPagesAreLeftOutWhileProgramming) {
    const harness::Geometry geometries[] = {SmallDevice(4, 1, 4), harness::Geometry::Wide16(4)};
    for (harness::Geometry g : geometries) {
        SCOPED_TRACE(int(g.data_width));
        g.max_bad_blocks = 1;
        const std::size_t pb = g.page_bytes();
        // Image of 3 blocks (the scheme programs 3 of the 4 blocks): logical block 0 filled;
        // block 1 page 0 blank, page 1 with one spare byte at 0x00, page 2 with its first half
        // blank and 0x5A in the second, the others filled; block 2 filled but its page 1 blank.
        std::vector<u8> img(3 * g.block_bytes());
        for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<u8>(i * 7 + 3);
        auto page = [&](u32 l, u32 p) { return img.data() + (l * g.pages_per_block + p) * pb; };
        std::memset(page(1, 0), 0xFF, pb);
        std::memset(page(1, 1), 0xFF, pb);
        page(1, 1)[pb - 1] = 0x00;
        std::memset(page(1, 2), 0xFF, pb / 2);
        std::memset(page(1, 2) + pb / 2, 0x5A, pb - pb / 2);
        std::memset(page(2, 1), 0xFF, pb);

        SchemeHarness h(g);
        h.set_image(img);
        h.set_bad_blocks(2, {1});
        BadBlockMgr* m = h.construct_by_id(0x8b);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        ASSERT_EQ(m->NumBlocksProgGet(), 3u);
        h.plat().clear_debug();
        ASSERT_TRUE(h.program());

        // Which pages are blank, judged here on the image buffer.
        std::vector<std::string> skipped;
        for (u32 l = 0; l < 3; ++l) {
            for (u32 p = 0; p < g.pages_per_block; ++p) {
                const bool blank = Erased(ImagePage(h, l, p), pb);
                if (blank)
                    skipped.push_back("Page Skip on Blk = " + std::to_string(l) +
                                      ", Page = " + std::to_string(p));
                for (unsigned s = 0; s < 4; ++s) {
                    const u32 phys = h.translation()[l][s];
                    const harness::WrittenPage* w = h.device(s).page(phys, p);
                    EXPECT_EQ(w == nullptr, blank) << "socket " << s << " logical " << l
                                                   << " page " << p;
                }
            }
        }
        // Page 0 of logical block 1 and page 1 of logical block 2.
        EXPECT_EQ(skipped.size(), 2u);
        EXPECT_EQ(h.plat().lines(), skipped);
        EXPECT_EQ(h.translation()[2][2], 3u);
        harness::ExpectPlacementSound(h);

        // Verify after programming (10), a verify of its own (13), a read (6): delivered.
        pagestest::ExpectDeliveredOutsideProgram(h, m, 1, 0);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Each class prints its own destructor line, then the framework's; MLC3's blank page goes
// back to the module heap.
TEST(MlcSchemes, DestructorLinesAndBlankPage) {
    struct Case {
        std::uint32_t id;
        const char* line;
    } cases[] = {{0x62, "BBMgr_Skip_MLC: dtor"},
                 {0x8a, "BBMgr_Skip_MLC2: dtor"},
                 {0x8b, "BBMgr_Skip_MLC3: dtor"}};
    for (const Case& c : cases) {
        SchemeHarness h(SmallDevice(4, 1, 4));
        const std::size_t heap = h.rig.os.live_heap_blocks();
        ASSERT_NE(h.construct_by_id(c.id), nullptr);
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + (c.id == 0x8b ? 1 : 0));
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(harness::DestroyLines(h), (std::vector<std::string>{c.line, "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
    }
}
