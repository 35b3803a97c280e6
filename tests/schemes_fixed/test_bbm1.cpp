// "Skip with BB Table" through the scheme harness on devices of 8192 blocks: the limit of 63
// listed bad blocks, the zones with their padding and the table block in the selection, the
// table page and its two 256-byte codes (against the format's examples and the code computed
// bit by bit in FixedRef.h), the zone overflow with error 40, a refused failure, and the
// refusals (this build's device among them).
#include <gtest/gtest.h>

#include <random>

#include "BBMgr_Skip_BBM1.h"
#include "FixedTestUtil.h"

using namespace fixedtest;
using fixedref::Bbm1Ecc;
using fixedref::Bbm1Home;
using fixedref::Bbm1Page;
using harness::Deliver;

namespace {

const char* const kFile = "..\\BBMgr_Skip_BBM1.cpp";
const u32 kId = 0x20;
const u32 kBlocks = 8192;
const u32 kTable = 8184;

BBMgr_Skip_BBM1* Bbm1(SchemeHarness& h) { return static_cast<BBMgr_Skip_BBM1*>(h.scheme()); }

std::vector<u32> Blocks(const BadSet& s) { return {s.begin(), s.end()}; }

std::string Hex(const std::uint8_t* p, std::size_t n) {
    std::string t;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        t += b;
    }
    return t;
}

std::string ModuleEcc(const Bytes& d) {
    std::uint8_t e[3];
    BBMgr_Skip_BBM1::fnCalECCFor256Byte(d.data(), e);
    return Hex(e, 3);
}

std::string RefEcc(const Bytes& d) { return Hex(Bbm1Ecc(d.data()).data(), 3); }

Bytes Block256(std::uint8_t fill, std::size_t at = 0, std::uint8_t value = 0) {
    Bytes d(256, fill);
    if (at < 256) d[at] = value;
    return d;
}

}  // namespace

// The row, the limit of 63 set before the lists are sized (a host limit below it is kept: a
// socket with one bad block more fails the framework's check, and its table lists the limit),
// the whole device walked, the destructor chain.
TEST(Bbm1, RowLimitCountsAndDestructor) {
    harness::ExpectRegistryRow(kId, "Skip with BB Table", kFile);
    for (u32 host_limit : {80u, 63u, 10u}) {
        SCOPED_TRACE(host_limit);
        SchemeHarness h(Device(kBlocks, host_limit));
        h.ensure_image();
        const u32 limit = host_limit < 63 ? host_limit : 63u;
        h.set_bad_blocks(0, Blocks(harness::BadRun(1000, limit + 1)));
        BadBlockMgr* m = Make(h, kId);
        ASSERT_FALSE(h.power_up());
        EXPECT_EQ(SchemeLines(h), (std::vector<std::string>{"To many bad blocks on Skt4, need:" +
                                                            std::to_string(limit + 2) + " blocks"}));
        const harness::Delivery d = Deliver(h, kTable, 0);
        EXPECT_EQ(d.pages[0][2], limit);
        EXPECT_EQ(d.pages[0][4 + 2 * limit - 2], (1000 + limit - 1) & 0xFF);
        EXPECT_EQ(m->m_max_bad_blocks, host_limit < 63 ? host_limit : 63u);
        EXPECT_EQ(m->m_bad_blk_capacity, m->m_max_bad_blocks + 1);
        EXPECT_EQ(m->NumBlocksProgGet(), kBlocks);
        EXPECT_EQ(m->NumBlocksReadGet(), kBlocks);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{"BBMgr_Skip_BBM1: dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

// After each scan: the padding out of the program selection in ascending order, then the table
// block into the program and the erase selection, one commit; the zone limits.
TEST(Bbm1, SelectionAndZoneLimits) {
    SchemeHarness h(Device(kBlocks));
    Make(h, kId);
    EXPECT_FALSE(h.power_up());
    std::vector<sim::BlockSelectChange> want;
    std::vector<u32> padding = {15};
    for (u32 b = 133; b <= 143; ++b) padding.push_back(b);
    for (u32 b = 8118; b <= 8167; ++b) padding.push_back(b);
    padding.push_back(8183);
    for (u32 b : padding) want.push_back({BLOCK_SELECT_PROG, b, false});
    want.push_back({BLOCK_SELECT_PROG, kTable, true});
    want.push_back({BLOCK_SELECT_ERASE, kTable, true});
    const auto& got = h.host().block_select_changes();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].block, want[i].block) << i;
        EXPECT_EQ(got[i].selected, want[i].selected) << i;
    }
    EXPECT_EQ(h.host().commits(), 1u);
    const u32 limits[4] = {15, 133, 8118, 8183};
    for (unsigned z = 0; z < 4; ++z) EXPECT_EQ(Bbm1(h)->m_zone_limit[z], limits[z]);
}

// The 256-byte code: the format's all-0xFF vector, all zero, and the single bit at index 1 that
// tells this packing (low index bits first: A9 AA AB) from the block manage table's (AA A9 AB);
// then every single set and cleared bit and random blocks against the bit-by-bit reference.
TEST(Bbm1, TableCode) {
    EXPECT_EQ(ModuleEcc(Block256(0xFF)), "FF FF FF");
    EXPECT_EQ(ModuleEcc(Block256(0x00)), "FF FF FF");
    EXPECT_EQ(ModuleEcc(Block256(0x00, 1, 0x01)), "A9 AA AB");
    EXPECT_EQ(RefEcc(Block256(0x00, 1, 0x01)), "A9 AA AB");
    std::uint8_t other[3];
    const Bytes one = Block256(0x00, 1, 0x01);
    hamming_256_inverted(hamming_256(one.data()), other);
    EXPECT_EQ(Hex(other, 3), "AA A9 AB");
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned b = 0; b < 8; ++b) {
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << b);
            const Bytes set = Block256(0x00, i, bit);
            ASSERT_EQ(ModuleEcc(set), RefEcc(set)) << "byte " << i << " bit " << b;
            const Bytes cleared = Block256(0xFF, i, static_cast<std::uint8_t>(~bit));
            ASSERT_EQ(ModuleEcc(cleared), RefEcc(cleared)) << "byte " << i << " cleared bit " << b;
        }
    std::mt19937 rng(5);
    for (int n = 0; n < 64; ++n) {
        Bytes d(256);
        for (auto& v : d) v = static_cast<std::uint8_t>(rng());
        ASSERT_EQ(ModuleEcc(d), RefEcc(d)) << "sample " << n;
    }
}

// The table pages of four sockets at once: the format's examples (bad blocks 3 and 200: CD 00
// 02 00 03 00 C8 00, then FF FF in the 61 free slots, AA 00 at 130; none: CD 00 00 00, 63 x FF
// FF, AA 00), a socket whose table block 8184 is bad (the table goes where 8184 is pushed), and
// one with 63 listed blocks. Each page, its spare area included, equals the one computed here;
// the program pass writes it on page 0 of logical block 8184's block, the image everywhere else.
// On a large-page device the codes still cover only the first 512 bytes.
TEST(Bbm1, TablePages) {
    BadSet full = harness::BadRun(1000, 50);
    full.insert({5, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 8170});
    ASSERT_EQ(full.size(), 63u);
    const std::vector<BadSet> bad = {{3, 200}, {}, {16, kTable}, full};
    Geometry large = Device(kBlocks, 80, 1);
    large.page_words = 2048;
    large.spare_words = 64;
    for (const Geometry& g : {Device(kBlocks, 80, 2), large}) {
        SCOPED_TRACE(g.main_bytes());
        SchemeHarness h(g);
        h.set_random_image(11, kBlocks);
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, Blocks(bad[s]));
        Make(h, kId);
        ASSERT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());

        const harness::Delivery d = Deliver(h, kTable, 0);
        EXPECT_EQ(d.result, 0);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(d.pages[s], Bbm1Page(Blocks(bad[s]), g.main_bytes(), g.page_bytes()))
                << "socket " << s;
        const Bytes& p0 = d.pages[0];
        EXPECT_EQ(Hex(p0.data(), 8), "CD 00 02 00 03 00 C8 00");
        for (u32 i = 8; i < g.main_bytes(); ++i) {
            if (i != 130 && i != 131) {
                ASSERT_EQ(p0[i], 0xFF) << i;
            }
        }
        EXPECT_EQ(Hex(p0.data() + 130, 2), "AA 00");
        EXPECT_EQ(Hex(d.pages[1].data(), 4), "CD 00 00 00");
        const std::uint8_t* spare = p0.data() + g.main_bytes();
        EXPECT_EQ(Hex(spare + 8, 3), Hex(Bbm1Ecc(p0.data() + 256).data(), 3));
        EXPECT_EQ(Hex(spare + 13, 3), Hex(Bbm1Ecc(p0.data()).data(), 3));
        for (u32 i = 0; i < g.page_bytes() - g.main_bytes(); ++i) {
            if ((i < 8 || i > 10) && (i < 13 || i > 15)) {
                ASSERT_EQ(spare[i], 0xFF) << "spare " << i;
            }
        }
        // Block 8184's other pages are the image's.
        if (g.pages_per_block > 1) {
            const harness::Delivery d1 = Deliver(h, kTable, 1);
            EXPECT_EQ(d1.mode, DATA_MODE_GANG);
            EXPECT_EQ(d1.pages[0], harness::ImagePageBytes(h, kTable, 1));
        }

        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 4; ++s) {
            const u32 home = Bbm1Home(bad[s], kBlocks, kTable);
            EXPECT_EQ(home, s == 2 ? 8185u : kTable);
            EXPECT_EQ(harness::Written(h, s, home, 0), d.pages[s]) << "socket " << s;
        }
        harness::ExpectPlacementSound(h);
    }
}

// Bad blocks in every zone and in padding: each data block on the good block of its zone
// computed here, the padding never asked for, the table block's other page from the image.
TEST(Bbm1, ZoneLayout) {
    const std::vector<BadSet> bad = {
        {15, 16, 143, 144, 8117, 8168},
        harness::BadRun(133, 11),
        {1, 2000, 2001, 2002, 8182},
        {8118, 8167, 8183}};
    SchemeHarness h(Device(kBlocks, 80, 2));
    h.set_random_image(13, kBlocks);
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, Blocks(bad[s]));
    Make(h, kId);
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    const std::vector<fixedref::Zone> zones = fixedref::Bbm1Zones(kBlocks);
    for (unsigned s = 0; s < 4; ++s) {
        for (u32 l = 0; l < kBlocks; ++l) {
            bool padding = false;
            for (const fixedref::Zone& z : zones)
                padding = padding || (l >= z.first + z.data && l <= z.last);
            const u32 want = padding ? BB_NO_BLOCK : Bbm1Home(bad[s], kBlocks, l);
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want == BB_NO_BLOCK || l == kTable) continue;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
        }
        const u32 table = Bbm1Home(bad[s], kBlocks, kTable);
        EXPECT_EQ(harness::Written(h, s, table, 1), harness::ImagePageBytes(h, kTable, 1));
    }
    // The translation of a padding block leaves it where it is.
    u32 phys[4];
    Bbm1(h)->BlockNumTranslate(140, phys);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], 140u);
    harness::ExpectPlacementSound(h);
}

// A second bad block in zone 1 pushes logical 14 to 16, the zone's end: error 40 "too many bad
// block" and no block there (the block is not given zone 2's first block); the same at the top
// of zone 5. A socket the host has taken out raises nothing.
TEST(Bbm1, ZoneOverflow) {
    SchemeHarness h(Device(kBlocks));
    h.set_random_image(17, kBlocks);
    h.set_bad_blocks(1, {3, 9});
    h.set_bad_blocks(2, {8190});
    h.set_bad_blocks(3, {0, 4, 5});
    Make(h, kId);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(h.host().active_mask(), 0x7u);
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.translation()[13][1], 15u);
    EXPECT_EQ(h.translation()[14][1], BB_NO_BLOCK);
    EXPECT_EQ(h.translation()[14][0], 14u);
    EXPECT_EQ(h.translation()[14][3], BB_NO_BLOCK);
    EXPECT_EQ(h.translation()[8191][2], BB_NO_BLOCK);
    EXPECT_EQ(h.translation()[8190][2], 8191u);
    ASSERT_EQ(h.host().errors().size(), 2u);
    skiptest::ExpectError(h.host(), 0, 40, kFile, "too many bad block");
    skiptest::ExpectError(h.host(), 1, 40, kFile, "too many bad block");
    harness::ExpectPlacementSound(h);
}

// The framework's failure of one socket refused by the host: the notification reports it,
// that socket gets no table page, and the other sockets get this scan's tables, not an earlier
// scan's.
TEST(Bbm1, RefusedSocketGetsNoTable) {
    SchemeHarness h(Device(kBlocks));
    h.ensure_image();
    h.set_bad_blocks(1, {5});
    Make(h, kId);
    ASSERT_FALSE(h.power_up());
    EXPECT_EQ(Deliver(h, kTable, 0).pages[1], Bbm1Page({5}, 512, 528));

    h.host().reset_sockets();
    h.set_bad_blocks(0, {0});
    h.set_bad_blocks(1, {6});
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    const harness::Delivery d = Deliver(h, kTable, 0);
    EXPECT_TRUE(d.null[0]);
    EXPECT_EQ(d.pages[1], Bbm1Page({6}, 512, 528));
    EXPECT_EQ(d.pages[2], Bbm1Page({}, 512, 528));
}

// What the scheme cannot serve refuses it in Initialize: this build's device (4096 blocks) and
// any of 8184 blocks or fewer, a page too small for the table's codes, no memory for a table
// page (the format's text), an image larger than the device.
TEST(Bbm1, Refusals) {
    Geometry small_page = Device(kBlocks);
    small_page.page_words = 256;
    Geometry big_image = Device(kBlocks);
    big_image.image_blocks = kBlocks + 1;
    fixedtest::ExpectRefusal(kId, Geometry::SmallPage(), 0, 552, kFile,
                             "Zone layout needs 8185 blocks, device has 4096");
    fixedtest::ExpectRefusal(kId, Device(8184), 0, 552, kFile,
                             "Zone layout needs 8185 blocks, device has 8184");
    fixedtest::ExpectRefusal(kId, small_page, 0, 552, kFile,
                             "Table page needs 512 + 16 bytes, device has 256 + 16");
    for (std::uint64_t n : {1u, 4u})
        fixedtest::ExpectRefusal(kId, Device(kBlocks), n, 553, kFile,
                                 "Allocation of invlid block table Failed.");
    fixedtest::ExpectRefusal(kId, big_image, 0, 553, kFile, "Image blks exceed device blks");
}
