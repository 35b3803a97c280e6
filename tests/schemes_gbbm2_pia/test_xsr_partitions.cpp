// The XSR partition table page and its partition list through "Samsung GBBM2 PIA For File" on a
// small 8-bit device, with a host that returns from ErrorRaise and one that ends the raise by a
// throw: the list up to its first missing setting with its one error and its lines, the count
// (a zero Start after partition 1 not counted, never more than were read), the entries and the
// page against a page computed here; the start size setting's division at every scan; the page
// writer's version words and byte orders.
#include <gtest/gtest.h>

#include <algorithm>

#include "PiaTestUtil.h"
#include "XsrPartitionPage.h"
#include "schemes_skip/SkipTestUtil.h"

using namespace piatest;

namespace {

const Geometry kSmall = harness::SmallDevice(256, 80, 8);
const Areas kAreas = {236, 20, 0, 13};

// LPCB page 2 (and 3) of socket s as served: the partition table page.
Bytes PartitionPage(SchemeHarness& h, std::uint32_t u, unsigned s, std::uint32_t page = 2) {
    const harness::Delivery d = harness::Deliver(h, u + 2, page);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    return d.pages[s];
}

const char* ModeName(Mode m) { return m == Mode::Throw ? "throw" : "return"; }

}  // namespace

// The list's edge cases, each in both error modes with the same result: one error at most, the
// same lines, count and page.
TEST(XsrPartitionList, EdgeCasesInBothErrorModes) {
    struct Case {
        const char* what;
        std::vector<Partition> defined;  // partitions 1, 2, ... with all four settings
        const char* extra;               // one more setting of the next partition, or null
        const char* missing;             // the error's setting, or null
        Texts lines;                     // event log of the list
        std::uint32_t count;             // m_partition_num; the page lists partitions 1 to count
    };
    const std::vector<Partition> three = {{0x11, 0x1, 0, 100}, {0x22, 0x2, 100, 100}, {0x33, 0x1234, 200, 0x50}};
    const Case cases[] = {
        {"31 partitions, partition 1 from 0", ThirtyOne(0), nullptr, nullptr, {}, 31},
        {"partitions 1 to 3", three, nullptr, "Partition 4 ID",
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =   33, Attribute = 1234, Start =   C8, m_Length =   50, \n"},
         3},
        {"starts 0, 10, 0, 30, 40",
         {{1, 0, 0, 10}, {2, 0, 10, 10}, {3, 0, 0, 10}, {4, 0, 30, 10}, {5, 0xABCDE, 40, 0x123456}},
         nullptr, "Partition 6 ID",
         {"Partition info number is 5 \n",
          "Last partition info = 5, ID =    5, Attribute = ABCDE, Start =   28, m_Length = 123456, \n"},
         4},
        {"partition 1 missing", {}, nullptr, "Partition 1 ID", {"Partition info number is 0 \n"}, 0},
        {"partition 3 without its Start", three, nullptr, nullptr, {}, 0},  // filled in below
        {"31 partitions, partition 1 from 5", ThirtyOne(5), nullptr, nullptr, {}, 31},
        {"partition 1 from 5 and two more", {{1, 0, 5, 10}, {2, 0, 20, 10}}, nullptr, "Partition 3 ID",
         {"Partition info number is 2 \n",
          "Last partition info = 2, ID =    2, Attribute =    0, Start =   14, m_Length =    A, \n"},
         2},
    };
    for (Case c : cases) {
        if (std::string(c.what) == "partition 3 without its Start") {
            // ID and Attribute of partition 3 are read and kept, but not counted.
            c.defined = {three[0], three[1]};
            c.extra = "Partition 3 ID";
            c.missing = "Partition 3 Start";
            c.lines = {"Partition info number is 2 \n",
                       "Last partition info = 2, ID =   22, Attribute =    2, Start =   64, m_Length =   64, \n"};
            c.count = 2;
        }
        for (Mode mode : {Mode::Return, Mode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + ", " + ModeName(mode));
            SchemeHarness h(kSmall);
            for (const auto& s : AreaSettings(kAreas)) h.host().set_param(s.first, s.second);
            h.host().set_param("Partition Table Format start size", 0);
            SetPartitions(h.host(), c.defined);
            if (c.extra) {
                h.host().set_param(c.extra, 0x77);
                h.host().set_param("Partition 3 Attribute", 0x78);
            }
            h.host().set_error_mode(mode);
            h.set_random_image(5, 256);
            BadBlockMgr* m = h.construct_by_id(0x3f);
            ASSERT_NE(m, nullptr);
            h.host().clear_event_log();
            h.plat().clear_debug();
            EXPECT_TRUE(h.initialize());
            if (c.missing) {
                ASSERT_EQ(h.host().errors().size(), 1u);
                skiptest::ExpectError(h.host(), 0, 553, kFile, ("Missing parameter: " + std::string(c.missing)).c_str());
                // Nothing of the list is asked after the missing setting.
                const auto& asked = h.host().params_asked();
                const auto at = std::find(asked.begin(), asked.end(), std::string(c.missing));
                ASSERT_NE(at, asked.end());
                EXPECT_EQ(std::count_if(at + 1, asked.end(),
                                        [](const std::string& n) { return n.compare(0, 10, "Partition ") == 0; }),
                          0);
            } else {
                EXPECT_TRUE(h.host().errors().empty());
            }
            const Texts log = h.host().event_log();
            EXPECT_EQ(Texts(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(c.lines.size())), c.lines);
            EXPECT_EQ(log.size(), c.lines.size() + 3);  // then the areas' lines
            const Texts debug = h.plat().lines();
            EXPECT_EQ(std::count(debug.begin(), debug.end(), "m_partition_num = " + std::to_string(c.count)), 1);
            auto* pia = static_cast<BBMgr_GBBM2_PIA*>(m);
            EXPECT_EQ(pia->m_partition_num, c.count);
            if (c.extra) {
                EXPECT_EQ(pia->m_ID[2], 0x77u);
                EXPECT_EQ(pia->m_Start[2], 0u);
            }

            h.host().clear_errors();
            EXPECT_FALSE(h.power_up());
            EXPECT_TRUE(h.host().errors().empty());
            const std::vector<Partition> listed(c.defined.begin(), c.defined.begin() + c.count);
            const Bytes want = piaref::XsrMain(listed, 1, 512);
            for (unsigned s = 0; s < 4; ++s)
                for (std::uint32_t p : {2u, 3u}) {
                    const Bytes page = PartitionPage(h, 236, s, p);
                    ASSERT_EQ(page.size(), 528u);
                    EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), want) << s << "/" << p;
                    EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(16, 0xFF));
                }
        }
    }
    // 31 entries end at byte 511: the last entry's Length (0x1001F) fills bytes 508 to 511.
    const Bytes full = piaref::XsrMain(ThirtyOne(0), 1, 512);
    EXPECT_EQ(Bytes(full.begin() + 508, full.end()), (Bytes{0x1F, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Bytes(full.begin() + 8, full.begin() + 16), (Bytes{0x00, 0x10, 0x01, 0x00, 31, 0, 0, 0}));
}

// "Partition Table Format start size" non-zero: Start and Length are bytes, divided by the main
// bytes of a block (pages x page words x word bytes: 32 x 512 = 16384 on an 8-bit bus, 32768 on
// a 16-bit one), the remainder dropped; the setting is read once per entry at every scan, so a
// change between scans changes the next page.
TEST(XsrPartitionList, StartSizeDividesAtEveryScan) {
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t block_bytes;
        std::uint32_t page;  // the LPCB page of the partition table
        Bytes words;         // bytes 24 to 31 (entry 0's first block and blocks) once divided
        std::uint8_t start;  // the first block of entries 1 and 2
    };
    Geometry wide = harness::SmallDevice(256, 80, 32);
    wide.data_width = 16;
    const Case cases[] = {
        {"8-bit, 32 pages of 512 bytes", harness::SmallDevice(256, 80, 32), 16384, 2,
         {0, 0, 0, 0, 0x00, 0x08, 0, 0}, 8},
        {"16-bit, 32 pages of 512 words", wide, 32768, 1, {0, 0, 0, 0, 0x00, 0x04, 0, 0}, 4},
    };
    const std::vector<Partition> parts = {{1, 0, 0, 0x2000000}, {2, 0, 0x20000, 0x4000}, {3, 0, 0x20001, 0x7FFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.g, kAreas, {{}, {5}}, parts, 1);
        ASSERT_EQ(r.pia()->m_partition_num, 3u);
        const Bytes first = PartitionPage(r.h, r.u, 1, c.page);
        EXPECT_EQ(Bytes(first.begin(), first.begin() + 512), piaref::XsrMain(parts, 1, 512));
        for (int scan = 0; scan < 2; ++scan) {
            r.h.host().set_param("Partition Table Format start size", 1);
            const auto asked = r.h.host().params_asked().size();
            EXPECT_FALSE(r.h.power_up());
            const auto& all = r.h.host().params_asked();
            EXPECT_EQ(std::count(all.begin() + static_cast<std::ptrdiff_t>(asked), all.end(),
                                 "Partition Table Format start size"),
                      3);
            const Bytes page = PartitionPage(r.h, r.u, 1, c.page);
            EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), piaref::XsrMain(parts, c.block_bytes, 512));
            // Start 0x20000 and 0x20001 become the same block; Length 0x2000000 is 2048 blocks
            // of 16384 bytes, 1024 of 32768.
            EXPECT_EQ(Bytes(page.begin() + 24, page.begin() + 32), c.words);
            EXPECT_EQ(page[24 + 16], c.start);
            EXPECT_EQ(page[24 + 32], c.start);
        }
        ExpectJob(r, piaref::XsrMain(parts, c.block_bytes, 512), true);
    }
}

// A missing start size setting: with a host that returns, error 553 once per entry at every
// scan, and Start and Length taken as blocks; with one that ends the scan in the first, no socket
// gets a control block or page of an earlier scan, nothing leaks, and the next scan with the
// setting builds everything.
TEST(XsrPartitionList, MissingStartSizeInBothErrorModes) {
    const std::vector<Partition> parts = {{1, 0, 0, 0x40}, {2, 0, 0x40, 0x80}};
    for (Mode mode : {Mode::Return, Mode::Throw}) {
        SCOPED_TRACE(ModeName(mode));
        Rig r(kSmall, kAreas, {{7}, {}, {240}, {}}, parts, 0, mode);
        EXPECT_FALSE(r.refused);
        ASSERT_EQ(r.init_errors, 1u);  // "Partition 3 ID"
        r.h.host().remove_param("Partition Table Format start size");
        const std::size_t heap = r.h.rig.os.live_heap_blocks();
        r.h.host().clear_errors();
        const bool result = r.h.power_up();
        const bool threw = mode == Mode::Throw;
        ASSERT_EQ(r.h.host().errors().size(), threw ? 1u : 2u);
        for (const auto& e : r.h.host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.text, "Missing parameter: Partition Table Format start size");
        }
        EXPECT_EQ(r.h.rig.os.live_heap_blocks(), heap);
        if (threw) {
            EXPECT_FALSE(result);
            u32 phys[4];
            for (std::uint32_t l : {0u, r.u, r.u + 2}) {
                r.m->BlockNumTranslate(l, phys);
                for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK) << l;
            }
            for (bool n : harness::Deliver(r.h, r.u + 2, 2).null) EXPECT_TRUE(n);
            r.h.host().set_param("Partition Table Format start size", 0);
            r.h.host().clear_errors();
            EXPECT_FALSE(r.h.power_up());
            EXPECT_TRUE(r.h.host().errors().empty());
        }
        ExpectJob(r, piaref::XsrMain(parts, 1, 512));
    }
}

// The writer by itself: the version word and the count in the order asked (the DWORD-swap form's
// big-endian fields, 00 01 10 00), the signature in character order, 0xFF after the entries; a
// list the main area cannot hold is not written.
TEST(XsrPartitionList, PageWriterOrdersAndBounds) {
    const bbm::XsrPartitionEntry e[2] = {{0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10},
                                         {0x11, 0x22, 0x33, 0x44}};
    struct Case {
        u32 version;
        bbm::ByteOrder order;
        Bytes head;  // bytes 8 to 31
    };
    const Case cases[] = {
        {bbm::XSR_VERSION, bbm::ORDER_LE,
         {0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0, 4, 3, 2, 1, 8, 7, 6, 5, 0xC, 0xB, 0xA, 9, 0x10, 0xF, 0xE, 0xD}},
        {bbm::XSR_VERSION_GBBM2_1, bbm::ORDER_LE,
         {0x00, 0x11, 0x01, 0x00, 2, 0, 0, 0, 4, 3, 2, 1, 8, 7, 6, 5, 0xC, 0xB, 0xA, 9, 0x10, 0xF, 0xE, 0xD}},
        {bbm::XSR_VERSION, bbm::ORDER_BE,
         {0x00, 0x01, 0x10, 0x00, 0, 0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10}},
    };
    for (const Case& c : cases) {
        Bytes page(512, 0x00);
        bbm::ByteWriter w(page.data(), 512);
        ASSERT_TRUE(bbm::PutXsrPartitionPage(w, c.version, e, 2, c.order));
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}));
        EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 32), c.head);
        EXPECT_EQ(page[47], c.order == bbm::ORDER_LE ? 0 : 0x44);
        EXPECT_EQ(Bytes(page.begin() + 48, page.end()), Bytes(464, 0xFF));
    }
    // 31 entries need 512 bytes: in 511 nothing is written.
    bbm::XsrPartitionEntry many[31] = {};
    Bytes shorter(511, 0x00);
    bbm::ByteWriter w(shorter.data(), 511);
    EXPECT_FALSE(bbm::PutXsrPartitionPage(w, bbm::XSR_VERSION, many, 31, bbm::ORDER_LE));
    EXPECT_EQ(shorter, Bytes(511, 0x00));
    Bytes exact(512, 0x00);
    bbm::ByteWriter x(exact.data(), 512);
    EXPECT_TRUE(bbm::PutXsrPartitionPage(x, bbm::XSR_VERSION, many, 31, bbm::ORDER_LE));
}
