// The mode header schemes "Techsonic Mode2 style" to "Techsonic Mode5 style" through the
// scheme harness: the header pages byte for byte, the counts and translation of the offset and
// the header block, the program pass on every socket, the sockets without room, the lists the
// header cannot hold, refusals, MODE5's selection, the page errors and the destructor lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "SkipTestUtil.h"

using harness::Geometry;
using harness::SchemeHarness;
using harness::SmallDevice;
using skiptest::RefSkip;

namespace {

typedef std::vector<std::uint8_t> Bytes;

const char* const kOffset = "device blocks offset";

struct Mode {
    const char* name;
    u32 id;
    const char* file;
    u16 line;  // error 40 of PageDataGet
    const char* cls;
    bool mode5;
};

const Mode kModes[] = {
    {"MODE2", 0x4, "..\\BBMgr_Mode2.cpp", 129, "BBMgr_MODE2", false},
    {"MODE3", 0x5, "..\\BBMgr_Mode3.cpp", 126, "BBMgr_MODE3", false},
    {"MODE4", 0x35, "..\\BBMgr_MODE4.cpp", 132, "BBMgr_MODE4", false},
    {"MODE5", 0x48, "..\\BBMgr_MODE5.cpp", 189, "BBMgr_MODE5", true},
};

const Mode& ModeOf(u32 id) {
    for (const Mode& m : kModes)
        if (m.id == id) return m;
    return kModes[0];
}

// This build's page and block shape (512 + 16 bytes, 32 pages) on a 4096-block device, with a
// small image so that the harness's buffer stays small.
Geometry ThisShape(u32 max_bad = 80) {
    Geometry g = SmallDevice(4096, max_bad, 32);
    g.image_blocks = 8;
    return g;
}

// The header page of socket with listed bad blocks `bad`, computed from the format table:
// the 16 leading bytes, n + 1, zeros, the 16-bit little-endian entries, 0xFF to the end.
Bytes RefHeader(u32 id, const std::vector<u32>& bad, const Geometry& g) {
    Bytes p(g.page_bytes(), 0xFF);
    std::string lead;
    switch (id) {
        case 0x4: lead = std::string("NAND\0" "064M\0" "MODE2\xFF", 16); break;
        case 0x5: lead = std::string("NAND\0" "512M\0" "MODE3\xFF", 16); break;
        case 0x35: lead = std::string("NAND128MMODE4\0\xFF\xFF", 16); break;
        default: lead = std::string("NAND002GMODE5\0\xFF\xFF", 16); break;
    }
    for (std::size_t i = 0; i < 16; ++i) p[i] = static_cast<std::uint8_t>(lead[i]);
    const std::uint32_t count = static_cast<std::uint32_t>(bad.size()) + 1;
    std::size_t at = 19;
    p[16] = static_cast<std::uint8_t>(count % 256);
    p[17] = id == 0x48 ? static_cast<std::uint8_t>(count / 256) : 0;
    p[18] = 0;
    if (id == 0x48) p[at++] = 0;
    for (u32 b : bad) {
        // The block's first sector in 512-word (MODE2) or 8192-word (MODE3) units.
        const std::uint64_t words =
            static_cast<std::uint64_t>(b) * g.page_words * g.pages_per_block;
        const std::uint64_t v = id == 0x4 ? words / 512 : id == 0x5 ? words / 8192 : b;
        p[at++] = static_cast<std::uint8_t>(v % 256);
        p[at++] = static_cast<std::uint8_t>((v / 256) % 256);
    }
    return p;
}

// The bytes given, then 0xFF to the end of a page of `size` bytes.
Bytes Padded(Bytes head, std::size_t size) {
    head.resize(size, 0xFF);
    return head;
}

std::vector<u32> Range(u32 first, u32 n) {
    std::vector<u32> v;
    for (u32 i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

// PageDataGet of the header block (the last logical block) at `page`, socket s's buffer; the
// mode must be the per-socket one.
Bytes HeaderOf(SchemeHarness& h, unsigned s, u32 page = 0) {
    BadBlockMgr* m = h.scheme();
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo info = h.host().window_info(0, 1);
    EXPECT_EQ(m->PageDataGet(m->NumBlocksProgGet() - 1, page, mode, bufs, info), 0);
    EXPECT_EQ(mode, DATA_MODE_SET);
    if (!bufs[s]) return Bytes();
    return Bytes(bufs[s], bufs[s] + h.geometry().page_bytes());
}

bool Logged(const SchemeHarness& h, const std::string& line) {
    for (const std::string& l : h.rig.host.event_log())
        if (l == line) return true;
    return false;
}

// Constructed by unique ID, initialized with the offset (none: the setting is absent).
BadBlockMgr* Make(SchemeHarness& h, u32 id, int offset = -1) {
    if (offset >= 0) h.host().set_param(kOffset, static_cast<u32>(offset));
    BadBlockMgr* m = h.construct_by_id(id);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    return m;
}

}  // namespace

// ------------------------------------------------------------------ header bytes

// The header of socket index 0 as the format table gives it: the worked example of MODE2 and
// hand-encoded lists with blocks above 255 and 2047 (MODE2 keeps below 2048, where 32 x block
// still fits 16 bits). Every page of the header block carries it; the other sockets, without
// bad blocks, carry the count 1 and no entry.
TEST(ModeHeader, HeaderBytes) {
    const Bytes lead2 = {0x4E, 0x41, 0x4E, 0x44, 0x00, 0x30, 0x36, 0x34,
                         0x4D, 0x00, 0x4D, 0x4F, 0x44, 0x45, 0x32, 0xFF};
    const Bytes lead3 = {0x4E, 0x41, 0x4E, 0x44, 0x00, 0x35, 0x31, 0x32,
                         0x4D, 0x00, 0x4D, 0x4F, 0x44, 0x45, 0x33, 0xFF};
    const Bytes lead4 = {0x4E, 0x41, 0x4E, 0x44, 0x31, 0x32, 0x38, 0x4D,
                         0x4D, 0x4F, 0x44, 0x45, 0x34, 0x00, 0xFF, 0xFF};
    const Bytes lead5 = {0x4E, 0x41, 0x4E, 0x44, 0x30, 0x30, 0x32, 0x47,
                         0x4D, 0x4F, 0x44, 0x45, 0x35, 0x00, 0xFF, 0xFF};
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        u32 id;
        std::vector<u32> bad;
        Bytes head;   // the page's first bytes; 0xFF after them
        Bytes empty;  // the header of a socket without bad blocks
    } cases[] = {
        {0x4, {5, 1000}, cat(lead2, {0x03, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x7D}),
         cat(lead2, {0x01, 0x00, 0x00})},
        {0x4, {300, 2047}, cat(lead2, {0x03, 0x00, 0x00, 0x80, 0x25, 0xE0, 0xFF}),
         cat(lead2, {0x01, 0x00, 0x00})},
        {0x5, {5, 300, 1000, 2100},
         cat(lead3, {0x05, 0x00, 0x00, 0x0A, 0x00, 0x58, 0x02, 0xD0, 0x07, 0x68, 0x10}),
         cat(lead3, {0x01, 0x00, 0x00})},
        {0x35, {5, 300, 1000, 2100, 4095},
         cat(lead4, {0x06, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01, 0xE8, 0x03, 0x34, 0x08, 0xFF, 0x0F}),
         cat(lead4, {0x01, 0x00, 0x00})},
        {0x48, {5, 300, 1000, 2100, 4095},
         cat(lead5,
             {0x06, 0x00, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01, 0xE8, 0x03, 0x34, 0x08, 0xFF, 0x0F}),
         cat(lead5, {0x01, 0x00, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModeOf(c.id).name);
        SchemeHarness h(ThisShape());
        h.set_bad_blocks(0, c.bad);
        Make(h, c.id);
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        EXPECT_TRUE(h.host().errors().empty());
        for (u32 page : {0u, 17u, 31u}) {
            EXPECT_EQ(HeaderOf(h, 0, page), Padded(c.head, 528)) << "page " << page;
            for (unsigned s = 1; s < 4; ++s) EXPECT_EQ(HeaderOf(h, s, page), Padded(c.empty, 528));
        }
        EXPECT_EQ(HeaderOf(h, 0), RefHeader(c.id, c.bad, h.geometry()));
    }
}

// Lists at the edge of what a header holds: a MODE2 entry of a block at 2048 or above would
// wrap, a list past the page or a count past its field would not fit. That socket fails at
// power-up with its listed count and host socket number, before anything is written; it gets
// no header and no block, the other sockets go on. With an offset the header is not
// delivered and nothing fails.
TEST(ModeHeader, ListsTheHeaderCannotHold) {
    struct Case {
        const char* what;
        u32 id;
        Geometry g;
        std::vector<u32> bad;  // socket index 1 (host socket 3)
        bool fits;
    } cases[] = {
        {"MODE2 block 2048", 0x4, ThisShape(), {100, 2048}, false},
        {"MODE2 block 4095", 0x4, ThisShape(), {4095}, false},
        {"MODE3 blocks 2048, 4095", 0x5, ThisShape(), {2048, 4095}, true},
        {"MODE4 254 entries fill the page", 0x35, ThisShape(300), Range(1, 254), true},
        {"MODE4 255 entries", 0x35, ThisShape(300), Range(1, 255), false},
        {"MODE5 254 entries fill the page", 0x48, ThisShape(300), Range(1, 254), true},
        {"MODE5 255 entries", 0x48, ThisShape(300), Range(1, 255), false},
        {"MODE5 large page, count 301", 0x48, skiptest::SmallLarge(1024, 400), Range(1, 300), true},
        {"MODE4 large page, count 255", 0x35, skiptest::SmallLarge(1024, 400), Range(1, 254), true},
        {"MODE4 large page, count 256", 0x35, skiptest::SmallLarge(1024, 400), Range(1, 255),
         false},
    };
    for (const Case& c : cases) {
        for (int offset : {0, 5}) {
            SCOPED_TRACE(std::string(c.what) + ", offset " + std::to_string(offset));
            Geometry g = c.g;
            g.image_blocks = 4;
            SchemeHarness h(g);
            h.set_random_image(1, 4);
            h.set_bad_blocks(1, c.bad);
            BadBlockMgr* m = Make(h, c.id, offset);
            h.host().clear_event_log();
            EXPECT_FALSE(h.power_up());
            EXPECT_TRUE(h.host().errors().empty());
            const bool fails = !c.fits && offset == 0;
            const std::string line = "Reserved block array too small, need:" +
                                     std::to_string(c.bad.size()) + " blocks on DUT3 \n";
            EXPECT_EQ(Logged(h, line), fails);
            EXPECT_EQ(harness::ReportMasks(h.host()), fails ? std::vector<unsigned>{0x2}
                                                            : std::vector<unsigned>{});
            if (offset == 0) {
                const Bytes header = HeaderOf(h, 1);
                if (c.fits)
                    EXPECT_EQ(header, RefHeader(c.id, c.bad, g));
                else
                    EXPECT_TRUE(header.empty());
                EXPECT_EQ(HeaderOf(h, 0), RefHeader(c.id, {}, g));
            }
            ASSERT_TRUE(h.program());
            EXPECT_EQ(h.active_at_program(), fails ? 0xD : 0xF);
            // MODE5's header takes the last of the four image blocks.
            const u32 images = c.id == 0x48 && offset == 0 ? 3 : 4;
            for (u32 l = 0; l < images; ++l) {
                const u32 want = RefSkip(c.bad, l + offset + 1, 0, g.dev_blocks);
                u32 phys[4] = {};
                m->BlockNumTranslate(l, phys);
                EXPECT_EQ(phys[1], fails ? BB_NO_BLOCK : want) << "logical " << l;
                if (!fails) {
                    ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, 1, want, l));
                }
            }
            EXPECT_TRUE(fails ? h.device(1).pages.empty() : !h.device(1).pages.empty());
            harness::ExpectPlacementSound(h);
        }
    }
}

// ------------------------------------------------------------------ counts and translation

// The counts of the four schemes (N = 4096, a limit of 80) for a 1000-block image and for this
// build's image of the whole device, with offsets 0 and 5 and a missing offset; the header
// block on the first good block, image block L on the good block the skip rule gives L + d + 1
// (bad blocks 1 and 3 on socket index 1: image block 0 on block 2 with d = 0, on block 8, the
// seventh good block, with d = 5).
TEST(ModeHeader, CountsAndTranslation) {
    struct Case {
        u32 image;
        int offset;  // -1: the setting is missing
        u32 prog, prog5, read;
    } cases[] = {
        {1000, 0, 1001, 1000, 1000}, {1000, 5, 1000, 1000, 1000}, {1000, -1, 1001, 1000, 1000},
        {4096, 0, 4017, 4017, 4016}, {4096, 5, 4011, 4011, 4011},
    };
    const std::vector<u32> bad1 = {1, 3};
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + " image " + std::to_string(c.image) + " offset " +
                         std::to_string(c.offset));
            Geometry g = ThisShape();
            g.image_blocks = c.image;
            SchemeHarness h(g);
            h.set_bad_blocks(1, bad1);
            BadBlockMgr* m = Make(h, mode.id, c.offset);
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_FALSE(h.power_up());
            const u32 prog = mode.mode5 ? c.prog5 : c.prog;
            EXPECT_EQ(m->NumBlocksProgGet(), prog);
            EXPECT_EQ(m->NumBlocksReadGet(), c.read);
            const u32 d = c.offset > 0 ? static_cast<u32>(c.offset) : 0;
            u32 phys[4] = {};
            m->BlockNumTranslate(0, phys);
            EXPECT_EQ(phys[1], d == 0 ? 2u : 8u);
            EXPECT_EQ(phys[0], d + 1);
            const u32 header = prog - 1;
            for (u32 l : {0u, 1u, 2u, 500u, header - 1, header}) {
                m->BlockNumTranslate(l, phys);
                const bool isHeader = d == 0 && l == header;
                for (unsigned s = 0; s < 4; ++s) {
                    const std::vector<u32> bad = s == 1 ? bad1 : std::vector<u32>{};
                    EXPECT_EQ(phys[s], RefSkip(bad, isHeader ? 0 : l + d + 1, 0, 4096))
                        << "logical " << l << " socket " << s;
                }
            }
            EXPECT_TRUE(h.host().errors().empty());
        }
    }
}

// ------------------------------------------------------------------ the program pass

// Every scheme with offsets 0 and 5 on a small device: each socket's image blocks where the
// skip rule puts them, the header block (offset 0) on its first good block with the socket's
// header in every page; socket index 3 holds exactly the limit, so its last image block has
// no block, which costs nothing because the image ends before it.
TEST(ModeHeader, ProgramPlacesImageAndHeader) {
    const std::vector<std::vector<u32>> bad = {{}, {1, 3}, {2, 40, 63}, {10, 11, 12, 13, 14, 15}};
    for (const Mode& mode : kModes) {
        for (u32 d : {0u, 5u}) {
            SCOPED_TRACE(std::string(mode.name) + " offset " + std::to_string(d));
            SchemeHarness h(SmallDevice(64, 6, 4));
            h.set_random_image(3, 40);
            for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, bad[s]);
            BadBlockMgr* m = Make(h, mode.id, static_cast<int>(d));
            EXPECT_FALSE(h.power_up());
            EXPECT_TRUE(h.host().miscompares().empty());
            ASSERT_TRUE(h.program());
            EXPECT_TRUE(h.host().errors().empty());
            const u32 k = 64 - d - 6;
            ASSERT_EQ(m->NumBlocksReadGet(), k);
            ASSERT_EQ(h.translation().size(), d == 0 ? k + 1 : k);
            for (unsigned s = 0; s < 4; ++s) {
                for (u32 l = 0; l < k; ++l) {
                    const u32 want = RefSkip(bad[s], l + d + 1, 0, 64);
                    ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
                    if (want != BB_NO_BLOCK) {
                        ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
                    }
                }
                EXPECT_EQ(h.device(s).unplaced,
                          s == 3 ? std::vector<u32>{k - 1} : std::vector<u32>{});
                if (d != 0) continue;
                const u32 first = RefSkip(bad[s], 0, 0, 64);
                EXPECT_EQ(h.translation()[k][s], first);
                const Bytes header = RefHeader(mode.id, bad[s], h.geometry());
                for (u32 p = 0; p < 4; ++p) {
                    const harness::WrittenPage* w = h.device(s).page(first, p);
                    ASSERT_NE(w, nullptr);
                    EXPECT_EQ(w->logical, k);
                    EXPECT_EQ(w->mode, DATA_MODE_SET);
                    EXPECT_EQ(w->bytes, header) << "socket " << s << " page " << p;
                }
            }
            harness::ExpectPlacementSound(h);
        }
    }
}

// A socket at exactly the limit (six bad blocks, socket index 3, host socket 1) leaves the last
// image block K - 1 without a block. A blank or unselected block is left out on that socket;
// one with data fails the socket at power-up with the blocks it needs (K + 1 + d + 6 = 65),
// before anything is programmed, and the others go on.
TEST(ModeHeader, SocketAtTheLimit) {
    struct Case {
        u32 d;
        bool data;      // the last image block holds data
        bool selected;  // ... and the host selected it
        bool fails;
    } cases[] = {
        {0, false, true, false}, {0, true, true, true}, {0, true, false, false},
        {5, false, true, false}, {5, true, true, true},
    };
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + " offset " + std::to_string(c.d) +
                         (c.data ? " data" : " blank") + (c.selected ? "" : " unselected"));
            SchemeHarness h(SmallDevice(64, 6, 2));
            const u32 k = 64 - c.d - 6;
            h.set_random_image(9, c.data ? k : k - 1);
            if (!c.selected) h.host().set_selected(BLOCK_SELECT_PROG, k - 1, false);
            h.set_bad_blocks(3, {10, 11, 12, 13, 14, 15});
            h.set_bad_blocks(0, {20});
            Make(h, mode.id, static_cast<int>(c.d));
            h.host().clear_event_log();
            EXPECT_FALSE(h.power_up());
            EXPECT_EQ(Logged(h, "To many bad blocks on Skt1, need:65 blocks"), c.fails);
            EXPECT_EQ(harness::ReportMasks(h.host()),
                      c.fails ? std::vector<unsigned>{0x8} : std::vector<unsigned>{});
            ASSERT_TRUE(h.program());
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_EQ(h.active_at_program(), c.fails ? 0x7 : 0xF);
            EXPECT_EQ(h.translation()[k - 1][3], BB_NO_BLOCK);
            if (c.selected) {
                EXPECT_EQ(h.translation()[k - 1][0], RefSkip(std::vector<u32>{20}, k + c.d, 0, 64));
            }
            if (c.fails) {
                EXPECT_TRUE(h.device(3).pages.empty());
            }
            harness::ExpectPlacementSound(h);
        }
    }
}

// With offset 0 the header block's logical number follows the image blocks (K); image data in
// that block of the host's image would be lost, so every active socket fails at power-up. MODE5
// with an image smaller than N - d - m instead puts the header in the image's last block on
// purpose: it is programmed with the header, and Read brings the header back in its place.
TEST(ModeHeader, HeaderBlockAndImageData) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(4, 59);  // data up to block 58 = K
        h.set_present(2, false);
        Make(h, mode.id);
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        for (unsigned s : {0u, 1u, 3u})
            EXPECT_TRUE(Logged(h, "Image block 58 holds data past the 58 blocks the scheme "
                                  "programs on DUT" + std::to_string(s + 1) + "\n"));
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{0x1, 0x2, 0x8}));
    }

    // MODE5, 40 image blocks: walked as 40, the header taking logical block 39.
    Geometry g = SmallDevice(64, 6, 2);
    g.image_blocks = 40;
    SchemeHarness h(g);
    h.set_random_image(4, 40);
    h.set_bad_blocks(1, {2});
    BadBlockMgr* m = Make(h, 0x48);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 40u);
    EXPECT_EQ(m->NumBlocksReadGet(), 40u);
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.translation()[39][1], 0u);
    EXPECT_EQ(h.translation()[38][1], 40u);
    const Bytes header = RefHeader(0x48, {2}, g);
    ASSERT_NE(h.device(1).page(0, 1), nullptr);
    EXPECT_EQ(h.device(1).page(0, 1)->bytes, header);
    ASSERT_TRUE(h.read(1));
    EXPECT_TRUE(h.read_faults().empty());
    const std::size_t at = 39u * g.block_bytes();
    EXPECT_TRUE(std::equal(header.begin(), header.end(),
                           h.image().begin() + static_cast<std::ptrdiff_t>(at)));
    harness::ExpectPlacementSound(h);
}

// The header is built again at every power-up for every socket, active or not: a socket
// without a device carries the empty list, and a second scan's list leaves nothing of the
// first one.
TEST(ModeHeader, RebuiltAtEveryPowerUp) {
    SchemeHarness h(ThisShape());
    h.set_present(2, false);
    h.set_bad_blocks(0, {7, 9, 300});
    Make(h, 0x35);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(HeaderOf(h, 0), RefHeader(0x35, {7, 9, 300}, h.geometry()));
    EXPECT_EQ(HeaderOf(h, 2), RefHeader(0x35, {}, h.geometry()));
    h.set_bad_blocks(0, {8});
    h.set_bad_blocks(1, {4000});
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(HeaderOf(h, 0), RefHeader(0x35, {8}, h.geometry()));
    EXPECT_EQ(HeaderOf(h, 1), RefHeader(0x35, {4000}, h.geometry()));
    EXPECT_EQ(HeaderOf(h, 2), RefHeader(0x35, {}, h.geometry()));
}

// ------------------------------------------------------------------ refusals and failures

// No memory for one of the four header pages: error 553 "memory not available" from the
// scheme's file, every page back, the scheme refused (no blocks, no selection), and after each
// power-up every active socket fails naming the reason, so that no socket passes without its
// header.
TEST(ModeHeader, NoMemoryForTheHeaderRefusesTheScheme) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(1, 20);
        h.set_present(1, false);
        const std::size_t live = h.host().live_blocks();
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 3);
        BadBlockMgr* m = Make(h, mode.id);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, mode.file, "memory not available");
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->NumBlocksReadGet(), 0u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().commits(), 0u);
        for (int round = 0; round < 2; ++round) {
            h.host().reset_sockets();
            h.host().clear_event_log();
            h.host().clear_miscompares();
            EXPECT_FALSE(h.power_up());
            EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{0x1, 0x4, 0x8}));
            EXPECT_TRUE(Logged(h, "memory not available on Skt4"));
            EXPECT_TRUE(Logged(h, "memory not available on Skt1"));
        }
        ASSERT_TRUE(h.program());
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).pages.empty());
        h.destroy();
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

// An offset that leaves the image no room (N - d - m would wrap) refuses the scheme with the
// setting named; the largest offset that fits leaves no image block.
TEST(ModeHeader, OffsetBeyondTheRoom) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        {
            SchemeHarness h(SmallDevice(64, 6, 2));
            BadBlockMgr* m = Make(h, mode.id, 59);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, 553, mode.file,
                                  "Invalid setting for \"device blocks offset\"");
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            h.power_up();
            EXPECT_TRUE(Logged(h, "Invalid setting for \"device blocks offset\" on Skt4"));
        }
        SchemeHarness h(SmallDevice(64, 6, 2));
        BadBlockMgr* m = Make(h, mode.id, 58);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->NumBlocksReadGet(), 0u);
    }
}

// A failure the host refuses makes the notification true after every socket is handled: a
// socket refused by the framework's checks or for its list gets neither header nor block, the
// others get both.
TEST(ModeHeader, RefusedFailures) {
    SchemeHarness h(ThisShape());
    h.set_random_image(2, 8);
    h.set_bad_blocks(1, {0, 9});
    h.set_bad_blocks(2, {2100});
    h.set_bad_blocks(3, {1});
    BadBlockMgr* m = Make(h, 0x4);
    h.host().set_miscompare_answer(false);
    h.host().clear_event_log();
    EXPECT_TRUE(h.power_up());
    EXPECT_TRUE(Logged(h, "Block 0 is bad on Skt3"));
    EXPECT_TRUE(Logged(h, "Reserved block array too small, need:1 blocks on DUT2 \n"));
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{0x2, 0x4}));
    EXPECT_TRUE(HeaderOf(h, 1).empty());
    EXPECT_TRUE(HeaderOf(h, 2).empty());
    EXPECT_EQ(HeaderOf(h, 0), RefHeader(0x4, {}, h.geometry()));
    EXPECT_EQ(HeaderOf(h, 3), RefHeader(0x4, {1}, h.geometry()));
    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.active_at_program(), 0xF);
    for (u32 l = 0; l < m->NumBlocksProgGet(); ++l) {
        EXPECT_EQ(h.translation()[l][1], BB_NO_BLOCK);
        EXPECT_EQ(h.translation()[l][2], BB_NO_BLOCK);
    }
    EXPECT_TRUE(h.device(1).pages.empty());
    EXPECT_TRUE(h.device(2).pages.empty());
    EXPECT_EQ(h.translation()[0][3], 2u);
    harness::ExpectPlacementSound(h);
}

// ------------------------------------------------------------------ selection, errors, lifecycle

// MODE5 puts the last logical block into the program and the erase selection (in that order)
// and commits once; the others leave the selection alone.
TEST(ModeHeader, Mode5SelectsItsLastBlock) {
    struct Case {
        u32 image;
        u32 d;
        u32 last;
    } cases[] = {{64, 0, 58}, {64, 5, 52}, {40, 0, 39}};
    for (const Mode& mode : kModes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode.name) + " image " + std::to_string(c.image) + " offset " +
                         std::to_string(c.d));
            Geometry g = SmallDevice(64, 6, 2);
            g.image_blocks = c.image;
            SchemeHarness h(g);
            h.host().select_none(BLOCK_SELECT_PROG);
            Make(h, mode.id, static_cast<int>(c.d));
            const std::vector<sim::BlockSelectChange>& ch = h.host().block_select_changes();
            if (!mode.mode5) {
                EXPECT_TRUE(ch.empty());
                EXPECT_EQ(h.host().commits(), 0u);
                continue;
            }
            ASSERT_EQ(ch.size(), 2u);
            EXPECT_EQ(ch[0].kind, BLOCK_SELECT_PROG);
            EXPECT_EQ(ch[0].block, c.last);
            EXPECT_TRUE(ch[0].selected);
            EXPECT_EQ(ch[1].kind, BLOCK_SELECT_ERASE);
            EXPECT_EQ(ch[1].block, c.last);
            EXPECT_TRUE(ch[1].selected);
            EXPECT_EQ(h.host().commits(), 1u);
            EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, c.last));
        }
    }
}

// A page request past the walked blocks or the block's pages: error 40 without text from the
// scheme's file and line, no page.
TEST(ModeHeader, PageOutsideTheWalk) {
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.set_random_image(1, 64);
        BadBlockMgr* m = Make(h, mode.id);
        h.power_up();
        const u32 count = m->NumBlocksProgGet();
        struct {
            u32 block, page;
        } asks[] = {{count, 0}, {0, 2}, {count - 1, 2}};
        std::size_t n = 0;
        for (const auto& a : asks) {
            DATA_MODE_E dmode = DATA_MODE_SET;
            u8 dummy = 0;
            u8* bufs[4] = {&dummy, &dummy, &dummy, &dummy};
            ImagePageInfo info = h.host().window_info(0, 64);
            EXPECT_NE(m->PageDataGet(a.block, a.page, dmode, bufs, info), 0);
            for (u8* b : bufs) EXPECT_EQ(b, nullptr);
            ASSERT_EQ(h.host().errors().size(), ++n);
            const sim::RaisedError& e = h.host().errors().back();
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.line, mode.line);
            EXPECT_EQ(e.file, mode.file);
            EXPECT_FALSE(e.has_text);
        }
    }
}

// The destructor's lines, the scheme's own first, then BBMgr_Skip's and the framework's; the
// header pages go back to the host.
TEST(ModeHeader, DestructorLinesAndMemory) {
    for (const Mode& mode : kModes) {
        SchemeHarness h(SmallDevice(64, 6, 2));
        const std::size_t live = h.host().live_blocks();
        Make(h, mode.id);
        EXPECT_EQ(h.host().live_blocks(), live + 4);
        h.power_up();
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{std::string(mode.cls) + ": dtor", "BBMgr_Skip: dtor",
                                            "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.host().leak_report(), "");
    }
}
