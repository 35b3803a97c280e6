// "Symbian File System" (0x51) through the scheme harness, on pages of 2048 + 64 bytes with 64
// pages per block, on an 8-bit and a 16-bit bus. Each socket's layout is given here by hand;
// the generated pages are compared with pages built here from the format's definition: the
// image page pair-swapped, the fields little-endian, the spare 0xFF with each sector's code
// (computed bit by bit below) at 16i + 2, and pair-swapped again. Then the socket failures,
// the setting checks and the refusals of devices the layout does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Symbian.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
typedef std::vector<std::uint8_t> Bytes;

const std::uint32_t kId = 0x51;
const char* const kFile = "..\\BBMgr_Symbian.cpp";
const std::uint32_t kPageBytes = 2112;
const std::uint32_t kMain = 2048;
const std::uint32_t kPages = 64;
const std::uint32_t kUnit = 1u << 17;  // the block unit of the byte addresses

struct Partitions {
    std::uint32_t start[4];
    std::uint32_t end[4];
};
// Loader blocks 0-3, unused blocks 4-7, partitions 8-15, 16-23 and 24-31 (31: the table block).
const Partitions kLayout = {{0, 8, 16, 24}, {3, 15, 23, 31}};

void SetPartitions(sim::SimHost& host, const Partitions& p) {
    for (unsigned n = 0; n < 4; ++n) {
        host.set_param("Partition " + std::to_string(n + 1) + " Start", p.start[n]);
        host.set_param("Partition " + std::to_string(n + 1) + " End", p.end[n]);
    }
}

// The scheme through the registry, its settings, Initialize.
BBMgr_Symbian* Make(SchemeHarness& h, const Partitions& p) {
    SetPartitions(h.host(), p);
    BadBlockMgr* m = h.construct_by_id(kId);
    EXPECT_TRUE(h.initialize());
    return static_cast<BBMgr_Symbian*>(m);
}

// ------------------------------------------------------------------ independent page model

// The inverted 3-byte code of 512 bytes, bit by bit: L(2k) / L(2k+1) the parity of the bits
// of the bytes whose address has bit k clear / set (k = 0..8), C0..C5 the parities of bit
// groups of the bytes' XOR; byte 0 = L0..L7, byte 1 = L8..L15, byte 2 = L16, L17, C0..C5.
std::array<std::uint8_t, 3> RefEcc(const std::uint8_t* d) {
    unsigned L[18] = {};
    unsigned x = 0;
    for (unsigned i = 0; i < 512; ++i) {
        x ^= d[i];
        for (unsigned bit = 0; bit < 8; ++bit)
            for (unsigned k = 0; k < 9; ++k) L[2 * k + ((i >> k) & 1u)] ^= (d[i] >> bit) & 1u;
    }
    auto par = [x](std::initializer_list<unsigned> bits) {
        unsigned p = 0;
        for (unsigned b : bits) p ^= (x >> b) & 1u;
        return p;
    };
    const unsigned C[6] = {par({0, 2, 4, 6}), par({1, 3, 5, 7}), par({0, 1, 4, 5}),
                           par({2, 3, 6, 7}), par({0, 1, 2, 3}), par({4, 5, 6, 7})};
    unsigned b0 = 0, b1 = 0, b2 = L[16] | L[17] << 1;
    for (unsigned j = 0; j < 8; ++j) b0 |= L[j] << j, b1 |= L[8 + j] << j;
    for (unsigned j = 0; j < 6; ++j) b2 |= C[j] << (2 + j);
    return {static_cast<std::uint8_t>(~b0), static_cast<std::uint8_t>(~b1),
            static_cast<std::uint8_t>(~b2)};
}

Bytes Swap16(Bytes p) {
    for (std::size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
    return p;
}

// A little-endian field of the working copy (the page as the target holds it).
struct Field {
    std::uint32_t offset;
    unsigned width;
    std::uint64_t value;
};

// The page the device receives for a generated page.
Bytes Served(const std::uint8_t* image, const std::vector<Field>& fields) {
    Bytes w = Swap16(Bytes(image, image + kPageBytes));
    for (const Field& f : fields)
        for (unsigned i = 0; i < f.width; ++i)
            w[f.offset + i] = static_cast<std::uint8_t>(f.value >> (8 * i));
    std::fill(w.begin() + kMain, w.end(), 0xFF);
    for (unsigned i = 0; i < 4; ++i) {
        const std::array<std::uint8_t, 3> e = RefEcc(&w[512 * i]);
        std::copy(e.begin(), e.end(), w.begin() + kMain + 16 * i + 2);
    }
    return Swap16(w);
}

// Stores v so that the working copy holds it little-endian at off: the image holds the pairs
// exchanged.
void PutWorking32(std::uint8_t* page, std::uint32_t off, std::uint32_t v) {
    page[off] = static_cast<std::uint8_t>(v >> 8);
    page[off + 1] = static_cast<std::uint8_t>(v);
    page[off + 2] = static_cast<std::uint8_t>(v >> 24);
    page[off + 3] = static_cast<std::uint8_t>(v >> 16);
}

// ------------------------------------------------------------------ the layout cases

// Logical blocks first..last on physical blocks phys, phys + 1, ...
struct Segment {
    std::uint32_t first, last, phys;
};

struct SocketCase {
    const char* what;
    std::vector<std::uint32_t> bad;  // blocks below 2000, plus `last_bad`
    bool last_bad;                   // block N - 1 bad too
    std::vector<Segment> map;        // blocks 0 to E4
    std::uint32_t i4, i5, i6, i7;    // the information record (I8 = I7 + 1, I9 = info - 1)
    std::vector<std::pair<std::uint16_t, std::uint16_t>> entries;
};

// Worked by hand from the layout rules on kLayout.
const SocketCase kCases[4] = {
    {"no bad blocks: every block its own, an empty table on block 31, information on N - 1",
     {}, false, {{0, 3, 0}, {8, 31, 8}}, 16, 23, 24, 31, {}},
    {"bad block 10 in partition 2 shifts partitions 2 to 4 and the table by one",
     {10}, false, {{0, 3, 0}, {8, 9, 8}, {10, 31, 11}}, 17, 24, 25, 32, {}},
    {"bad 6 in the unused gap and 28 in partition 4: 28 is replaced by 31, the table goes on 32",
     {6, 28}, false, {{0, 3, 0}, {8, 27, 8}, {28, 28, 31}, {29, 30, 29}, {31, 31, 32}}, 16, 23,
     24, 32, {{28, 31}}},
    {"bad 26 in partition 4, 31 among the replacements, and the last block",
     {26, 31}, true, {{0, 3, 0}, {8, 25, 8}, {26, 26, 32}, {27, 30, 27}, {31, 31, 33}}, 16, 23,
     24, 33, {{26, 32}, {31, 0}}},
};

// Socket s's block for logical l (BB_NO_BLOCK outside the layout).
std::uint32_t Phys(const SocketCase& c, std::uint32_t N, std::uint32_t l) {
    if (l == N - 1) return c.last_bad ? N - 2 : N - 1;
    for (const Segment& g : c.map)
        if (l >= g.first && l <= g.last) return g.phys + (l - g.first);
    return BB_NO_BLOCK;
}

struct Pointer {
    std::uint32_t block;   // loader block
    std::uint32_t slot;    // field offset
    std::uint32_t target;  // block it points into
    std::uint32_t offset;  // byte inside that block
};

// The value of a pointer from `block` to byte `offset` of block `target`, relative to byte
// 2048 of its own block, modulo 2^32.
std::uint32_t Rel(std::uint32_t block, std::uint32_t target, std::uint32_t offset) {
    return target * kUnit + offset - block * kUnit - 2048u;
}

// Pointers into each kind of block; N - 1 is the information block.
std::vector<Pointer> Pointers(std::uint32_t N) {
    return {
        {0, 256, 2, 0x100},    {0, 288, 16, 0x40},   {0, 320, 26, 0x1FFFF},
        {0, 352, 0, 0},        {0, 384, N - 1, 0},   // slot 352 is set to 0xFFFFFFFF below
        {1, 256, 5000, 0},     {1, 288, 5, 0},       {1, 320, 31, 8},
        {1, 352, 12, 0x800},   {1, 384, 1000, 0},    {2, 256, 30, 0x10},
        {2, 288, 0, 0},        {2, 320, 28, 0},      {2, 352, 15, 1},
        {2, 384, 0, 0},        {3, 256, 23, kUnit - 4}, {3, 288, 24, 0},
        {3, 320, 9, 0},        {3, 352, 0, 0},       {3, 384, 2, 0},
    };
}
// Unused slots: 0xFFFFFFFF, which points back into its own block.
bool Unused(const Pointer& p) {
    return (p.block == 0 && p.slot == 352) || (p.block == 2 && p.slot == 384) ||
           (p.block == 3 && p.slot == 352);
}

std::uint32_t Lcg(std::uint32_t& x) {
    x = x * 1103515245u + 12345u;
    return (x >> 16) & 0xFF;
}

// The image: random main areas (erased spares) on the blocks the layout places, pointers in
// page 1 of the loader blocks, and the information page's sectors 2 and 3 set to the code's
// worked examples: all 0xFF, and all 0x00 but bit 0 of the sector's first byte (as the
// working copy holds them).
void FillImage(SchemeHarness& h, std::uint32_t N) {
    h.ensure_image();
    Bytes& img = h.host().image_buffer();
    std::uint32_t x = 7;
    std::vector<std::uint32_t> blocks;
    for (std::uint32_t l = 0; l <= 31; ++l) blocks.push_back(l);
    blocks.push_back(N - 1);
    for (std::uint32_t l : blocks)
        for (std::uint32_t p = 0; p < kPages; ++p) {
            std::uint8_t* page = &img[(static_cast<std::size_t>(l) * kPages + p) * kPageBytes];
            for (std::uint32_t i = 0; i < kMain; ++i) page[i] = static_cast<std::uint8_t>(Lcg(x));
        }
    for (const Pointer& p : Pointers(N)) {
        std::uint8_t* page = &img[(static_cast<std::size_t>(p.block) * kPages + 1) * kPageBytes];
        PutWorking32(page, p.slot, Unused(p) ? 0xFFFFFFFFu : Rel(p.block, p.target, p.offset));
    }
    std::uint8_t* info = &img[static_cast<std::size_t>(N - 1) * kPages * kPageBytes];
    std::fill(info + 1024, info + 1536, 0xFF);
    std::fill(info + 1536, info + 2048, 0x00);
    info[1537] = 0x01;  // working byte 1536
}

const std::uint8_t* ImagePage(const SchemeHarness& h, std::uint32_t l, std::uint32_t p) {
    return h.image().data() + (static_cast<std::size_t>(l) * kPages + p) * kPageBytes;
}

// The generated page of logical block l, page p, on socket case c; empty for an image page.
Bytes ExpectedGenerated(const SchemeHarness& h, const SocketCase& c, std::uint32_t N,
                        std::uint32_t l, std::uint32_t p) {
    std::vector<Field> f;
    if (l < 4 && p == 1) {
        for (const Pointer& q : Pointers(N)) {
            if (q.block != l || Unused(q)) continue;  // unused slots stay 0xFFFFFFFF
            const std::uint32_t to = Phys(c, N, q.target);
            // Past the device or into a block the layout leaves out: unchanged.
            f.push_back({q.slot, 4,
                         to == BB_NO_BLOCK || q.target >= N ? Rel(l, q.target, q.offset)
                                                            : Rel(l, to, q.offset)});
        }
        if (l == 0) f.push_back({16, 4, Phys(c, N, 16)});
    } else if (l == 31 && p == 0) {
        f.push_back({10, 2, c.entries.size()});
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            f.push_back({static_cast<std::uint32_t>(12 + 4 * i), 2, c.entries[i].first});
            f.push_back({static_cast<std::uint32_t>(14 + 4 * i), 2, c.entries[i].second});
        }
    } else if (l == N - 1 && p == 0) {
        const std::uint64_t info = Phys(c, N, N - 1), i8 = c.i7 + 1, i9 = info - 1;
        f = {{12, 4, c.i6},
             {20, 4, c.i4},
             {24, 4, c.i5 - c.i4 + 1},
             {36, 4, c.i5 + 1},
             {40, 4, info - c.i5 - 1},
             {536, 8, std::uint64_t(c.i4) * kUnit},
             {544, 8, std::uint64_t(c.i5 - c.i4 + 1) * kUnit},
             {568, 8, std::uint64_t(c.i6) * kUnit},
             {576, 8, std::uint64_t(c.i7 - c.i6 + 1) * kUnit},
             {600, 8, std::uint64_t(c.i7 + 1) * kUnit},
             {608, 8, (i9 - i8 + 1) * kUnit}};
    } else {
        return {};
    }
    return Served(ImagePage(h, l, p), f);
}

std::string Hex(const std::uint8_t* p, unsigned n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// One job on four sockets, one case each: the blocks each socket received, page by page, the
// selection, the counts and the checker.
void RunLayout(const Geometry& g) {
    const std::uint32_t N = g.dev_blocks;
    SchemeHarness h(g);
    for (unsigned s = 0; s < 4; ++s) {
        std::vector<std::uint32_t> bad = kCases[s].bad;
        if (kCases[s].last_bad) bad.push_back(N - 1);
        h.set_bad_blocks(s, bad);
    }
    BBMgr_Symbian* m = Make(h, kLayout);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
    EXPECT_EQ(m->NumBlocksProgGet(), N);
    EXPECT_EQ(m->NumBlocksReadGet(), 31u);

    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    const std::vector<std::string>& dbg = h.plat().lines();
    for (const char* line : {"PIBRBA = 31", "PIBRBA = 32", "PIBRBA = 33"})
        EXPECT_NE(std::find(dbg.begin(), dbg.end(), line), dbg.end()) << line;

    // Blocks 0-3, 31 and N - 1 in the selection, 4-7 and 32 to N - 2 out; one commit.
    EXPECT_EQ(h.host().commits(), 1u);
    for (std::uint32_t b : {0u, 3u, 8u, 30u, 31u, N - 1}) EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, b)) << b;
    for (std::uint32_t b : {4u, 7u, 32u, 1000u, N - 2}) EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, b)) << b;

    FillImage(h, N);
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    harness::ExpectPlacementSound(h);

    std::vector<std::uint32_t> laid;
    for (std::uint32_t l = 0; l <= 31; ++l)
        if (l < 4 || l >= 8) laid.push_back(l);
    laid.push_back(N - 1);
    for (unsigned s = 0; s < 4; ++s) {
        const SocketCase& c = kCases[s];
        SCOPED_TRACE(c.what);
        std::set<std::uint32_t> blocks;
        for (std::uint32_t l : laid) {
            const std::uint32_t to = Phys(c, N, l);
            ASSERT_EQ(h.translation()[l][s], to) << "logical " << l;
            blocks.insert(to);
            for (std::uint32_t p = 0; p < kPages; ++p) {
                const harness::WrittenPage* w = h.device(s).page(to, p);
                ASSERT_NE(w, nullptr) << "logical " << l << " page " << p;
                EXPECT_EQ(w->logical, l);
                const Bytes gen = ExpectedGenerated(h, c, N, l, p);
                const std::uint8_t* want = gen.empty() ? ImagePage(h, l, p) : gen.data();
                ASSERT_EQ(w->bytes.size(), kPageBytes);
                EXPECT_TRUE(std::equal(w->bytes.begin(), w->bytes.end(), want))
                    << "logical " << l << " page " << p;
            }
        }
        // Nothing else: not the unused blocks, not the blocks above the table.
        EXPECT_EQ(harness::WrittenBlocks(h, s), blocks);

        // The sector code's worked examples, served pair-swapped: sector 2 (all 0xFF) gives
        // FF FF FF, sector 3 (a single one bit at byte 0) AA AA AA.
        const std::uint8_t* info = h.device(s).page(Phys(c, N, N - 1), 0)->bytes.data();
        EXPECT_EQ(Hex(info + kMain + 32, 6), "FF FF FF FF FF FF");
        EXPECT_EQ(Hex(info + kMain + 48, 6), "FF FF AA AA FF AA");
    }
    // Two fields as bytes, pair-swapped: socket 0's I6 = 24 at 12, socket 2's table count and
    // its entry {28, 31}; the table page's bytes 0 to 9 are the image's.
    EXPECT_EQ(Hex(h.device(0).page(N - 1, 0)->bytes.data() + 12, 4), "00 18 00 00");
    const std::uint8_t* table = h.device(2).page(32, 0)->bytes.data();
    EXPECT_EQ(Hex(table + 10, 6), "00 01 00 1C 00 1F");
    EXPECT_EQ(Hex(table, 10), Hex(ImagePage(h, 31, 0), 10));

    // Blocks outside the layout: no block, and a debug line.
    h.plat().clear_debug();
    u32 phys[4];
    for (std::uint32_t l : {5u, 32u, N - 2}) {
        m->BlockNumTranslate(l, phys);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BB_NO_BLOCK) << l;
    }
    EXPECT_EQ(h.plat().lines(), (std::vector<std::string>{"invalid block: 5", "invalid block: 32",
                                                          "invalid block: " + std::to_string(N - 2)}));

    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Symbian: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

TEST(Symbian, LayoutAndPages2048Blocks8Bit) { RunLayout(Geometry::LargePage(2048)); }
TEST(Symbian, LayoutAndPages4096Blocks16Bit) { RunLayout(Geometry::Wide16(4096)); }

// ------------------------------------------------------------------ socket failures

// Socket s's blocks for these logical blocks.
std::vector<std::uint32_t> Blocks(BadBlockMgr* m, unsigned s, std::initializer_list<std::uint32_t> l) {
    std::vector<std::uint32_t> v;
    for (std::uint32_t b : l) {
        u32 phys[4];
        m->BlockNumTranslate(b, phys);
        v.push_back(phys[s]);
    }
    return v;
}

// The last `n` event-log lines.
std::vector<std::string> LastLines(const sim::SimHost& host, std::size_t n) {
    const std::vector<std::string>& log = host.event_log();
    return std::vector<std::string>(log.end() - std::min(n, log.size()), log.end());
}

// A bad loader block fails its socket, once per such block, after the framework's own check;
// the other sockets are laid out.
TEST(Symbian, BadLoaderBlocksFailTheirSockets) {
    SchemeHarness h(Geometry::LargePage(2048));
    h.set_bad_blocks(1, {1, 2});
    h.set_bad_blocks(3, {0});
    BBMgr_Symbian* m = Make(h, kLayout);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(LastLines(h.host(), 4),
              (std::vector<std::string>{"Block 0 is bad on Skt1",
                                        "XLoader block are bad in socket 3 \n",
                                        "XLoader block are bad in socket 3 \n",
                                        "XLoader block are bad in socket 1 \n"}));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{8, 2, 2, 8}));
    EXPECT_EQ(Blocks(m, 0, {0, 8, 31, 2047}), (std::vector<std::uint32_t>{0, 8, 31, 2047}));
}

// The host refuses failures: the notification answers true, the refused sockets get no block
// (nothing of an earlier scan either), the others are laid out as usual, and the selection is
// still set and committed. A socket the framework failed still gets the loader check.
TEST(Symbian, RefusedFailureLaysOutOnlyTheOtherSockets) {
    SchemeHarness h(Geometry::LargePage(2048));
    BBMgr_Symbian* m = Make(h, kLayout);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(Blocks(m, 1, {8, 31}), (std::vector<std::uint32_t>{8, 31}));
    h.set_bad_blocks(2, {3});
    h.set_bad_blocks(3, {0});
    h.host().set_miscompare_answer(false);
    h.host().clear_miscompares();
    EXPECT_TRUE(h.power_up());
    EXPECT_EQ(LastLines(h.host(), 3),
              (std::vector<std::string>{"Block 0 is bad on Skt1",
                                        "XLoader block are bad in socket 2 \n",
                                        "XLoader block are bad in socket 1 \n"}));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{8, 4, 8}));
    EXPECT_EQ(h.host().commits(), 2u);
    EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 5));
    EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 2047));
    for (unsigned s : {2u, 3u})
        EXPECT_EQ(Blocks(m, s, {0, 8, 31, 2047}), std::vector<std::uint32_t>(4, BB_NO_BLOCK));
    for (unsigned s : {0u, 1u})
        EXPECT_EQ(Blocks(m, s, {0, 8, 31, 2047}), (std::vector<std::uint32_t>{0, 8, 31, 2047}));
}

// Bad blocks that push the table block onto or past the information block leave the socket
// no room: it fails with the family's text and gets no block at all; one block less fits.
TEST(Symbian, SocketsWithoutRoomFail) {
    SchemeHarness h(Geometry::LargePage(2048));
    h.set_bad_blocks(0, {10});        // table on 2046, information on 2047
    h.set_bad_blocks(1, {10, 12});    // the table would need 2047
    h.set_bad_blocks(2, {10, 2047});  // information on 2046, the table would need it
    h.set_bad_blocks(3, {30});        // 30 replaced by 2045, table on 2046
    BBMgr_Symbian* m = Make(h, {{0, 8, 16, 24}, {3, 15, 23, 2045}});
    ASSERT_TRUE(h.host().errors().empty());
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(LastLines(h.host(), 2),
              (std::vector<std::string>{"too many bad block, 2 bad block in socket 3 \n",
                                        "too many bad block, 2 bad block in socket 2 \n"}));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{2, 4}));
    EXPECT_EQ(Blocks(m, 0, {10, 2044, 2045, 2047}),
              (std::vector<std::uint32_t>{11, 2045, 2046, 2047}));
    EXPECT_EQ(Blocks(m, 3, {29, 30, 2045, 2047}),
              (std::vector<std::uint32_t>{29, 2045, 2046, 2047}));
    for (unsigned s : {1u, 2u})
        EXPECT_EQ(Blocks(m, s, {0, 8, 2045, 2047}), std::vector<std::uint32_t>(4, BB_NO_BLOCK));
}

// The record holds 127 entries (520 bytes, full); a socket that needs 128 fails before
// anything is written past it.
TEST(Symbian, TableRecordHolds127Entries) {
    Geometry g = Geometry::LargePage(2048);
    g.max_bad_blocks = 200;
    SchemeHarness h(g);
    std::vector<std::uint32_t> bad;
    for (std::uint32_t j = 0; j < 128; ++j) bad.push_back(25 + 2 * j);  // in partition 4
    h.set_bad_blocks(1, bad);
    bad.pop_back();
    h.set_bad_blocks(0, bad);
    BBMgr_Symbian* m = Make(h, {{0, 8, 16, 24}, {3, 15, 23, 400}});
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(LastLines(h.host(), 1),
              (std::vector<std::string>{"too many bad block, 128 bad block in socket 3 \n"}));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{2}));
    EXPECT_EQ(Blocks(m, 1, {0, 400}), std::vector<std::uint32_t>(2, BB_NO_BLOCK));

    // Socket 0: 25 + 2j replaced by 400 + j, the table on 527; the entries {bad, replacement}
    // fill the record to its last byte.
    EXPECT_EQ(Blocks(m, 0, {25, 277, 400}), (std::vector<std::uint32_t>{400, 526, 527}));
    const std::uint8_t* rec = m->m_repl_tbl_p.Buffer(0);
    ASSERT_EQ(m->m_repl_tbl_p.Bytes(), 520u);
    EXPECT_EQ(Hex(rec + 8, 8), "FF FF 7F 00 19 00 90 01");
    EXPECT_EQ(Hex(rec + 516, 4), "15 01 0E 02");
}

// ------------------------------------------------------------------ settings and refusals

struct Expected {
    std::uint32_t code;
    std::string text;
};

// A refused scheme: no block and no buffer, and after the power-up every socket fails with
// the first reason.
void ExpectRefused(SchemeHarness& h, BadBlockMgr* m, const std::string& reason) {
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_EQ(m->NumBlocksReadGet(), 0u);
    EXPECT_EQ(h.host().live_blocks(), 0u);
    h.host().clear_event_log();
    h.host().clear_miscompares();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    EXPECT_EQ(LastLines(h.host(), 4),
              (std::vector<std::string>{reason + " on Skt4", reason + " on Skt3", reason + " on Skt2",
                                        reason + " on Skt1"}));
}

// Each fault of the partition settings names its setting (each raises its own error, in
// order); a missing setting; an image area other than the device.
TEST(Symbian, SettingChecksRefuseTheScheme) {
    const std::string inv = "Invalid setting for \"Partition ";
    struct Case {
        const char* what;
        Partitions p;
        const char* missing;
        std::int32_t image_delta;  // image blocks - device blocks
        std::vector<Expected> errors;
    };
    const Case cases[] = {
        {"partition 1 not at 0", {{1, 8, 16, 24}, {3, 15, 23, 31}}, nullptr, 0, {{553, inv + "1 Start\""}}},
        {"partition 1 not 4 blocks", {{0, 8, 16, 24}, {4, 15, 23, 31}}, nullptr, 0, {{553, inv + "1 End\""}}},
        {"partition 2 inside partition 1", {{0, 3, 16, 24}, {3, 15, 23, 31}}, nullptr, 0, {{553, inv + "2 Start\""}}},
        {"partition 2 ends before it starts", {{0, 8, 8, 24}, {3, 7, 23, 31}}, nullptr, 0, {{553, inv + "2 End\""}}},
        {"a gap before partition 3", {{0, 8, 17, 24}, {3, 15, 23, 31}}, nullptr, 0, {{553, inv + "3 Start\""}}},
        {"End 2 at the top of the numbers", {{0, 8, 0, 24}, {3, 0xFFFFFFFFu, 23, 31}}, nullptr, 0, {{553, inv + "3 Start\""}}},
        {"partition 3 ends before it starts", {{0, 8, 16, 16}, {3, 15, 15, 31}}, nullptr, 0, {{553, inv + "3 End\""}}},
        {"a gap before partition 4", {{0, 8, 16, 26}, {3, 15, 23, 31}}, nullptr, 0, {{553, inv + "4 Start\""}}},
        {"table block on N - 2", {{0, 8, 16, 24}, {3, 15, 23, 2046}}, nullptr, 0, {{553, inv + "4 End\""}}},
        {"partition 4 ends before it starts", {{0, 8, 16, 24}, {3, 15, 23, 23}}, nullptr, 0, {{553, inv + "4 End\""}}},
        {"two faults, in order", {{1, 8, 16, 24}, {3, 15, 23, 2047}}, nullptr, 0,
         {{553, inv + "1 Start\""}, {553, inv + "4 End\""}}},
        {"a setting missing", kLayout, "Partition 3 End", 0, {{553, "Missing parameter: Partition 3 End"}}},
        {"image shorter than the device", kLayout, nullptr, -1, {{552, "Image blks do not reach the last device block"}}},
        {"image longer than the device", kLayout, nullptr, 1, {{553, "Image blks exceed device blks"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = Geometry::LargePage(2048);
        g.image_blocks = static_cast<std::uint32_t>(2048 + c.image_delta);
        SchemeHarness h(g);
        SetPartitions(h.host(), c.p);
        if (c.missing) h.host().remove_param(c.missing);
        BadBlockMgr* m = h.construct_by_id(kId);
        ASSERT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), c.errors.size());
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            const sim::RaisedError& e = h.host().errors()[i];
            EXPECT_EQ(e.code, c.errors[i].code);
            EXPECT_EQ(e.file, kFile);
            EXPECT_EQ(e.text, c.errors[i].text);
        }
        ExpectRefused(h, m, c.errors[0].text);
    }
    // The sound layout: the maps, page buffers, table and information records of four sockets.
    SchemeHarness h(Geometry::LargePage(2048));
    BadBlockMgr* m = Make(h, kLayout);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(h.host().live_blocks(), 16u);
}

// Devices the layout does not fit: error 552 naming what does not fit, no setting read,
// nothing allocated or programmed, no socket passes.
TEST(Symbian, DevicesTheLayoutDoesNotFitAreRefused) {
    Geometry small16 = Geometry::Wide16(2048);
    small16.page_words = 512;
    small16.spare_words = 16;
    Geometry short_blocks = Geometry::LargePage(2048);
    short_blocks.pages_per_block = 32;
    const struct {
        Geometry g;
        const char* text;
    } cases[] = {
        {harness::SmallDevice(256, 5, 32),
         "Pages of 512 + 16 bytes, 32 per block not supported (needs 2048 + 64, 64)"},
        {short_blocks, "Pages of 2048 + 64 bytes, 32 per block not supported (needs 2048 + 64, 64)"},
        {small16, "Pages of 1024 + 32 bytes, 64 per block not supported (needs 2048 + 64, 64)"},
        {Geometry::LargePage(32769), "32769 blocks not supported (at most 32768)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        BadBlockMgr* m = Make(h, kLayout);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 552u);
        EXPECT_EQ(h.host().errors()[0].file, kFile);
        EXPECT_EQ(h.host().errors()[0].text, c.text);
        EXPECT_FALSE(h.host().param_asked("Partition 1 Start"));
        ExpectRefused(h, m, c.text);
    }
    // On the small-page device a whole program pass writes nothing; a host that ends
    // Initialize at the error finds the scheme refused all the same.
    SchemeHarness h(harness::SmallDevice(256, 5, 32));
    h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    SetPartitions(h.host(), kLayout);
    BadBlockMgr* m = h.construct_by_id(kId);
    EXPECT_FALSE(h.initialize());
    ASSERT_EQ(h.host().errors().size(), 1u);
    ExpectRefused(h, m, cases[0].text);
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.host().errors().size(), 1u);
    for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
}

// No host memory for a buffer: 553, and the scheme holds nothing and is refused.
TEST(Symbian, NoHostMemoryRefuses) {
    SchemeHarness h(Geometry::LargePage(2048));
    h.host().set_memalloc_fail_at(10);
    BadBlockMgr* m = Make(h, kLayout);
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].text, "memory not available");
    ExpectRefused(h, m, "memory not available");
}

}  // namespace
