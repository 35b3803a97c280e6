// The QMP partition skip with a flash translation layer in partition 7: the reserve read back
// from the program selection, the per-socket free lists and the in-place map with its debug
// lines, the two socket failures, a programmed bad block without a free block, and the
// reserve fixed at the first Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_QualcommMPF_Monami.h"
#include "QmpTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

const char* const kFile = "..\\BBMgr_QualcommMPF_Monami.cpp";
const unsigned kFtl = 6;  // partition 7

// Partitions 1 to 6 before, partition 8 after partition 7 = 100 .. 199 with `length` data
// blocks.
std::vector<Part> Layout(u32 length) {
    return {{1, 15, 14},   {16, 31, 14},         {32, 47, 14},  {48, 63, 14},
            {64, 79, 14},  {80, 99, 18},         {100, 199, length}, {200, 255, 50}};
}

BBMgr_QualcommMPF_MonamiFTL* Make(SchemeHarness& h, const std::vector<Part>& parts) {
    return static_cast<BBMgr_QualcommMPF_MonamiFTL*>(
        qmptest::Make(h, qmptest::MemberOf(0x93), parts));
}

std::vector<u32> Reserve(const BBMgr_QualcommMPF_MonamiFTL* m) {
    std::vector<u32> v;
    for (u32 i = 0; i < m->m_FtlReservedCount; ++i) {
        EXPECT_EQ(m->m_stFtlReservedMap[i].flag, 1u);
        v.push_back(m->m_stFtlReservedMap[i].block);
    }
    return v;
}

std::vector<u32> Range(u32 first, u32 last, std::set<u32> except = {}) {
    std::vector<u32> v;
    for (u32 b = first; b <= last; ++b)
        if (!except.count(b)) v.push_back(b);
    return v;
}

// The in-place layout, stated independently: a selected block of partition 7 that is good
// stays where it is; the k-th selected bad block (counting up from Start) takes the k-th
// reserve block that is good on the socket; none when they ran out.
u32 RefInPlace(const std::set<u32>& bad, const Part& p, const std::vector<u32>& reserve,
               const std::set<u32>& unselected, u32 j) {
    if (!bad.count(j)) return j;
    std::vector<u32> free;
    for (u32 r : reserve)
        if (!bad.count(r)) free.push_back(r);
    u32 k = 0;
    for (u32 b = p.start; b < j; ++b)
        if (bad.count(b) && !unselected.count(b)) ++k;
    return k < free.size() ? free[k] : BB_NO_BLOCK;
}

// The program pass: every selected logical block of every partition where its rule puts it
// (partition 7 in place, the others by the skip map), nothing else written, and the shared
// checker.
void ExpectFtlLayout(SchemeHarness& h, const std::vector<Part>& parts,
                     const std::vector<std::set<u32>>& bad, const std::vector<u32>& reserve,
                     const std::set<u32>& unselected = {}) {
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        const std::set<u32> none;
        const std::set<u32>& sb = s < bad.size() ? bad[s] : none;
        std::set<u32> placed;
        for (unsigned n = 0; n < parts.size(); ++n) {
            const Part& p = parts[n];
            for (u32 t = 0; t < p.length; ++t) {
                const u32 l = p.start + t;
                if (unselected.count(l)) continue;
                const u32 want = n == kFtl ? RefInPlace(sb, p, reserve, unselected, l)
                                           : RefPartitionBlock(sb, p, t);
                ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
                if (want == BB_NO_BLOCK) continue;
                harness::ExpectHolds(h, s, want, l);
                placed.insert(want);
            }
        }
        EXPECT_EQ(WrittenBlocks(h, s), placed) << "socket " << s;
    }
    harness::ExpectPlacementSound(h);
}

// The debug lines of socket s's free list and map.
std::vector<std::string> SocketLines(SchemeHarness& h, unsigned s) {
    const std::string a = "SKT = " + std::to_string(s) + ",";
    const std::string b = "m_dwBlockMap[Skt" + std::to_string(s) + "]";
    std::vector<std::string> v;
    for (const std::string& l : h.plat().lines())
        if (l.compare(0, a.size(), a) == 0 || l.compare(0, b.size(), b) == 0) v.push_back(l);
    return v;
}

}  // namespace

// Partition 7 = blocks 100 to 199, Length 80, partition 8 from 200: the reserve is 180 to
// 198 (199, End, is never one). Socket 0 with bad blocks 150 (programmed) and 185 (reserve):
// its free list is 180 to 184 and 186 to 198, logical 150 goes to 180, every other block to
// itself but 185, which names 186 and is never programmed. Socket 1 with bad blocks at the
// start and in the reserve; socket 2 with End bad: it names 200 and is not programmed.
TEST(QmpFtl, ReserveFreeListsAndMap) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = Layout(80);
    const std::vector<std::set<u32>> bad = {{150, 185}, {100, 101, 181}, {199}, {}};
    SetBad(h, bad);
    h.set_random_image(7, 256);
    BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(h.host().errors().empty());
    const std::vector<u32> reserve = Range(180, 198);
    EXPECT_EQ(Reserve(m), reserve);
    EXPECT_EQ(h.host().commits(), 16u);

    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_EQ(m->m_PartBadCount[0][kFtl], 2u);
    EXPECT_EQ(m->m_PartBadCount[2][kFtl], 1u);

    // Socket 0's trace: the free list, then one line per block of the partition.
    std::vector<std::string> want;
    const std::vector<u32> free0 = Range(180, 198, {185});
    for (u32 i = 0; i < free0.size(); ++i)
        want.push_back("SKT = 0, nCntForReserved[" + std::to_string(i) +
                       "] = " + std::to_string(free0[i]));
    for (u32 j = 100; j <= 199; ++j) {
        const u32 e = j == 150 ? 180 : j == 185 ? 186 : j;
        want.push_back("m_dwBlockMap[Skt0][" + std::to_string(j) + "] = " + std::to_string(e));
    }
    EXPECT_EQ(SocketLines(h, 0), want);
    EXPECT_EQ(SocketLines(h, 3).size(), 19u + 100u);

    struct Entry {
        u32 logical;
        u32 phys[4];
    } entries[] = {{150, {180, 150, 150, 150}}, {185, {186, 185, 185, 185}},
                   {100, {100, 180, 100, 100}}, {101, {101, 182, 101, 101}},
                   {181, {181, 182, 181, 181}}, {199, {199, 199, 200, 199}}};
    for (const Entry& e : entries) {
        u32 phys[4];
        m->BlockNumTranslate(e.logical, phys);
        EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(e.phys, e.phys + 4))
            << e.logical;
    }
    h.program();
    ExpectFtlLayout(h, parts, bad, reserve);
    EXPECT_TRUE(h.host().errors().empty());
}

// A block of partition 7 that the host itself leaves out of the selection is a reserve block
// too, in block order; the partition's other bad blocks take the free blocks after it.
TEST(QmpFtl, BlockTheHostLeavesOutIsReserve) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = Layout(80);
    const std::vector<std::set<u32>> bad = {{150, 160}};
    SetBad(h, bad);
    h.set_random_image(8, 256);
    h.host().set_selected(BLOCK_SELECT_PROG, 120, false);
    BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
    std::vector<u32> reserve = {120};
    for (u32 b : Range(180, 198)) reserve.push_back(b);
    EXPECT_EQ(Reserve(m), reserve);
    EXPECT_FALSE(h.power_up());
    u32 phys[4];
    m->BlockNumTranslate(150, phys);
    EXPECT_EQ(phys[0], 120u);
    m->BlockNumTranslate(160, phys);
    EXPECT_EQ(phys[0], 180u);
    h.program();
    ExpectFtlLayout(h, parts, bad, reserve, {120});
}

// More bad blocks in partition 7 than reserve blocks: the "reserved" line and a report; the
// map is still built, the free blocks go to the first bad blocks, and each later programmed
// bad block gets the "free" line, a report and no block. With no unselected block at all the
// first bad block brings both lines. A host that accepts the failures drops the socket; one
// that refuses them keeps it, and the bad blocks without a free block raise error 40 when
// they are translated and are left out on that socket.
TEST(QmpFtl, NotEnoughReserveOrFreeBlocks) {
    struct Case {
        const char* what;
        u32 length;
        std::set<u32> bad;  // socket 1
        std::vector<std::string> lines;
        std::vector<u32> unplaced;  // programmed bad blocks without a free block
    };
    const std::string reserved = "Not enough reserved blocks with FTL in partition 6 on DUT3 \n";
    const std::string free = "Not enough free blocks with FTL in partition 6 on DUT3 \n";
    std::set<u32> twenty;
    for (u32 b = 100; b < 120; ++b) twenty.insert(b);
    const Case cases[] = {
        {"no unselected block", 100, {120}, {reserved, free}, {120}},
        {"twenty bad blocks for nineteen", 80, twenty, {reserved, free}, {119}},
        {"two bad reserve blocks", 80, {110, 111, 112, 180, 181, 182, 183, 184, 185, 186, 187,
                                        188, 189, 190, 191, 192, 193, 194, 195, 196},
         {reserved, free}, {112}},
    };
    for (const Case& c : cases) {
        for (bool accept : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (accept ? ", accepted" : ", refused"));
            SchemeHarness h(Small());
            h.host().set_miscompare_answer(accept);
            const std::vector<Part> parts = Layout(c.length);
            const std::vector<std::set<u32>> bad = {{}, c.bad};
            SetBad(h, bad);
            h.set_random_image(9, 256);
            BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->m_FtlReservedCount, c.length == 100 ? 0u : 19u);
            h.plat().clear_debug();
            EXPECT_FALSE(h.power_up());
            std::vector<std::string> log;
            for (const std::string& l : h.host().event_log())
                if (l.find("FTL") != std::string::npos) log.push_back(l);
            EXPECT_EQ(log, c.lines);
            EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>(c.lines.size(), 2u));
            for (u32 j : c.unplaced)
                EXPECT_EQ(SocketLines(h, 1)[SocketLines(h, 1).size() - 100 + (j - 100)],
                          "m_dwBlockMap[Skt1][" + std::to_string(j) + "] = -1");
            EXPECT_TRUE(h.host().errors().empty());

            h.program();
            EXPECT_EQ(h.active_at_program(), accept ? 0xDu : 0xFu);
            if (accept) {
                EXPECT_TRUE(h.host().errors().empty());
                EXPECT_TRUE(h.device(1).pages.empty());
                continue;
            }
            // One error 40 for each such block, raised by the translation.
            EXPECT_EQ(h.host().errors().size(), c.unplaced.size());
            for (const sim::RaisedError& e : h.host().errors()) {
                EXPECT_EQ(e.code, 40u);
                EXPECT_EQ(e.file, kFile);
            }
            EXPECT_EQ(h.device(1).unplaced, c.unplaced);
            std::vector<u32> reserve;
            if (c.length == 80) reserve = Range(180, 198);
            ExpectFtlLayout(h, parts, bad, reserve);
        }
    }
}

// The reserve is taken at the first Initialize; a second one raises 553 "can not allocated
// m_stFtlReservedMap" and keeps it. A reserve block the host has since put into the
// selection is not handed out: it holds its own data.
TEST(QmpFtl, ReserveFixedAtTheFirstInitialize) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = Layout(80);
    SetBad(h, {{150}});
    BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
    const bbm::FtlReservedEntry* first = m->m_stFtlReservedMap;
    EXPECT_TRUE(h.host().errors().empty());
    h.initialize();
    ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{"can not allocated m_stFtlReservedMap"});
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].file, kFile);
    EXPECT_EQ(m->m_stFtlReservedMap, first);
    EXPECT_EQ(Reserve(m), Range(180, 198));
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);

    h.host().set_selected(BLOCK_SELECT_PROG, 180, true);
    EXPECT_FALSE(h.power_up());
    u32 phys[4];
    m->BlockNumTranslate(150, phys);
    EXPECT_EQ(phys[0], 181u);
    m->BlockNumTranslate(180, phys);
    EXPECT_EQ(phys[0], 180u);
}

// A refused layout builds no reserve; partition 7 unused has none and maps nothing in place.
TEST(QmpFtl, NoReserveWhenRefusedOrUnused) {
    {
        SchemeHarness h(Small());
        std::vector<Part> parts = Layout(80);
        parts[7] = {150, 255, 50};  // overlaps partition 7
        BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
        EXPECT_EQ(ErrorTexts(h.host()),
                  std::vector<std::string>{"Invalid setting for \"QMP Partition 8 Start\""});
        EXPECT_EQ(m->m_stFtlReservedMap, nullptr);
        EXPECT_EQ(m->m_FtlReservedCount, 0u);
    }
    {
        SchemeHarness h(Small());
        std::vector<Part> parts = Layout(80);
        parts.resize(6);
        SetBad(h, {{150}});
        BBMgr_QualcommMPF_MonamiFTL* m = Make(h, parts);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->m_FtlReservedCount, 0u);
        h.plat().clear_debug();
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(SocketLines(h, 0).empty());
        u32 phys[4];
        m->BlockNumTranslate(150, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK);
    }
}
