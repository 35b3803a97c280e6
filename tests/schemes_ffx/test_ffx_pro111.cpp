// The four FlashFX Pro 1.11 schemes through the scheme harness: their rows, lines and
// destruction; their pages where the formats differ (the header profile, the buffer fill, where
// the spare bytes go) on a device with 2048-byte pages; the boot area of "Broadcom Type" with
// the format's example and a boot area its bad blocks overflow; the one-block shift of "1Blk
// Skip and FFX"; the special mark record of the second "Datalight FlashFX Pro 1.11".
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_FFX_with_SA.h"
#include "FfxTestUtil.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using ffxtest::Rig;
using ffxtest::Texts;
using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;

const std::uint32_t kNoBlock = BB_NO_BLOCK;

struct Row {
    std::uint32_t id;
    const char* name;
    const char* file;
    const char* dtor;
};
const Row kRows[] = {
    {0xc, "Datalight FlashFX Pro 1.11", "..\\BBMgr_Datalight.cpp", "BBMgrDatalight: dtor"},
    {0xe, "Broadcom Type", "..\\BBMgr_Broadcom.cpp", "BBBroadcom: dtor"},
    {0x64, "1Blk Skip and FFX", "..\\BBMgr_FFX_Custom.cpp", "BBMgr_FFX_Custom: dtor"},
    {0x67, "Datalight FlashFX Pro 1.11", "..\\BBMgr_FFX_with_SA.cpp", "BBMgrFFXSA: dtor"},
};

// An image of `blocks` blocks of the geometry with data in the main areas of blocks
// [first, end) and 0xFF elsewhere.
Bytes ImageWithData(const Geometry& g, std::uint32_t blocks, std::uint32_t first, std::uint32_t end) {
    Bytes img(static_cast<std::size_t>(blocks) * g.block_bytes(), 0xFF);
    for (std::uint32_t b = first; b < end; ++b)
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            for (std::uint32_t i = 0; i < g.main_bytes(); ++i)
                img[(static_cast<std::size_t>(b) * g.pages_per_block + p) * g.page_bytes() + i] =
                    static_cast<std::uint8_t>(b + p + i);
    return img;
}

// The debug lines of the record's set-up.
Texts RecordLines(SchemeHarness& h) {
    Texts v;
    for (const std::string& l : h.plat().lines())
        if (l.compare(0, 15, "m_dev_word_size") == 0) v.push_back(l);
    return v;
}

}  // namespace

// Rows, "Max user data size" on this build's device (K = 4000), and destruction: each class's
// line, then the framework's; every buffer and the mark record given back.
TEST(FfxPro111, RowsLinesAndDestruction) {
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.name);
        harness::ExpectRegistryRow(r.id, r.name, r.file);
        SchemeHarness h(SmallDevice(4096, 80, 32));
        const std::size_t heap = h.rig.os.live_heap_blocks(), host = h.host().live_blocks();
        BadBlockMgr* m = h.construct_by_id(r.id);
        ASSERT_NE(m, nullptr);
        h.plat().clear_debug();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_FALSE(h.host().event_log().empty());
        EXPECT_EQ(h.host().event_log().back(), "Max user data size = 67584000 bytes");
        EXPECT_EQ(RecordLines(h), r.id == 0x67 ? Texts{"m_dev_word_size == 1"} : Texts{});
        EXPECT_EQ(m->m_max_bad_blocks, 96u);
        EXPECT_EQ(m->NumBlocksProgGet(), 4002u);
        EXPECT_EQ(m->HasSpecialBBmark(), r.id == 0x67);
        EXPECT_EQ(harness::DestroyLines(h), (Texts{r.dtor, "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        EXPECT_EQ(h.host().live_blocks(), host);
    }
}

// Where the four formats differ, on 2048 + 64-byte pages of 64 pages (blocks of 128 KB, pool of
// 24): the FlashFX Pro 1.11 profile gives V16 = the block-size code 17 and a page-size word of
// 2048, the fixed-512 profile the low 16 bits of 2048 x 64 (0, with its parity bit: 0x8000) and
// 512; "Datalight FlashFX Pro 1.11" keeps the buffers' fill and puts 64 bytes of 0xFF from byte
// 512, "Broadcom Type" keeps the fill and makes the whole spare area 0xFF, the other two fill
// with 0xFF first.
TEST(FfxPro111, FormatsOnLargePages) {
    struct Case {
        std::uint32_t id;
        std::uint16_t v16, page_word;
        bool pattern;
        std::size_t spare_at;
    };
    const Case cases[] = {
        {0xc, 17, 2048, true, 512},
        {0xe, 0, 512, true, 2048},
        {0x64, 0, 512, false, 2048},
        {0x67, 0, 512, false, 2048},
    };
    const std::array<BadSet, 4> bad = {BadSet{}, {300}, {1023, 300}, {1022}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Rig r(Geometry::LargePage(1024), c.id, bad);
        const ffxref::Header hd = ffxtest::OlderHeader(1000, c.v16, c.page_word);
        for (unsigned s = 0; s < 4; ++s) {
            const ffxref::Map ref = ffxref::Walks(1024, 1000, bad[s], 0, ffxref::OrEntry);
            for (unsigned c2 = 0; c2 < 2; ++c2) {
                const std::uint8_t fill = c.pattern ? static_cast<std::uint8_t>(0x50 + 2 * s + c2) : 0xFF;
                EXPECT_EQ(r.Copy(c2, s), ffxref::Page(2112, fill, hd, c2, ref.entries, 120, c.spare_at, 64))
                    << "socket " << s << " copy " << c2;
            }
        }
    }
    // The two values of the format's table for such a device.
    EXPECT_EQ(ffxref::OddParity(17, 15, false), 0x8011u);
    EXPECT_EQ(ffxref::OddParity(0, 15, false), 0x8000u);
}

// "Broadcom Type": the boot area by the skip, the FlashFX area by the pool. The format's example
// (bad blocks 3 and 200, a good top): logical 2 on 2, 3 on 4, block 3 takes no pool block, 200
// takes D - 3 and E[2] = 0x800000C8. Boot blocks pushed past block 127 get no block; a socket
// whose pushed boot block holds image data fails after the scan.
TEST(FfxPro111, BroadcomBootArea) {
    const Geometry g = SmallDevice(1024, 80, 2);
    const std::array<BadSet, 4> bad = {BadSet{3, 200}, {}, {130}, {127}};
    for (bool data_to_127 : {false, true}) {
        SCOPED_TRACE(data_to_127 ? "image data up to block 127" : "image data up to block 99");
        Rig r(g, 0xe, bad, true, ImageWithData(g, 1024, 0, data_to_127 ? 128 : 100));
        EXPECT_EQ(r.Tr(2)[0], 2u);
        EXPECT_EQ(r.Tr(3)[0], 4u);
        EXPECT_EQ(r.Tr(126)[0], 127u);
        EXPECT_EQ(r.Tr(127)[0], kNoBlock);
        EXPECT_EQ(r.Tr(127)[3], kNoBlock);
        EXPECT_EQ(r.Tr(127)[1], 127u);
        EXPECT_EQ(r.Tr(128)[0], 128u);
        EXPECT_EQ(r.Tr(200)[0], 1021u);
        EXPECT_EQ(r.Tr(130)[2], 1021u);
        const Bytes page = r.Copy(0, 0);
        const ffxref::Map ref = ffxref::Walks(1024, 1000, bad[0], 128, ffxref::OrEntry);
        EXPECT_EQ(ref.repl.count(3), 0u);
        EXPECT_EQ(ref.entries[2], 0x800000C8u);
        EXPECT_EQ(page, ffxref::Page(528, 0x50, ffxtest::OlderHeader(1000, 1024, 512), 0, ref.entries, 120, 512, 16));
        if (data_to_127) {
            EXPECT_EQ(harness::SchemeLines(r.h), (Texts{"To many bad blocks on Skt4, need:129 blocks",
                                                       "To many bad blocks on Skt1, need:129 blocks"}));
            EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 8}));
        } else {
            EXPECT_TRUE(r.h.host().miscompares().empty());
            ASSERT_TRUE(r.h.program());
            harness::ExpectPlacementSound(r.h);
            for (std::uint32_t l = 0; l < 127; ++l) ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, 0, l < 3 ? l : l + 1, l));
            EXPECT_EQ(r.h.device(0).unplaced, std::vector<std::uint32_t>{127});
        }
    }
}

// "1Blk Skip and FFX": logical L on block L + 1, block 0 never programmed. With the image as
// large as the device the last user block lands on the pool's first block (1000): it is never a
// replacement, so 21 user bad blocks fit and 22 fail the socket though the format's checks
// pass; a bad block 1000 is replaced and named in no entry.
TEST(FfxPro111, ShiftedByOneBlock) {
    BadSet fit, one_more;
    for (std::uint32_t b = 10; b < 31; ++b) fit.insert(b);
    for (std::uint32_t b = 10; b < 32; ++b) one_more.insert(b);
    const std::array<BadSet, 4> bad = {fit, one_more, {1000}, {}};
    const Geometry g = SmallDevice(1024, 80, 2);
    Rig r(g, 0x64, bad);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Reserved block array too small, need:22 blocks on DUT2 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
    EXPECT_EQ(r.Tr(0), (std::array<u32, 4>{1, 1, 1, 1}));
    EXPECT_EQ(r.Tr(999), (std::array<u32, 4>{1000, 1000, 1021, 1000}));
    EXPECT_EQ(r.Tr(29)[0], 1001u);     // block 30, the 21st replacement
    EXPECT_EQ(r.Tr(29)[1], 1001u);
    EXPECT_EQ(r.Tr(30)[1], kNoBlock);  // block 31: the 22nd would be 1000
    const Bytes page = r.Copy(0, 2);
    const ffxref::Map ref = ffxref::Walks(1024, 1000, bad[2], 0, ffxref::OrEntry);
    EXPECT_EQ(ref.entries[2], 0xFFFFFFFFu);
    EXPECT_EQ(page, ffxref::Page(528, 0xFF, ffxtest::OlderHeader(1000, 1024, 512), 0, ref.entries, 120, 528, 0));
    r.h.set_random_image(5, 1024);
    ASSERT_TRUE(r.h.program());
    harness::ExpectPlacementSound(r.h);
    for (unsigned s : {0u, 2u, 3u}) {
        EXPECT_EQ(harness::WrittenBlocks(r.h, s).count(0), 0u) << s;
        for (std::uint32_t l = 0; l < 1000; ++l) {
            const std::uint32_t b = l + 1;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, bad[s].count(b) ? r.Tr(l)[s] : b, l));
        }
    }
}

// The second "Datalight FlashFX Pro 1.11": the record on both bus widths (18 bytes of host
// memory), the factory-mark test when the host gives no memory for it.
TEST(FfxPro111, SpecialMarkRecord) {
    const std::pair<Geometry, std::vector<u16>> widths[] = {
        {SmallDevice(1024, 80, 2), {3, 0, 0, 0, 0, 3, 15}},
        {Geometry::Wide16(1024), {1, 0, 0, 0, 0, 1, 15}},
    };
    for (const auto& w : widths) {
        SchemeHarness h(w.first);
        BadBlockMgr* m = h.construct_by_id(0x67);
        h.plat().clear_debug();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(RecordLines(h), Texts{"m_dev_word_size == " + std::to_string(w.first.word_bytes())});
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* rec = m->GetSpecialBBmark();
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(std::vector<u16>(rec, rec + 7), w.second);
        EXPECT_EQ(h.host().block_size(rec), 18u);
        // A second Initialize builds no second record.
        const std::size_t host = h.host().live_blocks();
        h.plat().clear_debug();
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.host().live_blocks(), host);
        EXPECT_EQ(m->GetSpecialBBmark(), rec);
    }
    SchemeHarness h(SmallDevice(1024, 80, 2));
    BadBlockMgr* m = h.construct_by_id(0x67);
    h.host().set_memalloc_fail_at(1, true);
    ASSERT_TRUE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].text, "memory not available");
    EXPECT_EQ(h.host().errors()[0].file, "..\\BBMgr_FFX_with_SA.cpp");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(m->NumBlocksProgGet(), 1002u);
}
