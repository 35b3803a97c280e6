// Image data never goes onto a block that the power-up scan found bad on a socket, whatever
// the scheme answers: the test scheme sends a logical block onto such a block on one socket;
// that socket is failed (one event-log line naming the block and the socket, a READ report
// with its bit, address 0 and data 1) before anything of the block is written, and the other
// sockets are programmed whole. A logical block the scheme leaves without a block on a socket
// fails that socket when its image holds data. Blank blocks without a block, blocks bad on
// another socket only, and the first-Program work on bad blocks fail no socket.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

const u32 kPage = 528;
const u32 kPages = 32;
const u32 kMarkByte = 517;  // spare byte 5
const u32 kImageBlocks = 6;

std::string Line(u32 block, unsigned socket) {
    return "Block " + std::to_string(block) +
           " found bad at power-up is mapped for image data on DUT" + std::to_string(socket + 1) +
           "\n";
}

size_t LinesWithText(Rig& rig, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : rig.host().event_log())
        if (l.find(part) != std::string::npos) ++n;
    return n;
}

// Socket d's whole device against what it should hold: `holds` maps a physical block to the
// logical block it carries; a factory bad block holds its marks only; every other block is
// erased.
void ExpectDevice(Rig& rig, unsigned d, const std::map<u32, u32>& holds) {
    for (u32 b = 0; b < rig.options().blocks; ++b) {
        for (u32 p = 0; p < kPages; ++p) {
            std::vector<u8> want(kPage, 0xFF);
            if (rig.bad(d).count(b)) {
                if (p < 2) want[kMarkByte] = 0x00;
            } else if (holds.count(b)) {
                want = rig.ImagePage(holds.at(b), p);
            }
            ASSERT_EQ(rig.nand(d).page(b, p), want)
                << "socket " << d << " block " << b << " page " << p;
        }
    }
}

// One case: factory bad blocks per socket, the scheme's remapped logical blocks, and the
// socket(s) that must fail on them.
struct Case {
    const char* name;
    std::map<unsigned, std::set<u32>> bad;
    std::map<std::pair<u32, unsigned>, u32> remap;  // {logical, socket} -> physical
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ScanBadTest : public ::testing::TestWithParam<std::tuple<Path, Case>> {};

TEST_P(ScanBadTest, SocketFailedAndTheOthersProgrammedWhole) {
    const Path path = std::get<0>(GetParam());
    const Case& c = std::get<1>(GetParam());
    RigOptions o;
    o.path = path;
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    for (const auto& b : c.bad) rig.SetBadBlocks(b.first, b.second);
    rig.SetImage(rig.MakeImage(kImageBlocks, 71));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, kImageBlocks);
    g_ops.remap = c.remap;

    // What each socket must end with, worked out from the case: the skip block of every
    // logical block, or the remapped one; a socket whose remapped block is bad on it holds
    // the logical blocks before that one and nothing after.
    std::map<unsigned, u32> failAt;  // socket -> first logical block it fails on
    for (const auto& r : c.remap) {
        const u32 logical = r.first.first;
        const unsigned s = r.first.second;
        if (!rig.bad(s).count(r.second)) continue;
        if (!failAt.count(s) || logical < failAt[s]) failAt[s] = logical;
    }
    ASSERT_FALSE(failAt.empty());
    std::map<unsigned, std::vector<std::vector<u8>>> before;  // the failing block's pages
    for (const auto& f : failAt) {
        const u32 b = c.remap.at(std::make_pair(f.second, f.first));
        for (u32 p = 0; p < kPages; ++p) before[f.first].push_back(rig.nand(f.first).page(b, p));
    }

    EXPECT_EQ(rig.ProgramAll(kImageBlocks), 0);

    u8 failedMask = 0;
    for (const auto& f : failAt) {
        const unsigned s = f.first;
        const u32 b = c.remap.at(std::make_pair(f.second, s));
        failedMask = static_cast<u8>(failedMask | (1u << s));
        EXPECT_TRUE(rig.Logged(Line(b, s))) << c.name << " socket " << s;
        for (u32 p = 0; p < kPages; ++p) {
            EXPECT_EQ(rig.nand(s).page(b, p), before[s][p]) << "block " << b << " page " << p;
            EXPECT_EQ(rig.nand(s).program_count(b, p), 0u) << "block " << b << " page " << p;
        }
    }
    EXPECT_EQ(LinesWithText(rig, "found bad at power-up"), failAt.size());
    const auto reports = rig.Reports(AlgorithmTypes::READ);
    ASSERT_EQ(reports.size(), failAt.size());
    u8 reported = 0;
    for (const sim::MisCompareReport& r : reports) {
        EXPECT_TRUE(r.mask != 0 && (r.mask & (r.mask - 1)) == 0) << "one socket per report";
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
        reported = static_cast<u8>(reported | r.mask);
    }
    EXPECT_EQ(reported, failedMask);
    EXPECT_EQ(rig.host().failed_mask(), failedMask);
    EXPECT_TRUE(rig.Reports(AlgorithmTypes::PROGRAM).empty());

    for (unsigned d = 0; d < 4; ++d) {
        std::map<u32, u32> holds;
        const u32 upto = failAt.count(d) ? failAt[d] : kImageBlocks;
        for (u32 l = 0; l < upto; ++l) {
            const auto r = c.remap.find(std::make_pair(l, d));
            holds[r == c.remap.end() ? rig.SkipBlock(d, l) : r->second] = l;
        }
        ExpectDevice(rig, d, holds);
        EXPECT_TRUE(rig.nand(d).protocol_faults().empty()) << "socket " << d;
    }
    // The sockets still in the job verify clean.
    EXPECT_EQ(rig.Verify(0, kImageBlocks), 0);
    EXPECT_TRUE(rig.Reports(AlgorithmTypes::VERIFY).empty());
    EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();
}

const Case kCases[] = {
    // Socket 1's block 3 is bad; the scheme sends logical 2 there instead of block 2.
    {"OneSocket", {{1, {3}}}, {{{2, 1}, 3}}},
    // The same bad block on sockets 0 and 2, both sent onto it: one line and one report
    // each; sockets 1 and 3 go on.
    {"TwoSocketsOneBlock", {{0, {4}}, {2, {4}}}, {{{1, 0}, 4}, {{1, 2}, 4}}},
    // Socket 3 fails in the second window (logical 5 onto its bad block 9), after its first
    // window was programmed.
    {"SecondWindow", {{3, {9}}, {0, {2}}}, {{{5, 3}, 9}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScanBadTest,
                         ::testing::Combine(::testing::Values(Path::Std, Path::SM),
                                            ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Path, Case>>& i) {
                             return std::string(PathName(std::get<0>(i.param))) + "_" +
                                    std::get<1>(i.param).name;
                         });

class ScanBadPathTest : public ::testing::TestWithParam<Path> {
protected:
    void Prepare(Rig& rig, u32 imageBlocks = 4) {
        rig.SetImage(rig.MakeImage(imageBlocks, 73));
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, imageBlocks);
    }
    RigOptions Options() const {
        RigOptions o;
        o.path = GetParam();
        o.scheme = OPS_SCHEME_ID;
        return o;
    }
};

// A host that refuses the failure: the program ends with 6 before anything of the block is
// written on any socket, and the refused socket's bad block is untouched.
TEST_P(ScanBadPathTest, RefusedFailureEndsTheProgram) {
    Rig rig(Options());
    rig.SetBadBlocks(2, {3});
    Prepare(rig);
    g_ops.remap = {{{2, 2}, 3}};
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(rig.Program(0, 4), 6);
    ASSERT_EQ(rig.Reports(AlgorithmTypes::READ).size(), 1u);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::READ)[0].mask, 0x4);
    EXPECT_TRUE(rig.Logged(Line(3, 2)));
    EXPECT_EQ(rig.host().failed_mask(), 0);
    for (u32 p = 0; p < kPages; ++p) EXPECT_EQ(rig.nand(2).program_count(3, p), 0u);
    for (unsigned d = 0; d < 4; ++d) {
        // Logical 0 and 1 are on every socket; logical 2 and 3 nowhere.
        EXPECT_EQ(rig.nand(d).page(rig.SkipBlock(d, 1), 7), rig.ImagePage(1, 7)) << d;
        for (u32 l : {2u, 3u}) {
            const u32 b = d == 2 && l == 2 ? 3 : rig.SkipBlock(d, l);
            if (rig.bad(d).count(b)) continue;
            for (u32 p = 0; p < kPages; ++p)
                EXPECT_EQ(rig.nand(d).program_count(b, p), 0u) << d << " " << b << " " << p;
        }
    }
}

// A logical block the scheme leaves without a block on a socket. All 0xFF in the image, it is
// left out there and loses nothing: no line, no report. Holding data, the socket fails once,
// with the block named, and holds nothing of the image from that block on; the others are
// programmed whole. A host that refuses the failure keeps the socket: it is reported once for
// its two blocks without a block, gets neither of them and the rest of the image.
TEST_P(ScanBadPathTest, NoBlockForALogicalBlock) {
    const struct {
        const char* name;
        bool blank;   // logical block 2 all 0xFF in the image
        bool refuse;  // the host refuses the failure
        std::map<std::pair<u32, unsigned>, u32> remap;
        std::map<u32, u32> holds;  // socket 3's blocks: physical -> logical
    } cases[] = {
        {"Blank", true, false, {{{2, 3}, BB_NO_BLOCK}}, {{0, 0}, {1, 1}, {4, 3}}},
        {"Data", false, false, {{{2, 3}, BB_NO_BLOCK}}, {{0, 0}, {1, 1}}},
        {"DataRefused", false, true, {{{2, 3}, BB_NO_BLOCK}, {{3, 3}, BB_NO_BLOCK}},
         {{0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Options());
        rig.SetBadBlocks(3, {2});
        std::vector<u8> image = rig.MakeImage(4, 73);
        if (c.blank)
            std::fill(image.begin() + 2 * rig.block_bytes(), image.begin() + 3 * rig.block_bytes(),
                      0xFF);
        rig.SetImage(image);
        rig.Init();
        rig.PowerUp();
        ASSERT_EQ(rig.Erase(), 0);
        rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
        g_ops.remap = c.remap;
        if (c.refuse) rig.host().set_miscompare_answer(false);
        EXPECT_EQ(rig.Program(0, 4), 0);

        const size_t fails = c.blank ? 0 : 1;
        EXPECT_EQ(LinesWithText(rig, "has no block"), fails);
        EXPECT_EQ(rig.Logged("Image block 2 has no block on DUT4\n"), !c.blank);
        const auto reports = rig.Reports(AlgorithmTypes::READ);
        ASSERT_EQ(reports.size(), fails);
        for (const sim::MisCompareReport& r : reports) {
            EXPECT_EQ(r.mask, 0x8);
            EXPECT_EQ(r.address, 0u);
            EXPECT_EQ(r.data, 1u);
        }
        EXPECT_EQ(rig.host().miscompares().size(), fails);
        EXPECT_EQ(rig.host().failed_mask(), !c.blank && !c.refuse ? 0x8 : 0);
        ExpectDevice(rig, 3, c.holds);
        for (unsigned d : {0u, 1u, 2u}) rig.ExpectSkipLayout(d, 4, rig.options().blocks);
        for (unsigned d = 0; d < 4; ++d)
            EXPECT_TRUE(rig.nand(d).protocol_faults().empty()) << "socket " << d;
        EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ScanBadPathTest, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

// Cases without a failure, on the software path.
class ScanBadStdTest : public ScanBadPathTest {};

// A block bad on another socket only is a good block here: socket 2 takes logical 1 on
// block 5, which is bad on socket 0 alone.
TEST_P(ScanBadStdTest, BlockBadOnAnotherSocketOnly) {
    Rig rig(Options());
    rig.SetBadBlocks(0, {5});
    Prepare(rig);
    g_ops.remap = {{{1, 2}, 5}};
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_EQ(LinesWithText(rig, "found bad at power-up"), 0u);
    ExpectDevice(rig, 2, {{0, 0}, {5, 1}, {2, 2}, {3, 3}});
    for (unsigned d : {0u, 1u, 3u}) rig.ExpectSkipLayout(d, 4, rig.options().blocks);
}

// A pre-programmed block of the image sent onto a block bad on one socket: that socket fails
// before the block is written; the others get it programmed and verified.
TEST_P(ScanBadStdTest, PreProgrammedBlockOnAScanBadBlock) {
    Rig rig(Options());
    rig.SetBadBlocks(1, {3});
    g_ops.preprog = {2};
    g_ops.remap = {{{2, 1}, 3}};
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.Logged(Line(3, 1)));
    ASSERT_EQ(rig.Reports(AlgorithmTypes::READ).size(), 1u);
    EXPECT_EQ(rig.Reports(AlgorithmTypes::READ)[0].mask, 0x2);
    EXPECT_EQ(rig.host().failed_mask(), 0x2);
    EXPECT_TRUE(rig.Reports(AlgorithmTypes::VERIFY).empty());
    ExpectDevice(rig, 1, {});
    for (unsigned d : {0u, 2u, 3u}) rig.ExpectSkipLayout(d, 4, rig.options().blocks);
}

// The first-Program work writes bad blocks on purpose (the scheme's listed block, zeros in
// every bad block) and the image goes round them: no socket fails.
TEST_P(ScanBadStdTest, FirstProgramWorkOnBadBlocksFailsNoSocket) {
    Rig rig(Options());
    rig.SetBadBlocks(0, {1});
    rig.SetBadBlocks(2, {1, 3});
    rig.host().set_param("Fill bad block with zero", 1);
    g_ops.mark_result = 0;
    g_ops.mark_lists[3] = {2};
    g_ops.mark_pages = 1;
    Prepare(rig);
    EXPECT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_EQ(LinesWithText(rig, "found bad at power-up"), 0u);
    EXPECT_EQ(rig.host().failed_mask(), 0);
    const std::vector<u8> zeros(kPage, 0x00);
    EXPECT_EQ(rig.nand(2).page(3, 1), zeros);
    EXPECT_EQ(rig.nand(0).page(1, 0), zeros);
    // Socket 3's listed block holds zeros in pages 0 and 1 (the fill covers the listed
    // blocks too); logical 2 and 3 went round it.
    EXPECT_EQ(rig.nand(3).page(2, 0), zeros);
    EXPECT_EQ(rig.nand(3).page(3, 0), rig.ImagePage(2, 0));
    EXPECT_EQ(rig.nand(3).page(4, 0), rig.ImagePage(3, 0));
    EXPECT_EQ(rig.Verify(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(Std, ScanBadStdTest, ::testing::Values(Path::Std),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

}  // namespace
}  // namespace opstest
