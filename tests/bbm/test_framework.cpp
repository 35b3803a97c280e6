// The framework services: construction, Initialize, the bad-block lists, the default
// notification with its socket failures, the event-log listing and its pieces, the default
// page source with its window checks, settings, the image-size check, the skip service and
// the table helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BbmTestUtil.h"
#include "LM_Phapi.h"

using namespace bbmtest;

namespace {

// Each test gets its own simulated platform and at most one scheme at a time. Settings go through
// host, the scheme comes from Make or MakeInit, and the results are read back from the scheme's
// members and from the host's recorded errors, event log and miscompares.
class FrameworkTest : public ::testing::Test {
protected:
    explicit FrameworkTest(const harness::Geometry& g = harness::Geometry::SmallPage())
        : h(g), host(h.host()) {}

    // A bare scheme of the harness's geometry, with max bad blocks `max`.
    PlainScheme* Make(std::uint32_t max = 80) {
        // The params are a copy, so the limit set here does not reach the harness or a later Make.
        BB_SCHEME_PARAMS p = h.params();
        p.max_bad_blocks = max;
        // The argument is evaluated before reset runs, so the new scheme is constructed while the
        // previous one still exists. After reset the pointer returned by an earlier Make is
        // dangling; tests must use only the latest one.
        obj_.reset(::new (std::malloc(sizeof(PlainScheme))) PlainScheme(p.dev_blocks, p.image_blocks, p.pages_per_block,
                                   p.max_bad_blocks, p.page_size, p.spare_size, p.flashapi_p,
                                   p.data_width, 0, 0, 0, 0, 0, 0));
        return obj_.get();
    }
    // Settings a test wants Initialize to see must be set before this call. It clears the event
    // log afterwards, so the log holds only what the test itself causes; errors and miscompares
    // are kept.
    PlainScheme* MakeInit(std::uint32_t max = 80) {
        PlainScheme* s = Make(max);
        s->Initialize();
        host.clear_event_log();
        return s;
    }

    // The member order matters: h comes first so that host can bind to it, and obj_ comes last so
    // that the scheme is destroyed while the platform it runs on is still there.
    harness::SchemeHarness h;
    sim::SimHost& host;

private:
    // Built outside the pool: plain heap memory, destroyed explicitly.
    struct Holder {
        // Holder owns the scheme; null means there is none yet.
        PlainScheme* p = nullptr;
        void reset(PlainScheme* n) {
            if (p) {
                // The object was placed into malloc memory, so its destructor has to be called by
                // hand and the block given back with free; a delete would not match the
                // allocation.
                p->~PlainScheme();
                std::free(p);
            }
            p = n;
        }
        PlainScheme* get() const { return p; }
        ~Holder() { reset(nullptr); }
    } obj_;
};

}  // namespace

TEST(FrameworkConstruction, DerivedSizes) {
    // Sizes exist in device words and in bytes. On the two 8-bit rows they agree, as in 512 + 16 =
    // 528; on the 16-bit row a word is 2 bytes, so the word counts differ from the 2048 + 64 =
    // 2112 bytes.
    struct Case {
        harness::Geometry g;
        std::uint32_t main_bytes, spare_bytes, page_bytes, word;
    } cases[] = {
        {harness::Geometry::SmallPage(), 512, 16, 528, 1},
        {harness::Geometry::LargePage(), 2048, 64, 2112, 1},
        {harness::Geometry::Wide16(), 2048, 64, 2112, 2},
    };
    for (const Case& c : cases) {
        harness::SchemeHarness h(c.g);
        BB_SCHEME_PARAMS p = h.params();
        // The last six arguments are all different, so two members filled from each other's
        // argument would show up in the checks below.
        PlainScheme s(p.dev_blocks, p.image_blocks, p.pages_per_block, p.max_bad_blocks,
                      p.page_size, p.spare_size, p.flashapi_p, p.data_width, 1, 2, 3, 4, 5, 6);
        EXPECT_EQ(s.m_mainarea_size, c.g.page_words);
        EXPECT_EQ(s.m_full_page_size, c.g.page_words + c.g.spare_words);
        EXPECT_EQ(s.m_mainarea_sz_bytes, c.main_bytes);
        EXPECT_EQ(s.m_spare_sz_bytes, c.spare_bytes);
        EXPECT_EQ(s.m_page_sz_bytes, c.page_bytes);
        EXPECT_EQ(s.m_pagebuf_sz_bytes, c.page_bytes);
        EXPECT_EQ(s.m_dev_word_size, c.word);
        EXPECT_EQ(s.m_data_width, c.g.data_width);
        // Arguments 9 to 14 land in their members.
        EXPECT_EQ(s.m_die_avail_start, 1u);
        EXPECT_EQ(s.m_die_image_start, 2u);
        EXPECT_EQ(s.m_die_avail_end, 3u);
        EXPECT_EQ(s.m_die_image_end, 4u);
        EXPECT_EQ(s.m_max_avail_bytes, 5u);
        EXPECT_EQ(s.m_bb_mark_offset, 6u);
        EXPECT_EQ(s.GetBadBlockMarkOffset(), 6u);
        EXPECT_EQ(s.m_spare_area_type, 0u);
        EXPECT_EQ(s.m_initialized, 0);
        // Construction allocates no lists. Both counters are unsigned, so one check of their sum
        // against 0 covers the two.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.m_bad_blk_list_p[i], nullptr);
            EXPECT_EQ(s.m_bad_blk_listed[i] + s.m_bad_blk_found[i], 0u);
        }
        // Until Initialize has run, the spare area type is 0 and a page is programmed with its
        // main words only. With no "Spare area" setting Initialize makes the type 1, and program
        // and read both cover main plus spare.
        EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), c.g.page_words);
        s.Initialize();
        EXPECT_EQ(s.m_spare_area_type, 1u);
        EXPECT_EQ(s.m_initialized, 1);
        EXPECT_EQ(s.NumWordsProgPerPageGet(3, 1), c.g.page_words + c.g.spare_words);
        EXPECT_EQ(s.NumWordsReadPerPageGet(3, 1), c.g.page_words + c.g.spare_words);
    }
}

// The defaults that no scheme of the basic two overrides.
TEST_F(FrameworkTest, TrivialDefaults) {
    PlainScheme* s = MakeInit();
    int counts[4] = {};
    u32* lists[4] = {};
    u8 page[528];
    int pageCount = 0;
    EXPECT_EQ(s->GetBlocksToMarkBad(counts, lists, page, &pageCount), 2);
    EXPECT_FALSE(s->FillBadBlocksWithZeros());
    EXPECT_FALSE(s->EraseBadBlockBeforeFillWithZeros());
    EXPECT_FALSE(s->HasSpecialBBmark());
    EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(s->GetNumBlocksPreProg(), 0);
    u32 phys[4];
    EXPECT_EQ(s->GetPreProgBlock(0, phys), -1);
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_EQ(s->BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
    EXPECT_EQ(s->BB_MarkGetNumPages(0), 0);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(nullptr));
    EXPECT_EQ(s->ReportBackBadBlock(nullptr), 0);
    // The start value 7 shows that the default leaves the output alone, which a start value of 0
    // could not tell from a written zero.
    u32 v = 7;
    EXPECT_EQ(s->GetPIValue(&v, 0), 0);
    EXPECT_EQ(v, 7u);
    // Socket numbers run against the indexes: number n becomes 5 - n. This is why index 0 appears
    // as Skt4 in the event log and index 3 as Skt1 in the tests below.
    for (u32 n = 1; n <= 4; ++n) EXPECT_EQ(BadBlockMgr::SocketNumChange(n), 5 - n);
}

TEST_F(FrameworkTest, InitializeReadsTheFrameworkSettings) {
    // The area covers blocks 10 to 29, well inside the 4096-block device, so no error is due.
    host.set_param("Required good block area: Start block", 10);
    host.set_param("Required good block area: Number of blocks", 20);
    PlainScheme* s = Make();
    // Clearing after construction leaves only the debug lines that Initialize itself writes.
    h.plat().clear_debug();
    s->Initialize();
    EXPECT_EQ(s->m_needed_good_blk_start, 10u);
    EXPECT_EQ(s->m_needed_good_blk_size, 20u);
    EXPECT_TRUE(host.errors().empty());
    EXPECT_TRUE(host.event_log().empty());  // no "Spare area" setting
    EXPECT_EQ(h.plat().lines(),
              std::vector<std::string>{"BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled"});
    EXPECT_EQ(s->m_post_count, 0u);
}

// start + size beyond the device raises 553 and the work goes on; a sum that would wrap
// is beyond the device too.
TEST_F(FrameworkTest, RequiredGoodAreaBeyondTheDevice) {
    // The limit is inclusive: 4000 + 96 = 4096 just fits, and 4096 + 0 passes too. In 32 bits
    // 0xFFFFFFF0 + 0x20 would wrap to 0x10 and 1 + 0xFFFFFFFF to 0, both of which would look like
    // small, valid ends if the sum were taken naively.
    struct Case {
        std::uint32_t start, size;
        bool error;
    } cases[] = {
        {4000, 96, false}, {4000, 97, true}, {4096, 0, false},
        {0, 4097, true},   {0xFFFFFFF0u, 0x20, true}, {1, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        host.clear_errors();
        host.set_param("Required good block area: Start block", c.start);
        host.set_param("Required good block area: Number of blocks", c.size);
        // A fresh scheme per row, made after the settings, because Initialize is what reads them.
        PlainScheme* s = Make();
        s->Initialize();
        if (c.error)
            ExpectOneError(host, 553, 539, kFrameworkFile, "NeededGoodBlock area exceeds device size.");
        else
            EXPECT_TRUE(host.errors().empty()) << c.start << "+" << c.size;
        // The error is only reported: Initialize still runs to its end and sets the default spare
        // type.
        EXPECT_EQ(s->m_initialized, 1);
        EXPECT_EQ(s->m_spare_area_type, 1u);
    }
}

TEST_F(FrameworkTest, SpareAreaSettingNames) {
    // Values 0 to 5 have a name each; 6 and the largest value share the fallback text. The texts
    // are compared letter for letter, spelling included.
    const char* names[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field",
                           "ecc imx31", "unkonw option", "unkonw option"};
    const std::uint32_t values[] = {0, 1, 2, 3, 4, 5, 6, 0xFFFFFFFFu};
    for (int i = 0; i < 8; ++i) {
        host.clear_event_log();
        host.set_param("Spare area", values[i]);
        PlainScheme* s = Make();
        // The setting's presence alone adds the note about the spare area, whatever its value, and
        // the note comes before the line about parameter checks.
        h.plat().clear_debug();
        s->Initialize();
        EXPECT_EQ(host.event_log(), std::vector<std::string>{std::string("Spare Area settings = ") + names[i]});
        EXPECT_EQ(h.plat().lines(),
                  (std::vector<std::string>{
                      "Please note spare area will normally programmed even set as DISABLED "
                      "unless BBM has other handling",
                      "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled"}));
    }
}

TEST_F(FrameworkTest, ListsBeforeInitialize) {
    // Make without Initialize leaves the list pointers null, so a report has nowhere to be stored.
    // It must raise error 32, return 0 and leave the found counter alone.
    PlainScheme* s = Make();
    EXPECT_EQ(s->ReportBadBlock(0x1, 5), 0);
    ExpectOneError(host, 32, 1223, kFrameworkFile, "not intialized");
    EXPECT_EQ(s->m_bad_blk_found[0], 0u);
    // ExpectOneError wants a single recorded error, so the first one has to go before the second
    // call.
    host.clear_errors();
    s->NewDevicesNotify();
    ExpectOneError(host, 32, 671, kFrameworkFile, "not intialized");
}

// A list stores while its count is at most the limit (limit + 1 entries), counts every
// report, and keeps the entries in report order with their replacement word 0.
TEST_F(FrameworkTest, ReportsFillTheListsOfTheMaskedSockets) {
    PlainScheme* s = MakeInit(4);
    // Seven reports against a limit of 4: the first five are stored, blocks 30 and 31 are only
    // counted, giving 5 listed and 7 found.
    for (u32 b : {3u, 9u, 11u, 20u, 21u, 30u, 31u}) s->ReportBadBlock(0x1, b);
    // Mask 0x6 has bits 1 and 2 set, so one report lands in the lists of two sockets.
    s->ReportBadBlock(0x6, 40);
    s->ReportBadBlock(0xF8, 50);  // bits above 3 name no socket
    EXPECT_EQ(s->m_bad_blk_listed[0], 5u);
    EXPECT_EQ(s->m_bad_blk_found[0], 7u);
    const u32 want0[] = {3, 9, 11, 20, 21};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s->m_bad_blk_list_p[0][i].block, want0[i]);
        EXPECT_EQ(s->m_bad_blk_list_p[0][i].replacement, 0u);
    }
    EXPECT_EQ(s->m_bad_blk_listed[1], 1u);
    EXPECT_EQ(s->m_bad_blk_listed[2], 1u);
    EXPECT_EQ(s->m_bad_blk_list_p[2][0].block, 40u);
    EXPECT_EQ(s->m_bad_blk_listed[3], 1u);
    EXPECT_EQ(s->m_bad_blk_list_p[3][0].block, 50u);

    // New devices start with zeroed counters and a cleared first entry. The list memory itself
    // stays allocated, which is why the entries can still be read here.
    s->NewDevicesNotify();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_bad_blk_listed[i], 0u);
        EXPECT_EQ(s->m_bad_blk_found[i], 0u);
        EXPECT_EQ(s->m_bad_blk_list_p[i][0].block, 0u);
    }
    EXPECT_TRUE(host.errors().empty());
}

// The lists are sized when Initialize runs; a limit raised afterwards stores no more than
// they hold. A limit above the device is held at the device size.
TEST_F(FrameworkTest, ListWritesStayInsideTheLists) {
    PlainScheme* s = MakeInit(4);
    // The limit alone would now let all 200 reports in, but the lists were allocated for 4 + 1
    // entries. The allocated size has to stop the writes at 5, while the found counter goes on to
    // 200.
    s->m_max_bad_blocks = 1000;
    for (u32 b = 0; b < 200; ++b) s->ReportBadBlock(0xF, b);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->m_bad_blk_listed[i], 5u);
        EXPECT_EQ(s->m_bad_blk_found[i], 200u);
    }
    // This destroys s, which must not be used from here on. Limit + 1 would wrap to 0 for this
    // value, so the lists must be sized from the device instead; all 4096 blocks then fit.
    PlainScheme* t = MakeInit(0xFFFFFFFFu);
    for (u32 b = 0; b < 4096; ++b) t->ReportBadBlock(0x1, b);
    EXPECT_EQ(t->m_bad_blk_listed[0], 4096u);
    EXPECT_TRUE(host.errors().empty());
}

TEST_F(FrameworkTest, ListsGoBackToTheHeapWithTheScheme) {
    // Baselines, since the platform may already own heap blocks of its own before the scheme is
    // made.
    const std::size_t before = h.rig.os.live_heap_blocks();
    const std::size_t bytes = h.rig.os.heap_bytes();
    {
        // The inner scope ends the scheme's life before the last checks. Being a local object, the
        // scheme adds only its lists to the heap figures.
        BB_SCHEME_PARAMS p = h.params();
        PlainScheme s(p.dev_blocks, p.image_blocks, p.pages_per_block, 8, p.page_size,
                      p.spare_size, p.flashapi_p, p.data_width, 0, 0, 0, 0, 0, 0);
        s.Initialize();
        // One allocation per socket list; a limit of 8 gives 9 entries each, 36 entries in all.
        EXPECT_EQ(h.rig.os.live_heap_blocks(), before + 4);
        // Four lists of the limit + 1 entries.
        EXPECT_EQ(s.m_bad_blk_capacity, 9u);
        EXPECT_EQ(h.rig.os.heap_bytes() - bytes, 4 * 9 * sizeof(BAD_BLK_ENTRY));
        // A repeated Initialize must release the old lists as it makes new ones; otherwise the
        // count would rise to before + 8.
        s.Initialize();  // a second set-up replaces the lists
        EXPECT_EQ(h.rig.os.live_heap_blocks(), before + 4);
        // Drops the lines of both set-ups so that the destructor's line is the only one left.
        h.plat().clear_debug();
    }
    EXPECT_EQ(h.rig.os.live_heap_blocks(), before);
    EXPECT_EQ(h.plat().lines(), std::vector<std::string>{"BadBlockMgr: dtor"});
}

// ------------------------------------------------------------------ notification

namespace {
// One row of bad blocks and the sockets that must fail for it. The array bad is indexed by socket
// index, and bit i of a mask stands for index i, while the log lines carry the reversed socket
// number.
struct NotifyCase {
    const char* what;
    std::uint32_t max;
    std::uint32_t good_start, good_size;
    std::vector<std::uint32_t> bad[4];
    std::vector<std::string> log;      // event-log lines
    std::vector<std::uint8_t> masks;   // MisCompare masks, in order
};
}  // namespace

TEST_F(FrameworkTest, NotificationFailsSockets) {
    // A socket fails at most once, with the first reason that applies: block 0 is named as such
    // even when it lies in the required area. An area of 10 blocks from 10 covers 10 to 19, so 9
    // and 20 pass and 15 fails. In the rows over the limit the number printed is one above the
    // blocks found: 5 gives 6 and 3 gives 4.
    const NotifyCase cases[] = {
        {"no bad blocks", 80, 0, 0, {}, {}, {}},
        {"five bad with a limit of four", 4, 0, 0, {{3, 9, 11, 20, 21}, {}, {}, {}},
         {"To many bad blocks on Skt4, need:6 blocks"}, {0x1}},
        {"block 0 on socket index 1", 80, 0, 0, {{}, {0, 7}, {}, {}},
         {"Block 0 is bad on Skt3"}, {0x2}},
        {"required-good area", 80, 10, 10, {{}, {}, {9, 15}, {20}},
         {"Bad block in Required good block area on Skt2"}, {0x4}},
        {"block 0 before the area", 80, 5, 10, {{0, 6}, {}, {}, {}},
         {"Block 0 is bad on Skt4"}, {0x1}},
        {"block 0 inside the area", 80, 0, 4, {{}, {}, {}, {0}},
         {"Block 0 is bad on Skt1"}, {0x8}},
        {"area of size 0", 80, 7, 0, {{7}, {7}, {7}, {7}}, {}, {}},
        {"every socket", 2, 100, 1, {{1, 2, 3}, {0}, {100}, {200}},
         {"To many bad blocks on Skt4, need:4 blocks", "Block 0 is bad on Skt3",
          "Bad block in Required good block area on Skt2"},
         {0x1, 0x2, 0x4}},
    };
    // The host's answer decides the outcome: the notification returns true only when a socket
    // failed and the host refused the failure. Log lines and miscompares are the same for both
    // answers.
    for (bool accept : {true, false}) {
        for (const NotifyCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (accept ? " (accepted)" : " (refused)"));
            host.clear_event_log();
            host.clear_miscompares();
            host.clear_errors();
            // An accepted failure takes the socket out of the job, so the sockets must be restored
            // or one row would influence the next.
            host.reset_sockets();
            host.set_miscompare_answer(accept);
            host.set_param("Required good block area: Start block", c.good_start);
            host.set_param("Required good block area: Number of blocks", c.good_size);
            // The scheme is made after the settings for the required area, and its fresh lists
            // hold nothing from the row before.
            PlainScheme* s = MakeInit(c.max);
            for (unsigned sk = 0; sk < 4; ++sk)
                for (std::uint32_t b : c.bad[sk]) s->ReportBadBlock(static_cast<u16>(1u << sk), b);
            bool result = s->BadBlocksReadNotify();
            EXPECT_EQ(host.event_log(), c.log);
            ASSERT_EQ(host.miscompares().size(), c.masks.size());
            for (size_t i = 0; i < c.masks.size(); ++i) {
                const sim::MisCompareReport& r = host.miscompares()[i];
                EXPECT_EQ(r.op, AlgorithmTypes::READ);
                EXPECT_EQ(r.mask, c.masks[i]);
                EXPECT_EQ(r.address, 0u);
                EXPECT_EQ(r.data, 1u);
            }
            // A row without masks expects false for both answers, as no failure was there to be
            // refused.
            EXPECT_EQ(result, !accept && !c.masks.empty());
            // A list can hold limit + 1 entries before the notification; afterwards it must be cut
            // back to the limit.
            for (unsigned sk = 0; sk < 4; ++sk)
                EXPECT_LE(s->m_bad_blk_listed[sk], c.max);
            EXPECT_TRUE(host.errors().empty());
        }
    }
}

// Inactive sockets are examined as well.
TEST_F(FrameworkTest, NotificationExaminesInactiveSockets) {
    // The socket is made absent before the scheme exists. Block 0 reported for index 2 must still
    // give the log line and a miscompare with mask 0x4.
    h.set_present(2, false);
    PlainScheme* s = MakeInit();
    s->ReportBadBlock(0x4, 0);
    s->BadBlocksReadNotify();
    EXPECT_EQ(host.event_log(), std::vector<std::string>{"Block 0 is bad on Skt2"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].mask, 0x4);
}

// ------------------------------------------------------------------ listing

TEST_F(FrameworkTest, ListingLines) {
    // Index 1 is absent: its line says disabled in place of a count, yet the block reported for it
    // is still listed.
    h.set_present(1, false);
    // A limit of 4 stores five entries, so index 2 with seven reports shows 7 found and 5 listed.
    // Index 0, with three reports, needs no such remark.
    PlainScheme* s = MakeInit(4);
    for (u32 b : {5u, 17u, 200u}) s->ReportBadBlock(0x1, b);
    for (u32 b : {1u, 2u, 3u, 4u, 5u, 6u, 7u}) s->ReportBadBlock(0x4, b);
    s->ReportBadBlock(0x2, 9);
    // The listing goes from index 0 to 3, which puts Skt4 first and Skt1 last, and a socket with
    // no bad blocks still gets a line.
    s->PostBadBlockInfo();
    EXPECT_EQ(host.event_log(), (std::vector<std::string>{
                                    "Skt4 bad blocks= < 3> 5, 17, 200,",
                                    "Skt3 bad blocks= <disabled>  9,",
                                    "Skt2 bad blocks= < 7> found(only  5 listed) 1, 2, 3, 4, 5,",
                                    "Skt1 bad blocks= < 0>",
                                }));
    EXPECT_EQ(s->m_post_count, 1u);
    // After the notification has cut the list to the limit (the host refusing the failure,
    // so that the socket stays in the job).
    host.set_miscompare_answer(false);
    host.clear_event_log();
    s->BadBlocksReadNotify();
    // The notification writes its own line about too many blocks; it is cleared so that index 2 of
    // the log is again the line of Skt2.
    host.clear_event_log();
    s->PostBadBlockInfo();
    EXPECT_EQ(host.event_log()[2], "Skt2 bad blocks= < 7> found(only  4 listed) 1, 2, 3, 4,");
    EXPECT_EQ(s->m_post_count, 2u);
}

// The fifth entry is stored first, because the lists hold one more than the limit. The
// notification then cuts the listed count to 4 and leaves the found count at 5, and that
// difference makes the later listing add its "only 4 listed" remark.
TEST_F(FrameworkTest, FiveBadWithALimitOfFour) {
    PlainScheme* s = MakeInit(4);
    for (u32 b : {10u, 11u, 12u, 13u, 14u}) s->ReportBadBlock(0x1, b);
    EXPECT_EQ(s->m_bad_blk_listed[0], 5u);
    EXPECT_EQ(s->m_bad_blk_found[0], 5u);
    host.set_miscompare_answer(false);
    s->BadBlocksReadNotify();
    EXPECT_EQ(host.event_log()[0], "To many bad blocks on Skt4, need:6 blocks");
    EXPECT_EQ(s->m_bad_blk_listed[0], 4u);
    host.clear_event_log();
    s->PostBadBlockInfo();
    EXPECT_EQ(host.event_log()[0], "Skt4 bad blocks= < 5> found(only  4 listed) 10, 11, 12, 13,");
}

namespace {
// Reference cut of a text into event-log pieces: each piece is the rest up to and including
// the last comma among its first 85 characters, while the rest is longer than 85.
std::vector<std::string> Pieces(std::string rest) {
    std::vector<std::string> out;
    // A rest of exactly 85 characters is not cut. Each cut removes at most 85 from a longer rest,
    // so no empty piece arises from cutting.
    while (rest.size() > 85) {
        // Position 84 is the 85th character, so a comma there still belongs to this piece; comma +
        // 1 keeps it at the piece's end.
        size_t comma = rest.rfind(',', 84);
        size_t cut = comma == std::string::npos ? 85 : comma + 1;
        out.push_back(rest.substr(0, cut));
        rest = rest.substr(cut);
    }
    // The rest is pushed even when empty, so an empty text yields one empty piece.
    out.push_back(rest);
    return out;
}
}  // namespace

// A long listing goes to the event log in pieces of at most 85 characters, each ending at a
// comma, and nothing of it is lost.
TEST_F(FrameworkTest, LongListingInPieces) {
    // The limit of 80 keeps all 60 blocks listed, so the line carries no remark about missing
    // entries.
    PlainScheme* s = MakeInit(80);
    std::string line = "Skt4 bad blocks= <60>";
    for (u32 i = 0; i < 60; ++i) {
        // The blocks run from 1000 to 3183, four digits each, so an entry takes 6 characters. With
        // the 21 of the heading the line has 381 characters and splits into pieces of 81, 84, 84,
        // 84 and 48.
        u32 b = 1000 + 37 * i;
        s->ReportBadBlock(0x1, b);
        line += " " + std::to_string(b) + ",";
    }
    s->PostBadBlockInfo();
    std::vector<std::string> want = Pieces(line);
    want.push_back("Skt3 bad blocks= < 0>");
    want.push_back("Skt2 bad blocks= < 0>");
    want.push_back("Skt1 bad blocks= < 0>");
    EXPECT_EQ(host.event_log(), want);
    ASSERT_GT(want.size(), 5u);
    std::string joined;
    // The last three log lines belong to the other sockets and are left out. The comma is asked
    // for on every piece but the last one, which simply takes what remains.
    for (size_t i = 0; i + 3 < host.event_log().size(); ++i) {
        const std::string& p = host.event_log()[i];
        EXPECT_LE(p.size(), 85u);
        if (i + 4 < host.event_log().size()) {
            EXPECT_EQ(p.back(), ',');
        }
        joined += p;
    }
    EXPECT_EQ(joined, line);
}

TEST_F(FrameworkTest, MgrLogMsgPieces) {
    PlainScheme* s = MakeInit();
    const std::string s85 = std::string(84, 'a') + ",";
    const std::string noComma(200, 'b');
    // The text ends at its terminator or after len characters, whichever comes first: 100 given
    // for "short, text" adds nothing, and 8 stops "one, two, three" after "one, two". An empty
    // text still makes one log line.
    struct Case {
        std::string text;
        int len;
        std::vector<std::string> want;
    } cases[] = {
        {"short, text", 100, {"short, text"}},
        {s85, 85, {s85}},
        {s85 + "x", 86, {s85, "x"}},
        {std::string(40, 'c') + "," + std::string(60, 'd'), 200,
         {std::string(40, 'c') + ",", std::string(60, 'd')}},
        // No comma among the first 85 characters: cut at 85.
        {noComma, 1000, {noComma.substr(0, 85), noComma.substr(85, 85), noComma.substr(170)}},
        // The length ends the text before its terminator.
        {"one, two, three", 8, {"one, two"}},
        {"", 10, {""}},
    };
    for (const Case& c : cases) {
        host.clear_event_log();
        s->MgrLogMsg(c.text.c_str(), c.len);
        EXPECT_EQ(host.event_log(), c.want) << c.text;
    }
}

// Block numbers too long for the buffer: the assertion is raised and the line stays inside
// its buffer.
TEST_F(FrameworkTest, ListingBufferAssertion) {
    PlainScheme* s = MakeInit(80);
    // Ten-digit numbers take 12 characters per entry, so 20 of them need 240 besides the heading,
    // more than the 8 per entry plus 60 that the size check below allows.
    for (u32 i = 0; i < 20; ++i) s->ReportBadBlock(0x1, 1000000000u + i);
    s->PostBadBlockInfo();
    ExpectOneError(host, 32, 728, kFrameworkFile, "assert failed: strlen(msg)+6 < buf_len");
    std::string first;
    // Three of the lines are those of the other sockets; the rest are the pieces of the first one
    // and are joined again here.
    size_t n = host.event_log().size() - 3;
    for (size_t i = 0; i < n; ++i) first += host.event_log()[i];
    // One byte of the 220 is left for the terminator, so at most 219 characters may come out. The
    // first 33, heading and first block, must be intact.
    EXPECT_LE(first.size(), 8u * 20 + 60 - 1);
    EXPECT_EQ(first.compare(0, 33, "Skt4 bad blocks= <20> 1000000000,"), 0) << first;
}

// ------------------------------------------------------------------ page source

namespace {
// A scheme whose own page source answers something else: the read side must not use it.
class OwnPages : public PlainScheme {
public:
    using PlainScheme::PlainScheme;
    int PageDataGet(u32, u32, DATA_MODE_E& mode, u8** bufs, ImagePageInfo&) override {
        // Differs from the framework's source in mode and in pointers, so its use would be noticed
        // at once. Only the address of own matters, never its content.
        mode = DATA_MODE_SET;
        for (int s = 0; s < 4; ++s) bufs[s] = own;
        return 0;
    }
    u8 own[528];
};
}  // namespace

TEST_F(FrameworkTest, PageSourcePointsIntoTheWindow) {
    PlainScheme* s = MakeInit();
    h.ensure_image();
    std::vector<u8>& img = host.image_buffer();
    // The window covers blocks 256 to 511, and the cases touch its first and last page.
    ImagePageInfo info = host.window_info(256, 256);
    const u32 pb = 528, ppb = 32;
    struct Case {
        u32 block, page;
    } cases[] = {{256, 0}, {256, 31}, {300, 7}, {511, 31}};
    for (const Case& c : cases) {
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {};
        EXPECT_EQ(s->PageDataGet(c.block, c.page, mode, bufs, info), 0);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        // The address counts from the start of the whole image, though the window begins at block
        // 256: block 300, page 7 is page 300 * 32 + 7 = 9607, at byte 5072496. All four sockets
        // get this one pointer, which fits gang mode.
        u8* want = img.data() + (static_cast<size_t>(c.block) * ppb + c.page) * pb;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(bufs[k], want);
        u8* dst = nullptr;
        s->PageDataGetRead(c.block, c.page, dst, info);
        EXPECT_EQ(dst, want);
    }
    EXPECT_TRUE(host.errors().empty());
}

TEST_F(FrameworkTest, PageSourceChecks) {
    PlainScheme* s = MakeInit();
    h.ensure_image();
    // Unequal counts show that a block is accepted when it is below either one: 199 is beyond the
    // program count but below the read count, while 200 is below neither.
    s->prog_count = 100;
    s->read_count = 200;
    std::vector<u8>& img = host.image_buffer();
    const u32 pb = 528, ppb = 32, bb = pb * ppb;
    ImagePageInfo whole = host.window_info(0, 4096);
    // A window that starts one byte after page 0 of block 10, one that ends one byte before
    // the end of page 31 of block 10.
    ImagePageInfo late = whole;
    // Pointer and offset describe the same start and must move together. One byte late is enough
    // to lose page 0 of block 10, while page 1 is still whole.
    late.data_p = img.data() + 10 * bb + 1;
    late.data_offset = 10 * bb + 1;
    ImagePageInfo early = whole;
    // The last pointer is inclusive. Block 10 ends at 11 * bb - 1, so - 2 cuts one byte off page
    // 31 and leaves page 30 complete.
    early.data_last_p = img.data() + 11 * bb - 2;
    ImagePageInfo none{};
    struct Case {
        const char* what;
        u32 block, page;
        ImagePageInfo info;
        std::uint16_t line;  // 0: no error
    } cases[] = {
        {"inside", 199, 0, whole, 0},
        {"block at or above both counts", 200, 0, whole, 974},
        {"page beyond the block", 10, 32, whole, 974},
        {"window starts after the page", 10, 0, late, 983},
        {"page 1 in the late window", 10, 1, late, 0},
        {"window ends before the page's last byte", 10, 31, early, 983},
        {"page 30 in the early window", 10, 30, early, 0},
        {"no window", 10, 0, none, 983},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.clear_errors();
        DATA_MODE_E mode = DATA_MODE_SET;
        // The pointers start non-null so that the null expected after an error proves they were
        // cleared. A caller must never be left with a stale page.
        u8* bufs[4] = {img.data(), img.data(), img.data(), img.data()};
        ImagePageInfo info = c.info;
        int r = s->PageDataGet(c.block, c.page, mode, bufs, info);
        // The mode is set to gang on the error path as well.
        EXPECT_EQ(mode, DATA_MODE_GANG);
        if (c.line) {
            ExpectOneError(host, 40, c.line, kFrameworkFile, nullptr);
            EXPECT_NE(r, 0);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(bufs[k], nullptr);
            host.clear_errors();
            u8* dst = img.data();
            s->PageDataGetRead(c.block, c.page, dst, info);
            EXPECT_EQ(dst, nullptr);
        } else {
            EXPECT_TRUE(host.errors().empty());
            EXPECT_EQ(r, 0);
            EXPECT_NE(bufs[0], nullptr);
        }
    }
    // The image's end: a block below the counts but past the image blocks.
    s->prog_count = 5000;
    host.clear_errors();
    DATA_MODE_E mode;
    u8* bufs[4];
    s->PageDataGet(4096, 0, mode, bufs, whole);
    ExpectOneError(host, 40, 974, kFrameworkFile, nullptr);
    EXPECT_EQ(bufs[0], nullptr);
}

TEST_F(FrameworkTest, ReadSideUsesTheFrameworkPageSource) {
    h.ensure_image();
    BB_SCHEME_PARAMS p = h.params();
    OwnPages s(p.dev_blocks, p.image_blocks, p.pages_per_block, 80, p.page_size, p.spare_size,
               p.flashapi_p, p.data_width, 0, 0, 0, 0, 0, 0);
    s.Initialize();
    ImagePageInfo info = host.window_info(0, 16);
    u8* dst = nullptr;
    // The read side must reach the framework's own page source and not the override. Block 3, page
    // 2 is page 98, at byte 51744; a call through the virtual function would give the address of
    // own.
    s.PageDataGetRead(3, 2, dst, info);
    EXPECT_EQ(dst, host.image_buffer().data() + (3 * 32 + 2) * 528);
}

// ------------------------------------------------------------------ settings and sizes

TEST_F(FrameworkTest, PrivateSettingReader) {
    PlainScheme* s = MakeInit();
    host.set_param("RBA area: Start block", 77);
    // The start value differs from the setting, so the 77 must have been read. The missing setting
    // then returns false and leaves that 77 in place.
    u32 v = 5;
    // The line and file are the caller's; they reappear unchanged in the error for a missing
    // setting.
    EXPECT_TRUE(s->SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_start, &v, 321, "..\\X.cpp"));
    EXPECT_EQ(v, 77u);
    EXPECT_FALSE(s->SFValueGetPrivate(BadBlockMgr::m_spec_func_RBA_size, &v, 321, "..\\X.cpp"));
    EXPECT_EQ(v, 77u);
    ExpectOneError(host, 553, 321, "..\\X.cpp", "Missing parameter: RBA area: Number of blocks");
    EXPECT_STREQ(BadBlockMgr::m_spec_func_UBA_start, "UBA area: Start block");
    EXPECT_STREQ(BadBlockMgr::m_spec_func_BB_type, "Bad block handling type");
}

TEST(FrameworkSizes, UserDataSizeCheckRows) {
    // With max_avail 0 only the image size against max_bytes counts. Otherwise three limits apply:
    // the image against max_avail, the image part of the die against its available part, as in 700
    // - 100 = 600 against 600 - 100 = 500, and that available part against max_bytes, as in 800
    // against 799.
    struct Case {
        std::uint32_t image, max_bytes, max_avail;
        std::uint32_t avail_start, image_start, avail_end, image_end;
        std::uint16_t line;
        const char* text;
    } cases[] = {
        {1000, 1000, 0, 0, 0, 0, 0, 0, nullptr},
        {1000, 999, 0, 0, 0, 0, 0, 604,
         "User data image size exceeds maximum available size (1000 bytes provided, 999 bytes max)"},
        // The die rows apply only with a whole maximum.
        {1000, 2000, 0, 0, 0, 10, 900, 0, nullptr},
        {1000, 2000, 900, 0, 0, 0, 0, 614,
         "Whole user data image size exceeds whole maximum available size on the devic "
         "(1000 bytes provided, 900 bytes max)"},
        {1000, 2000, 2000, 100, 100, 600, 700, 624,
         "User data image size for the Die exceeds maximum available size on the Die "
         "(600 bytes provided, 500 bytes max)"},
        {1000, 799, 2000, 0, 0, 800, 700, 634,
         "User data image size exceeds maximum available size on the Die for the requirement "
         "of the BadBlockScheme (800 bytes provided, 799 bytes max)"},
        {1000, 800, 2000, 0, 0, 800, 700, 0, nullptr},
        // The image above maxBytes alone does not fail with a whole maximum.
        {1000, 10, 2000, 0, 0, 5, 5, 0, nullptr},
    };
    for (const Case& c : cases) {
        harness::Geometry g = harness::Geometry::SmallPage();
        g.dev_blocks = g.image_blocks = 4;
        g.max_avail_bytes = c.max_avail;
        g.die_avail_start = c.avail_start;
        g.die_image_start = c.image_start;
        g.die_avail_end = c.avail_end;
        g.die_image_end = c.image_end;
        harness::SchemeHarness h(g);
        h.set_image(std::vector<u8>(c.image, 0x5A));
        BB_SCHEME_PARAMS p = h.params();
        PlainScheme s(p.dev_blocks, p.image_blocks, p.pages_per_block, p.max_bad_blocks,
                      p.page_size, p.spare_size, p.flashapi_p, p.data_width, p.die_avail_start,
                      p.die_image_start, p.die_avail_end, p.die_image_end, p.max_avail_bytes, 0);
        // The image size comes back in every row, with or without an error, so a caller can't tell
        // failure from the return value.
        EXPECT_EQ(s.UserDataSizeCheck(c.max_bytes), c.image);
        if (c.line)
            ExpectOneError(h.host(), 41, c.line, kFrameworkFile, c.text);
        else
            EXPECT_TRUE(h.host().errors().empty()) << c.image << " " << c.max_bytes;
    }
}

// ------------------------------------------------------------------ skip service

TEST_F(FrameworkTest, SkipServiceFromAStartBlock) {
    PlainScheme* s = MakeInit();
    s->ReportBadBlock(0xF, 3);
    s->ReportBadBlock(0xF, 4);
    // Blocks below the start are neither moved nor counted. From 0, logical 3 passes the bad
    // blocks 3 and 4 and lands on 5. From 4, logical 3 stays at 3 although that block is bad, and
    // logical 4 passes only block 4 and lands on 5.
    struct Case {
        u32 logical, start, want;
    } cases[] = {{2, 0, 2}, {3, 0, 5}, {4, 0, 6}, {3, 4, 3}, {4, 4, 5}, {5, 4, 6}, {0, 0, 0}};
    for (const Case& c : cases) {
        u32 phys[4] = {};
        s->BlockNumTranslate_Skip(c.logical, phys, c.start);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(phys[k], c.want) << c.logical << " from " << c.start;
    }
    EXPECT_TRUE(host.errors().empty());
}

// At the device end the service raises 40 for active sockets only; no socket gets a block
// at or beyond the end.
TEST_F(FrameworkTest, SkipServiceAtTheDeviceEnd) {
    h.set_present(1, false);
    PlainScheme* s = MakeInit();
    // Bad block 4094 shifts logical 4095 to 4096, one past the end, on indexes 0 and 1. Both get
    // BB_NO_BLOCK, but index 1 is absent, so just one error is raised. Indexes 2 and 3 have no bad
    // block and keep 4095.
    s->ReportBadBlock(0x3, 4094);
    u32 phys[4] = {};
    s->BlockNumTranslate_Skip(4095, phys, 0);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    EXPECT_EQ(phys[1], BB_NO_BLOCK);
    EXPECT_EQ(phys[2], 4095u);
    EXPECT_EQ(phys[3], 4095u);
    ExpectOneError(host, 40, 1144, kFrameworkFile, nullptr);
}

// ------------------------------------------------------------------ table helpers

TEST_F(FrameworkTest, SwapEndian) {
    PlainScheme* s = MakeInit();
    struct Case {
        std::vector<u8> in;
        u8 width;
        std::vector<u8> out;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 8, {1, 2, 3, 4, 5, 6, 7, 8}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 32, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        std::vector<u8> src = c.in, dst(c.in.size(), 0);
        // With a destination the source must stay as it was; with a null destination the result
        // replaces the source. The order of the two calls matters, since the second one changes
        // src.
        s->BBMgr_SwapEndian(src.data(), static_cast<u32>(src.size()), dst.data(), c.width);
        EXPECT_EQ(dst, c.out);
        EXPECT_EQ(src, c.in);
        s->BBMgr_SwapEndian(src.data(), static_cast<u32>(src.size()), nullptr, c.width);
        EXPECT_EQ(src, c.out);  // in place
    }
    // Defaults: the page's bytes with the device's word width (8 here: unchanged).
    std::vector<u8> page(528);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i);
    std::vector<u8> copy = page;
    // Length 0 and width 0 ask for the defaults, so a caller cannot use 0 to mean that nothing is
    // to be done.
    s->BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page, copy);
    EXPECT_TRUE(host.errors().empty());

    // The length must be a multiple of the word: 3 bytes don't divide into 16-bit words, nor 6
    // into 32-bit ones. A width of 24 and a null source are refused too, each with its own error
    // line, and the data stays unchanged.
    struct Bad {
        u8* src;
        u32 len;
        u8 width;
        std::uint16_t line;
        const char* text;
    } bad[] = {
        {page.data(), 3, 16, 1056, "wrong parameters A\n"},
        {page.data(), 6, 32, 1069, "wrong parameters A\n"},
        {page.data(), 8, 24, 1084, "wrong parameters 2\n"},
        {nullptr, 8, 16, 1035, "wrong parameters 1\n"},
    };
    for (const Bad& b : bad) {
        host.clear_errors();
        std::vector<u8> before = page;
        s->BBMgr_SwapEndian(b.src, b.len, nullptr, b.width);
        ExpectOneError(host, 553, b.line, kFrameworkFile, b.text);
        EXPECT_EQ(page, before);
    }
}

TEST(FrameworkTables, SwapEndianDefaultsOnA16BitDevice) {
    harness::SchemeHarness h(harness::Geometry::Wide16(64));
    BB_SCHEME_PARAMS p = h.params();
    PlainScheme s(p.dev_blocks, p.image_blocks, p.pages_per_block, 4, p.page_size, p.spare_size,
                  p.flashapi_p, p.data_width, 0, 0, 0, 0, 0, 0);
    // Two bytes beyond the 2112 of the page serve as a guard against a default length that is too
    // long.
    std::vector<u8> page(2112 + 2, 0xEE);
    // Neighbouring bytes differ by 7, so every swapped pair is visible. The scheme has not been
    // initialized here; the swap needs only the sizes set at construction.
    for (size_t i = 0; i < 2112; ++i) page[i] = static_cast<u8>(i * 7);
    std::vector<u8> want = page;
    for (size_t i = 0; i < 2112; i += 2) std::swap(want[i], want[i + 1]);
    s.BBMgr_SwapEndian(page.data(), 0, nullptr, 0);
    EXPECT_EQ(page, want);  // the whole page and not a byte more
}

TEST_F(FrameworkTest, FlexMemCopy) {
    PlainScheme* s = MakeInit();
    // Read words as the table read delivers them: one native 16-bit item per bus cycle.
    const u16 words[4] = {0x12AB, 0x34CD, 0x00EF, 0xFF01};
    u8 src[8];
    std::memcpy(src, words, sizeof words);
    u8 dst[8];
    // The filler 0x55 shows where the copy ends.
    std::memset(dst, 0x55, sizeof dst);
    // The third argument counts bus cycles, not bytes. At width 8 each 16-bit item gives its low
    // byte, so 0x12AB becomes 0xAB and four items fill 4 bytes; at width 16 the items are copied
    // whole, so three fill 6.
    s->BBTable_Flexmemcpy(dst, src, 4, 8);
    const u8 low[4] = {0xAB, 0xCD, 0xEF, 0x01};
    EXPECT_EQ(std::memcmp(dst, low, 4), 0);
    EXPECT_EQ(dst[4], 0x55);
    std::memset(dst, 0x55, sizeof dst);
    s->BBTable_Flexmemcpy(dst, src, 3, 16);
    EXPECT_EQ(std::memcmp(dst, src, 6), 0);
    EXPECT_EQ(dst[6], 0x55);
    EXPECT_TRUE(host.errors().empty());
    // Widths other than 8 and 16 have no copy rule; 32 raises the error.
    s->BBTable_Flexmemcpy(dst, src, 3, 32);
    ExpectOneError(host, 553, 1197, kFrameworkFile, "BBTable_Flexmemcpy Error\n");
}
