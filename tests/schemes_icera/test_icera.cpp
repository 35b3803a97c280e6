// "BBM ICERA" through the scheme harness: the header checksum and the fragment code against the
// format's examples and code written here from their definitions; the layout (header copies,
// boot-code copies, spare blocks, FS partitions and their rooms) and the header and bitmap
// pages of every socket against an independent computation; the power-up checks; a header bad
// block allowed; the 2048 + 64 page with its four codes in the last fragment; the refused
// settings; and the bitmaps read back from the pages as programmed.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_ICERA.h"
#include "EccGen.h"
#include "SchemeTestUtil.h"
#include "SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
using Bad4 = std::array<BadSet, 4>;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_ICERA.cpp";

// ---- The codes, from their definitions.

// Each whole group d0 d1 d2 d3 adds d0 x 2^8 + d1 x 2^16 + d2; the sum folded by OR of its
// halves while it has more than 16 bits; its complement.
std::uint32_t RefChecksum(const Bytes& d) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i + 4 <= d.size(); i += 4)
        sum = (sum + 256u * d[i] + 65536u * d[i + 1] + d[i + 2]) & 0xFFFFFFFFu;
    while (sum > 0xFFFF) sum = (sum % 65536) | (sum / 65536);
    return static_cast<std::uint32_t>(~sum);
}

// The fragment code bit by bit.
unsigned RefEcc(const std::uint8_t* d, std::size_t n) {
    unsigned x[8] = {}, p = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned ones = 0;
        for (unsigned b = 0; b < 8; ++b) {
            x[b] ^= d[i] >> b & 1u;
            ones += d[i] >> b & 1u;
        }
        if (ones % 2) p ^= static_cast<unsigned>(i);
    }
    const unsigned e0 = x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[7], e1 = x[1] ^ x[3] ^ x[4] ^ x[7];
    const unsigned e2 = x[0] ^ x[1] ^ x[2] ^ x[4] ^ x[6], e3 = x[0] ^ x[2] ^ x[3] ^ x[5];
    return e0 + 2 * e1 + 4 * e2 + 8 * e3 + 16 * p;
}

// Each 528-byte fragment's code at main + 8 + 16f, computed in order over the page with the
// code's own two bytes 0.
void RefCodes(Bytes& page, std::uint32_t main) {
    for (std::size_t f = 0; f < page.size() / 528; ++f) {
        const std::size_t at = main + 8 + 16 * f;
        page[at] = page[at + 1] = 0;
        const unsigned e = RefEcc(page.data() + 528 * f, 528);
        page[at] = static_cast<std::uint8_t>(e);
        page[at + 1] = static_cast<std::uint8_t>(e >> 8);
    }
}

// ---- The layout.

// The (k+1)-th good block from `from`.
std::uint32_t Good(const BadSet& bad, std::uint32_t from, std::uint32_t k) {
    for (std::uint32_t b = from;; ++b)
        if (!bad.count(b) && k-- == 0) return b;
}

struct Part {
    std::uint32_t start, blocks;
};
struct Layout {
    std::uint32_t n = 4, b = 1, q = 4, f = 16;
    std::vector<Part> parts;
    // Physical block of logical block l, or nothing for the blocks not programmed.
    std::uint32_t Block(const BadSet& bad, std::uint32_t l) const {
        if (l < n) return l;
        if (l < n + b * q) return Good(bad, n, l - n);
        for (const Part& p : parts)
            if (l >= p.start && l < p.start + p.blocks) return Good(bad, p.start, l - p.start);
        return BB_NO_BLOCK;
    }
};

void Le32(Bytes& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Header copy `block`'s page 0 on a socket: the image's page with the fields, the checksum and
// the codes.
Bytes HeaderPage(const Bytes& image, std::uint32_t dev_blocks, std::uint32_t block,
                 const BadSet& bad, const Layout& l, std::uint32_t main) {
    Bytes p = image;
    Le32(p, 16, dev_blocks);
    Le32(p, 20, block);
    for (std::uint32_t k = 0; k < 4; ++k) Le32(p, 24 + 4 * k, Good(bad, l.n, k * l.b));
    Le32(p, 0, RefChecksum(Bytes(p.begin() + 4, p.begin() + 60)));
    RefCodes(p, main);
    return p;
}

// Page 1: a bit per listed bad block in the main area (0 elsewhere), a spare area of 0xFF, the
// codes.
Bytes BitmapPage(const BadSet& bad, std::uint32_t main, std::uint32_t page_bytes) {
    Bytes p(page_bytes, 0xFF);
    std::fill(p.begin(), p.begin() + main, 0);
    for (std::uint32_t b : bad) p[b / 8] = static_cast<std::uint8_t>(p[b / 8] | (1u << (b % 8)));
    RefCodes(p, main);
    return p;
}

Geometry Device(std::uint32_t blocks = 1024, std::uint32_t pages = 2) {
    return harness::SmallDevice(blocks, 80, pages);
}

struct Rig {
    explicit Rig(const Geometry& g, const Bad4& b = {},
                 const std::vector<std::pair<const char*, std::uint32_t>>& settings = {})
        : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(21, g.image_blocks);
        for (const auto& s : settings) h.host().set_param(s.first, s.second);
        m = h.construct_by_id(0x98);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
    }
    BBMgr_ICERA* icera() { return static_cast<BBMgr_ICERA*>(m); }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
};

// Every socket's programmed pages against the layout: header pages 0 and 1 generated, every
// other page the image's, nothing outside the layout; the shared checker.
void ExpectLayout(SchemeHarness& h, const Bad4& bad, const Layout& l) {
    const Geometry& g = h.geometry();
    const std::uint32_t count = h.scheme()->NumBlocksProgGet();
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        std::size_t pages = 0;
        for (std::uint32_t b = 0; b < count; ++b) {
            const std::uint32_t want = l.Block(bad[s], b);
            if (want == BB_NO_BLOCK) continue;
            ASSERT_EQ(h.translation()[b][s], want) << "logical " << b;
            pages += g.pages_per_block;
        }
        ASSERT_EQ(h.device(s).pages.size(), pages);
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(h, w.logical, w.page);
            if (w.logical < l.n && w.page == 0)
                want = HeaderPage(harness::ImagePageBytes(h, w.logical, 0), g.dev_blocks, w.logical,
                                  bad[s], l, g.main_bytes());
            if (w.logical < l.n && w.page == 1)
                want = BitmapPage(bad[s], g.main_bytes(), g.page_bytes());
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace

TEST(IceraCodes, ChecksumAndFragmentCode) {
    EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(Bytes(56, 0).data(), 56), 0xFFFFFFFFu);
    Bytes abc(56, 0);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(abc.data(), 56), 0xFFFF9E9Cu);
    Bytes zero(528, 0), ones(528, 0xFF), b0 = zero, b1 = zero, top = zero;
    b0[0] = 0x01;
    b1[1] = 0x01;
    top[0] = 0x80;
    const std::pair<const Bytes*, unsigned> ex[] = {
        {&zero, 0}, {&ones, 0}, {&b0, 0x000D}, {&b1, 0x001D}, {&top, 0x0003}};
    for (const auto& e : ex) EXPECT_EQ(mphalnand_ECCCalculate(e.first->data(), 528), e.second);
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i) {
        Bytes d(528);
        for (auto& v : d) v = static_cast<std::uint8_t>(rng() % (i % 3 ? 256 : 2));
        ASSERT_EQ(mphalnand_ECCCalculate(d.data(), 528), RefEcc(d.data(), 528));
        ASSERT_EQ(BBMgr_ICERA::CalculateChecksumI4(d.data(), 56),
                  RefChecksum(Bytes(d.begin(), d.begin() + 56)));
    }
}

// The defaults (4 header copies, 4 boot-code copies of 1 block, FS from 16): spare blocks 8 to
// 15 and nothing else out of the selection; one FS partition 16 to 943 with room for 80 bad
// blocks. Bad block 5 moves boot copy 1 to 6 on its socket and the header names 4, 6, 7, 8
// there; bad blocks in the FS partition shift it. Every page against the layout.
TEST(IceraScheme, DefaultsLayoutAndPages) {
    const Bad4 bad = {{BadSet{}, BadSet{5}, BadSet{20, 21, 500}, BadSet{9, 943, 1000}}};
    Rig r(Device(), bad);
    BBMgr_ICERA* ic = r.icera();
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(ic->m_dwBootSpareBlks, 8u);
    EXPECT_EQ(ic->m_dwFSPartStart[0], 16u);
    EXPECT_EQ(ic->m_dwFSPartBlocks[0], 944u - 16);
    EXPECT_EQ(ic->m_dwFSPartMaxBB[0], 80u);
    for (std::uint32_t b = 0; b < 1024; ++b)
        ASSERT_EQ(r.h.host().selected(BLOCK_SELECT_PROG, b), b < 8 || b >= 16) << b;
    EXPECT_EQ(r.h.host().commits(), 1u);
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.h.host().miscompares().empty());
    ASSERT_TRUE(r.h.program());
    Layout l;
    l.parts = {{16, 928}};
    ExpectLayout(r.h, bad, l);
    const Bytes h1 = harness::Written(r.h, 1, 0, 0);
    EXPECT_EQ(Bytes(h1.begin() + 24, h1.begin() + 40),
              (Bytes{4, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_FALSE(r.m->BBMDisturbBlankCheck());
    EXPECT_EQ(r.m->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(r.m->BB_TableGetNumPages(), 4);
}

// Settings: header copies, boot-code size and copies, FS start, three FS partitions with a room
// each up to the next; a start setting not above the previous one or past the blocks is
// ignored, as is any start after an unused partition; a block count of 0 keeps the rest.
TEST(IceraScheme, PartitionsFromSettings) {
    const std::vector<std::pair<const char*, std::uint32_t>> set = {
        {"ICERA: Header Copies", 3},
        {"ICERA: Boot Code Blocks", 2},
        {"ICERA: Boot Code Copies", 3},
        {"ICERA: Filesystem Start Block", 20},
        {"ICERA: Filesystem 1st Partition Blocks", 90},
        {"ICERA: Filesystem 2nd Partition Start Block", 200},
        {"ICERA: Filesystem 2nd Partition Blocks", 50},
        {"ICERA: Filesystem 3rd Partition Start Block", 600},
        {"ICERA: Filesystem 3rd Partition Blocks", 0},
        {"ICERA: Filesystem 4th Partition Start Block", 500},  // not above 600: ignored
        {"ICERA: Filesystem 5th Partition Start Block", 700},  // after an unused one: ignored
    };
    const Bad4 bad = {{BadSet{10, 11}, BadSet{150, 250}, BadSet{25, 601, 700}, BadSet{}}};
    Rig r(Device(), bad, set);
    BBMgr_ICERA* ic = r.icera();
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(ic->m_dwBootSpareBlks, 20u - 9);
    const std::uint32_t start[] = {20, 200, 600, 944, 944}, blocks[] = {90, 50, 344, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ic->m_dwFSPartStart[i], start[i]) << i;
        EXPECT_EQ(ic->m_dwFSPartBlocks[i], blocks[i]) << i;
    }
    EXPECT_EQ(ic->m_dwFSPartMaxBB[0], 200u - 110);
    EXPECT_EQ(ic->m_dwFSPartMaxBB[1], 600u - 250);
    EXPECT_EQ(ic->m_dwFSPartMaxBB[2], 80u);
    EXPECT_EQ(ic->FindFSPartition(109), 0);
    EXPECT_EQ(ic->FindFSPartition(110), -1);
    EXPECT_EQ(ic->FindFSPartition(600), 2);
    EXPECT_FALSE(r.h.power_up());
    ASSERT_TRUE(r.h.program());
    Layout l;
    l.n = 3;
    l.b = 2;
    l.q = 3;
    l.f = 20;
    l.parts = {{20, 90}, {200, 50}, {600, 344}};
    ExpectLayout(r.h, bad, l);
}

// The power-up checks, each socket's first failing one with its counts and the host's socket
// number; a host that refuses stops the checks of the later sockets.
TEST(IceraScheme, PowerUpChecks) {
    const std::vector<std::pair<const char*, std::uint32_t>> set = {
        {"ICERA: Max BB in Header Area", 1},
        {"ICERA: Filesystem 1st Partition Blocks", 100},
        {"ICERA: Filesystem 2nd Partition Start Block", 120}};
    BadSet room = harness::BadRun(100, 5);  // partition 0 (16..115) with a room of 4: 5 bad
    const Bad4 bad = {{BadSet{1, 2}, harness::BadRun(4, 9), room, BadSet{3}}};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        Rig r(Device(), bad, set);
        r.h.host().set_miscompare_answer(accept);
        r.h.host().clear_event_log();
        EXPECT_EQ(r.h.power_up(), !accept);
        Texts want = {
            "There are too many bad blocks(2) within header copy area on DUT4, only #1 BB "
            "allowed\n"};
        if (accept) {
            want.push_back(
                "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB "
                "allowed\n");
            want.push_back(
                "There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB "
                "allowed\n");
        }
        EXPECT_EQ(harness::SchemeLines(r.h), want);
        EXPECT_EQ(harness::ReportMasks(r.h.host()),
                  accept ? (std::vector<unsigned>{1, 2, 4}) : (std::vector<unsigned>{1}));
    }
}

// One header bad block allowed: bad block 2 passes power-up, the disturb blank check is on and
// block 2 gets a null page on that socket (nothing programmed there), the other copies as usual.
TEST(IceraScheme, HeaderBadBlockAllowed) {
    const Bad4 bad = {{BadSet{2}, BadSet{}, BadSet{}, BadSet{}}};
    Rig r(Device(), bad, {{"ICERA: Max BB in Header Area", 1}});
    EXPECT_TRUE(r.m->BBMDisturbBlankCheck());
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.h.host().miscompares().empty());
    for (std::uint32_t page : {0u, 1u}) {
        const harness::Delivery d = harness::Deliver(r.h, 2, page);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        EXPECT_TRUE(d.null[0]);
        EXPECT_FALSE(d.null[1]);
    }
    ASSERT_TRUE(r.h.program());
    EXPECT_EQ(harness::Written(r.h, 0, 2, 0), Bytes());
    EXPECT_EQ(harness::Written(r.h, 0, 3, 1), BitmapPage(bad[0], 512, 528));
}

// A 2048 + 64 page: four fragments, their codes at 2056, 2072, 2088 and 2104, all in the last
// fragment, which is computed over the three codes already stored.
TEST(IceraScheme, LargePageFragments) {
    Geometry g = harness::Geometry::LargePage(1024);
    const Bad4 bad = {{BadSet{6}, BadSet{}, BadSet{}, BadSet{}}};
    Rig r(g, bad);
    EXPECT_FALSE(r.h.power_up());
    const harness::Delivery d = harness::Deliver(r.h, 1, 0);
    Layout l;
    EXPECT_EQ(d.pages[0], HeaderPage(harness::ImagePageBytes(r.h, 1, 0), 1024, 1, bad[0], l, 2048));
    const harness::Delivery b = harness::Deliver(r.h, 0, 1);
    EXPECT_EQ(b.pages[0], BitmapPage(bad[0], 2048, 2112));
}

// Settings and devices the scheme refuses: as many header bad blocks allowed as copies less
// one, no header copy, an FS start inside the boot code, a bitmap larger than the main area;
// each raised once, nothing counted and every active socket failed after each power-up.
// Overlapping FS partitions raise their error and leave the partition no room, not refused.
TEST(IceraScheme, RefusedAndOverlappingSettings) {
    struct Case {
        const char* what;
        Geometry g;
        std::vector<std::pair<const char*, std::uint32_t>> set;
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"3 allowed of 4",
         Device(),
         {{"ICERA: Max BB in Header Area", 3}},
         553,
         "Too many BB allowed in header area!"},
        {"no header copy",
         Device(),
         {{"ICERA: Header Copies", 0}},
         553,
         "Too many BB allowed in header area!"},
        {"FS start in the boot code",
         Device(),
         {{"ICERA: Filesystem Start Block", 7}},
         553,
         "Filesystem start block error"},
        {"8192 blocks",
         Device(8192),
         {},
         552,
         "Bad-block bitmap of 8192 blocks does not fit 512 main bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        for (const auto& s : c.set) h.host().set_param(s.first, s.second);
        ASSERT_NE(h.construct_by_id(0x98), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, c.code, kFile, c.text);
        skiptest::ExpectRefused(h, c.text);
    }
    Rig r(Device(), {},
          {{"ICERA: Filesystem 1st Partition Blocks", 100},
           {"ICERA: Filesystem 2nd Partition Start Block", 110}});
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    skiptest::ExpectError(r.h.host(), 0, 553, kFile, "FS partition settings overlapped!");
    EXPECT_EQ(r.icera()->m_dwFSPartMaxBB[0], 0u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 944u);
}

// The read-back: the bitmap pages as the devices hold them, handed back as read words, give
// each socket's bad blocks in the table; the table counts only when the last copy read clean; a
// broken code ends the read-back with its lines.
TEST(IceraScheme, BitmapReadBack) {
    const Bad4 bad = {{BadSet{9, 700}, BadSet{}, BadSet{16, 17}, BadSet{1000, 1023}}};
    Rig r(Device(), bad);
    EXPECT_FALSE(r.h.power_up());
    std::array<Bytes, 4> pages;
    std::array<std::vector<u16>, 4> words;
    u16* bufs[4];
    for (unsigned s = 0; s < 4; ++s) {
        pages[s] = BitmapPage(bad[s], 512, 528);
        words[s].assign(pages[s].begin(), pages[s].end());
        bufs[s] = words[s].data();
    }
    std::vector<u8> table(1024, 0xEE);
    EXPECT_EQ(r.m->BB_InitialHandleBBMark(), 1);
    int block = -1, page = -1;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(r.m->BB_TableQueryPage(i, block, page));
        EXPECT_EQ(block, i);
        EXPECT_EQ(page, 1);
        EXPECT_FALSE(r.m->BB_GetBadBlockInfo(table.data()));
        ASSERT_TRUE(r.m->BB_TableAnalyzeResult(i, bufs));
    }
    EXPECT_FALSE(r.m->BB_TableQueryPage(4, block, page));
    ASSERT_TRUE(r.m->BB_GetBadBlockInfo(table.data()));
    for (std::uint32_t b = 0; b < 1024; ++b) {
        unsigned want = 0;
        for (unsigned s = 0; s < 4; ++s)
            if (bad[s].count(b)) want |= 1u << s;
        ASSERT_EQ(table[b], want) << "block " << b;
    }
    // One flipped bit on socket 2's copy 3: that copy fails, the table does not count.
    EXPECT_EQ(r.m->BB_InitialHandleBBMark(), 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.m->BB_TableAnalyzeResult(i, bufs));
    words[2][100] ^= 0x04;
    r.h.plat().clear_debug();
    r.h.host().clear_event_log();
    EXPECT_FALSE(r.m->BB_TableAnalyzeResult(3, bufs));
    EXPECT_FALSE(r.m->BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(r.h.host().event_log(), Texts{"BB_TableAnalyzeResult ECC mismatch!\n"});
    ASSERT_EQ(r.h.plat().lines().size(), 3u);
    EXPECT_EQ(r.h.plat().lines()[0], "BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #3");
    EXPECT_EQ(harness::DestroyLines(r.h), (Texts{"BBMgr_ICERA: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}
