// "N partition skip": the seven partitions with and without bad blocks, logical block L with
// image block L + 1 up to the last logical block, a partition with no room for its top blocks
// (blank or holding image data), the power-up checks, the translation without a map, the
// read-back, a device too small and the maps' memory.
#include <gtest/gtest.h>

#include "BBMgr_Npartition_Skip.h"
#include "MapSkipTestUtil.h"

using harness::SchemeHarness;
using namespace mapstest;

namespace {

const char* const kFile = "..\\BBMgr_Npartition_Skip.cpp";
const u32 kBlocks = 1760;
const u32 kLimit = 40;
const u32 kCount = kBlocks - 1;

// The scheme's partitions on a device of kBlocks blocks: first and last block.
const std::vector<std::pair<u32, u32>> kParts = {
    {0, 15}, {16, 63}, {64, 111}, {112, 159}, {160, 1695}, {1696, 1727}, {1728, kBlocks - 2}};

// Where logical block l goes on a socket with these bad blocks: the (l - first + 1)-th good
// block of its partition; none past the partition's last block.
u32 Home(const std::set<u32>& bad, u32 l) {
    for (const auto& p : kParts)
        if (l >= p.first && l <= p.second) return harness::RefSkip(bad, l, p.first, p.second + 1);
    return BB_NO_BLOCK;
}

BBMgr_Npartition_Skip* MakeN(SchemeHarness& h) {
    return static_cast<BBMgr_Npartition_Skip*>(Make(h, 0x1e));
}

// An image whose logical blocks `blank` (their image blocks l + 1) are erased.
void ImageWithBlank(SchemeHarness& h, const std::set<u32>& blank) {
    h.set_random_image(3, kBlocks);
    std::vector<std::uint8_t> img = h.image();
    const std::size_t bb = h.geometry().block_bytes();
    for (u32 l : blank)
        std::fill(img.begin() + static_cast<std::ptrdiff_t>((l + 1) * bb),
                  img.begin() + static_cast<std::ptrdiff_t>((l + 2) * bb), 0xFF);
    h.set_image(img);
}

}  // namespace

// No bad blocks: map[i] = i up to N - 2, N - 1 blocks walked, page p of logical block 0 from
// image block 1 and the last logical block (N - 2) programmed with image block N - 1. Then bad
// blocks at partition starts and ends and in runs: each block on its partition's good block.
TEST(NpartitionSkip, PartitionsAndTheImageBlockAfter) {
    const std::vector<std::set<u32>> none(4);
    const std::vector<std::set<u32>> bad = {
        {3}, {16, 63, 64}, {1700, 1701, 1702}, {159, 160, 161, 1728, kBlocks - 2}};
    for (const std::vector<std::set<u32>>* b : {&none, &bad}) {
        SchemeHarness h(Device(kBlocks, kLimit));
        h.set_window_blocks(kBlocks);
        SetBad(h, *b);
        // The top block of each partition is blank: no socket needs room for it.
        std::set<u32> tops;
        for (const auto& p : kParts)
            for (u32 k = 0; k < 3; ++k) tops.insert(p.second - k);
        ImageWithBlank(h, tops);
        BBMgr_Npartition_Skip* m = MakeN(h);
        EXPECT_EQ(m->NumBlocksProgGet(), kCount);
        EXPECT_EQ(m->NumBlocksReadGet(), kCount);
        EXPECT_EQ(std::vector<u32>(m->m_part_bound, m->m_part_bound + 7),
                  (std::vector<u32>{0, 16, 64, 112, 160, 1696, 1728}));
        const std::vector<std::uint8_t> image = h.image();
        ASSERT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        for (unsigned s = 0; s < 4; ++s) {
            std::set<u32> homes;
            for (u32 l = 0; l < kCount; ++l) {
                const u32 want = Home((*b)[s], l);
                ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
                if (want == BB_NO_BLOCK) continue;
                EXPECT_TRUE(HoldsImage(h, s, want, l + 1, image))
                    << "socket " << s << " logical " << l;
                homes.insert(want);
            }
            EXPECT_EQ(harness::WrittenBlocks(h, s), homes);
        }
        if (b == &none) {
            EXPECT_EQ(h.translation()[kCount - 1][0], kBlocks - 2);
            EXPECT_TRUE(HoldsImage(h, 0, 0, 1, image));
        }
        // A bad block in partition 1 moves no block of partition 2.
        EXPECT_EQ(h.translation()[16][0], 16u);
        harness::ExpectPlacementSound(h);
        EXPECT_EQ(DestroyLines(h), std::vector<std::string>{"BadBlockMgr: dtor"});
        EXPECT_EQ(h.host().live_blocks(), 0u);
    }
}

// Partition 2 (16 to 63) with bad blocks 60 and 61 on socket 3: logical 60 on 62, 61 on 63,
// and 62 and 63 without a block there. While their image blocks (63 and 64) are blank nothing
// fails; with image data socket 3 fails, once, and the others still program them: nothing is
// taken out of the selection.
TEST(NpartitionSkip, FullPartitionOnOneSocket) {
    for (bool data : {false, true}) {
        for (bool accept : {true, false}) {
            if (!data && !accept) continue;
            SCOPED_TRACE(std::string(data ? "image data" : "blank") + (accept ? "" : ", refused"));
            SchemeHarness h(Device(kBlocks, kLimit));
            h.set_window_blocks(kBlocks);
            h.set_bad_blocks(3, {60, 61, 1000});
            // Logical 1695, pushed out of partition 5 by block 1000, is blank either way.
            ImageWithBlank(h, data ? std::set<u32>{63, 1695} : std::set<u32>{62, 63, 1695});
            MakeN(h);
            h.host().set_miscompare_answer(accept);
            h.host().clear_event_log();
            EXPECT_EQ(h.power_up(), !accept);
            if (data) {
                EXPECT_EQ(
                    SchemeLines(h.host()),
                    std::vector<std::string>{"too many bad block, 3 bad block in socket 1 \n"});
                EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{8, 1}}));
            } else {
                EXPECT_TRUE(h.host().miscompares().empty());
            }
            for (u32 b = 0; b < kBlocks; ++b) ASSERT_TRUE(h.host().selected(BLOCK_SELECT_PROG, b));
            EXPECT_EQ(h.host().commits(), 1u);
            ASSERT_TRUE(h.program());
            EXPECT_EQ(h.translation()[60][3], 62u);
            EXPECT_EQ(h.translation()[61][3], 63u);
            for (u32 l : {62u, 63u}) {
                EXPECT_EQ(h.translation()[l][3], BB_NO_BLOCK);
                EXPECT_EQ(h.translation()[l][0], l);
                EXPECT_NE(h.device(0).page(l, 0), nullptr);
            }
            EXPECT_TRUE(h.host().errors().empty());
            harness::ExpectPlacementSound(h);
        }
    }
}

// Block 0 bad: the framework's line, then the scheme's with the DUT number and data 0; more
// listed bad blocks than allowed never reach the scheme (the framework cuts the list).
TEST(NpartitionSkip, PowerUpChecks) {
    SchemeHarness h(Device(kBlocks, kLimit));
    h.set_bad_blocks(0, {0});
    MakeN(h);
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    zonetest::ExpectBlockZeroLines(h);
}

// Before any power-up there is no map: a translation writes the line with the DUT number and
// the logical block and raises error 553 for every socket, and gives no block.
TEST(NpartitionSkip, TranslationWithoutAMap) {
    SchemeHarness h(Device(kBlocks, kLimit));
    BBMgr_Npartition_Skip* m = MakeN(h);
    h.host().clear_event_log();
    u32 phys[4] = {1, 2, 3, 4};
    h.host().call([&] { m->BlockNumTranslate(5, phys); });
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(4, BB_NO_BLOCK));
    EXPECT_EQ(h.host().event_log(),
              (std::vector<std::string>{"bad block 1 in padding sector is called5",
                                        "bad block 2 in padding sector is called5",
                                        "bad block 3 in padding sector is called5",
                                        "bad block 4 in padding sector is called5"}));
    EXPECT_EQ(Errors(h.host()),
              (std::vector<std::pair<u32, std::string>>(
                  4, {553, "A bad block (unused) padding sector is being translated."})));
    for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
}

// The read-back stores logical block L at image block L + 1, where the program pass took it
// from; image block 0 is left as the host holds it.
TEST(NpartitionSkip, ReadBack) {
    SchemeHarness h(harness::SmallDevice(kBlocks, kLimit, 2));
    h.set_window_blocks(kBlocks);
    h.set_bad_blocks(0, {20, 1500});
    ImageWithBlank(h, {63, 1695});
    MakeN(h);
    const std::vector<std::uint8_t> image = h.image();
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    ASSERT_TRUE(ReadIntoCleared(h, 0));
    EXPECT_TRUE(ReadBlockIs(h, 0, nullptr));
    // Logical 63 and 1695 have no block on socket 0: image blocks 64 and 1696 stay cleared.
    for (u32 x = 1; x < kBlocks; ++x) {
        const bool left = x == 64 || x == 1696;
        EXPECT_TRUE(ReadBlockIs(h, x, left ? nullptr : &image)) << "image block " << x;
    }
}

// A window ending before the device: the image block of the window's last logical block lies in
// the next window, so its pages raise error 40 and are left out; nothing is read outside the
// window.
TEST(NpartitionSkip, ImageBlockOutsideTheWindow) {
    SchemeHarness h(Device(kBlocks, kLimit));
    h.set_window_blocks(880);
    MakeN(h);
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 40u);
    EXPECT_EQ(h.device(0).page(879, 0), nullptr);
    EXPECT_NE(h.device(0).page(878, 0), nullptr);
    EXPECT_NE(h.device(0).page(880, 0), nullptr);
}

// A device whose last partition holds no block refuses the scheme; so does one without memory
// for the maps.
TEST(NpartitionSkip, Refusals) {
    {
        SchemeHarness h(Device(1729, kLimit));
        BBMgr_Npartition_Skip* m = MakeN(h);
        EXPECT_EQ(Errors(h.host()),
                  (std::vector<std::pair<u32, std::string>>{
                      {552, "Partition layout needs 1730 blocks, device has 1729"}}));
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(Reports(h.host()),
                  (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {4, 1}, {8, 1}}));
    }
    {
        SchemeHarness h(Device(kBlocks, kLimit));
        h.host().set_memalloc_fail_at(1, true);
        BBMgr_Npartition_Skip* m = MakeN(h);
        EXPECT_EQ(Errors(h.host()),
                  (std::vector<std::pair<u32, std::string>>{{553, "memory not available"}}));
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(h.host().live_blocks(), 0u);
    }
}
