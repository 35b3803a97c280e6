// "Skip BBM" through the scheme harness on devices of more than 8194 blocks: the four areas and
// the table block placed per socket, the table page (the format's examples), an area pushed
// past its end with its socket failure and its message, a table too large for the main area,
// image data past the layout, the page checks, a refused failure, and the refusals (this
// build's device among them).
#include <gtest/gtest.h>

#include "BBMgr_Skip_BBM.h"
#include "FixedTestUtil.h"

using namespace fixedtest;
using fixedref::BbmHome;
using fixedref::BbmPage;
using harness::Deliver;

namespace {

const char* const kFile = "..\\BBMgr_Skip_BBM.cpp";
const u32 kId = 0x18;
const u32 kTable = 8194;
// 8200 blocks with a limit of 4: the walk (min(image, 8200 - 4)) reaches the table block.
const u32 kBlocks = 8200;
const u32 kLimit = 4;

std::vector<u32> Blocks(const BadSet& s) { return {s.begin(), s.end()}; }

const char* const kAreaText[4] = {"Device Block in block map exceeds device APP start.",
                                  "Device Block in block map exceeds device Data start.",
                                  "Device Block in block map exceeds device Loader start.",
                                  "Device Block in block map exceeds device Invalid start."};

// The program pass against the layout: every logical block of the walk on the block computed
// here (page 0 of the table block is the table, its other pages the image's; the sockets of
// `empty` get no block at all), and the shared checker.
void ExpectBbmLayout(const SchemeHarness& h, const std::vector<BadSet>& bad, unsigned empty = 0) {
    const u32 count = static_cast<u32>(h.translation().size());
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        for (u32 l = 0; l < count; ++l) {
            const u32 want = (empty & (1u << s)) ? BB_NO_BLOCK : BbmHome(bad[s], kBlocks, l);
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want == BB_NO_BLOCK || l == kTable) continue;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
        }
        const u32 table = BbmHome(bad[s], kBlocks, kTable);
        for (u32 p = 1; p < h.geometry().pages_per_block && !(empty & (1u << s)); ++p)
            EXPECT_EQ(harness::Written(h, s, table, p), harness::ImagePageBytes(h, kTable, p));
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace

TEST(Bbm, RowCountsAndDestructor) {
    harness::ExpectRegistryRow(kId, "Skip BBM", kFile);
    SchemeHarness h(Device(kBlocks, 80));
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = Make(h, kId);
    EXPECT_EQ(m->NumBlocksProgGet(), kBlocks - 80);
    EXPECT_EQ(m->NumBlocksReadGet(), kBlocks - 80);
    const u32 ends[4] = {16, 144, 8168, 8194};
    for (unsigned a = 0; a < 4; ++a)
        EXPECT_EQ(static_cast<BBMgr_Skip_BBM*>(m)->m_area_end[a], ends[a]);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Skip_BBM: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
}

// No bad blocks in the areas (the format's example: map[j] = j, table CD 00 00 00, FF to 127,
// AA 00 at 128), the table block bad (the table on the next good block), bad blocks above it.
// Each logical block on the block computed here, the table on page 0 of the table block's
// block, the image on its other page; nothing for the blocks past the table block.
TEST(Bbm, LayoutAndTablePages) {
    const std::vector<BadSet> bad = {{}, {kTable}, {8195, 8199}, {kTable, 8195, 8196}};
    SchemeHarness h(Device(kBlocks, kLimit, 2));
    h.set_random_image(21, kTable + 1);
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, Blocks(bad[s]));
    Make(h, kId);
    ASSERT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty());

    const harness::Delivery d = Deliver(h, kTable, 0);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], BbmPage(Blocks(bad[s]), 528)) << s;
    Bytes none(528, 0xFF);
    none[0] = 0xCD;
    none[1] = 0x00;
    none[2] = none[3] = 0x00;
    none[128] = 0xAA;
    none[129] = 0x00;
    EXPECT_EQ(d.pages[0], none);

    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.translation().size(), kBlocks - kLimit);
    ExpectBbmLayout(h, bad);
    const u32 tables[4] = {kTable, 8195, kTable, 8197};
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(h.translation()[kTable][s], tables[s]);
        EXPECT_EQ(harness::Written(h, s, tables[s], 0), d.pages[s]);
    }
}

// A bad block inside an area pushes the area's last logical block past its end (the format's
// example: 20 on socket 0, logical 20 on 21). That block gets no block (not the next area's
// first), the socket fails with its listed count, and after every socket the area's message is
// raised once, in area order; one socket in each area, and a second one in area 2.
TEST(Bbm, AreaOverflow) {
    const std::vector<BadSet> bad = {{20}, {5}, {5000, 100}, {8170}};
    SchemeHarness h(Device(kBlocks, kLimit));
    h.set_random_image(23, kTable);
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, Blocks(bad[s]));
    Make(h, kId);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(SchemeLines(h), (std::vector<std::string>{
                                  "too many bad block, 1 bad block in socket 4 \n",
                                  "too many bad block, 1 bad block in socket 3 \n",
                                  "too many bad block, 2 bad block in socket 2 \n",
                                  "too many bad block, 1 bad block in socket 1 \n"}));
    EXPECT_EQ(Reports(h.host()),
              (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {4, 1}, {8, 1}}));
    ASSERT_EQ(h.host().errors().size(), 4u);
    for (unsigned a = 0; a < 4; ++a) skiptest::ExpectError(h.host(), a, 553, kFile, kAreaText[a]);

    u32 phys[4];
    const u32 cases[][5] = {{20, 21, 20, 20, 20},
                            {142, 143, 142, 143, 142},
                            {143, BB_NO_BLOCK, 143, BB_NO_BLOCK, 143},
                            {15, 15, BB_NO_BLOCK, 15, 15},
                            {8167, 8167, 8167, BB_NO_BLOCK, 8167},
                            {8193, 8193, 8193, 8193, BB_NO_BLOCK}};
    for (const auto& c : cases) {
        h.scheme()->BlockNumTranslate(c[0], phys);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], c[1 + s]) << c[0] << " socket " << s;
    }
}

// A host that refuses an area's socket failure: the notification reports it, the socket gets
// no block and no table; the other sockets keep theirs.
TEST(Bbm, RefusedSocketGetsNothing) {
    SchemeHarness h(Device(kBlocks, kLimit));
    h.set_random_image(25, kTable + 1);
    h.set_bad_blocks(1, {3000});
    Make(h, kId);
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.device(1).pages.empty());
    const harness::Delivery d = Deliver(h, kTable, 0);
    EXPECT_TRUE(d.null[1]);
    EXPECT_EQ(d.pages[0], BbmPage({}, 528));
    ExpectBbmLayout(h, {{}, {}, {}, {}}, 1u << 1);
}

// The table grows with the list: 70 entries run to byte 143 and AA 00 follows at 144 (the
// format's example); 253 entries with the trailer fill the 512 main bytes exactly; 254 do not
// fit: that socket fails and gets no table, nothing is written past the main area.
TEST(Bbm, TableSize) {
    struct Case {
        u32 listed;
        bool fits;
    };
    for (const Case c : {Case{70, true}, Case{253, true}, Case{254, false}}) {
        SCOPED_TRACE(c.listed);
        SchemeHarness h(Device(8600, 300));
        h.ensure_image();
        const BadSet bad = harness::BadRun(8300, c.listed);
        h.set_bad_blocks(2, Blocks(bad));
        Make(h, kId);
        EXPECT_FALSE(h.power_up());
        const harness::Delivery d = Deliver(h, kTable, 0);
        if (c.fits) {
            EXPECT_TRUE(SchemeLines(h).empty());
            EXPECT_EQ(d.pages[2], BbmPage(Blocks(bad), 528));
            if (c.listed == 70) {
                EXPECT_EQ(d.pages[2][143], (8300 + 69) >> 8);
                EXPECT_EQ(d.pages[2][144], 0xAA);
                EXPECT_EQ(d.pages[2][145], 0x00);
            }
        } else {
            EXPECT_EQ(SchemeLines(h), (std::vector<std::string>{
                                          "too many bad block, 254 bad block in socket 2 \n"}));
            EXPECT_TRUE(d.null[2]);
        }
        EXPECT_EQ(d.pages[0], BbmPage({}, 528));
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The walk reaches the logical blocks past the table block, which no socket places: blank, or
// left out of the job by the host, they lose nothing; holding data, every active socket fails
// at power-up with the framework's text.
TEST(Bbm, ImageBeyondTheLayout) {
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected);
        SchemeHarness h(Device(kBlocks, kLimit));
        h.set_present(3, false);
        SetImageBlocks(h, {0, 8195});
        Make(h, kId);
        if (!selected) h.host().set_selected(BLOCK_SELECT_PROG, 8195, false);
        EXPECT_FALSE(h.power_up());
        const std::vector<std::string> fail = {"To many bad blocks on Skt4, need:8196 blocks",
                                               "To many bad blocks on Skt3, need:8196 blocks",
                                               "To many bad blocks on Skt2, need:8196 blocks"};
        EXPECT_EQ(SchemeLines(h), selected ? fail : std::vector<std::string>{});
    }
}

// The page checks: a block at or past the walk's count raises 40 from the scheme's file, a page
// past the block's last one or outside the window the framework's 40; nothing is delivered.
TEST(Bbm, PageChecks) {
    SchemeHarness h(Device(kBlocks, kLimit, 2));
    h.ensure_image();
    Make(h, kId);
    ASSERT_FALSE(h.power_up());
    const ImagePageInfo whole = h.host().window_info(0, kBlocks);
    const ImagePageInfo low = h.host().window_info(0, 100);
    struct Case {
        u32 block, page;
        ImagePageInfo info;
        const char* file;
    };
    const Case cases[] = {
        {kBlocks - kLimit, 0, whole, kFile},
        {100, 2, whole, nullptr},
        {100, 0, low, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        h.host().clear_errors();
        const harness::Delivery d = Deliver(h, c.block, c.page, c.info);
        EXPECT_NE(d.result, 0);
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(d.null[s]);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        if (c.file) {
            EXPECT_EQ(h.host().errors()[0].file, c.file);
        }
    }
    h.host().clear_errors();
    EXPECT_EQ(Deliver(h, kTable, 1).result, 0);
    EXPECT_TRUE(h.host().errors().empty());
}

// What the scheme cannot serve refuses it in Initialize: this build's device (4096 blocks) and
// any of 8194 blocks or fewer, no memory for a table page (the format's text) or a map, an image
// larger than the device.
TEST(Bbm, Refusals) {
    Geometry big_image = Device(kBlocks, kLimit);
    big_image.image_blocks = kBlocks + 1;
    fixedtest::ExpectRefusal(kId, Geometry::SmallPage(), 0, 552, kFile,
                             "Area layout needs 8195 blocks, device has 4096");
    fixedtest::ExpectRefusal(kId, Device(8194, kLimit), 0, 552, kFile,
                             "Area layout needs 8195 blocks, device has 8194");
    fixedtest::ExpectRefusal(kId, Device(kBlocks, kLimit), 2, 553, kFile,
                             "Allocation of invlid block table Failed.");
    fixedtest::ExpectRefusal(kId, Device(kBlocks, kLimit), 5, 553, kFile, "memory not available");
    fixedtest::ExpectRefusal(kId, big_image, 0, 553, kFile, "Image blks exceed device blks");
}
