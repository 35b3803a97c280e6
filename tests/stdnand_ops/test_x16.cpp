// The job operations on a small-page x16 device (256 + 8 words per page, the factory mark in
// spare word 0): erase, blank check, program, verify and read round trip on both device
// paths, with the device's words checked straight on its bus; the verify compares both bytes
// of every word whatever "BB: mark mask" says, and counts bit errors over both; the blank
// check sees a single non-erased byte of a word; set-mode pages carry each socket's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "OpsRig.h"
#include "OpsScheme.h"

namespace opstest {
namespace {

const u32 kBlocks = 24;
const u32 kPages = 32;
const u32 kPageUnits = 264;  // 256 + 8 words
const u32 kPageBytes = 528;

RigOptions X16(Path path) {
    RigOptions o;
    o.path = path;
    o.x16 = true;
    o.blocks = kBlocks;
    o.bb_max = 4;
    return o;
}

// One page read straight from the device's bus (read command, one column and three row
// cycles, busy, then the data output): the words the device holds, independent of the
// simulation's byte image.
std::vector<u16> DeviceUnits(sim::SimNand& n, u32 block, u32 page) {
    const u32 row = block * kPages + page;
    n.command(0x00);
    n.address(0);
    n.address(static_cast<u8>(row));
    n.address(static_cast<u8>(row >> 8));
    n.address(static_cast<u8>(row >> 16));
    for (int k = 0; k < 1000 && !n.ready(); ++k) {
    }
    std::vector<u16> units(kPageUnits);
    for (u16& w : units) w = n.data_out();
    return units;
}

class X16Test : public ::testing::TestWithParam<Path> {};

TEST_P(X16Test, EraseBlankCheckProgramVerifyReadRoundTrip) {
    Rig rig(X16(GetParam()));
    const u32 imageBlocks = 6;
    rig.SetBadBlocks(1, {2});
    rig.SetBadBlocks(3, {1, 5});
    // Data an earlier job left on good blocks: gone after the erase.
    rig.nand(0).set_byte(3, 4, 100, 0x12);
    rig.nand(2).set_byte(7, 31, 527, 0x00);
    rig.SetImage(rig.MakeImage(imageBlocks, 21));
    rig.Init();
    rig.PowerUp();
    // The scan found the marks in spare word 0.
    std::map<u32, u8> found;
    for (u32 b = 0; b < kBlocks; ++b)
        if (rig.alg().m_PrimaryBadBlockInfo_p[b]) found[b] = rig.alg().m_PrimaryBadBlockInfo_p[b];
    const std::map<u32, u8> want = {{1, 0x8}, {2, 0x2}, {5, 0x8}};
    EXPECT_EQ(found, want);
    EXPECT_TRUE(rig.host().miscompares().empty());

    rig.host().select_range(BLOCK_SELECT_PROG, 0, imageBlocks);
    ASSERT_EQ(rig.Erase(), 0);
    EXPECT_TRUE(Rig::Erased(rig.nand(0).page(3, 4)));
    EXPECT_TRUE(Rig::Erased(rig.nand(2).page(7, 31)));
    EXPECT_EQ(rig.BlankCheck(), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());

    EXPECT_EQ(rig.ProgramAll(imageBlocks), 0);
    for (unsigned d = 0; d < 4; ++d) rig.ExpectSkipLayout(d, imageBlocks, kBlocks);
    rig.ExpectPlacementSound(imageBlocks);
    EXPECT_EQ(rig.Verify(0, imageBlocks), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());

    // Read back from DUT 4 (socket 3, the one with two bad blocks).
    std::vector<u8>& buf = rig.host().image_buffer();
    std::fill(buf.begin(), buf.end(), 0x00);
    EXPECT_EQ(rig.Read(0, imageBlocks, 4), 0);
    EXPECT_TRUE(std::equal(rig.image().begin(), rig.image().end(), buf.begin()));
    EXPECT_TRUE(rig.host().errors().empty()) << rig.ErrorsText();

    // Each device word is image bytes 2u (bits 15-8) and 2u + 1 (bits 7-0).
    for (unsigned d : {0u, 3u}) {
        for (u32 l : {1u, 4u}) {
            const std::vector<u8> img = rig.ImagePage(l, 7);
            const std::vector<u16> got = DeviceUnits(rig.nand(d), rig.SkipBlock(d, l), 7);
            for (u32 u = 0; u < kPageUnits; ++u)
                ASSERT_EQ(got[u], static_cast<u16>(img[2 * u] << 8 | img[2 * u + 1]))
                    << "socket " << d << " logical " << l << " word " << u;
        }
    }
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(rig.nand(d).protocol_faults().empty()) << d;
}

INSTANTIATE_TEST_SUITE_P(Paths, X16Test, ::testing::Values(Path::Std, Path::SM),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(PathName(i.param));
                         });

// A bit flipped on every read of a device byte.
struct Flip {
    unsigned socket;
    u32 block;
    u32 page;
    u32 byte;
    unsigned bit;
};
// A report expected: socket mask and page.
struct Expected {
    u8 mask;
    u32 block;
    u32 page;
};
struct VerifyCase {
    const char* name;
    long mark_mask;  // "BB: mark mask" (-1: absent)
    u32 allowed;     // "Error bits allowed in one page"
    std::vector<Flip> flips;
    std::vector<Expected> reports;
};
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class X16VerifyTest : public ::testing::TestWithParam<std::tuple<Path, VerifyCase>> {};

TEST_P(X16VerifyTest, BothBytesOfEveryWordCompared) {
    const VerifyCase& c = std::get<1>(GetParam());
    Rig rig(X16(std::get<0>(GetParam())));
    if (c.mark_mask >= 0) rig.host().set_param("BB: mark mask", static_cast<u32>(c.mark_mask));
    if (c.allowed) rig.host().set_param("Error bits allowed in one page", c.allowed);
    rig.SetImage(rig.MakeImage(4, 23));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    ASSERT_EQ(rig.Program(0, 4), 0);
    for (const Flip& f : c.flips) rig.nand(f.socket).add_bit_flip(f.block, f.page, f.byte, f.bit);
    EXPECT_EQ(rig.Verify(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), c.reports.size()) << c.name;
    for (size_t k = 0; k < reports.size(); ++k) {
        EXPECT_EQ(reports[k].mask, c.reports[k].mask) << c.name << " report " << k;
        EXPECT_EQ(reports[k].address, c.reports[k].block << 12 | c.reports[k].page)
            << c.name << " report " << k;
    }
    EXPECT_EQ(rig.host().miscompares().size(), c.reports.size());
}

// No bad blocks: logical block = physical block. Byte 200 is the high byte of word 100,
// byte 201 its low byte; byte 520 the high byte of spare word 4.
const VerifyCase kVerifyCases[] = {
    {"HighByte", -1, 0, {{1, 1, 3, 200, 0}}, {{0x2, 1, 3}}},
    {"LowByte", -1, 0, {{2, 2, 4, 201, 7}}, {{0x4, 2, 4}}},
    {"SpareWord", -1, 0, {{0, 3, 31, 520, 3}}, {{0x1, 3, 31}}},
    // The mark mask leaves the bits it names out of the scan's mark compare, never out of
    // the data: the high byte under 0xFF00, the low byte under 0x00FF.
    {"HighByteUnderMarkMaskFF00", 0xFF00, 0, {{3, 0, 9, 200, 0}}, {{0x8, 0, 9}}},
    {"LowByteUnderMarkMask00FF", 0x00FF, 0, {{3, 0, 9, 201, 6}}, {{0x8, 0, 9}}},
    {"OneBitWithinTheAllowance", -1, 1, {{1, 2, 5, 201, 2}}, {}},
    // One bit in each byte of the same word: two bits, over an allowance of one.
    {"BitsOfBothBytesCounted", -1, 1, {{1, 2, 5, 200, 1}, {1, 2, 5, 201, 1}}, {{0x2, 2, 5}}},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Path, VerifyCase>>& i) {
    return std::string(PathName(std::get<0>(i.param))) + "_" + std::get<1>(i.param).name;
}

INSTANTIATE_TEST_SUITE_P(Std, X16VerifyTest,
                         ::testing::Combine(::testing::Values(Path::Std),
                                            ::testing::ValuesIn(kVerifyCases)),
                         CaseName);
// The state machine's compare and bit counts on a 16-bit bus (a few cases: its set-up is slow
// under emulation).
INSTANTIATE_TEST_SUITE_P(SM, X16VerifyTest,
                         ::testing::Combine(::testing::Values(Path::SM),
                                            ::testing::Values(kVerifyCases[3], kVerifyCases[5],
                                                              kVerifyCases[6])),
                         CaseName);

// The blank check sees one byte of a word that is not erased, high or low, main area or
// spare area, each at its own page, whatever "BB: mark mask" says (-1: absent).
class X16BlankCheck : public ::testing::TestWithParam<long> {};

TEST_P(X16BlankCheck, OneNonErasedByteOfAWordReported) {
    Rig rig(X16(Path::Std));
    if (GetParam() >= 0) rig.host().set_param("BB: mark mask", static_cast<u32>(GetParam()));
    rig.SetImage(rig.MakeImage(4, 25));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    rig.nand(0).set_byte(2, 5, 301, 0xFE);  // low byte of word 150
    rig.nand(3).set_byte(3, 0, 0, 0x7F);    // high byte of word 0
    rig.nand(1).set_byte(1, 31, kPageBytes - 1, 0xEF);  // low byte of the last spare word
    EXPECT_EQ(rig.BlankCheck(), 0);
    const auto reports = rig.Reports(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(reports.size(), 3u);
    // Blocks in order.
    EXPECT_EQ(reports[0].mask, 0x2);
    EXPECT_EQ(reports[0].address, 1u << 12 | 31u);
    EXPECT_EQ(reports[1].mask, 0x1);
    EXPECT_EQ(reports[1].address, 2u << 12 | 5u);
    EXPECT_EQ(reports[2].mask, 0x8);
    EXPECT_EQ(reports[2].address, 3u << 12 | 0u);
}

INSTANTIATE_TEST_SUITE_P(MarkMask, X16BlankCheck, ::testing::Values(-1L, 0xFF00L, 0x00FFL));

}  // namespace
}  // namespace opstest

namespace opstest {
namespace {

// Set-mode pages (one buffer per socket) on the x16 bus: each socket's words reach its own
// device, bytes 2u and 2u + 1 of its buffer as word u; the per-socket compare reports a
// socket whose low byte of one word reads wrong.
TEST(X16SetMode, EachSocketsWordsProgrammedAndCompared) {
    RigOptions o = X16(Path::Std);
    o.scheme = OPS_SCHEME_ID;
    Rig rig(o);
    rig.SetImage(rig.MakeImage(4, 29));
    rig.Init();
    rig.PowerUp();
    ASSERT_EQ(rig.Erase(), 0);
    rig.host().select_range(BLOCK_SELECT_PROG, 0, 4);
    g_ops.set_pages = {{1, 3}};
    ASSERT_EQ(rig.Program(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    for (unsigned d = 0; d < 4; ++d) {
        const std::vector<u16> got = DeviceUnits(rig.nand(d), 1, 3);
        for (u32 u = 0; u < kPageUnits; ++u)
            ASSERT_EQ(got[u], static_cast<u16>(SetPageByte(d, 1, 3, 2 * u) << 8 |
                                               SetPageByte(d, 1, 3, 2 * u + 1)))
                << "socket " << d << " word " << u;
        EXPECT_EQ(rig.nand(d).page(1, 2), rig.ImagePage(1, 2));
    }
    EXPECT_EQ(rig.Verify(0, 4), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    rig.nand(2).add_bit_flip(1, 3, 41, 4);  // low byte of word 20
    EXPECT_EQ(rig.Verify(0, 4), 0);
    const auto reports = rig.Reports(AlgorithmTypes::VERIFY);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].mask, 0x4);
    EXPECT_EQ(reports[0].address, 1u << 12 | 3u);
}

}  // namespace
}  // namespace opstest
