// The three skip schemes with compiled-in partition tables: their tables by page size and
// device size, the skip within each partition against an independent walk, the blocks a
// partition cannot hold, the unsupported sizes and partitions beyond the device, a program
// pass, memory and destruction.
#include <gtest/gtest.h>

#include "BBMgr_Skip_ArtistaNet.h"
#include "BBMgr_Skip_Danube.h"
#include "BBMgr_Skip_PNX5100.h"
#include "EfsTestUtil.h"

using namespace efstest;

namespace {

const char* const kPnxFile = "..\\BBMgr_Skip_PNX5100.cpp";
const char* const kArtistaFile = "..\\BBMgr_Skip_ArtistaNet.cpp";

// A device of `blocks` blocks of one page; `page_words` main-area words on an 8-bit bus.
harness::Geometry Device(u32 blocks, u32 page_words = 512, u32 max_bad = 20) {
    harness::Geometry g = harness::SmallDevice(blocks, max_bad, 1);
    g.page_words = page_words;
    g.spare_words = page_words / 32;
    return g;
}

// A 16-bit device of `blocks` blocks of one page of 1024 + 32 words.
harness::Geometry Wide(u32 blocks) {
    harness::Geometry g = harness::Geometry::Wide16(blocks);
    g.pages_per_block = 1;
    g.image_blocks = 16;
    return g;
}

// Random main areas in every logical block of the partitions below `end` but the last
// `blank` blocks of each partition, which stay all 0xFF.
std::vector<u8> ImageOutsidePartitionTails(const harness::Geometry& g,
                                           const std::vector<Part>& parts, u32 blank, u32 end) {
    std::vector<u8> img(static_cast<std::size_t>(g.image_blocks) * g.block_bytes(), 0xFF);
    u32 seed = 11;
    for (const Part& p : parts)
        for (u32 l = p.start; l + blank < p.start + p.length && l < end; ++l)
            for (u32 i = 0; i < g.main_bytes(); ++i) {
                seed = seed * 1103515245u + 12345u;
                img[static_cast<std::size_t>(l) * g.block_bytes() + i] =
                    static_cast<u8>(seed >> 16);
            }
    return img;
}

// The partitions of a table of starts on a device of n blocks: each ends one block before
// the next starts, the last at n - 1.
std::vector<Part> Partitions(const std::vector<u32>& starts, u32 n) {
    std::vector<Part> v;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const u32 end = i + 1 < starts.size() ? starts[i + 1] - 1 : n - 1;
        v.push_back(Part{starts[i], end, end - starts[i] + 1});
    }
    return v;
}

template <class T>
T* Make(SchemeHarness& h) {
    BadBlockMgr* m = h.construct(T::Construct);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<T*>(m);
}

// Members and map of a scheme: the partitions, and every logical block of socket s on the
// good block of its partition that an independent walk gives (none past its good blocks).
template <class T>
void ExpectTable(SchemeHarness& h, T* m, const std::vector<Part>& parts,
                 const std::vector<std::set<u32>>& bad) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(m->m_PartStart[i], parts[i].start) << "partition " << i;
        EXPECT_EQ(m->m_PartEnd[i], parts[i].start + parts[i].length - 1) << "partition " << i;
    }
    for (unsigned s = 0; s < bad.size(); ++s)
        for (const Part& p : parts)
            for (u32 t = 0; t < p.length; ++t)
                ASSERT_EQ(Phys(m, p.start + t, s), RefPartitionBlock(bad[s], p, t))
                    << "socket " << s << " logical " << p.start + t;
}

}  // namespace

// Every table of the three schemes: with a bad block at the first block of each partition
// (block 1 for the first) on socket 0 and none on socket 1, each logical block goes to the
// good block of its own partition, and the last logical block of each partition has none.
TEST(FixedPartitions, TablesBySizeAndTheirMaps) {
    struct Case {
        const char* what;
        BB_SCHEME_CTR_FN ctr;
        u32 page_words, blocks;
        std::vector<u32> starts;
        u32 count;
    } cases[] = {
        {"ArtistaNet 512/1024", BBMgr_Skip_ArtistaNet::Construct, 512, 1024,
         {0, 16, 144, 304, 368, 528, 912}, 1024 - 20},
        {"ArtistaNet 2048/2048", BBMgr_Skip_ArtistaNet::Construct, 2048, 2048,
         {0, 16, 144, 304, 368, 528, 912}, 2048 - 20},
        {"Danube 512/1200", BBMgr_Skip_Danube::Construct, 512, 1200, {0, 128, 1088}, 1200},
        {"PNX 512/1024", BBMgr_Skip_PNX5100::Construct, 512, 1024, {0, 40, 64, 88, 320, 416, 512},
         1024},
        {"PNX 512/2048", BBMgr_Skip_PNX5100::Construct, 512, 2048,
         {0, 72, 128, 192, 512, 704, 896}, 2048},
        {"PNX 512/4096", BBMgr_Skip_PNX5100::Construct, 512, 4096,
         {0, 128, 256, 384, 1024, 1408, 1664}, 4096},
        {"PNX 512/8192", BBMgr_Skip_PNX5100::Construct, 512, 8192,
         {0, 192, 384, 1024, 1664, 2048, 2304}, 8192},
        {"PNX 512/16384", BBMgr_Skip_PNX5100::Construct, 512, 16384,
         {0, 640, 1024, 2048, 3072, 4096, 5120}, 16384},
        {"PNX 2048/1024", BBMgr_Skip_PNX5100::Construct, 2048, 1024,
         {0, 24, 48, 128, 208, 256, 288}, 1024},
        // The third partition starts at 182: the second is blocks 80 to 181.
        {"PNX 2048/2048", BBMgr_Skip_PNX5100::Construct, 2048, 2048,
         {0, 80, 182, 256, 384, 512, 640}, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(c.blocks, c.page_words);
        g.image_blocks = 16;  // the counts do not follow the image
        SchemeHarness h(g);
        const std::vector<Part> parts = Partitions(c.starts, c.blocks);
        std::set<u32> bad = {1};
        for (std::size_t i = 1; i < parts.size(); ++i) bad.insert(parts[i].start);
        h.set_bad_blocks(0, {bad.begin(), bad.end()});
        BadBlockMgr* m = h.construct(c.ctr);
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->NumBlocksProgGet(), c.count);
        EXPECT_EQ(m->NumBlocksReadGet(), c.count);
        EXPECT_FALSE(h.power_up());
        if (c.ctr == BBMgr_Skip_ArtistaNet::Construct)
            ExpectTable(h, static_cast<BBMgr_Skip_ArtistaNet*>(m), parts, {bad, {}});
        else if (c.ctr == BBMgr_Skip_Danube::Construct)
            ExpectTable(h, static_cast<BBMgr_Skip_Danube*>(m), parts, {bad, {}});
        else
            ExpectTable(h, static_cast<BBMgr_Skip_PNX5100*>(m), parts, {bad, {}});
        for (const Part& p : parts) EXPECT_EQ(Phys(m, p.start + p.length - 1, 0), BB_NO_BLOCK);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.host().miscompares().empty());
    }
}

// The worked edge cases. Where the partition has fewer good blocks than logical blocks, its
// last logical blocks get no block: one block never takes two logical blocks, nor a bad one
// (the clamp to the partition's last block is not made).
TEST(FixedPartitions, EdgeCases) {
    struct Case {
        const char* what;
        BB_SCHEME_CTR_FN ctr;
        std::set<u32> bad;
        std::vector<std::pair<u32, u32>> want;  // logical -> block of socket 0
    } cases[] = {
        // Partition 16..143 holds 126 good blocks: logical 142 and 143 have none (not both
        // on block 143).
        {"ArtistaNet 16, 17", BBMgr_Skip_ArtistaNet::Construct, {16, 17},
         {{15, 15}, {16, 18}, {141, 143}, {142, BB_NO_BLOCK}, {143, BB_NO_BLOCK}, {144, 144}}},
        // Partition 0..127 holds 127 good blocks: logical 127 has none (not the bad block
        // 127).
        {"Danube 127", BBMgr_Skip_Danube::Construct, {127},
         {{126, 126}, {127, BB_NO_BLOCK}, {128, 128}}},
        {"Danube 5, 7", BBMgr_Skip_Danube::Construct, {5, 7},
         {{4, 4}, {5, 6}, {6, 8}, {7, 9}, {125, 127}, {126, BB_NO_BLOCK}, {128, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(1200));
        h.set_bad_blocks(0, {c.bad.begin(), c.bad.end()});
        BadBlockMgr* m = h.construct(c.ctr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        for (const auto& w : c.want) {
            EXPECT_EQ(Phys(m, w.first, 0), w.second) << "logical " << w.first;
            EXPECT_EQ(Phys(m, w.first, 1), w.first) << "logical " << w.first;
        }
    }
}

// Logical blocks a partition cannot hold lose nothing when their image is all 0xFF or the
// host did not select them; otherwise the socket fails at power-up with the partition's
// index. ArtistaNet, partition 1 (16..143): socket 0 has no block for logical 142 and 143,
// socket 2 none for 136 to 143.
TEST(FixedPartitions, BlocksAPartitionCannotHold) {
    struct Case {
        const char* what;
        std::vector<u32> data;      // logical blocks holding data
        std::vector<u32> unselect;  // logical blocks the host does not program
        bool accept;                // the host's answer to a socket failure
        std::vector<unsigned> masks;
        bool refused;
    } cases[] = {
        {"blank", {10, 135, 144}, {}, true, {}, false},
        {"data in 142", {10, 142}, {}, true, {1, 4}, false},
        {"data in 138", {138}, {}, true, {4}, false},
        {"data in 142, not selected", {142}, {142}, true, {}, false},
        {"refused", {138}, {}, false, {4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(1024);
        SchemeHarness h(g);
        h.set_bad_blocks(0, {16, 17});
        h.set_bad_blocks(2, {30, 31, 32, 33, 34, 35, 36, 37});
        h.set_image(DataIn(g, c.data));
        for (u32 l : c.unselect) h.host().set_selected(BLOCK_SELECT_PROG, l, false);
        h.host().set_miscompare_answer(c.accept);
        BadBlockMgr* m = h.construct(BBMgr_Skip_ArtistaNet::Construct);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(h.power_up(), c.refused);
        EXPECT_EQ(ReportMasks(h.host()), c.masks);
        for (unsigned mask : c.masks) {
            const unsigned s = mask == 1 ? 0 : 2;
            EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 1 on DUT" +
                                             std::to_string(4 - s) + " \n"));
        }
        EXPECT_EQ(Phys(m, 142, 0), BB_NO_BLOCK);
        EXPECT_EQ(Phys(m, 136, 2), BB_NO_BLOCK);
        if (!c.accept) continue;
        h.program();
        ExpectPlacementSound(h);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// PNX5100 on a size its tables do not hold: error 553 with the text of its page size, and
// the scheme is refused: no block is placed, and every active socket fails after each
// power-up with the reason.
TEST(FixedPartitions, PnxUnsupportedSizes) {
    struct Case {
        harness::Geometry g;
        const char* text;
    } cases[] = {
        {Device(1000, 512), "THIS SIZE is NOT supported, yet"},
        {Device(4096, 2048), "THIS LARGE PAGE SIZE is NOT supported, yet"},
        // 2048-byte pages of a 16-bit device: 1024 main-area words.
        {Wide(1024), "Other PAGE SIZE is NOT supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        h.set_present(1, false);
        h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
        BadBlockMgr* m = Make<BBMgr_Skip_PNX5100>(h);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].file, kPnxFile);
        EXPECT_EQ(h.host().errors()[0].text, c.text);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1, 4, 8}));
        EXPECT_TRUE(Logged(h.host(), std::string(c.text) + " on Skt4"));
        EXPECT_TRUE(Logged(h.host(), std::string(c.text) + " on Skt1"));
        EXPECT_EQ(Phys(m, 5, 0), BB_NO_BLOCK);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// A fixed partition that reaches past a small device raises error 32 on each socket's map
// and stays unmapped: its logical blocks get no block, and a socket fails when one of them
// holds data.
TEST(FixedPartitions, PartitionsBeyondTheDevice) {
    struct Case {
        const char* what;
        BB_SCHEME_CTR_FN ctr;
        u32 blocks;
        u32 unmapped_first, mapped;  // the first logical block of the unmapped partition
        unsigned partition;
    } cases[] = {
        {"ArtistaNet on 900", BBMgr_Skip_ArtistaNet::Construct, 900, 528, 527, 5},
        {"Danube on 1000", BBMgr_Skip_Danube::Construct, 1000, 128, 127, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(c.blocks);
        SchemeHarness h(g);
        h.set_present(3, false);
        h.set_image(DataIn(g, {c.unmapped_first + 40}));
        h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
        BadBlockMgr* m = h.construct(c.ctr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(Errors(h.host()), std::vector<std::string>(
                                        4, "32 assert failed: endPart<m_dev_blocks"));
        for (unsigned s = 0; s < 3; ++s) {
            EXPECT_EQ(Phys(m, c.mapped, s), c.mapped);
            EXPECT_EQ(Phys(m, c.unmapped_first, s), BB_NO_BLOCK);
            EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition " +
                                             std::to_string(c.partition) + " on DUT" +
                                             std::to_string(4 - s) + " \n"));
        }
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4}));
    }
}

// A program pass of each scheme on four sockets with bad blocks in several partitions, the
// last blocks of each partition blank: every image block on the block of the independent
// layout, nothing else written, no socket failed.
TEST(FixedPartitions, ProgramPass) {
    struct Case {
        const char* what;
        BB_SCHEME_CTR_FN ctr;
        u32 blocks;
        std::vector<u32> starts;
    } cases[] = {
        {"ArtistaNet", BBMgr_Skip_ArtistaNet::Construct, 1024, {0, 16, 144, 304, 368, 528, 912}},
        {"Danube", BBMgr_Skip_Danube::Construct, 1200, {0, 128, 1088}},
        {"PNX5100", BBMgr_Skip_PNX5100::Construct, 1024, {0, 40, 64, 88, 320, 416, 512}},
    };
    const std::vector<std::set<u32>> bad = {
        {3, 15, 16, 143, 144, 145}, {40, 63, 64, 127, 128}, {}, {911, 912, 1023}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(c.blocks);
        SchemeHarness h(g);
        SetBad(h, bad);
        const std::vector<Part> parts = Partitions(c.starts, c.blocks);
        h.set_image(ImageOutsidePartitionTails(g, parts, 8, 1000));
        BadBlockMgr* m = h.construct(c.ctr);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        h.program();
        const u32 count = m->NumBlocksProgGet();
        for (unsigned s = 0; s < 4; ++s) {
            std::set<u32> placed;
            for (const Part& p : parts)
                for (u32 t = 0; t < p.length && p.start + t < count; ++t) {
                    const u32 want = RefPartitionBlock(bad[s], p, t);
                    ASSERT_EQ(h.translation()[p.start + t][s], want)
                        << "socket " << s << " logical " << p.start + t;
                    if (want == BB_NO_BLOCK) continue;
                    ExpectHolds(h, s, want, p.start + t);
                    placed.insert(want);
                }
            EXPECT_EQ(WrittenBlocks(h, s), placed) << "socket " << s;
        }
        ExpectPlacementSound(h);
    }
}

TEST(FixedPartitions, RowsMemoryAndDestruction) {
    struct Case {
        u32 id;
        const char* name;
        const char* cls;
    } cases[] = {{0x71, "Skip ArtistaNet II", "BBMgr_Skip_ArtistaNet"},
                 {0x87, "Skip Danube", "BBMgr_Skip_Danube"},
                 {0x9b, "Skip PNX5100", "BBMgr_Skip_PNX5100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(Device(1024));
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Logged(h.host(), std::string("Bad blocking scheme = ") + c.name));
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        EXPECT_FALSE(m->HasSpecialBBmark());
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{std::string(c.cls) + ": dtor",
                                                             "BBMgr_Skip: dtor",
                                                             "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
    // Without memory for a map: 553 "memory not available", refused.
    SchemeHarness h(Device(1024));
    BadBlockMgr* m = h.construct(BBMgr_Skip_ArtistaNet::Construct);
    h.host().set_memalloc_fail_at(h.host().alloc_calls() + 2);
    h.initialize();
    EXPECT_EQ(Errors(h.host()), std::vector<std::string>{"553 memory not available"});
    EXPECT_EQ(h.host().errors()[0].file, kArtistaFile);
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    h.power_up();
    EXPECT_TRUE(Logged(h.host(), "memory not available on Skt3"));
    h.destroy();
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}
