// The shared placement checker, on placements and on device contents, and the scheme
// harness in both data modes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "PlacementChecker.h"
#include "SchemeHarness.h"

using harness::CheckPlacement;
using harness::DeviceContents;
using harness::PlacementCheck;
using harness::PlacementFromContents;

TEST(PlacementChecker, Violations) {
    PlacementCheck c;
    c.dev_blocks = 100;
    c.sockets[0].bad_blocks = {7};
    // Maps a physical block to the logical blocks found on it. Each of the entries for 2, 7 and
    // 100 breaks one rule, and 1 is sound. On a 100-block device the last valid block is 99, so
    // 100 lies just outside.
    c.sockets[0].logical_on_phys = {{1, {1}}, {2, {2, 3}}, {7, {6}}, {100, {99}}};
    c.sockets[1].logical_on_phys = {{5, {5, 6}}};
    c.sockets[1].checked = false;  // a socket out of the job is not judged
    // A mixed block is reported even though this socket has no entry in its map.
    c.sockets[2].mixed = {9};
    EXPECT_EQ(CheckPlacement(c),
              (std::vector<std::string>{
                  "socket index 0: physical block 2 holds logical blocks 2, 3",
                  "socket index 0: bad block 7 holds image data of logical block(s) 6",
                  "socket index 0: block 100 lies outside the device (100 blocks) and holds "
                  "logical block(s) 99",
                  "socket index 2: physical block 9 holds pages of different logical blocks",
              }));
    PlacementCheck sound;
    sound.dev_blocks = 100;
    sound.sockets[3].bad_blocks = {4};
    // A sound skip placement: bad block 4 is left out and logical 4 moves on to 5.
    sound.sockets[3].logical_on_phys = {{3, {3}}, {5, {4}}};
    EXPECT_TRUE(CheckPlacement(sound).empty());
}

// A device of 8 blocks of 4 pages of 8 + 2 bytes, compared on the 8 main bytes.
TEST(PlacementChecker, FromDeviceContents) {
    // The image has 6 blocks, two fewer than the device.
    const std::uint32_t ppb = 4, pb = 10, mb = 8, blocks = 6;
    // The spare bytes stay 0xFF. The first main byte is b * 16 + p * 4, different for every page,
    // so a page's content identifies its logical block: block 2, page 1 starts with 36.
    std::vector<std::uint8_t> image(blocks * ppb * pb, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < ppb; ++p)
            for (std::uint32_t i = 0; i < mb; ++i)
                image[(b * ppb + p) * pb + i] = static_cast<std::uint8_t>(b * 16 + p * 4 + i);
    // Image block 5 is blank: never recognised as data.
    std::fill(image.begin() + 5 * ppb * pb, image.end(), 0xFF);

    // A page missing from the map counts as never written.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> dev;
    auto put = [&](std::uint32_t phys, std::uint32_t logical, std::uint32_t page) {
        dev[{phys, page}] = std::vector<std::uint8_t>(image.begin() + (logical * ppb + page) * pb,
                                                      image.begin() + (logical * ppb + page + 1) * pb);
    };
    for (std::uint32_t p = 0; p < ppb; ++p) put(0, 0, p);  // block 0 <- logical 0
    for (std::uint32_t p = 0; p < ppb; ++p) put(2, 1, p);  // block 2 <- logical 1
    put(3, 2, 0);                                          // block 3: logical 2 and 3 mixed
    put(3, 3, 1);
    dev[{4, 0}] = std::vector<std::uint8_t>(pb, 0x00);     // block 4: a filler, no image data
    for (std::uint32_t p = 0; p < ppb; ++p) put(5, 5, p);  // blank data
    put(7, 4, 2);                                          // one page is enough

    DeviceContents c;
    c.blocks = 8;
    c.pages_per_block = ppb;
    c.page_bytes = pb;
    c.main_bytes = mb;
    // False tells the checker that there is nothing to compare on this page.
    c.read_page = [&](std::uint32_t b, std::uint32_t p, std::vector<std::uint8_t>& out) {
        auto it = dev.find({b, p});
        if (it == dev.end()) return false;
        out = it->second;
        return true;
    };
    harness::SocketPlacement s = PlacementFromContents(c, image.data(), blocks);
    // Block 3 appears here with both of its logical blocks and is also named as mixed. Blocks 4
    // and 5 are missing because a filler and blank data match no image block.
    std::map<std::uint32_t, std::set<std::uint32_t>> want = {
        {0, {0}}, {2, {1}}, {3, {2, 3}}, {7, {4}}};
    EXPECT_EQ(s.logical_on_phys, want);
    EXPECT_EQ(s.mixed, std::set<std::uint32_t>{3});
}

// ------------------------------------------------------------------ the harness itself

namespace {

// A skip scheme that generates page 0 of logical block 0 per socket (none for socket index
// 2) and has block 9 of socket index 1 marked bad at power-up.
class GeneratingSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        // All other pages come from the framework's source, named explicitly so that the call does
        // not return to this override.
        if (block != 0 || page != 0) return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        mode = DATA_MODE_SET;
        // Each socket gets its own fill value, so data sent to the wrong socket would show. The
        // pointers are used after the return, hence the buffers are members and not locals.
        for (int s = 0; s < 4; ++s) {
            std::fill(own[s], own[s] + sizeof own[s], static_cast<u8>(0x10 + s));
            bufs[s] = s == 2 ? nullptr : own[s];
        }
        return 0;
    }
    int GetBlocksToMarkBad(int* counts, u32** lists, u8*, int* pageCount) override {
        // Only index 1 has a block to mark. The list points at a member, which must outlive the
        // call.
        counts[1] = 1;
        lists[1] = &marked;
        *pageCount = 0;
        return 1;
    }
    u8 own[4][528];
    u32 marked = 9;
};

}  // namespace

TEST(SchemeHarness, BothDataModesAndMarkedBlocks) {
    harness::Geometry g = harness::Geometry::SmallPage();
    // 32 blocks less a limit of 2 bad ones leave 30 logical blocks, the size expected of the
    // translation below.
    g.dev_blocks = g.image_blocks = 32;
    g.max_bad_blocks = 2;
    harness::SchemeHarness h(g);
    h.set_random_image(9, 32);
    // The steps depend on one another: construct, initialize, power up, program, and power down at
    // the end.
    ASSERT_NE(h.construct(BBSchemeConstruct<GeneratingSkip>), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    // Bit 1 stands for socket index 1; the mark result is the value GetBlocksToMarkBad returned.
    EXPECT_EQ(h.bad_table()[9], 0x2);
    EXPECT_EQ(h.mark_result(), 1);
    ASSERT_TRUE(h.program());
    ASSERT_EQ(h.translation().size(), 30u);
    // Only index 1 passes over block 9; index 0 still uses it.
    EXPECT_EQ(h.translation()[9][1], 10u);
    EXPECT_EQ(h.translation()[9][0], 9u);
    EXPECT_EQ(h.device(1).page(9, 0), nullptr);
    for (unsigned s = 0; s < 4; ++s) {
        const harness::WrittenPage* w = h.device(s).page(0, 0);
        if (s == 2) {
            EXPECT_EQ(w, nullptr);
            // A null buffer leaves out just that page: page 1 of the same block was written for
            // this socket.
            ASSERT_NE(h.device(s).page(0, 1), nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->mode, DATA_MODE_SET);
        EXPECT_EQ(w->bytes, std::vector<std::uint8_t>(528, static_cast<u8>(0x10 + s)));
        EXPECT_EQ(h.device(s).page(0, 1)->mode, DATA_MODE_GANG);
    }
    EXPECT_TRUE(harness::CheckPlacement(h.placement()).empty());
    h.power_down();
}
