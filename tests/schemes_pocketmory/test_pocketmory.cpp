// "Samsung PocketMory Filesystem" through the scheme harness on 4096 blocks of 128 pages of
// 2048 + 64 and 4096 + 128 bytes, with one, two and four banks: the map, the context record and
// the two generated pages byte for byte (record from its table, spare from PocketMoryRef.h),
// the pads, the failures and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_SAM_PocketMory.h"
#include "PocketMoryRef.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using pmref::Bytes;
using BadSet = std::set<std::uint32_t>;

// One layout per bank, 32 blocks (Start, End, Length):
//   1: 1..2 L1   2: 3..5 L1   3: 6..11 L4   4: 12..15 L2   5: 16..17   6: 18..21 L0
//   7: 22..31 L8
struct Part {
    std::uint32_t start, end, length;
};
const Part kLayout[7] = {{1, 2, 1}, {3, 5, 1}, {6, 11, 4}, {12, 15, 2}, {16, 17, 1}, {18, 21, 0}, {22, 31, 8}};
const std::uint32_t kBankLayout = 32;

Geometry Large(std::uint32_t main_bytes, std::uint32_t banks) {
    Geometry g;
    g.dev_blocks = 4096;
    g.pages_per_block = 128;
    g.page_words = main_bytes;
    g.spare_words = main_bytes / 32;
    g.image_blocks = banks * kBankLayout;
    g.max_bad_blocks = 80;
    return g;
}

void SetLayout(SchemeHarness& h, const Part* parts, std::uint32_t o1) {
    for (int i = 0; i < 7; ++i) {
        const std::string n = "PocketMory " + std::to_string(i + 1) + " ";
        h.host().set_param(n + "Start", parts[i].start);
        h.host().set_param(n + "End", parts[i].end);
        h.host().set_param(n + "Length", parts[i].length);
        h.host().set_param(n + "Option", i == 0 ? o1 : 0x1234);
    }
}

struct Rig {
    Rig(std::uint32_t main_bytes, std::uint32_t banks, std::uint32_t o1,
        const std::vector<BadSet>& bad, bool data = true, const Part* parts = kLayout)
        : h(Large(main_bytes, banks)) {
        // The sockets the test names hold a device (one at least), so that passes stay short.
        for (unsigned s = 0; s < 4; ++s) h.set_present(s, s < std::max<std::size_t>(1, bad.size()));
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        if (data) {
            // Random data but in the reserve, as an image leaves it erased.
            h.set_random_image(11, h.geometry().image_blocks);
            std::vector<std::uint8_t> img = h.image();
            const std::size_t bb = h.geometry().block_bytes();
            for (std::uint32_t l = 0; l < h.geometry().image_blocks; ++l)
                if (l % kBankLayout >= 18 && l % kBankLayout <= 21)
                    std::fill(img.begin() + l * bb, img.begin() + (l + 1) * bb, 0xFF);
            h.set_image(img);
        } else
            h.ensure_image();
        SetLayout(h, parts, o1);
        m = static_cast<BBMgr_SAMSUNG_Pocketmory*>(h.construct_by_id(0x6f));
        h.initialize();
    }
    SchemeHarness h;
    BBMgr_SAMSUNG_Pocketmory* m = nullptr;
    std::uint32_t Map(unsigned s, std::uint32_t logical) {
        u32 phys[4];
        m->BlockNumTranslate(logical, phys);
        return phys[s];
    }
};

void Le16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Le32(Bytes& b, std::size_t at, std::uint32_t v) {
    Le16(b, at, v & 0xFFFF);
    Le16(b, at + 2, v >> 16);
}

// The context record of a bank as its table gives it, for the layout above (bank-relative
// bad blocks of the bank; a = unit width; unit = the unit in use).
Bytes RefRecord(std::uint32_t bank, const BadSet& bad, std::uint32_t a, std::uint32_t unit,
                std::uint32_t bank_blocks) {
    Bytes r(2012, 0xFF);
    Le32(r, 0, bank);
    for (std::uint32_t k = 0; k < 65; ++k) Le16(r, 4 + 2 * k, k < 10 ? 22 / a + k : 0xFFFF);
    Le16(r, 134, 0);
    Le32(r, 140, (unit + 3) % 4);
    Le16(r, 146, 0);
    Le16(r, 148, 0);
    std::uint32_t count = 0;
    for (std::uint32_t b = 18; b < 22; ++b) {
        Le16(r, 152 + 2 * (b - 18), bad.count(b) ? 0xFFFF : 0);
        count += static_cast<std::uint32_t>(bad.count(b));
    }
    std::uint32_t n = 0;
    for (std::uint32_t b : bad)
        if ((b >= 12 && b < 16) || (b >= 22 && b < bank_blocks)) {
            Le16(r, 152 + 2 * n++, b);
            r[1752 + b / 64] = static_cast<std::uint8_t>(r[1752 + b / 64] & ~(1u << (7 - (b / 8) % 8)));
            ++count;
        }
    for (std::uint32_t u = 0; u < 2 / a; ++u) {
        r[2008 + u] = bad.count(16 + a * u) ? 1 : 0;
        count += static_cast<std::uint32_t>(bad.count(16 + a * u));
    }
    Le16(r, 144, count);
    Le16(r, 150, a == 2 ? (count + 1) / 2 : count);
    return r;
}

Bytes WithSpare(const Bytes& main, std::uint32_t spare, unsigned kind) {
    Bytes page = main;
    const Bytes sp = pmref::Spare(main, spare, kind);
    page.insert(page.end(), sp.begin(), sp.end());
    return page;
}

Bytes RefUnitPage(const Bytes& record, std::uint32_t main, std::uint32_t spare) {
    Bytes m(main, 0xFF);
    std::copy(record.begin() + 2008, record.end(), m.begin());
    return WithSpare(m, spare, 0);
}

Bytes RefContextPage(const Bytes& record, std::uint32_t main, std::uint32_t spare) {
    Bytes m(main, 0x00);
    std::copy(record.begin(), record.end(), m.begin());
    return WithSpare(m, spare, 1);
}

}  // namespace

TEST(PocketMory, RegistryRowLinesAndDestructor) {
    harness::ExpectRegistryRow(0x6f, "Samsung PocketMory Filesystem", "..\\BBMgr_SAM_PocketMory.cpp");
    Rig r(2048, 1, 0, {}, false);
    EXPECT_TRUE(r.h.host().errors().empty());
    const auto& dbg = r.h.plat().lines();
    for (const char* l : {"BBMgr_SAMSUNG_Pocketmory: ctor", "BBMgr_SAMSUNG_Pocketmory: Initialize",
                          "m_dwTotBankNum = 1", "dwBankCnt = 0, dwStart = 0, m_dwPad[6] = 2",
                          "dwBankCnt = 0, dwStart = 0, m_dwPad[0] = 1"})
        EXPECT_NE(std::find(dbg.begin(), dbg.end(), l), dbg.end()) << l;
    EXPECT_EQ(r.m->NumBlocksProgGet(), 32u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 32u);
    const std::vector<std::string> lines = harness::DestroyLines(r.h);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "BBMgr_SAMSUNG_Pocketmory: dtor");
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// The pads out of the program selection (the unused tails of partitions 1 to 5 and 7; the
// reserve, partition 6, keeps the host's selection), the bank's first block and the context
// block in, one commit; a partition 7 without unused blocks keeps all its blocks.
TEST(PocketMory, PadsLeaveTheSelection) {
    Part full[7];
    std::copy(kLayout, kLayout + 7, full);
    full[6].length = 10;
    const struct {
        const Part* parts;
        std::uint32_t banks, o1;
        std::set<std::uint32_t> out;  // bank-relative
    } cases[] = {
        {kLayout, 1, 0, {2, 4, 5, 10, 11, 14, 15, 17, 30, 31}},
        {full, 1, 0, {2, 4, 5, 10, 11, 14, 15, 17}},
        {kLayout, 2, 0x01000000, {2, 4, 5, 10, 11, 14, 15, 17, 30, 31}},
    };
    for (const auto& c : cases) {
        SchemeHarness h(Large(2048, c.banks));
        h.ensure_image();
        SetLayout(h, c.parts, c.o1);
        h.construct_by_id(0x6f);
        h.initialize();
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(h.host().commits(), 1u);
        for (std::uint32_t l = 0; l < c.banks * kBankLayout; ++l)
            EXPECT_EQ(h.host().BlockSelectGet(BLOCK_SELECT_PROG, l), !c.out.count(l % kBankLayout)) << l;
        // Partition 1's first block of each bank is taken out, then put back.
        bool out0 = false;
        for (const sim::BlockSelectChange& ch : h.host().block_select_changes())
            out0 = out0 || (ch.block == kBankLayout * (c.banks - 1) && !ch.selected);
        EXPECT_TRUE(out0);
    }
}

// One bank of each main size: the map, the record, the unit-state page and the context page
// as the program pass wrote them, for a table of bad-block sets.
TEST(PocketMory, SingleBankMapsRecordsAndPages) {
    const struct {
        BadSet bad;
        std::map<std::uint32_t, std::uint32_t> moved;  // logical -> physical, others their own
        std::uint32_t unit;
    } cases[] = {
        // No bad block: the identity, count 0, offset 140 = 3, the first unit.
        {{}, {}, 0},
        // Partition 7 blocks replaced in list order; the third entry goes to S6 + 2; a bad
        // reserve block that no entry uses, and a block past the layout in the list.
        {{13, 21, 23, 25, 3000}, {{13, 18}, {23, 19}, {25, 20}}, 0},
        {{13, 23, 25}, {{13, 18}, {23, 19}, {25, 20}}, 0},
        // The TOC on the next good block, a bad pair passed over, a bad first context unit.
        {{3, 7, 16}, {{3, 4}, {6, 8}, {7, 9}, {8, 10}, {9, 11}, {16, 17}}, 1},
    };
    for (std::uint32_t main : {2048u, 4096u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << main << " bad " << c.bad.size());
            Rig r(main, 1, 0, {c.bad});
            ASSERT_TRUE(r.h.host().errors().empty());
            EXPECT_FALSE(r.h.power_up());
            EXPECT_TRUE(r.h.host().miscompares().empty());
            for (std::uint32_t l = 0; l < kBankLayout; ++l) {
                const auto it = c.moved.find(l);
                std::uint32_t want = it == c.moved.end() ? l : it->second;
                // Blocks left on a block another one took, or on a bad block, get none.
                const bool lost = it == c.moved.end() &&
                                  (c.bad.count(l) || std::any_of(c.moved.begin(), c.moved.end(),
                                                                 [&](const auto& e) { return e.second == l; }));
                if (lost) want = BB_NO_BLOCK;
                EXPECT_EQ(r.Map(0, l), want) << l;
            }
            const Bytes rec = RefRecord(0, c.bad, 1, c.unit, 4096);
            EXPECT_EQ(Bytes(r.m->Context(0, 0), r.m->Context(0, 0) + 2012), rec);
            ASSERT_TRUE(r.h.program());
            harness::ExpectPlacementSound(r.h);
            const std::uint32_t spare = main / 32;
            EXPECT_EQ(harness::Written(r.h, 0, 0, 126), RefUnitPage(rec, main, spare));
            EXPECT_EQ(harness::Written(r.h, 0, 16 + c.unit, 0), RefContextPage(rec, main, spare));
            if (c.unit) {
                EXPECT_TRUE(harness::Written(r.h, 0, 16, 0).empty());
            }
            // A data block on its block page for page.
            harness::ExpectHolds(r.h, 0, c.moved.count(23) ? c.moved.at(23) : 23, 23);
        }
    }
}

// A single bank whose partition 7 runs to the device's end: a bad block in each half goes to
// the reserve block of its place in the list (the lookup is by the block's number in the bank).
TEST(PocketMory, ReplacementsInBothHalvesOfOneBank) {
    Part wide7[7];
    std::copy(kLayout, kLayout + 7, wide7);
    wide7[6] = {22, 4095, 4074};
    Rig r(2048, 1, 0, {{25, 3000, 4095}}, false, wide7);
    ASSERT_TRUE(r.h.host().errors().empty());
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.h.host().miscompares().empty());
    EXPECT_EQ(r.Map(0, 25), 18u);
    EXPECT_EQ(r.Map(0, 3000), 19u);
    EXPECT_EQ(r.Map(0, 4095), 20u);
    EXPECT_EQ(r.Map(0, 2999), 2999u);
    EXPECT_EQ(Bytes(r.m->Context(0, 0) + 152, r.m->Context(0, 0) + 158),
              (Bytes{25, 0, 0xB8, 0x0B, 0xFF, 0x0F}));
}

// Two-plane units: the unit table counts S7 / 2, the bad count halved at 150.
TEST(PocketMory, TwoPlaneUnits) {
    const BadSet bad = {13, 24};
    Rig r(2048, 1, 0x00010000, {bad});
    ASSERT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(r.m->UnitWidth(), 2u);
    EXPECT_FALSE(r.h.power_up());
    EXPECT_EQ(Bytes(r.m->Context(0, 0), r.m->Context(0, 0) + 2012), RefRecord(0, bad, 2, 0, 4096));
    EXPECT_EQ(r.Map(0, 24), 19u);
}

// Two and four banks: each bank's own blocks, its own record and pages.
TEST(PocketMory, BanksKeepTheirOwnBlocks) {
    const struct {
        std::uint32_t banks, o1;
    } cases[] = {{2, 0x01000000}, {2, 0x10000000}, {4, 0x11000000}, {4, 0x31000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.o1);
        const std::uint32_t size = 4096 / c.banks;
        // Bank b has bad block 23 + b (bank-relative), socket 1 only in the last bank.
        BadSet bad0, bad1;
        for (std::uint32_t b = 0; b < c.banks; ++b) bad0.insert(size * b + 23 + b);
        bad1.insert(size * (c.banks - 1) + 13);
        Rig r(2048, c.banks, c.o1, {bad0, bad1}, c.banks == 2);
        ASSERT_TRUE(r.h.host().errors().empty());
        EXPECT_EQ(r.m->m_dwTotBankNum, c.banks);
        EXPECT_FALSE(r.h.power_up());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        for (std::uint32_t b = 0; b < c.banks; ++b) {
            const std::uint32_t lb = kBankLayout * b, pb = size * b;
            EXPECT_EQ(r.Map(0, lb + 23 + b), pb + 18) << b;
            EXPECT_EQ(r.Map(0, lb + 3), pb + 3) << b;
            EXPECT_EQ(r.Map(1, lb + 13), b + 1 == c.banks ? pb + 18 : pb + 13) << b;
            const BadSet rel = {23 + b};
            EXPECT_EQ(Bytes(r.m->Context(0, b), r.m->Context(0, b) + 2012), RefRecord(b, rel, 1, 0, size))
                << b;
        }
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
        const std::uint32_t last = c.banks - 1;
        const Bytes rec = RefRecord(last, {13}, 1, 0, size);
        EXPECT_EQ(harness::Written(r.h, 1, size * last, 126), RefUnitPage(rec, 2048, 64));
        EXPECT_EQ(harness::Written(r.h, 1, size * last + 16, 0), RefContextPage(rec, 2048, 64));
    }
}

// Sockets failed at power-up, with their lines; the other sockets keep their maps.
TEST(PocketMory, SocketFailures) {
    const struct {
        std::uint32_t banks, o1;
        BadSet bad;
        const char* line;
    } cases[] = {
        // A bank's first block.
        {2, 0x01000000, {2048}, "System block is bad, 2048 bad block in socket 4 \n"},
        // The TOC of bank 0 without room (three bad blocks, two of them more than it holds).
        {1, 0, {3, 4, 5}, "Not enough blocks in TOC on DUT1 \n"},
        // More bad blocks in partitions 4 and 7 than E6 - S6.
        {1, 0, {12, 13, 22, 23}, "Not enough blocks in VFS reserved area on DUT1 \n"},
        // A replacement that is itself bad.
        {1, 0, {19, 23, 25}, "Not enough blocks in VFS reserved area on DUT1 \n"},
        // Two bad pairs: partition 3 has no room for its four blocks.
        {1, 0, {7, 9}, "Not enough blocks in partition 3 on DUT1 \n"},
        // No good context unit with two-plane units.
        {1, 0x00010000, {16}, "System block is bad, 16 bad block in socket 4 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Rig r(2048, c.banks, c.o1, {c.bad, {}});
        ASSERT_TRUE(r.h.host().errors().empty());
        EXPECT_FALSE(r.h.power_up());
        const std::vector<std::string> lines = harness::SchemeLines(r.h);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        const std::vector<unsigned> masks = harness::ReportMasks(r.h.host());
        ASSERT_FALSE(masks.empty());
        for (unsigned mask : masks) EXPECT_EQ(mask, 1u);
        EXPECT_EQ(r.Map(1, 23), 23u);
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
    }
}

// An image page of all 0xFF outside the generated pages goes out with a null first pointer.
TEST(PocketMory, BlankImagePagesAreNotProgrammed) {
    Rig r(2048, 1, 0, {}, false);
    std::vector<std::uint8_t> img(static_cast<std::size_t>(kBankLayout) * r.h.geometry().block_bytes(), 0xFF);
    img[static_cast<std::size_t>(23) * r.h.geometry().block_bytes() + 5] = 0x12;  // block 23 page 0
    r.h.set_image(img);
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(harness::Deliver(r.h, 23, 1).null[0]);
    EXPECT_FALSE(harness::Deliver(r.h, 23, 0).null[0]);
    const harness::Delivery unit = harness::Deliver(r.h, 0, 126);
    EXPECT_EQ(unit.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) EXPECT_FALSE(unit.null[s]);
    ASSERT_TRUE(r.h.program());
    EXPECT_EQ(harness::WrittenBlocks(r.h, 0), (std::set<std::uint32_t>{0, 16, 23}));
}

// Devices and settings the format cannot serve: refused in Initialize, nothing allocated,
// selected or programmed, every active socket failed after the power-up.
TEST(PocketMory, Refusals) {
    Part longP5[7], wide6[7], backwards[7], long7[7];
    std::copy(kLayout, kLayout + 7, long7);
    long7[6].end = 1100;
    std::copy(kLayout, kLayout + 7, longP5);
    longP5[4].end = 20;  // partition 5 of 5 blocks: more than four units
    longP5[5] = {21, 21, 0};
    std::copy(kLayout, kLayout + 7, wide6);
    wide6[5] = {18, 820, 0};  // partition 6 of 803 blocks
    wide6[6] = {821, 831, 8};
    std::copy(kLayout, kLayout + 7, backwards);
    backwards[2].start = 5;  // partition 3 starting inside partition 2
    const Geometry small = harness::SmallDevice(4096, 80, 32);
    Geometry fewPages = Large(2048, 1);
    fewPages.pages_per_block = 64;
    const struct {
        Geometry g;
        const Part* parts;
        std::uint32_t o1;
        std::uint32_t code;
        const char* text;  // the start of the reason
    } cases[] = {
        {small, kLayout, 0, 552, "PocketMory pages need 2048 + 64 or 4096 + 104 bytes"},
        {fewPages, kLayout, 0, 552, "PocketMory pages need 2048 + 64 or 4096 + 104 bytes"},
        {Large(2048, 1), longP5, 0, 553, "Invalid setting for \"PocketMory 5 End\""},
        {Large(2048, 1), wide6, 0, 553, "Invalid setting for \"PocketMory 6 End\""},
        {Large(2048, 1), backwards, 0, 553, "Invalid setting for \"PocketMory 3 Start\""},
        // Four banks of 1024 blocks cannot hold a layout ending at block 1100.
        {Large(2048, 1), long7, 0x11000000, 553, "Invalid setting for \"PocketMory 7 End\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        h.set_random_image(3, std::min<std::uint32_t>(c.g.image_blocks, 8));
        SetLayout(h, c.parts, c.o1);
        h.construct_by_id(0x6f);
        const std::size_t before = h.host().live_blocks();
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors().front().code, c.code);
        EXPECT_EQ(h.host().errors().front().text.rfind(c.text, 0), 0u) << h.host().errors().front().text;
        EXPECT_EQ(h.host().errors().front().file, "..\\BBMgr_SAM_PocketMory.cpp");
        // The framework's lists only.
        EXPECT_LE(h.host().live_blocks(), before + 4);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        h.power_up();
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
        const std::vector<std::string> lines = harness::SchemeLines(h);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), h.host().errors().front().text + " on Skt1");
        h.program();
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
    }
    // A missing setting and refused host memory refuse the scheme the same way.
    {
        SchemeHarness h(Large(2048, 1));
        h.ensure_image();
        SetLayout(h, kLayout, 0);
        h.host().remove_param("PocketMory 6 Option");
        h.construct_by_id(0x6f);
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors().front().code, 553u);
        EXPECT_EQ(h.host().errors().front().text, "Missing parameter: PocketMory 6 Option");
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
    }
    {
        SchemeHarness h(Large(2048, 1));
        h.ensure_image();
        SetLayout(h, kLayout, 0);
        h.construct_by_id(0x6f);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 6);
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors().back().text, "memory not available");
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
    }
}
