// "TI Partition with FlashFX 3.0" (0x5b) through the scheme harness: its row and destruction,
// the pool of the framework's limit, the newer page in the file-system-area profile from fs,
// the boot areas' bad blocks taking neither pool block nor entry, the framework's own check of
// too many bad blocks, and the refusal of a limit that leaves no room for the copies.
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

const char* const kFile = "..\\BBMgr_TI_Partition_FX3.cpp";

}  // namespace

// This build's device with the framework's limit of 80: the pool is the top 80 blocks, K =
// 4096 - 80 = 4016 with the copies at logical 4016 and 4017. Socket 0 byte by byte from the
// format's table (N = 3968, R = 93, V32 = 3875 = 0xF23 with seven one bits: no parity bit; V16
// 0x4000; R16 93 = 0x5D with five: none); every socket against the walks from fs. Socket 1's
// bad block 5 lies in image 1: its walk skips it, and it takes no pool block and no entry, so
// file-system block 130 takes the first pool block below the copies (4092, the copies on
// 4093/4094 below the bad 4095) with the entry 130 - 128 = 2. Socket 3 lists 81 bad blocks: the
// framework's own check fails it (and its list of 80 does not fit the pool less the copies).
TEST(TiPartitionFx3, FrameworkLimitPoolAndPages) {
    harness::ExpectRegistryRow(0x5b, "TI Partition with FlashFX 3.0", kFile);
    const Geometry g = Geometry::SmallPage();
    const std::array<BadSet, 4> bad = {BadSet{}, {5, 130, 4095}, {90, 4000, 4094}, harness::BadRun(1000, 81)};
    tiref::Rig r(g, bad, {}, true, 0x5b);
    EXPECT_EQ(ErrorTexts(r.h), Texts{});
    EXPECT_EQ(r.m->m_max_bad_blocks, 80u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 4018u);
    EXPECT_EQ(r.K(), 4016u);
    EXPECT_EQ(harness::SchemeLines(r.h), (Texts{"To many bad blocks on Skt1, need:82 blocks",
                                                "Reserved block array too small, need:80 blocks on DUT4 \n"}));
    EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{8, 8}));

    Bytes p0(528, 0xFF);
    const std::uint8_t head[32] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x23, 0x0F, 0x00,
                                   0x00, 0x00, 0x40, 0x00, 0x00, 0x23, 0x0F, 0x00, 0x00, 0x00, 0x40,
                                   0x00, 0x02, 0xFF, 0xFF, 0x5D, 0x00, 0x5D, 0x00, 0xFF, 0xFF};
    std::copy(head, head + 32, p0.begin());
    for (unsigned i = 32; i < 40; ++i) p0[i] = (i % 4 == 3) ? 0x7F : 0xFF;
    EXPECT_EQ(r.Copy(0, 0), p0);
    for (unsigned s = 0; s < 3; ++s) {
        const ffxref::Map fx = ffxref::Walks(4096, 4016, bad[s], 128, ffxref::RelativeEntry);
        for (unsigned c = 0; c < 2; ++c) {
            const Bytes want = ffxref::Page(528, static_cast<std::uint8_t>(0x50 + 2 * s + c), tiffxref::FsHeader(g, 128), c,
                                            fx.entries, 120, 512, 16);
            EXPECT_EQ(r.Copy(c, s), want) << "socket " << s << " copy " << c;
            EXPECT_EQ(r.Tr(4016 + c)[s], fx.copy0 + c);
        }
    }
    const Bytes p1 = r.Copy(0, 1);
    EXPECT_EQ(Bytes(p1.begin() + 32, p1.begin() + 52),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0x02, 0, 0, 0,
                     0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(r.Tr(4016)[1], 4093u);
    EXPECT_EQ(r.Tr(130)[1], 4092u);
    EXPECT_EQ(r.Tr(5)[1], 6u);
    EXPECT_EQ(r.Tr(4)[1], 4u);
    // Socket 2: the copies below the bad 4094 (the good 4095 given up); 90 (image 2) takes
    // nothing; file-system block 4000 takes 4091 with the entry 4000 - 128 = 0xF20 (five one
    // bits: no parity bit).
    EXPECT_EQ(r.Tr(4016)[2], 4092u);
    EXPECT_EQ(r.Tr(90)[2], 91u);
    EXPECT_EQ(r.Tr(4000)[2], 4091u);
    const Bytes p2 = r.Copy(0, 2);
    EXPECT_EQ(Bytes(p2.begin() + 32, p2.begin() + 52),
              (Bytes{0xFE, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
                     0x20, 0x0F, 0, 0}));
    EXPECT_EQ(harness::DestroyLines(r.h), (Texts{"BBMgr_TI_Partition_FX3: dtor", "BadBlockMgr: dtor"}));
}

// A limit below two blocks leaves no room for the two copies: 553 naming the limit's setting,
// nothing counted, and every active socket failed at the power-up.
TEST(TiPartitionFx3, LimitBelowTwoRefused) {
    for (std::uint32_t limit : {0u, 1u}) {
        SCOPED_TRACE(limit);
        SchemeHarness h(harness::SmallDevice(1024, limit, 2));
        BadBlockMgr* m = h.construct_by_id(0x5b);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(ErrorTexts(h), Texts{"553 Invalid setting for \"BB: max allowed\""});
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().clear_event_log();
        h.power_up();
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    }
}
