// The scheme building blocks on the simulated host: the skip translation of all sockets with
// its errors, socket failures, block selection, generated-page buffers, special mark records,
// refusals and the image probe.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BBBlocks.h"
#include "BareScheme.h"
#include "SkipTestUtil.h"

using harness::SchemeHarness;
using harness::SmallDevice;

namespace {

// A scheme of the bare contract, for building blocks that need one.
using Probe = harness::BareScheme;

const char* const kProbeFile = "..\\Probe.cpp";

// A harness with the probe scheme initialised and the given bad blocks reported.
struct ProbeRig {
    explicit ProbeRig(const std::vector<std::vector<u32>>& bad,
                      harness::Geometry g = SmallDevice(64, 6, 4))
        : h(g) {
        for (unsigned s = 0; s < bad.size(); ++s) h.set_bad_blocks(s, bad[s]);
        m = h.construct(Probe::Construct);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        h.power_up();
        h.host().clear_event_log();
        h.host().clear_miscompares();
        h.host().clear_errors();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

}  // namespace

// ------------------------------------------------------------------ SkipAllSockets

TEST(SkipAllSockets, EachSocketOnItsOwnListWithTheCallersErrors) {
    ProbeRig r({{}, {10, 11}, {58, 59, 60, 61, 62, 63}, {1, 2, 3}});
    sim::SimHost& host = r.h.host();
    u32 phys[4] = {};
    EXPECT_EQ(bbm::SkipAllSockets(*r.m, 58, 0, 64, phys, bbm::CHECK_ALL_SOCKETS, {kProbeFile, 77}),
              0x4);
    EXPECT_EQ(phys[0], 58u);
    EXPECT_EQ(phys[1], 60u);
    EXPECT_EQ(phys[2], BB_NO_BLOCK);
    EXPECT_EQ(phys[3], 61u);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.errors()[0].code, 40u);
    EXPECT_EQ(host.errors()[0].line, 77u);
    EXPECT_EQ(host.errors()[0].file, kProbeFile);
    EXPECT_FALSE(host.errors()[0].has_text);

    // From a start block: listed blocks below it do not count.
    host.clear_errors();
    EXPECT_EQ(bbm::SkipAllSockets(*r.m, 12, 11, 64, phys, bbm::CHECK_ALL_SOCKETS, {kProbeFile, 1}),
              0);
    EXPECT_EQ(phys[1], 13u);
    EXPECT_EQ(phys[3], 12u);
    EXPECT_TRUE(host.errors().empty());

    // Only active sockets are reported under CHECK_ACTIVE_SOCKETS; nobody under
    // CHECK_NO_SOCKET; the socket still gets no block.
    host.set_socket_present(2, false);
    EXPECT_EQ(
        bbm::SkipAllSockets(*r.m, 58, 0, 64, phys, bbm::CHECK_ACTIVE_SOCKETS, {kProbeFile, 2}),
        0x4);
    EXPECT_EQ(phys[2], BB_NO_BLOCK);
    EXPECT_TRUE(host.errors().empty());
    EXPECT_EQ(bbm::SkipAllSockets(*r.m, 58, 0, 64, phys, bbm::CHECK_ALL_SOCKETS, {kProbeFile, 3}),
              0x4);
    EXPECT_EQ(host.errors().size(), 1u);
    host.set_socket_present(2, true);
    host.clear_errors();
    // Socket index 0 has no bad blocks: block 63 is its own.
    EXPECT_EQ(bbm::SkipAllSockets(*r.m, 63, phys, bbm::CHECK_NO_SOCKET, {kProbeFile, 4}), 0xE);
    EXPECT_EQ(phys[0], 63u);
    EXPECT_TRUE(host.errors().empty());
}

// A host that ends the operation inside ErrorRaise finds every socket answered already.
TEST(SkipAllSockets, EverySocketAnsweredBeforeTheFirstRaise) {
    ProbeRig r({{60, 61, 62, 63, 57, 56}, {}, {58, 59, 60, 61, 62, 63}, {1}});
    r.h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    u32 phys[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    const bool ended = r.h.host().call([&] {
        bbm::SkipAllSockets(*r.m, 58, phys, bbm::CHECK_ALL_SOCKETS, {kProbeFile, 9});
    });
    EXPECT_FALSE(ended);
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    EXPECT_EQ(phys[1], 58u);
    EXPECT_EQ(phys[2], BB_NO_BLOCK);
    EXPECT_EQ(phys[3], 59u);
    EXPECT_EQ(r.h.host().errors().size(), 1u);
}

TEST(SkipReserveCount, ImageOrDeviceLessReserve) {
    struct Case {
        u32 image, dev, max, want;
    } cases[] = {
        {64, 64, 6, 58},
        {10, 64, 6, 10},
        {58, 64, 6, 58},
        {64, 64, 0, 64},
        // A limit above the device size leaves the image's count (the difference is
        // unsigned, as for the skip scheme).
        {64, 64, 100, 64},
    };
    for (const Case& c : cases) {
        harness::Geometry g = SmallDevice(c.dev, c.max, 4);
        g.image_blocks = c.image;
        SchemeHarness h(g);
        h.set_random_image(1, h.geometry().image_blocks);
        BadBlockMgr* m = h.construct(Probe::Construct);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(bbm::SkipReserveCount(*m), c.want) << c.image << " " << c.dev << " " << c.max;
    }
}

// ------------------------------------------------------------------ SocketFailures

TEST(SocketFailures, LineThenReportAndTheHostsAnswer) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    bbm::SocketFailures f(&host);
    EXPECT_FALSE(f.Fail(1, "socket one fails"));
    ASSERT_EQ(host.event_log().size(), 1u);
    EXPECT_EQ(host.event_log()[0], "socket one fails");
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.miscompares()[0].mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].address, 0u);
    EXPECT_EQ(host.miscompares()[0].data, 1u);
    EXPECT_EQ(f.Reported(), 0x2);
    EXPECT_FALSE(f.AnyRefused());

    host.set_miscompare_answer(false);
    EXPECT_TRUE(f.FailSkt(0, "Block 0 is bad on Skt%d"));
    EXPECT_TRUE(f.FailDut(3, "on DUT%d"));
    EXPECT_TRUE(f.Failf(2, "%d bad block in socket %d \n", 7, static_cast<int>(bbm::SktNum(2))));
    EXPECT_TRUE(f.Fail(2, nullptr, 0x5800, 0));
    EXPECT_EQ(host.event_log(),
              (std::vector<std::string>{"socket one fails", "Block 0 is bad on Skt4", "on DUT4",
                                        "7 bad block in socket 2 \n"}));
    ASSERT_EQ(host.miscompares().size(), 5u);
    EXPECT_EQ(host.miscompares()[4].mask, 0x4);
    EXPECT_EQ(host.miscompares()[4].address, 0x5800u);
    EXPECT_EQ(host.miscompares()[4].data, 0u);
    EXPECT_EQ(f.RefusedMask(), 0xD);
    EXPECT_EQ(f.Reported(), 0xF);
    // No socket index outside 0..3 reaches the host.
    EXPECT_FALSE(f.Fail(4, "x"));
    EXPECT_FALSE(f.Fail(-1, "x"));
    EXPECT_EQ(host.miscompares().size(), 5u);
    EXPECT_TRUE(host.faults().empty());
}

TEST(SocketFailures, BothNumberings) {
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(bbm::SktNum(s), BadBlockMgr::SocketNumChange(s + 1));
        EXPECT_EQ(bbm::DutNum(s), static_cast<u32>(s + 1));
    }
}

// ------------------------------------------------------------------ BlockSelectEdit

TEST(BlockSelectEdit, CallsInOrderAndOneCommit) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    const unsigned commits = host.commits();
    bbm::BlockSelectEdit e(&host);
    e.SetRange(BLOCK_SELECT_PROG, 5, 3, false);
    e.SetRange(BLOCK_SELECT_ERASE, 20, 3, true, true);
    e.Set(BLOCK_SELECT_PROG, 40, false);
    e.SetRange(BLOCK_SELECT_PROG, 9, 0, false);
    EXPECT_EQ(host.commits(), commits);
    e.Commit();
    EXPECT_EQ(host.commits(), commits + 1);
    EXPECT_EQ(e.Changes(), 7u);
    const auto& c = host.block_select_changes();
    ASSERT_EQ(c.size(), 7u);
    const u32 blocks[] = {5, 6, 7, 22, 21, 20, 40};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(c[i].block, blocks[i]);
        EXPECT_EQ(c[i].kind, i >= 3 && i < 6 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(c[i].selected, i >= 3 && i < 6);
    }
    EXPECT_FALSE(host.selected(BLOCK_SELECT_PROG, 6));
    EXPECT_TRUE(host.selected(BLOCK_SELECT_PROG, 8));

    // A range at the top of the block numbers ends there.
    bbm::BlockSelectEdit top(&host);
    top.SetRange(BLOCK_SELECT_PROG, 0xFFFFFFFEu, 5, false);
    EXPECT_EQ(top.Changes(), 2u);

    bbm::SelectBlocks(&host, BLOCK_SELECT_PROG, 5, 2, true);
    EXPECT_EQ(host.commits(), commits + 2);
    EXPECT_TRUE(host.selected(BLOCK_SELECT_PROG, 6));
}

// ------------------------------------------------------------------ PageBuffers

TEST(PageBuffers, PerSocketBuffersFromHostMemory) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    const std::size_t live = host.live_blocks();
    {
        bbm::PageBuffers b;
        EXPECT_FALSE(b.Ready());
        EXPECT_EQ(b.Buffer(0), nullptr);
        ASSERT_TRUE(b.Allocate(&host, 528));
        EXPECT_EQ(host.live_blocks(), live + 4);
        ASSERT_EQ(b.Count(), 4u);
        for (u32 i = 0; i < 4; ++i) {
            ASSERT_NE(b.Buffer(i), nullptr);
            EXPECT_EQ(host.block_size(b.Buffer(i)), 528u);
            EXPECT_EQ(std::vector<u8>(b.Buffer(i), b.Buffer(i) + 528), std::vector<u8>(528, 0xFF));
        }
        EXPECT_EQ(b.Buffer(4), nullptr);

        bbm::ByteWriter w = b.Writer(1);
        EXPECT_TRUE(w.PutBE16(526, 0x1234));
        EXPECT_FALSE(w.PutBE16(527, 0x1234));
        EXPECT_EQ(b.Buffer(1)[526], 0x12);
        EXPECT_EQ(b.Writer(9).size(), 0u);

        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {};
        b.DeliverPerSocket(mode, bufs, 0xA);
        EXPECT_EQ(mode, DATA_MODE_SET);
        EXPECT_EQ(bufs[0], nullptr);
        EXPECT_EQ(bufs[1], b.Buffer(1));
        EXPECT_EQ(bufs[2], nullptr);
        EXPECT_EQ(bufs[3], b.Buffer(3));
        b.DeliverGang(mode, bufs, 2);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        for (u8* p : bufs) EXPECT_EQ(p, b.Buffer(2));

        b.Fill(0, 0x00);
        EXPECT_EQ(b.Buffer(0)[527], 0x00);
        b.FillAll(0xFF);
        EXPECT_EQ(b.Buffer(0)[527], 0xFF);

        b.Release();
        EXPECT_EQ(host.live_blocks(), live);
        b.DeliverPerSocket(mode, bufs);
        for (u8* p : bufs) EXPECT_EQ(p, nullptr);

        ASSERT_TRUE(b.Allocate(&host, 64, 6, 0x00));
        EXPECT_EQ(b.Buffer(5)[63], 0x00);
    }
    // The destructor gives everything back.
    EXPECT_EQ(host.live_blocks(), live);
    EXPECT_TRUE(host.faults().empty());
}

// All or nothing: a refused allocation gives back what was taken; nothing is delivered.
TEST(PageBuffers, RefusedAllocationLeavesNothing) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    const std::size_t live = host.live_blocks();
    host.set_memalloc_fail_at(host.alloc_calls() + 3);
    bbm::PageBuffers b;
    EXPECT_FALSE(b.Allocate(&host, 528));
    EXPECT_FALSE(b.Ready());
    EXPECT_EQ(host.live_blocks(), live);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(b.Buffer(i), nullptr);
    // Requests that make no sense take nothing.
    const std::uint64_t calls = host.alloc_calls();
    EXPECT_FALSE(b.Allocate(&host, 0));
    EXPECT_FALSE(b.Allocate(&host, 16, 0));
    EXPECT_FALSE(b.Allocate(&host, 16, bbm::PageBuffers::MAX_BUFFERS + 1));
    EXPECT_FALSE(b.Allocate(nullptr, 16));
    EXPECT_EQ(host.alloc_calls(), calls);
}

// The same from the module heap: all or nothing, given back to the heap.
TEST(PageBuffers, FromTheModuleHeap) {
    ProbeRig r({});
    sim::SimOS& os = r.h.rig.os;
    sim::SimHost& host = r.h.host();
    const std::size_t heap = os.live_heap_blocks(), blocks = host.live_blocks();
    {
        bbm::PageBuffers b;
        ASSERT_TRUE(b.AllocateFromHeap(528, 9));
        EXPECT_EQ(os.live_heap_blocks(), heap + 9);
        EXPECT_EQ(host.live_blocks(), blocks);
        EXPECT_EQ(std::vector<u8>(b.Buffer(8), b.Buffer(8) + 528), std::vector<u8>(528, 0xFF));
        os.set_heap_fail_at(os.heap_calls() + 3);
        EXPECT_FALSE(b.AllocateFromHeap(528, 4));  // the set held is given back first
        EXPECT_FALSE(b.Ready());
        EXPECT_EQ(os.live_heap_blocks(), heap);
        ASSERT_TRUE(b.AllocateFromHeap(16, 2, 0x00));
        EXPECT_EQ(b.Buffer(1)[15], 0x00);
        EXPECT_FALSE(b.AllocateFromHeap(16, bbm::PageBuffers::MAX_BUFFERS + 1));
        ASSERT_TRUE(b.AllocateFromHeap(16, 1));
    }
    EXPECT_EQ(os.live_heap_blocks(), heap);
}

// ------------------------------------------------------------------ SpecialMarkRecord

TEST(SpecialMarkRecord, BuiltInHostMemoryAndBounded) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    const std::size_t live = host.live_blocks();
    {
        bbm::SpecialMarkRecord rec;
        ASSERT_TRUE(rec.Allocate(&host, 18));
        EXPECT_EQ(host.live_blocks(), live + 1);
        EXPECT_EQ(rec.Entries(), 9u);
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(rec.Get(i), 0);
        EXPECT_FALSE(rec.Set(9, 3));
        EXPECT_FALSE(rec.SetRange(7, 3, 1));  // entries 7 and 8 written, 9 is not an entry
        EXPECT_EQ(rec.Get(8), 1);
        const bbm::MarkCode codes[] = {{7, 0}, {8, 0}, {4, 3}, {5, 3}, {6, 15}, {4, 1}};
        EXPECT_TRUE(rec.Apply({codes, 6}));  // later writes replace earlier ones
        EXPECT_EQ(rec.Get(4), 1);
        EXPECT_FALSE(rec.Has());
        EXPECT_EQ(rec.Codes(), nullptr);
        EXPECT_TRUE(rec.Publish());
        EXPECT_TRUE(rec.Has());
        const u16 want[] = {0, 0, 0, 0, 1, 3, 15, 0, 0};
        ASSERT_NE(rec.Codes(), nullptr);
        EXPECT_EQ(std::memcmp(rec.Codes(), want, sizeof want), 0);
        rec.Withdraw();
        EXPECT_FALSE(rec.Has());
        EXPECT_EQ(rec.Codes(), nullptr);
        const bbm::MarkCode outside[] = {{2, 2}, {30, 1}};
        EXPECT_FALSE(rec.Apply({outside, 2}));
        EXPECT_EQ(rec.Get(2), 2);
    }
    EXPECT_EQ(host.live_blocks(), live);
}

// A record is offered only when the scan would test something: at least one test code
// (1 to 6) before an end code inside the record.
TEST(SpecialMarkRecord, PublishedOnlyWhenItTestsAUnit) {
    struct Case {
        std::vector<u16> codes;
        bool usable;
    } cases[] = {
        {{0, 0, 0, 0, 3, 3, 15}, true},
        {{6, 15}, true},
        {{2, 0, 15, 0}, true},
        {{0, 0, 15}, false},
        {{15, 3, 15}, false},
        {{3, 0, 0}, false},
        {{0, 7, 15}, false},
        {{0, 0, 0, 0}, false},
        {{1}, false},
    };
    ProbeRig r({});
    for (const Case& c : cases) {
        bbm::SpecialMarkRecord rec;
        ASSERT_TRUE(rec.Allocate(&r.h.host(), static_cast<u32>(2 * c.codes.size())));
        for (u32 i = 0; i < c.codes.size(); ++i) rec.Set(i, c.codes[i]);
        EXPECT_EQ(rec.Publish(), c.usable) << ::testing::PrintToString(c.codes);
        EXPECT_EQ(rec.Has(), c.usable);
    }
}

TEST(SpecialMarkRecord, FixedRecordsPerWordSize) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    const bbm::MarkCode b8[] = {{4, 3}, {5, 3}, {6, 15}};
    const bbm::MarkCode w16[] = {{4, 1}, {5, 1}, {6, 15}};
    const bbm::FixedMarkRecord both = {18, {b8, 3}, {w16, 3}};
    const bbm::FixedMarkRecord only8 = {18, {b8, 3}, {nullptr, 0}};
    {
        bbm::SpecialMarkRecord rec;
        EXPECT_EQ(bbm::BuildFixedRecord(rec, &host, both, 2), bbm::MARK_BUILT);
        EXPECT_EQ(rec.Get(4), 1);
        EXPECT_TRUE(rec.Has());
        u16* first = rec.Codes();
        const std::uint64_t calls = host.alloc_calls();
        EXPECT_EQ(bbm::BuildFixedRecord(rec, &host, both, 1), bbm::MARK_HELD);
        EXPECT_EQ(rec.Codes(), first);
        EXPECT_EQ(rec.Get(4), 1);
        EXPECT_EQ(host.alloc_calls(), calls);
    }
    for (u32 word : {2u, 4u}) {
        bbm::SpecialMarkRecord rec;
        EXPECT_EQ(bbm::BuildFixedRecord(rec, &host, only8, word), bbm::MARK_NO_LAYOUT);
        EXPECT_FALSE(rec.Has());
    }
    {
        bbm::SpecialMarkRecord rec;
        host.set_memalloc_fail_at(host.alloc_calls() + 1);
        EXPECT_EQ(bbm::BuildFixedRecord(rec, &host, both, 1), bbm::MARK_NO_MEMORY);
        EXPECT_FALSE(rec.Allocated());
    }
    // The Initialize step: no memory raises 553 without refusing; no layout refuses.
    {
        bbm::SpecialMarkRecord rec;
        bbm::SchemeRefusal refusal;
        host.clear_errors();
        host.set_memalloc_fail_at(host.alloc_calls() + 1);
        bbm::InitFixedMarkRecord(rec, refusal, &host, both, 1, {kProbeFile, 31});
        skiptest::ExpectError(host, 0, 553, kProbeFile, "memory not available");
        EXPECT_FALSE(refusal.Refused());
        EXPECT_FALSE(rec.Has());
        host.clear_errors();
        bbm::InitFixedMarkRecord(rec, refusal, &host, only8, 2, {kProbeFile, 32});
        skiptest::ExpectError(host, 0, 553, kProbeFile,
                              "device data width specified niether 16 nor 8!?");
        EXPECT_TRUE(refusal.Refused());
        EXPECT_FALSE(rec.Has());
    }
}

// A record built from the settings: started once per object with only its end code, then the
// mark position's code at units 0, 5 and P, units 1 to 4 skipped; a P of 1 to 4 keeps its code
// on an 8-bit device and ends as 0 on a 16-bit device.
TEST(SpecialMarkRecord, StartedOnceThenCodesAroundTheMarkPosition) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    {
        bbm::SpecialMarkRecord rec;
        ASSERT_TRUE(bbm::StartRecord(rec, &host, 16, {kProbeFile, 41}));
        EXPECT_EQ(rec.Entries(), 8u);
        EXPECT_EQ(rec.Get(7), 15);
        for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rec.Get(i), 0);
        EXPECT_FALSE(rec.Has());
        const std::uint64_t calls = host.alloc_calls();
        EXPECT_FALSE(bbm::StartRecord(rec, &host, 16, {kProbeFile, 42}));
        EXPECT_EQ(host.alloc_calls(), calls);
        EXPECT_TRUE(host.errors().empty());
    }
    {
        bbm::SpecialMarkRecord rec;
        host.set_memalloc_fail_at(host.alloc_calls() + 1);
        EXPECT_FALSE(bbm::StartRecord(rec, &host, 16, {kProbeFile, 43}));
        ASSERT_EQ(host.errors().size(), 1u);
        skiptest::ExpectError(host, 0, 553, kProbeFile, "memory not available");
        EXPECT_FALSE(rec.Allocated());
        host.clear_errors();
    }
    struct Case {
        u32 word;
        u16 code;
        u32 p;
        std::vector<u16> want;
    } cases[] = {
        {1, 3, 7, {3, 0, 0, 0, 0, 3, 0, 3, 0, 15}},
        {1, 3, 2, {3, 0, 3, 0, 0, 3, 0, 0, 0, 15}},
        {1, 3, 0, {3, 0, 0, 0, 0, 3, 0, 0, 0, 15}},
        {2, 5, 6, {5, 0, 0, 0, 0, 5, 5, 0, 0, 15}},
        {2, 1, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "word " << c.word << " P " << c.p);
        bbm::SpecialMarkRecord rec;
        ASSERT_TRUE(bbm::StartRecord(rec, &host, 20, {kProbeFile, 44}));
        bbm::SetMarkPositionCodes(rec, c.word, c.code, c.p);
        std::vector<u16> got;
        for (u32 i = 0; i < rec.Entries(); ++i) got.push_back(rec.Get(i));
        EXPECT_EQ(got, c.want);
    }
}

// ------------------------------------------------------------------ SchemeRefusal

TEST(SchemeRefusal, EveryActiveSocketFailsWithTheReason) {
    ProbeRig r({});
    sim::SimHost& host = r.h.host();
    bbm::SchemeRefusal refusal;
    EXPECT_FALSE(refusal.FailSockets(&host));
    EXPECT_TRUE(host.miscompares().empty());

    refusal.Refuse("Only Large page devices supportted by this BBM now\n");
    refusal.Refuse("a later reason");
    EXPECT_TRUE(refusal.Refused());
    EXPECT_STREQ(refusal.Reason(), "Only Large page devices supportted by this BBM now");
    host.set_socket_present(1, false);
    host.set_socket_present(3, false);
    EXPECT_FALSE(refusal.FailSockets(&host));
    EXPECT_EQ(host.event_log(), (std::vector<std::string>{
                                    "Only Large page devices supportted by this BBM now on Skt4",
                                    "Only Large page devices supportted by this BBM now on Skt2"}));
    ASSERT_EQ(host.miscompares().size(), 2u);
    EXPECT_EQ(host.miscompares()[0].mask, 0x1);
    EXPECT_EQ(host.miscompares()[1].mask, 0x4);
    for (const auto& m : host.miscompares()) {
        EXPECT_EQ(m.op, AlgorithmTypes::READ);
        EXPECT_EQ(m.address, 0u);
        EXPECT_EQ(m.data, 1u);
    }
    host.reset_sockets();
    host.set_miscompare_answer(false);
    EXPECT_TRUE(refusal.FailSockets(&host));
}

// The refusal is recorded before the error goes out: a host that ends the operation inside
// ErrorRaise finds the scheme refused.
TEST(SchemeRefusal, RecordedBeforeTheRaise) {
    ProbeRig r({});
    r.h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    bbm::SchemeRefusal refusal;
    EXPECT_FALSE(r.h.host().call([&] {
        refusal.RefuseRaise(&r.h.host(), 553, {kProbeFile, 5}, "Image blks exceed device blks");
    }));
    EXPECT_TRUE(refusal.Refused());
    skiptest::ExpectError(r.h.host(), 0, 553, kProbeFile, "Image blks exceed device blks");
}

// ------------------------------------------------------------------ ImageProbe

TEST(ImageProbe, BlankImageBytesAndBlocksInUse) {
    harness::Geometry g = SmallDevice(16, 2, 2);
    SchemeHarness h(g);
    h.set_random_image(1, h.geometry().image_blocks);
    const u32 block = g.block_bytes();
    // Image: blocks 0..5; block 3 all 0xFF, block 5 with one byte in its last page.
    std::vector<u8> img(6 * block, 0xFF);
    for (u32 i = 0; i < 3 * block; ++i) img[i] = static_cast<u8>(i * 7);
    img[5 * block + block - 1] = 0xFE;
    h.set_image(img);
    sim::SimHost& host = h.host();
    EXPECT_FALSE(bbm::ImageBytesBlank(&host, 0, 1));
    EXPECT_TRUE(bbm::ImageBytesBlank(&host, 3 * block, block));
    EXPECT_FALSE(bbm::ImageBytesBlank(&host, 3 * block, 3 * block));
    EXPECT_TRUE(bbm::ImageBytesBlank(&host, 6 * block, 10 * block));  // past the image: 0xFF
    EXPECT_TRUE(bbm::ImageBytesBlank(&host, 0xFFFFFF00u, 0x100));     // past the buffer
    EXPECT_TRUE(bbm::ImageBytesBlank(&host, 0, 0));

    u32 last = 0, first = 0;
    EXPECT_TRUE(bbm::LastImageBlockInUse(&host, 0, 16, block, &last));
    EXPECT_EQ(last, 5u);
    EXPECT_TRUE(bbm::FirstImageBlockInUse(&host, 3, 16, block, &first));
    EXPECT_EQ(first, 5u);
    EXPECT_TRUE(bbm::FirstImageBlockInUse(&host, 1, 16, block, &first));
    EXPECT_EQ(first, 1u);
    // A block the host did not select is not in use, whatever its bytes.
    host.set_selected(BLOCK_SELECT_PROG, 5, false);
    EXPECT_FALSE(bbm::ImageBlockBlank(&host, 5, block));
    EXPECT_FALSE(bbm::ImageBlockInUse(&host, 5, block));
    EXPECT_TRUE(bbm::LastImageBlockInUse(&host, 0, 16, block, &last));
    EXPECT_EQ(last, 2u);
    EXPECT_FALSE(bbm::LastImageBlockInUse(&host, 3, 16, block, &last));
    EXPECT_FALSE(bbm::FirstImageBlockInUse(&host, 3, 16, block, &first));
    EXPECT_FALSE(bbm::LastImageBlockInUse(&host, 0, 0, block, &last));
    // A block whose bytes start past the 32-bit image offsets holds nothing.
    EXPECT_TRUE(bbm::ImageBlockBlank(&host, 0x10000000u, block));

    // Sockets losing image data when each places only the first blocks of a range: with
    // block 5 out of the selection, block 2 is the highest in use.
    struct Case {
        u32 first, end;
        u32 placeable[4];
        u8 sockets;
        u8 losing;
        u32 in_use;
    } cases[] = {
        {0, 16, {16, 16, 16, 16}, 0xF, 0x0, 0},  // every socket places the range
        {0, 16, {3, 2, 16, 0}, 0xF, 0xA, 2},     // 3 blocks hold block 2, 2 do not
        {0, 16, {3, 2, 16, 0}, 0x5, 0x0, 0},     // the losing sockets are not asked about
        {2, 16, {1, 0, 5, 0}, 0x3, 0x2, 2},      // relative to the range's first block
        {3, 16, {0, 0, 0, 0}, 0xF, 0x0, 0},      // nothing in use past block 2
        {4, 4, {0, 0, 0, 0}, 0xF, 0x0, 0},       // an empty range
    };
    for (const Case& c : cases) {
        u32 in_use = 0;
        EXPECT_EQ(bbm::SocketsLosingImage(&host, c.first, c.end, c.placeable, c.sockets, block,
                                          &in_use),
                  c.losing)
            << c.first << ".." << c.end;
        EXPECT_EQ(in_use, c.in_use) << c.first << ".." << c.end;
    }
    EXPECT_TRUE(host.faults().empty());
}
