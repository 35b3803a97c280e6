// The Voicemate2 table blocks: per socket, copies of the image's address blocks with every
// address moved to where that socket placed the block it names (or, for the fixed blocks, by
// how far their target block moved), and each moved address's ECC word in the copy of the
// companion block; the copies in the host's work buffer, delivered for every page of those
// blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Vm2TestUtil.h"
#include "ecc/Parity3Ref.h"

using harness::SchemeHarness;
using namespace vm2test;

namespace {

// Every page of logical block L as PageDataGet delivers it to socket s, pages whole (empty when
// a page has no buffer for the socket).
std::vector<std::uint8_t> DeliveredBlock(SchemeHarness& h, unsigned s, std::uint32_t L) {
    const harness::Geometry& g = h.geometry();
    std::vector<std::uint8_t> out;
    for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
        ImagePageInfo info{};
        EXPECT_EQ(h.scheme()->PageDataGet(L, p, mode, bufs, info), 0);
        EXPECT_EQ(mode, DATA_MODE_SET) << "logical " << L << " page " << p;
        if (!bufs[s]) return {};
        out.insert(out.end(), bufs[s], bufs[s] + g.page_bytes());
    }
    return out;
}

// Big-endian word v at byte offset off of logical block L of the image.
void PutWord(std::vector<std::uint8_t>& img, std::uint32_t blockBytes, std::uint32_t L,
             std::uint32_t off, std::uint32_t v) {
    vm2ref::PutBe32(img, static_cast<std::size_t>(L) * blockBytes + off, v);
}

// The ECC word of the four big-endian bytes of v.
std::uint32_t EccOf(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                               std::uint8_t(v)};
    return parity3ref::EccWord(b, 4);
}

// Each socket's copy of every table block against the model.
void ExpectCopies(SchemeHarness& h, const Scheme& c) {
    const harness::Geometry& g = h.geometry();
    const vm2ref::Layout l = c.layout(g.dev_blocks);
    for (unsigned s = 0; s < 4; ++s) {
        const vm2ref::Socket sock = RefSocket(h, s);
        const vm2ref::Regions r = vm2ref::RegionsOf(l, sock);
        const auto copies = vm2ref::Copies(l, sock, r, h.image(), g.block_bytes(),
                                           g.main_bytes() * g.pages_per_block);
        for (const auto& e : copies)
            ASSERT_EQ(FirstDifference(DeliveredBlock(h, s, e.first), e.second), "")
                << "socket " << s << " logical " << e.first;
    }
}

// An image whose table blocks hold addresses: per word, one time in eight 0xFFFFFFFF, one in
// eight a block at or beyond the device end, otherwise any byte of any block of the device;
// every other block is erased.
std::vector<std::uint8_t> AddressImage(const harness::Geometry& g, const vm2ref::Layout& l,
                                       std::uint32_t seed) {
    std::mt19937 rng(seed);
    const std::uint32_t span = g.main_bytes() * g.pages_per_block;
    std::uint32_t last = 0;
    const std::vector<vm2ref::TableBlock> tables = vm2ref::TableBlocks(l);
    for (const vm2ref::TableBlock& t : tables) last = std::max({last, t.address, t.companion});
    std::vector<std::uint8_t> img(static_cast<std::size_t>(last + 1) * g.block_bytes(), 0xFF);
    for (const vm2ref::TableBlock& t : tables) {
        for (std::uint32_t off = 0; off + 4 <= g.block_bytes(); off += 4) {
            const std::uint32_t kind = rng() % 8;
            const std::uint32_t v = kind == 0   ? 0xFFFFFFFFu
                                    : kind == 1 ? (g.dev_blocks + rng() % 64) * span + rng() % span
                                                : (rng() % g.dev_blocks) * span + rng() % span;
            PutWord(img, g.block_bytes(), t.address, off, v);
        }
        // The companion as the image has it: ECC words of its own, which a socket whose
        // addresses did not move keeps.
        for (std::uint32_t off = 0; off + 4 <= g.block_bytes(); off += 4)
            PutWord(img, g.block_bytes(), t.companion, off, rng() & 0x003F3FFFu);
    }
    return img;
}

}  // namespace

// BBMgr_Voicemate2 with bad block 66 on socket index 0 (the triple moves from 79 to 81, so
// every address of block 79 moves by two blocks), bad blocks 600 and 3770 on socket index 1
// (blocks after them move by one in their areas), bad block D + 1 on socket index 2 (static
// region 0's pairs move by two) and none on socket index 3 (it keeps the image's words and ECC
// words). Two pages of 512 + 16 bytes a block: one block of addresses is 1024 bytes, and the
// words of each spare area are walked too.
TEST(Voicemate2Copies, WorkedMoves) {
    SchemeHarness h(Device(2));
    const harness::Geometry& g = h.geometry();
    const std::uint32_t B = g.block_bytes(), span = 1024, N = 4096, D = N - 1524;
    ASSERT_EQ(B, 1056u);
    h.set_bad_blocks(0, {66});
    h.set_bad_blocks(1, {600, 3770});
    h.set_bad_blocks(2, {D + 1});
    struct Word {
        std::uint32_t block, offset, value;
        int moves[4];  // blocks the word moves by on each socket index
    };
    const Word words[] = {
        // Fixed block 79: every word that is not 0xFFFFFFFF moves with logical block 81.
        {79, 0, 81 * span, {2, 0, 0, 0}},
        {79, 4, 81 * span + 1023, {2, 0, 0, 0}},
        {79, 8, 0xFFFFFFFFu, {0, 0, 0, 0}},
        {79, 12, 200 * span + 7, {2, 0, 0, 0}},  // outside logical block 81
        {79, 16, 0, {2, 0, 0, 0}},
        {79, 516, 81 * span + 0x200, {2, 0, 0, 0}},  // spare area of page 0
        {79, B - 4, 100 * span + 0x20, {2, 0, 0, 0}},
        // Static region 0's address block R = D: each word with the block it names.
        {D, 0, 1000 * span, {0, 1, 0, 0}},
        {D, 4, D * span + 0x10, {0, 0, 2, 0}},  // the address block itself
        {D, 8, 0xFFFFFFFFu, {0, 0, 0, 0}},
        {D, 12, N * span, {0, 0, 0, 0}},  // at the device end: no translation
        {D, 16, 0xFFFFFFFEu, {0, 0, 0, 0}},
        {D, 20, 81 * span + 3, {2, 0, 0, 0}},
        {D, 24, 599 * span + 9, {0, 0, 0, 0}},  // before socket 1's bad block
        {D, 28, (D + 67) * span, {0, 0, 0, 0}},  // no block on socket 2 (its area is full)
        {D, 512, 1000 * span + 0x3FF, {0, 1, 0, 0}},
        {D, B - 4, 3771 * span + 1, {0, 1, 0, 0}},
        // Its third address block R + 68.
        {D + 68, 0, (D + 3) * span + 5, {0, 0, 2, 0}},
        {D + 68, B - 4, 0, {0, 0, 0, 0}},
    };
    const std::uint32_t companion[][2] = {{79, 80}, {D, D + 2}, {D + 68, D + 69}};
    std::vector<std::uint8_t> img(static_cast<std::size_t>(N) * B, 0xFF);
    for (const auto& c : companion)  // image ECC words: a pattern that moved words replace
        std::memset(&img[static_cast<std::size_t>(c[1]) * B], 0x34, B);
    for (const Word& w : words) PutWord(img, B, w.block, w.offset, w.value);
    h.set_image(img);
    ASSERT_NE(Start(h, {0x33, 0}), nullptr);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());

    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (const auto& c : companion) {
            std::vector<std::uint8_t> addr(img.begin() + std::ptrdiff_t(c[0]) * B,
                                           img.begin() + std::ptrdiff_t(c[0] + 1) * B);
            std::vector<std::uint8_t> ecc(img.begin() + std::ptrdiff_t(c[1]) * B,
                                          img.begin() + std::ptrdiff_t(c[1] + 1) * B);
            for (const Word& w : words) {
                if (w.block != c[0] || w.moves[s] == 0) continue;
                const std::uint32_t moved = w.value + std::uint32_t(w.moves[s]) * span;
                vm2ref::PutBe32(addr, w.offset, moved);
                vm2ref::PutBe32(ecc, w.offset, EccOf(moved));
            }
            EXPECT_EQ(FirstDifference(DeliveredBlock(h, s, c[0]), addr), "") << c[0];
            EXPECT_EQ(FirstDifference(DeliveredBlock(h, s, c[1]), ecc), "") << c[1];
        }
    }
    // Worked out by hand: 81 x 1024 = 0x00014400 moved by two blocks on socket index 0 is
    // 0x00014C00; its ECC word is 00 3F 00 0F (the XOR of the bytes, 0x4D, gives every column
    // bit; each of the four line accumulators holds 0x01 or 0x4C, of odd parity). Socket index
    // 3 keeps the image's word and ECC word.
    EXPECT_EQ(Hex(DeliveredBlock(h, 0, 79), 0, 4), "00 01 4C 00");
    EXPECT_EQ(Hex(DeliveredBlock(h, 0, 80), 0, 4), "00 3F 00 0F");
    EXPECT_EQ(Hex(DeliveredBlock(h, 3, 79), 0, 4), "00 01 44 00");
    EXPECT_EQ(Hex(DeliveredBlock(h, 3, 80), 0, 4), "34 34 34 34");
    ASSERT_NO_FATAL_FAILURE(ExpectCopies(h, {0x33, 0}));
}

// Both layouts with address-filled table blocks and bad blocks that move the blocks they name
// in every area: the copies against the model, then a whole program pass. A second power-up
// with other bad blocks starts again from the image's words.
TEST(Voicemate2Copies, AgainstTheModel) {
    const std::uint32_t D = 0x80000000u;
    struct Case {
        Scheme scheme;
        std::vector<std::uint32_t> bad[2][4];  // per power-up, per socket; D + x as in the layout
    } cases[] = {
        {{0x33, 0},
         {{{66}, {10, 70, 200, 449, 600}, {D + 0, D + 70, D + 398 + 2, D + 796 + 100}, {3800}},
          {{}, {67}, {5, 300, 2000}, {D + 5, D + 398 + 68}}}},
        {{0x41, 5},
         {{{65}, {70, 83}, {84, 130, 390, 500}, {D + 1, D + 398 * 4 + 2, D + 398 * 4 + 100}},
          {{66, 86}, {}, {D + 398 * 2 + 3}, {1}}}},
        {{0x41, 4},
         {{{80}, {65, 66, 67}, {D + 2, D + 398 * 3 + 70}, {}},
          {{}, {}, {}, {88, 129}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.scheme));
        SchemeHarness h(Device(2));
        const vm2ref::Layout l = c.scheme.layout(4096);
        h.set_image(AddressImage(h.geometry(), l, c.scheme.id + c.scheme.langs));
        ASSERT_NE(Start(h, c.scheme), nullptr);
        for (unsigned pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE("power-up " + std::to_string(pass + 1));
            for (unsigned s = 0; s < 4; ++s) {
                std::vector<std::uint32_t> bad;
                for (std::uint32_t b : c.bad[pass][s]) bad.push_back(b >= D ? l.d() + (b - D) : b);
                h.set_bad_blocks(s, bad);
            }
            EXPECT_FALSE(h.power_up());
            EXPECT_TRUE(h.host().miscompares().empty());
            ASSERT_NO_FATAL_FAILURE(ExpectCopies(h, c.scheme));
        }
        ASSERT_TRUE(h.program());
        ASSERT_NO_FATAL_FAILURE(ExpectProgrammed(h, c.scheme));
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// The work buffer holds each class's slots of one image block: 100 for BBMgr_Voicemate2, 20 +
// 30 x the languages for BBMgr_Voicemate2_1, which with 5 languages on this build's device (32
// pages of 512 + 16 bytes) is the whole buffer. Socket index 3's copies of the last static
// region are the last slots; nothing past a class's slots is touched. A block that is no table
// block (the static region a count of 4 does not have) gets no slot. Table blocks past the end
// of the host's image buffer are erased in the copies, whatever the work buffer held.
TEST(Voicemate2Copies, WorkBufferSlots) {
    struct Case {
        Scheme scheme;
        harness::Geometry geometry;
        std::uint32_t slots;
    };
    harness::Geometry shortImage = Device(2);
    shortImage.image_blocks = 2000;  // the host holds no static region's blocks
    const Case cases[] = {
        {{0x41, 5}, Device(32, 449 + 398 * 5), 170},
        {{0x41, 4}, Device(2), 140},
        {{0x33, 0}, Device(2), 100},
        {{0x33, 0}, shortImage, 100},
    };
    ASSERT_GE(std::uint64_t(SCRATCH_BUF_SIZE), 170ull * 32 * 528);
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.scheme));
        SchemeHarness h(c.geometry);
        const harness::Geometry& g = h.geometry();
        const vm2ref::Layout l = c.scheme.layout(g.dev_blocks);
        const std::uint64_t used = std::uint64_t(c.slots) * g.block_bytes();
        ASSERT_LE(used, std::uint64_t(SCRATCH_BUF_SIZE));
        std::memset(h.host().scratch(), 0x5A, SCRATCH_BUF_SIZE);
        std::vector<std::uint8_t> img = AddressImage(g, l, c.slots);
        img.resize(std::min<std::size_t>(img.size(), std::size_t(g.image_blocks) * g.block_bytes()));
        h.set_image(img);
        // Socket index 3 moves the last region's pairs and the blocks after them.
        const std::uint32_t R = l.d() + 398 * (l.statics() - 1);
        h.set_bad_blocks(3, {R + 1, R + 70, 66});
        h.set_bad_blocks(1, {600});
        ASSERT_NE(Start(h, c.scheme), nullptr);
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_NO_FATAL_FAILURE(ExpectCopies(h, c.scheme));
        // The last slot is socket index 3's copy of the last region's last companion block.
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
        ImagePageInfo info{};
        const std::uint32_t last = c.scheme.id == 0x33 ? 80 : R + 69;
        h.scheme()->PageDataGet(last, g.pages_per_block - 1, mode, bufs, info);
        EXPECT_EQ(bufs[3] + g.page_bytes(), h.host().scratch() + used);
        const std::uint8_t* tail = h.host().scratch() + used;
        const std::size_t rest = SCRATCH_BUF_SIZE - used;
        EXPECT_EQ(std::count(tail, tail + rest, 0x5A), std::ptrdiff_t(rest));
        if (c.scheme.langs == 4) {
            // Where a fifth region's address block would be: the device end, no slot.
            h.host().clear_errors();
            mode = DATA_MODE_GANG;
            bufs[0] = bufs[1] = bufs[2] = bufs[3] = nullptr;
            h.host().call([&] { h.scheme()->PageDataGet(l.n + 68, 0, mode, bufs, info); });
            EXPECT_EQ(bufs[0], nullptr);
            ASSERT_EQ(h.host().errors().size(), 1u);
            EXPECT_EQ(h.host().errors()[0].code, 40u);
        }
    }
}
