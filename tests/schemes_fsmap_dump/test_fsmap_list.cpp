// The two file-system map schemes whose table lists every bad block, through
// the scheme harness on 4096 blocks and on an 8-bit and a 16-bit bus: "File
// System Map style" (the reserve from the image's header, the table over page 0
// of blocks 0 and 1 from byte 36) and "File System style" (the reserve at the
// top, the table from byte 8 of page 0 of block 0 to the end of the page, spare
// area included, its byte order by the bus and the host's byte-swap option).
// The count, the translation, every page the program pass writes and the
// patched pages against the layout computed here (FsMapDumpRef.h), with the
// formats' examples byte for byte; the socket failures (a bad map block, a bad
// block inside the reserve that leaves a listed block without its replacement);
// the headers, windows and limits refused; rows, lines, buffers, destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BBMgr_FS.h"
#include "BBMgr_FSMap.h"
#include "ForwardingHost.h"
#include "FsMapDumpRef.h"
#include "SchemeTestUtil.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using dumpref::BadSet;
using dumpref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using Bad4 = std::array<BadSet, 4>;

const char* const kFSMapFile = "..\\BBMgr_FSMap.cpp";
const char* const kFSFile = "..\\BBMgr_FS.cpp";

// Two pages per block keep whole devices small.
Geometry Device(std::uint8_t width, std::uint32_t max_bad = 80, std::uint32_t pages = 2) {
    return harness::SmallDeviceOfWidth(4096, max_bad, pages, width);
}

// The image's header: reserve start and size at bytes 36 to 39, little-endian.
void PutHeader(SchemeHarness& h, std::uint32_t start, std::uint32_t count) {
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    img[36] = static_cast<std::uint8_t>(start);
    img[37] = static_cast<std::uint8_t>(start >> 8);
    img[38] = static_cast<std::uint8_t>(count);
    img[39] = static_cast<std::uint8_t>(count >> 8);
}

// A scheme through the registry, initialised with an image of random data over
// its first `data_blocks` blocks (for 0x7 with the header), powered up with
// these bad blocks.
struct Rig {
    Rig(std::uint32_t id, const Geometry& g, std::uint32_t data_blocks, const Bad4& b,
        std::uint32_t start = 0, std::uint32_t count = 0, bool accept = true)
        : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(id + start, data_blocks);
        if (id == 0x7) PutHeader(h, start, count);
        h.host().set_miscompare_answer(accept);
        m = h.construct_by_id(id);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// The table page of a socket with these bad blocks: for 0x7 the image page with
// the header's four bytes and `entries` pairs (FF after the listed ones) from
// byte 36; for 0xb the image's bytes 0 to 7, then the pairs to the end of the
// page.
Bytes FSMapPage(Bytes page, const BadSet& bad, std::uint32_t start, std::uint32_t count,
                std::uint32_t entries) {
    Bytes t(4 + 4 * entries, 0xFF);
    t[0] = static_cast<std::uint8_t>(start), t[1] = static_cast<std::uint8_t>(start >> 8);
    t[2] = static_cast<std::uint8_t>(count), t[3] = static_cast<std::uint8_t>(count >> 8);
    dumpref::ListEntries(t, 4, bad, start, dumpref::kLowFirst);
    std::copy(t.begin(), t.end(), page.begin() + 36);
    return page;
}
Bytes FSPage(Bytes page, const BadSet& bad, std::uint32_t start, dumpref::Order o) {
    std::fill(page.begin() + 8, page.end(), 0xFF);
    dumpref::ListEntries(page, 8, bad, start, o);
    return page;
}

// Every logical block of the count on the block of the layout on each active
// socket, every page the pass wrote the image's page but the table pages
// (`table(s, page)` gives the expected bytes of page 0 of logical block
// `table_blocks` - 1 and below); the shared checker.
template <class Table>
void ExpectLayout(const SchemeHarness& h, const Bad4& bad, std::uint32_t start, std::uint32_t count,
                  std::uint32_t table_blocks, Table table) {
    const Geometry& g = h.geometry();
    const std::uint32_t n = std::min(g.image_blocks, g.dev_blocks - count);
    ASSERT_EQ(h.translation().size(), n);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < n; ++l)
            ASSERT_EQ(h.translation()[l][s], dumpref::ListBlock(bad[s], start, count, l))
                << "logical " << l;
        ASSERT_EQ(h.device(s).pages.size(), std::size_t{n} * g.pages_per_block);
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (const auto& e : h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(h, w.logical, w.page);
            if (w.logical < table_blocks && w.page == 0) want = table(s, want);
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(h);
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// A host whose image window of Initialize is moved or cut.
class WindowHost : public sim::ForwardingHost {
public:
    WindowHost(FlashProgAPI& t, u32 offset, u32 bytes)
        : ForwardingHost(t), offset_(offset), bytes_(bytes) {}
    void ImageWindowGet(ImagePageInfo* info) override {
        ForwardingHost::ImageWindowGet(info);
        info->data_p += offset_;
        info->data_offset += offset_;
        info->data_last_p = info->data_p + bytes_ - 1;
    }

private:
    u32 offset_, bytes_;
};

}  // namespace

// "File System Map style" with the formats' cases on both buses: header start
// 1000 and count 50 (logical 999 on 999, 1000 on 1050, 4045 on 4095: 4046
// logical blocks), bad blocks below, inside and above the reserve, each with
// its entry; a header count of 200 (117 entries, the table ending at byte 508;
// the reserve still 200 blocks) with a socket of 117 bad blocks.
TEST(FsMapList, FileSystemMapLayouts) {
    struct Case {
        std::uint32_t start, count, data_blocks;
        Bad4 bad;
    };
    const Case cases[] = {
        {1000,
         50,
         4046,
         {{BadSet{5, 1000, 2000}, BadSet{999, 4095}, BadSet{}, BadSet{1049, 1050}}}},
        {3000,
         200,
         3896,
         {{harness::BadRun(100, 117), BadSet{3000}, BadSet{2999, 3200}, BadSet{}}}},
    };
    for (const Case& c : cases) {
        for (std::uint8_t width : {8, 16}) {
            SCOPED_TRACE("start " + std::to_string(c.start) +
                         (width == 16 ? ", 16-bit" : ", 8-bit"));
            Rig r(0x7, Device(width, 200), c.data_blocks, c.bad, c.start, c.count);
            EXPECT_FALSE(r.refused);
            EXPECT_TRUE(r.h.host().miscompares().empty());
            EXPECT_EQ(r.m->m_max_bad_blocks, std::min(c.count, 117u));
            ASSERT_TRUE(r.h.program());
            EXPECT_EQ(r.h.active_at_program(), 0xF);
            ExpectLayout(r.h, c.bad, c.start, c.count, 2, [&](unsigned s, const Bytes& img) {
                return FSMapPage(img, c.bad[s], c.start, c.count, std::min(c.count, 117u));
            });
            EXPECT_TRUE(r.h.host().errors().empty());
        }
    }
    {
        Rig r(0x7, Device(8), 4046, cases[0].bad, 1000, 50);
        EXPECT_EQ(r.m->NumBlocksProgGet(), 4046u);
        u32 phys[4];
        for (auto lp : {std::pair<u32, u32>{999, 999}, {1000, 1050}, {4045, 4095}}) {
            r.m->BlockNumTranslate(lp.first, phys);
            EXPECT_EQ(phys[2], lp.second) << "logical " << lp.first;
        }
        // 5 -> 1001 (1000 is bad), 1000 (inside the reserve) -> 1002, 2000 -> 1003,
        // after the header's copy E8 03 32 00, on both table pages.
        ASSERT_TRUE(r.h.program());
        const Bytes entries = {0xE8, 0x03, 0x32, 0x00, 0x05, 0x00, 0xE9, 0x03, 0xE8,
                               0x03, 0xEA, 0x03, 0xD0, 0x07, 0xEB, 0x03, 0xFF, 0xFF};
        EXPECT_EQ(Slice(harness::Written(r.h, 0, 0, 0), 36, 18), entries);
        EXPECT_EQ(Slice(harness::Written(r.h, 0, 1, 0), 36, 18), entries);
        EXPECT_EQ(Slice(harness::Written(r.h, 0, 1, 0), 0, 36),
                  Slice(harness::ImagePageBytes(r.h, 1, 0), 0, 36));
        r.m->BlockNumTranslate(1950, phys);  // on 2000: its replacement
        EXPECT_EQ(phys[0], 1003u);
    }
    // Count 200: 117 entries, 472 bytes.
    Rig r200(0x7, Device(8, 200), 3896, cases[1].bad, 3000, 200);
    EXPECT_EQ(static_cast<BBMgrFSMap*>(r200.m)->m_map_size, 472u);
    EXPECT_EQ(static_cast<BBMgrFSMap*>(r200.m)->m_usRBABlkAmount, 200u);
    EXPECT_EQ(r200.m->NumBlocksProgGet(), 3896u);
}

// "File System style" on both buses, the 16-bit bus with the byte-swap option
// answering 0 and 1: the reserve of "BB: max allowed" blocks at the top, every
// listed block with its entry from byte 8 on (those of the reserve too); with a
// limit of 130 a socket of 130 bad blocks fills the page to its last spare
// byte.
TEST(FsMapList, FileSystemLayouts) {
    const BadSet full = harness::BadRun(200, 130);
    struct Case {
        std::uint8_t width;
        int option;
        dumpref::Order order;
    };
    const Case cases[] = {
        {8, 0, dumpref::kLowFirst}, {16, 0, dumpref::kHighFirst}, {16, 1, dumpref::kLowFirst}};
    const Bad4 bad = {{BadSet{5, 3967}, full, BadSet{3966, 3999}, BadSet{}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "-bit, option " + std::to_string(c.option));
        Geometry g = Device(c.width, 130);
        Rig r(0xb, g, 3966, bad);
        r.h.host().set_option(8, c.option);
        EXPECT_FALSE(r.h.power_up());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_EQ(r.m->NumBlocksProgGet(), 3966u);
        ASSERT_TRUE(r.h.program());
        ExpectLayout(r.h, bad, 3966, 130, 1, [&](unsigned s, const Bytes& img) {
            return FSPage(img, bad[s], 3966, c.order);
        });
        // 5 -> 3966 (0x0F7E); the full socket's last pair in the page's last four
        // bytes: 329 (0x0149) -> 3966 + 129 = 4095 (0x0FFF).
        const Bytes e5 = c.order == dumpref::kHighFirst ? Bytes{0x00, 0x05, 0x0F, 0x7E}
                                                        : Bytes{0x05, 0x00, 0x7E, 0x0F};
        const Bytes last = c.order == dumpref::kHighFirst ? Bytes{0x01, 0x49, 0x0F, 0xFF}
                                                          : Bytes{0x49, 0x01, 0xFF, 0x0F};
        EXPECT_EQ(Slice(harness::Written(r.h, 0, 0, 0), 8, 4), e5);
        EXPECT_EQ(Slice(harness::Written(r.h, 1, 0, 0), 524, 4), last);
    }
    // The format's example: 80 reserve blocks from 4016, bad block 5 -> 4016 at
    // bytes 8 to 11.
    for (int option : {0, 1}) {
        Rig r(0xb, Device(16), 50, {{BadSet{5}, BadSet{}, BadSet{}, BadSet{}}});
        r.h.host().set_option(8, option);
        EXPECT_FALSE(r.h.power_up());
        const harness::Delivery d = harness::Deliver(r.h, 0, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        EXPECT_EQ(Slice(d.pages[0], 8, 8),
                  option == 0 ? (Bytes{0x00, 0x05, 0x0F, 0xB0, 0xFF, 0xFF, 0xFF, 0xFF})
                              : (Bytes{0x05, 0x00, 0xB0, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
}

// The map blocks: block 1 bad fails the socket with "Both blocks for map table
// are bad on DUT%d" although block 0 is good, block 0 bad with "Block 0 for map
// table is bad on DUT%d." (data 0, after the framework's own check); the table
// is still built. A bad block inside the reserve uses a reserve block: with
// start 300 and count 3, bad blocks 300, 301 and 1500 leave 1500 without a
// block of the reserve (the rule would give it 304, where logical 301 lies), so
// the socket fails and gets no block; with count 4 and bad blocks 300 and 1500
// both fit. More listed blocks than the header's count: failed without a table.
TEST(FsMapList, SocketFailures) {
    {
        Rig r(0x7, Device(8), 100, {{BadSet{1}, BadSet{}, BadSet{}, BadSet{}}}, 1000, 50);
        const Texts lines = harness::SchemeLines(r.h);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Both blocks for map table are bad on DUT1");
        EXPECT_EQ(harness::Reports(r.h.host()).back(), (std::pair<unsigned, unsigned>{1, 0}));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
        const harness::Delivery d = harness::Deliver(r.h, 1, 0);
        ASSERT_FALSE(d.null[0]);
        EXPECT_EQ(Slice(d.pages[0], 40, 4), (Bytes{0x01, 0x00, 0xE8, 0x03}));  // 1 -> 1000
    }
    {
        Rig r(0xb, Device(8), 100, {{BadSet{}, BadSet{}, BadSet{0}, BadSet{}}});
        EXPECT_EQ(harness::SchemeLines(r.h),
                  (Texts{"Block 0 is bad on Skt2", "Block 0 for map table is bad on DUT3."}));
        EXPECT_EQ(harness::Reports(r.h.host()),
                  (std::vector<std::pair<unsigned, unsigned>>{{4, 1}, {4, 0}}));
    }
    {
        const Bad4 bad = {{BadSet{300, 301, 1500}, BadSet{300, 1500}, BadSet{}, BadSet{}}};
        Rig r(0x7, Device(8), 100, bad, 300, 3);
        EXPECT_EQ(harness::SchemeLines(r.h),
                  Texts{"Reserved block array too small, too many bad blocks, "
                        "need:3 blocks on "
                        "DUT1 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
        u32 phys[4];
        for (u32 l : {0u, 301u, 1497u}) {
            r.m->BlockNumTranslate(l, phys);
            EXPECT_EQ(phys[0], BB_NO_BLOCK) << "logical " << l;
        }
        EXPECT_TRUE(harness::Deliver(r.h, 0, 0).null[0]);
        // Socket 1 (300 -> 301, 1500 -> 302) fits.
        EXPECT_EQ(phys[1], 302u);
    }
    {
        const Bad4 bad = {{BadSet{300, 1500}, BadSet{}, BadSet{}, BadSet{}}};
        Rig r(0x7, Device(8), 100, bad, 300, 4);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        u32 phys[4];
        r.m->BlockNumTranslate(1496, phys);  // on 1500: its replacement 302
        EXPECT_EQ(phys[0], 302u);
        r.m->BlockNumTranslate(300, phys);
        EXPECT_EQ(phys[0], 304u);
        const harness::Delivery d = harness::Deliver(r.h, 0, 0);
        EXPECT_EQ(Slice(d.pages[0], 40, 12),
                  (Bytes{0x2C, 0x01, 0x2D, 0x01, 0xDC, 0x05, 0x2E, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    {
        Rig r(0x7, Device(8), 100, {{BadSet{}, BadSet{}, BadSet{}, BadSet{5, 6}}}, 1000, 2);
        r.h.host().clear_event_log();
        r.m->m_max_bad_blocks = 1;
        EXPECT_FALSE(static_cast<BBMgrFSMap*>(r.m)->BMPBufferGenerate());
        EXPECT_EQ(harness::SchemeLines(r.h),
                  Texts{"Reserved block array too small, too many bad blocks, "
                        "need:2 blocks on "
                        "DUT4 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{8});
        u32 phys[4];
        r.m->BlockNumTranslate(5, phys);
        EXPECT_EQ(phys[3], BB_NO_BLOCK);
        EXPECT_EQ(phys[2], 5u);
    }
}

// What "File System Map style" refuses, each raised in order (the checks all
// raise before it stops) and then no blocks and every active socket failed,
// also with a host that ends Initialize in the error: a reserve that reaches
// the device end (start + count = N), a start of 0, both at once, an image
// larger than the device; a window that does not start at image byte 0, and one
// that holds fewer than the 40 bytes the header needs (with 16 pages per block
// the format's own bound, 2 x 16 bytes, would let bytes 36 to 39 be read past
// it).
TEST(FsMapList, FileSystemMapRefusals) {
    const std::string rba = "RBA area exceeds device size.",
                      uba = "UBA start block is in RBA area.";
    struct Case {
        const char* what;
        std::uint32_t start, count, image_blocks, pages;
        int window_offset, window_bytes;  // -1: the host's own window
        Texts texts;
    };
    const Case cases[] = {
        {"reserve to the device end", 4000, 96, 4096, 2, -1, -1, {rba}},
        {"start 0", 0, 50, 4096, 2, -1, -1, {uba}},
        {"start 0, whole device", 0, 4096, 4096, 2, -1, -1, {rba, uba}},
        {"image larger than the device",
         1000,
         50,
         4097,
         2,
         -1,
         -1,
         {"Image blks exceed device blks"}},
        {"window off byte 0", 1000, 50, 4096, 2, 528, 4096, {"can't get image buffer"}},
        {"window of 39 bytes", 1000, 50, 4096, 2, 0, 39, {"can't get image buffer"}},
        {"window of 32 bytes, 16 pages", 1000, 50, 4096, 16, 0, 32, {"can't get image buffer"}},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) +
                         (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            Geometry g = Device(8, 80, c.pages);
            g.image_blocks = c.image_blocks;
            SchemeHarness h(g);
            h.host().set_error_mode(mode);
            h.set_random_image(2, 4);
            PutHeader(h, c.start, c.count);
            WindowHost window(h.host(), c.window_offset < 0 ? 0 : c.window_offset,
                              c.window_bytes < 0 ? 4 * g.block_bytes() : c.window_bytes);
            BadBlockMgr* m = h.construct_by_id(0x7);
            ASSERT_NE(m, nullptr);
            if (c.window_offset >= 0) m->m_flashapi_p = &window;
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            m->m_flashapi_p = &h.host();
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.texts.size();
            ASSERT_EQ(h.host().errors().size(), raised);
            for (std::size_t i = 0; i < raised; ++i)
                skiptest::ExpectError(h.host(), i, 553, kFSMapFile, c.texts[i].c_str());
            for (const std::string& l : h.host().event_log())
                EXPECT_EQ(l.find("Max user data size"), std::string::npos);
            skiptest::ExpectRefused(h, c.texts[0]);
        }
    }
    // The reserve ending on the last block but one is taken.
    SchemeHarness h(Device(8));
    h.set_random_image(2, 4);
    PutHeader(h, 4000, 95);
    ASSERT_NE(h.construct_by_id(0x7), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 4001u);
}

// "File System style" with a limit larger than the page holds ((528 - 8) / 4 =
// 130 pairs): 553 naming "BB: max allowed", the scheme refused; 130 is taken.
// Its reserve reaching past the device (a limit larger than the device): the
// area check.
TEST(FsMapList, FileSystemRefusals) {
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SchemeHarness h(Device(8, 131));
        h.host().set_error_mode(mode);
        ASSERT_NE(h.construct_by_id(0xb), nullptr);
        EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFSFile, "Invalid setting for \"BB: max allowed\"");
        skiptest::ExpectRefused(h, "Invalid setting for \"BB: max allowed\"");
    }
    {
        SchemeHarness h(harness::SmallDevice(100, 101, 2));
        ASSERT_NE(h.construct_by_id(0xb), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFSFile, "RBA area exceeds device size.");
        skiptest::ExpectRefused(h, "RBA area exceeds device size.");
    }

    SchemeHarness fine(Device(8, 130));
    fine.set_random_image(2, 4);
    ASSERT_NE(fine.construct_by_id(0xb), nullptr);
    ASSERT_TRUE(fine.initialize());
    EXPECT_TRUE(fine.host().errors().empty());
}

// Both schemes: the registry rows; the lines of Initialize; the limit and the
// map blocks required good whatever the host's settings; eight buffers, the
// host's selection left alone; the destruction; no memory for any one buffer
// (553 with the table's or the page's text, nothing kept, the scheme refused).
TEST(FsMapList, RowsLinesBuffersAndDestruction) {
    harness::ExpectRegistryRow(0x7, "File System Map style", kFSMapFile);
    harness::ExpectRegistryRow(0xb, "File System style", kFSFile);
    struct Case {
        std::uint32_t id;
        const char* cls;
        const char* file;
        Texts lines;
        std::uint32_t good_blocks;
    };
    const std::string size0x7 = std::to_string(528u * 32 * (4096 - 50));
    const std::string size0xb = std::to_string(528u * 32 * (4096 - 80));
    const Case cases[] = {
        {0x7,
         "BBMgrFSMap",
         kFSMapFile,
         {"m_usRBAStartNo=1000, m_usRBABlkAmount=50", "m_usUBAStartNo=0",
          "Max user data size = " + size0x7 + " bytes"},
         2},
        {0xb,
         "BBMgrFS",
         kFSFile,
         {"No image page get.\n", "m_usRBAStartNo=4016, m_usRBABlkAmount=80", "m_usUBAStartNo=0",
          "Max user data size = " + size0xb + " bytes"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        SchemeHarness h(Device(8, 80, 32));
        h.host().set_param("Required good block area: Start block", 10);
        h.host().set_param("Required good block area: Number of blocks", 5);
        h.set_random_image(4, 20);
        PutHeader(h, 1000, 50);
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        h.host().clear_event_log();
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(h.host().event_log(), c.lines);
        EXPECT_EQ(m->m_max_bad_blocks, c.id == 0x7 ? 50u : 80u);
        EXPECT_EQ(m->m_needed_good_blk_start, 0u);
        EXPECT_EQ(m->m_needed_good_blk_size, c.good_blocks);
        EXPECT_EQ(h.host().alloc_calls(), 8u);
        h.set_bad_blocks(2, {5, 1010, 4017});
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().commits(), 0u);
        EXPECT_EQ(harness::DestroyLines(h),
                  (Texts{std::string(c.cls) + ": dtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u);

        for (std::uint64_t n = 1; n <= 8; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            SchemeHarness f(Device(8));
            f.set_random_image(4, 4);
            PutHeader(f, 1000, 50);
            f.host().set_memalloc_fail_at(f.host().alloc_calls() + n);
            ASSERT_NE(f.construct_by_id(c.id), nullptr);
            EXPECT_TRUE(f.initialize());
            ASSERT_EQ(f.host().errors().size(), 1u);
            const char* text =
                n <= 4 ? "Allocation of FS map Failed." : "Allocation of FS map page 0 Failed.";
            skiptest::ExpectError(f.host(), 0, 553, c.file, text);
            EXPECT_EQ(f.host().live_blocks(), 0u);
            skiptest::ExpectRefused(f, text);
        }
    }
}
