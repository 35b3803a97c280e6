// "TI X-Loader and FFX3.0" (0x8d) through the scheme harness: its row, set-up lines and
// destruction; the default layout on this build's device with the format's worked values (the
// header, bad block 10 in image 1, bad block 200 in the file system, a bad block of image 2's
// range taking no pool block, the boundary blocks 53 and 165); a program pass with the defaults;
// the padding checks and the walks bounded by their areas; the refused settings.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TiFfxRef.h"
#include "TiRef.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;
using tiffxref::ErrorTexts;

const char* const kFile = "..\\BBMgr_TI_XL_FFX3.cpp";
const u32 kNo = BB_NO_BLOCK;
const tiref::Settings kDefaults = {0, 53, 165, 52, 56};

// Copy c of socket s: the buffer's fill 0x50 + 2s + c (covered by the newer layout), the
// file-system-area header from 165, 120 entries of the walks from 165 with relative entries.
Bytes Page(const Geometry& g, std::uint32_t pool, const BadSet& bad, unsigned s, unsigned c) {
    const ffxref::Map fx = ffxref::Walks(g.dev_blocks, g.dev_blocks - pool, bad, 165, ffxref::RelativeEntry);
    return ffxref::Page(g.page_bytes(), static_cast<std::uint8_t>(0x50 + 2 * s + c), tiffxref::FsHeader(g, 165), c,
                        fx.entries, 120, 512, 16);
}

}  // namespace

// The defaults on 4096 blocks with the framework's limit of 80 as the pool (K = 4016): the
// three set-up lines; paddings 52 and 109 .. 164 out of the selection and without a block, the
// copies in it. N = 3931, R = 92: V32 = 3839 → 0x00000EFF (eleven one bits), R16 = 92 → 0x805C,
// V16 = 0x4000. Socket 1: bad 10 moves logical 10 to 11 and 51 to 52; bad 200 takes 4093 with
// E[2] = 35 → 0x00000023. Socket 2: bad 100 (image 2) takes no pool block and no entry; the bad
// top block puts the copies on 4093/4094. Socket 3: bad 53 counts against image 1's padding and
// image 2 starts on 54; bad 165 (the file system's first block) takes 4093 with E[2] = 0 →
// 0x80000000.
TEST(TiXLoader, DefaultLayoutAndPages) {
    harness::ExpectRegistryRow(0x8d, "TI X-Loader and FFX3.0", kFile);
    const Geometry g = Geometry::SmallPage();
    {
        SchemeHarness h(g);
        h.construct_by_id(0x8d);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), Texts{});
        const Texts lines = harness::SchemeLines(h);
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(Texts(lines.end() - 3, lines.end()),
                  (Texts{"1st ptn, start at blk #0, total #52 blks\n", "2nd ptn, start at blk #53, total #56 blks\n",
                         "FFX ptn, start at blk #165\n"}));
        for (std::uint32_t b = 0; b < 170; ++b)
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), b != 52 && (b < 109 || b > 164)) << b;
        EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 4016));
        EXPECT_TRUE(h.host().selected(BLOCK_SELECT_PROG, 4017));
        EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_TI_XL_FFX3: dtor", "BadBlockMgr: dtor"}));
    }
    const std::array<BadSet, 4> bad = {BadSet{}, {10, 200}, {100, 4095}, {53, 165}};
    tiref::Rig r(g, bad, {}, true, 0x8d);
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_TRUE(r.h.host().miscompares().empty());
    EXPECT_EQ(r.m->m_max_bad_blocks, 80u);
    EXPECT_EQ(r.K(), 4016u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 4018u);
    const ffxref::Header hd = tiffxref::FsHeader(g, 165);
    EXPECT_EQ(hd.v32, 0x00000EFFu);
    EXPECT_EQ(hd.r16, 0x805Cu);
    EXPECT_EQ(hd.v16, 0x4000u);
    for (unsigned s = 0; s < 4; ++s)
        for (unsigned c = 0; c < 2; ++c) EXPECT_EQ(r.Copy(c, s), Page(g, 80, bad[s], s, c)) << "socket " << s << " copy " << c;
    const Bytes p1 = r.Copy(0, 1), p2 = r.Copy(0, 2), p3 = r.Copy(1, 3);
    EXPECT_EQ(Bytes(p1.begin() + 8, p1.begin() + 14), (Bytes{0xFF, 0x0E, 0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(Bytes(p1.begin() + 26, p1.begin() + 30), (Bytes{0x5C, 0x80, 0x5C, 0x80}));
    EXPECT_EQ(Bytes(p1.begin() + 40, p1.begin() + 48), (Bytes{0x23, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(p3.begin() + 40, p3.begin() + 44), (Bytes{0, 0, 0, 0x80}));
    EXPECT_EQ(Bytes(p2.begin() + 32, p2.begin() + 48),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}));
    struct Tr {
        std::uint32_t logical;
        std::array<u32, 4> phys;
    };
    const Tr table[] = {
        {9, {9, 9, 9, 9}},         {10, {10, 11, 10, 10}},        {51, {51, 52, 51, 51}},
        {52, {kNo, kNo, kNo, kNo}}, {53, {53, 53, 53, 54}},        {99, {99, 99, 99, 100}},
        {100, {100, 100, 101, 101}}, {108, {108, 108, 109, 109}}, {109, {kNo, kNo, kNo, kNo}},
        {164, {kNo, kNo, kNo, kNo}}, {165, {165, 165, 165, 4093}}, {200, {200, 4093, 200, 200}},
        {4016, {4094, 4094, 4093, 4094}}, {4017, {4095, 4095, 4094, 4095}},
    };
    for (const Tr& t : table) EXPECT_EQ(r.Tr(t.logical), t.phys) << t.logical;
}

// A program pass with the defaults on a 1024-block device of two pages per block (pool 80, K =
// 944): every socket's image where the layout puts it, nothing on a bad block, a padding or a
// block that holds another.
TEST(TiXLoader, DefaultLayoutProgrammed) {
    const Geometry g = harness::SmallDevice(1024, 80, 2);
    const std::array<BadSet, 4> bad = {BadSet{10, 200}, {53, 165}, {100, 1023}, {}};
    tiref::Rig r(g, bad, {}, true, 0x8d);
    EXPECT_TRUE(r.h.host().miscompares().empty());
    r.h.set_random_image(7, 944);
    ASSERT_TRUE(r.h.program());
    harness::ExpectPlacementSound(r.h);
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        const tiref::Boot boot = tiref::BootLayout(bad[s], kDefaults);
        EXPECT_TRUE(boot.overflow.empty());
        const ffxref::Map fx = ffxref::Walks(1024, 944, bad[s], 165, ffxref::RelativeEntry);
        for (std::uint32_t l = 0; l < 944; ++l) {
            const std::uint32_t b = l < 165 ? boot.block[l] : bad[s].count(l) ? fx.repl.at(l) : l;
            if (b == tiref::kNoBlock) continue;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, b, l)) << l;
        }
        for (unsigned c = 0; c < 2; ++c) EXPECT_EQ(harness::Written(r.h, s, fx.copy0 + c, 0), Page(g, 80, bad[s], s, c));
    }
}

// The padding checks count [0, 53] against image 1's padding of 1 and (53, 165] against image 2's
// 56: bad blocks 10 and 20, or 10 and 53, fail the socket with the image-1 line; 57 bad blocks
// from 54 with the image-2 line. Bad blocks 53 .. 109 pass both counts (1 and 56) yet leave image
// 2 one block short in [53, 165): its walk stops below 165, logical 108 gets no block, and the
// socket fails with the image-2 line.
TEST(TiXLoader, PaddingsAndBoundedWalks) {
    const std::array<BadSet, 4> bad = {BadSet{10, 20}, {10, 53}, harness::BadRun(54, 57), harness::BadRun(53, 57)};
    tiref::Rig r(harness::SmallDevice(1024, 80, 2), bad, {}, true, 0x8d);
    EXPECT_EQ(harness::SchemeLines(r.h),
              (Texts{"There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT4 \n",
                     "There are too many bad blocks in Image 1 on the device need:1 blocks of padding on DUT3 \n",
                     "There are too many bad blocks in Image 2 on the device need:56 blocks of padding on DUT2 \n",
                     "There are too many bad blocks in Image 2 on the device need:56 blocks of padding on DUT1 \n"}));
    EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    EXPECT_EQ(r.Tr(107)[3], 164u);
    EXPECT_EQ(r.Tr(108)[3], kNo);
    EXPECT_EQ(r.Tr(165)[3], 165u);
}

// Settings that would wrap a padding, put the file system on the copies or leave the pool
// without room for them refuse the scheme; so does the order check. Nothing is counted, and every
// active socket fails after the power-up.
TEST(TiXLoader, RefusedSettings) {
    struct Case {
        tiref::Settings t;
        std::uint32_t limit;
        const char* text;
    };
    const Case cases[] = {
        {{0, 0, 165, 0, 56}, 80, "Image 1 followed by 2 then File System"},
        {{0, 53, 165, 54, 56}, 80, "Invalid setting for \"TI Partition: 1st Image Code Size (blocks)\""},
        {{0, 53, 165, 52, 113}, 80, "Invalid setting for \"TI Partition: 2nd Image Code Size (blocks)\""},
        {{0, 53, 944, 52, 56}, 80, "Invalid setting for \"TI Partition: FS Image Start Block\""},
        {kDefaults, 1, "Invalid setting for \"BB: max allowed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(harness::SmallDevice(1024, c.limit, 2));
        for (const auto& kv : tiref::Named(c.t)) h.host().set_param(kv.first, kv.second);
        BadBlockMgr* m = h.construct_by_id(0x8d);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), Texts{std::string("553 ") + c.text});
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_event_log();
        h.power_up();
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
        EXPECT_EQ(harness::SchemeLines(h)[0], std::string(c.text) + " on Skt4");
    }
}
