// "GBBM3 For FSR" (0x91): the pools, control blocks and replacements at the edges the layout
// has, the sockets without room, the set-ups and geometries that refuse the scheme, the host
// memory, the rebalancing of the reserves, the block map and the job selection. The expected
// blocks are worked out by hand from the layout's rules (the numbers are in each case).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FsrRig.h"

namespace {

using fsr::Part;
using fsr::Rig;
using fsr::Config;
using harness::Geometry;

const std::uint32_t kNone = BB_NO_BLOCK;

std::string Invalid(const std::string& name) { return "Invalid setting for \"" + name + "\""; }

// ------------------------------------------------------------------ pools

struct PoolCase {
    const char* name;
    std::uint32_t mlc;         // MLC reserve (R = 30)
    std::uint32_t slc_blocks;  // "Num Of SLC Block in Die"
    std::vector<std::uint32_t> bad;
    std::uint32_t pool_start, pool_end;
    std::uint32_t cb[4];
    std::uint32_t slc_bad, mlc_bad;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> repl;  // listed block, replacement
};

// Two-part pool 987..1020 (SLC part 987..999, MLC part 1000..1020); one-part pool (MLC reserve
// = R) 4062..4095.
const PoolCase kPoolCases[] = {
    {"no bad block", 20, 987, {}, 987, 1020, {987, 988, 989, 1020}, 0, 0, {}},
    {"bad pool_start: control blocks 0-2 one up", 20, 987, {987}, 987, 1020,
     {988, 989, 990, 1020}, 1, 0, {{987, 0}}},
    {"bad pool_end: control block 3 one down", 20, 987, {1020}, 987, 1020,
     {987, 988, 989, 1019}, 0, 1, {{1020, 0}}},
    {"SLC user blocks: the fourth and fifth good block of the SLC part", 20, 987, {5, 6, 988},
     987, 1020, {987, 989, 990, 1020}, 3, 0, {{5, 991}, {6, 992}, {988, 0}}},
    {"MLC user blocks: below control block 3, downwards", 20, 987, {2000, 3000}, 987, 1020,
     {987, 988, 989, 1020}, 0, 2, {{2000, 1019}, {3000, 1018}}},
    {"MLC reserve = R: the top R + 4 blocks, control block 3 the highest", 30, 4062, {}, 4062,
     4095, {4062, 4063, 4064, 4095}, 0, 0, {}},
    {"MLC reserve = R, top block bad", 30, 4062, {4095, 4062}, 4062, 4095,
     {4063, 4064, 4065, 4094}, 0, 2, {{4062, 0}, {4095, 0}}},
};

TEST(Gbbm3FsrPools, PlacementControlBlocksAndReplacements) {
    for (const PoolCase& c : kPoolCases) {
        SCOPED_TRACE(c.name);
        Config setup;
        setup.mlc = c.mlc;
        setup.slc_blocks = c.slc_blocks;
        Rig r(fsr::Fsr16(), setup, {c.bad});
        ASSERT_TRUE(r.init_errors.empty()) << r.init_errors[0].text;
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.host().miscompares().empty());
        const GBBM3_POOL_INFO& P = r.m->m_pool[0][0];
        EXPECT_EQ(P.pool_start, c.pool_start);
        EXPECT_EQ(P.pool_end, c.pool_end);
        EXPECT_EQ(P.mlc_start, 1000u);
        EXPECT_EQ(r.m->m_ctrl_blk0[0][0], c.cb[0]);
        EXPECT_EQ(r.m->m_ctrl_blk1[0][0], c.cb[1]);
        EXPECT_EQ(r.m->m_ctrl_blk2[0][0], c.cb[2]);
        EXPECT_EQ(r.m->m_ctrl_blk3[0][0], c.cb[3]);
        EXPECT_EQ(P.slc_bad, c.slc_bad);
        EXPECT_EQ(P.mlc_bad, c.mlc_bad);
        for (const auto& e : c.repl) {
            bool found = false;
            for (u32 i = 0; i < r.m->m_bad_blk_listed[0]; ++i)
                if (r.m->m_bad_blk_list_p[0][i].block == e.first) {
                    found = true;
                    EXPECT_EQ(r.m->m_bad_blk_list_p[0][i].replacement, e.second) << e.first;
                }
            EXPECT_TRUE(found) << e.first;
        }
        // Bitmap: bit i for pool_start + i, most significant bit first, set for every pool block
        // that is bad or given out.
        const u8* bitmap = r.m->PoolBitmap(0, 0);
        std::vector<std::uint32_t> used(c.cb, c.cb + 4);
        for (std::uint32_t b : c.bad) used.push_back(b);
        for (const auto& e : c.repl) used.push_back(e.second);
        for (std::uint32_t b = c.pool_start; b <= c.pool_end; ++b) {
            const std::uint32_t i = b - c.pool_start;
            const bool set = (bitmap[i / 8] >> (7 - i % 8)) & 1;
            const bool want = std::find(used.begin(), used.end(), b) != used.end();
            EXPECT_EQ(set, want) << "bitmap bit of block " << b;
        }
        for (std::uint32_t i = c.pool_end - c.pool_start + 1; i < 4096; ++i)
            ASSERT_FALSE((bitmap[i / 8] >> (7 - i % 8)) & 1) << "bit " << i << " outside the pool";
        for (int k = 512; k < 528; ++k) EXPECT_EQ(bitmap[k], 0xFF);
        // Sockets without bad blocks: the same pool on every die record of theirs.
        EXPECT_EQ(r.m->m_ctrl_blk3[1][0], c.mlc == 30 ? 4095u : 1020u);
    }
}

// GetValidBlk on the pool 987..1020 after a scan without bad blocks (control blocks 987, 988,
// 989 and 1020 given out): ranges are cut to the pool, a range outside it gives 0xFFFF, and
// every block given out is set (the calls run in this order on one bitmap).
TEST(Gbbm3FsrPools, GetValidBlkStaysInThePool) {
    Rig r(fsr::Fsr16(), Config(), {{}});
    ASSERT_TRUE(r.init_errors.empty());
    const struct {
        std::uint32_t lo, hi;
        unsigned dir;
        std::uint32_t want;
    } calls[] = {{0, 5000, 1, 990},    {0, 5000, 0, 1019},   {0, 986, 1, 0xFFFF},
                 {1021, 5000, 0, 0xFFFF}, {1019, 1019, 0, 0xFFFF}, {1018, 1019, 1, 1018},
                 {1000, 990, 1, 0xFFFF}};
    for (const auto& c : calls)
        EXPECT_EQ(r.m->GetValidBlk(c.lo, c.hi, c.dir, 0, 1), c.want) << c.lo << ".." << c.hi;
    // Die 1 does not exist on this device: no bitmap, no block.
    EXPECT_EQ(r.m->GetValidBlk(0, 5000, 1, 1, 1), 0xFFFF);
}

// A reserve of 128: 127 listed blocks are built; 128 fail the socket before anything of it is
// rebuilt, the line carrying the count and DUT1 for socket index 0.
TEST(Gbbm3FsrPools, ReservedBlockArrayOf127) {
    // R 128 (SLC 108, MLC 20): pool 889..1020, 108 SLC and 20 MLC replacements.
    Config setup;
    setup.rsv = 128;
    setup.slc_blocks = 889;
    std::vector<std::uint32_t> bad;
    for (std::uint32_t b = 1; b <= 107; ++b) bad.push_back(b);
    for (std::uint32_t b = 2000; b < 2020; ++b) bad.push_back(b);
    {
        Rig r(fsr::Fsr16(), setup, {bad});
        ASSERT_TRUE(r.init_errors.empty());
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.host().miscompares().empty());
        EXPECT_EQ(r.m->m_bad_blk_listed[0], 127u);
        EXPECT_EQ(r.map(0, 107), 892u + 106);  // the 107th SLC replacement
        EXPECT_EQ(r.map(0, 2019 - 132), 1000u);  // the 20th MLC replacement
    }
    bad.push_back(108);
    Rig r(fsr::Fsr16(), setup, {bad});
    ASSERT_EQ(r.host().miscompares().size(), 1u);
    const sim::MisCompareReport& f = r.host().miscompares()[0];
    EXPECT_EQ(f.op, 6);
    EXPECT_EQ(f.mask, 1);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1);
    ASSERT_FALSE(r.host().event_log().empty());
    EXPECT_EQ(r.host().event_log().back(),
              "Reserved block array too small, need:128 blocks on DUT1 \n");
    // Nothing of this socket was rebuilt: its pool record is the constructor's.
    EXPECT_EQ(r.m->m_pool[0][0].pool_end, 0u);
    EXPECT_EQ(r.m->m_pool[1][0].pool_end, 1020u);
}

// A bad user block that finds no replacement fails its socket; it never goes to block 0 or
// 0xFFFF.
TEST(Gbbm3FsrPools, UserBlockWithoutReplacementFailsTheSocket) {
    struct Case {
        const char* name;
        std::uint32_t rsv, mlc, slc_blocks;
        std::vector<std::uint32_t> bad;
        std::uint32_t logical;  // the bad block's logical block
        const char* line;
    };
    const Case cases[] = {
        // One-part pool: nothing is replaced from it.
        {"one-part pool", 30, 30, 4062, {5}, 5,
         "Reserved block array too small, need:1 blocks on DUT1 \n"},
        // R 12, MLC 2: MLC part 1000..1002, replacements 1001 and 1000, then none.
        {"exhausted MLC part", 12, 2, 987, {2000, 2001, 2002}, 2002 - 16,
         "Reserved block array too small, need:3 blocks on DUT1 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config setup;
        setup.rsv = c.rsv;
        setup.mlc = c.mlc;
        setup.slc_blocks = c.slc_blocks;
        Rig r(fsr::Fsr16(), setup, {c.bad});
        ASSERT_TRUE(r.init_errors.empty());
        ASSERT_EQ(r.host().miscompares().size(), 1u);
        EXPECT_EQ(r.host().miscompares()[0].mask, 1);
        EXPECT_EQ(r.host().event_log().back(), c.line);
        EXPECT_EQ(r.map(0, c.logical), kNone);
        EXPECT_EQ(r.map(1, c.logical), c.logical < 987 ? c.logical : c.logical + c.rsv + 4);
    }
}

// ------------------------------------------------------------------ refusals

TEST(Gbbm3FsrRefusal, SettingsThatBreakTheLayout) {
    struct Case {
        const char* name;  // the setting named
        std::map<std::string, std::uint32_t> over;
        std::vector<Part> parts;
        std::uint32_t blocks;
    };
    const std::vector<Part> one = {{1, 0, 100, 0}};
    const Case cases[] = {
        {"Number Of Dies in Device", {{"Number Of Dies in Device", 0}}, one, 4096},
        {"Number Of Dies in Device", {{"Number Of Dies in Device", 3}}, one, 4096},
        {"Partitions Num", {{"Partitions Num", 51}}, one, 4096},
        {"Lock Tighten Partitions Num", {{"Lock Tighten Partitions Num", 17}}, one, 4096},
        {"Num Of MLC ReservedBlks in Die", {{"Num Of MLC ReservedBlks in Die", 31}}, one, 4096},
        // A pool of 4097 blocks (R 4093) on a die of 8192.
        {"Num Of ReservedBlks in Die", {{"Num Of ReservedBlks in Die", 4093}}, one, 8192},
        // The pool's MLC part past the die's end; its SLC part below the die's start.
        {"Last SLC Pbn In 1st Die", {{"Last SLC Pbn In 1st Die", 4080}}, one, 4096},
        {"Last SLC Pbn In 1st Die", {{"Last SLC Pbn In 1st Die", 11}}, one, 4096},
        // User blocks in the pool: 988 lands on 988, 986 + 34 on 1020.
        {"Num Of SLC Block in Die", {{"Num Of SLC Block in Die", 988}}, one, 4096},
        {"Num Of SLC Block in Die", {{"Num Of SLC Block in Die", 986}}, one, 4096},
        // No partition is mapped.
        {"Partitions Num", {}, {}, 4096},
        {"Partitions Num", {}, {{0, 0, 10, 0}, {2, 10, 10, 0}, {3, 20, 10, 0}}, 4096},
        // The first mapped partition starts above the control blocks.
        {"Partition 0 nStartVun", {}, {{1, 4063, 1, 0}}, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config setup;
        setup.parts = c.parts;
        setup.over = c.over;
        Rig r(fsr::Fsr16(c.blocks), setup);
        ASSERT_EQ(r.init_errors.size(), 1u);
        EXPECT_EQ(r.init_errors[0].code, 553u);
        EXPECT_EQ(r.init_errors[0].text, Invalid(c.name));
        EXPECT_EQ(r.m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(r.host().miscompares().size(), 4u);
        const std::vector<std::string>& log = r.host().event_log();
        EXPECT_NE(std::find(log.begin(), log.end(), Invalid(c.name) + " on Skt4"), log.end());
        EXPECT_TRUE(r.host().block_select_changes().empty());
    }
}

// This build's device (512-byte pages on an 8-bit bus) and a 16-bit device of 1024-word pages:
// 552 naming the page format, no block counted, every socket failed after the scan.
TEST(Gbbm3FsrRefusal, OtherGeometries) {
    for (const Geometry& g : {Geometry::SmallPage(), Geometry::Wide16(4096)}) {
        Config setup;
        setup.mode = fsr::Mode::Throw;
        Rig r(g, setup, {{7}});
        ASSERT_EQ(r.init_errors.size(), 1u);
        EXPECT_EQ(r.init_errors[0].code, 552u);
        EXPECT_NE(r.init_errors[0].text.find("2048-word pages"), std::string::npos);
        EXPECT_EQ(r.m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(r.host().miscompares().size(), 4u);
        EXPECT_TRUE(r.h.program());
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(r.h.device(s).pages.empty());
    }
}

// A refused MemAlloc anywhere in the buffers: 553 "memory not available", the scheme refused,
// every block already taken given back.
TEST(Gbbm3FsrRefusal, HostMemoryRefused) {
    for (std::uint64_t k : {1u, 9u, 14u, 19u, 21u}) {
        SCOPED_TRACE(k);
        harness::SchemeHarness h(fsr::Fsr16());
        for (const auto& s : fsr::Settings(Config())) h.host().set_param(s.first, s.second);
        h.host().set_error_mode(fsr::Mode::Return);
        ASSERT_NE(h.construct_by_id(0x91), nullptr);
        const std::size_t live = h.host().live_blocks();
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + k);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].text, "memory not available");
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_EQ(h.scheme()->NumBlocksProgGet(), 0u);
        h.power_up();
        EXPECT_EQ(h.host().miscompares().size(), 4u);
        h.destroy();
        EXPECT_EQ(h.host().leak_report(), "");
    }
}

// The settings' event-log lines, and a missing setting.
TEST(Gbbm3FsrRefusal, SettingsLinesAndMissingSetting) {
    Config setup;
    setup.parts = {{0, 0, 5, 0x10}, {5, 0x20, 0x30, 0x4000}};
    {
        Rig r(fsr::Fsr16(), setup, {}, false);
        ASSERT_TRUE(r.init_errors.empty());
        const std::vector<std::string> want = {
            "Partition 0 nAttr = 0x0, nStartVun = 0x0, nNumOfUnits = 0x5, nImageSize = 0x10\n",
            "Partition 1 nAttr = 0x5, nStartVun = 0x20, nNumOfUnits = 0x30, nImageSize = 0x4000\n"};
        for (const std::string& line : want)
            EXPECT_NE(std::find(r.init_log.begin(), r.init_log.end(), line), r.init_log.end())
                << line;
    }
    setup.missing = {"Partition 1 nImageSize"};
    Rig r(fsr::Fsr16(), setup);
    ASSERT_FALSE(r.init_errors.empty());
    EXPECT_EQ(r.init_errors[0].code, 553u);
    EXPECT_EQ(r.init_errors[0].text, "Missing parameter: Partition 1 nImageSize");
    EXPECT_EQ(r.m->NumBlocksProgGet(), 0u);
}


// Construction and destruction: the debug lines, every host block given back (one die takes
// the buffers of one die only), with or without a scan in between.
TEST(Gbbm3FsrRefusal, DebugLinesAndHostMemoryOfTheBuffers) {
    for (std::uint32_t dies : {1u, 2u}) {
        for (bool power : {false, true}) {
            Config setup;
            setup.dies = dies;
            harness::SchemeHarness h(fsr::Fsr16());
            for (const auto& s : fsr::Settings(setup)) h.host().set_param(s.first, s.second);
            h.plat().clear_debug();
            ASSERT_NE(h.construct_by_id(0x91), nullptr);
            EXPECT_EQ(h.plat().lines(), std::vector<std::string>{"BBMgr_GBBM3_FSR::ctor"});
            const std::size_t before = h.host().live_blocks();
            h.initialize();
            ASSERT_TRUE(h.host().errors().empty());
            // Per die three 528-byte blocks per socket; four maps, four page buffers, one header.
            EXPECT_EQ(h.host().live_blocks() - before, 12u * dies + 9u);
            if (power) h.power_up();
            EXPECT_EQ(harness::DestroyLines(h),
                      (std::vector<std::string>{"BBMgr_GBBM3_FSR: dtor", "BadBlockMgr: dtor"}));
            EXPECT_EQ(h.host().live_blocks(), before) << h.host().leak_report();
        }
    }
}

// ------------------------------------------------------------------ rebalancing

// The header's MLC reserve field, little-endian (the host option leaves the bytes as listed).
std::uint32_t HeaderMlcReserve(Rig& r, std::uint32_t control0) {
    const fsr::Served p = fsr::Serve(r, control0, 0);
    return p.bytes[0].empty() ? 0xFFFFFFFFu : p.bytes[0][8] | (p.bytes[0][9] << 8);
}

TEST(Gbbm3FsrRebalance, ReservesMoveByOneGoodBlockPer200) {
    struct Case {
        const char* name;
        std::uint32_t rsv, mlc, last_slc, slc_blocks;
        std::vector<std::uint32_t> bad;
        std::uint32_t mlc_start, slc_rsv, mlc_rsv;
    };
    std::vector<std::uint32_t> slc10, mlc20;
    for (std::uint32_t b = 1; b <= 10; ++b) slc10.push_back(b);
    for (std::uint32_t b = 2000; b < 2020; ++b) mlc20.push_back(b);
    const Case cases[] = {
        {"no bad block: nothing moves", 30, 20, 999, 987, {}, 1000, 10, 20},
        // SLC reserve used up (10 of 10): 987 SLC user blocks (1000 - 10 - 3), so 5 good
        // blocks move; the first five MLC pool blocks are free.
        {"the worked example", 30, 20, 999, 987, slc10, 1005, 15, 15},
        // MLC part 1000..1002 (reserve 2, control block 3 on 1002): the walk for 5 stops after
        // 1000 and 1001, the reserve at 0; then the MLC reserve (0 of 0 used) walks down for 16
        // (4096 - 1002 + 0 + 1 blocks counted) and stops above the control blocks, after 12.
        {"walk bounded by the MLC part", 12, 2, 999, 987, slc10, 990, 0, 12},
        // SLC part 996..999 (reserve 1), 20 of 20 MLC replacements used: 16 to move (4096 - 1000
        // + 20 + 1 blocks counted); the walk takes 999 and stops above control block 2 at 998.
        {"walk bounded by the SLC part", 21, 20, 999, 996, mlc20, 999, 0, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config setup;
        setup.rsv = c.rsv;
        setup.mlc = c.mlc;
        setup.last_slc = c.last_slc;
        setup.slc_blocks = c.slc_blocks;
        Rig r(fsr::Fsr16(), setup, {c.bad});
        ASSERT_TRUE(r.init_errors.empty());
        EXPECT_TRUE(r.host().miscompares().empty());
        const GBBM3_POOL_INFO& P = r.m->m_pool[0][0];
        EXPECT_EQ(P.mlc_start, c.mlc_start);
        EXPECT_EQ(P.slc_rsv, c.slc_rsv);
        EXPECT_EQ(P.mlc_rsv, c.mlc_rsv);
        u32 values[32];
        std::fill(values, values + 32, 0xA5A5A5A5u);
        EXPECT_EQ(r.m->GetPIValue(values, 1), 1);
        EXPECT_EQ(values[0], c.mlc_start - 1);
        EXPECT_EQ(values[8], 999u);  // socket 1, no bad blocks
        EXPECT_EQ(values[1], 0xA5A5A5A5u);
        EXPECT_EQ(HeaderMlcReserve(r, 4096 - c.rsv - 4), c.mlc_rsv);
    }
}

// Two dies: GetPIValue gives each die's last SLC block, die-relative, and writes no more than
// two dies whatever the count.
TEST(Gbbm3FsrRebalance, PiValuesOfTwoDies) {
    Config setup;
    setup.dies = 2;
    std::vector<std::uint32_t> bad;
    for (std::uint32_t b = 2049; b <= 2058; ++b) bad.push_back(b);  // die 1's SLC reserve used up
    Rig r(fsr::Fsr16(), setup, {bad});
    ASSERT_TRUE(r.init_errors.empty());
    u32 values[40];
    std::fill(values, values + 40, 0xA5A5A5A5u);
    EXPECT_EQ(r.m->GetPIValue(values, 5), 1);
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(values[8 * s], 999u);
        EXPECT_EQ(values[8 * s + 1], s == 0 ? 1004u : 999u);
        for (unsigned k = 2; k < 8; ++k) EXPECT_EQ(values[8 * s + k], 0xA5A5A5A5u);
    }
}

// ------------------------------------------------------------------ block map and selection

TEST(Gbbm3FsrMap, LogicalBlocksToPhysical) {
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::vector<std::uint32_t> bad;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> map;  // logical, socket 0's block
    };
    const std::vector<Part> one = {{1, 0, 100, 0}};
    const Case cases[] = {
        {"no bad block: offset R + 4 past the pool, control blocks on top", one, {},
         {{0, 0}, {986, 986}, {987, 1021}, {4061, 4095}, {4062, 987}, {4063, 988},
          {4064, 989}, {4065, 1020}, {4066, 989}, {4095, 989}}},
        {"bad pool_start: the pool positions on control block 2", one, {987},
         {{4062, 988}, {4063, 989}, {4064, 990}, {4066, 990}, {4095, 990}}},
        {"bad user blocks to their replacements", one, {5, 2000}, {{5, 990}, {1966, 1019}}},
        {"partition 0 with attribute 0 before partition 1 with 5", {{0, 0, 10, 0}, {5, 10, 90, 0}},
         {}, {{0, kNone}, {9, kNone}, {10, 10}, {4061, 4095}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config setup;
        setup.parts = c.parts;
        Rig r(fsr::Fsr16(), setup, {c.bad});
        ASSERT_TRUE(r.init_errors.empty());
        for (const auto& e : c.map) EXPECT_EQ(r.map(0, e.first), e.second) << e.first;
        // A listed bad block never takes a logical block.
        for (std::uint32_t L = 0; L < 4096; ++L)
            for (std::uint32_t b : c.bad) ASSERT_NE(r.map(0, L), b) << L;
        // The boot-loader partition's error at each scan, once per die and socket.
        std::size_t boot = 0;
        for (const sim::RaisedError& e : r.host().errors())
            if (e.code == 552 && e.text == "Boot loader partition is under development.") ++boot;
        EXPECT_EQ(boot, c.parts[0].attr == 0 ? 4u : 0u);
    }
}

// The job selection, in one commit: the four control positions of each die in the program and
// erase selection, the pool positions above them and the blocks below the first mapped
// partition out of the program selection.
TEST(Gbbm3FsrMap, JobSelection) {
    Config setup;
    setup.dies = 2;
    setup.parts = {{0, 0, 10, 0}, {5, 10, 90, 0}};
    Rig r(fsr::Fsr16(), setup, {}, false);
    ASSERT_TRUE(r.init_errors.size() == 0);
    std::vector<sim::BlockSelectChange> want;
    for (std::uint32_t base : {0u, 2048u}) {
        for (std::uint32_t L = base + 2014; L < base + 2018; ++L) {
            want.push_back({BLOCK_SELECT_PROG, L, true});
            want.push_back({BLOCK_SELECT_ERASE, L, true});
        }
        for (std::uint32_t L = base + 2018; L < base + 2048; ++L)
            want.push_back({BLOCK_SELECT_PROG, L, false});
        for (std::uint32_t L = base; L < base + 10; ++L) want.push_back({BLOCK_SELECT_PROG, L, false});
    }
    const std::vector<sim::BlockSelectChange>& got = r.host().block_select_changes();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].block, want[i].block) << i;
        EXPECT_EQ(got[i].selected, want[i].selected) << i;
    }
    EXPECT_EQ(r.host().commits(), 1u);
    r.h.power_up();
    EXPECT_EQ(r.map(0, 2048 + 9), kNone);
    EXPECT_EQ(r.map(0, 2048 + 10), 2048u + 10);
}

// A socket whose failure the host refuses gets no block at all; the others are laid out.
TEST(Gbbm3FsrMap, RefusedFailureLeavesTheSocketWithoutBlocks) {
    Config setup;
    setup.rsv = 30;
    setup.mlc = 30;
    setup.slc_blocks = 4062;
    harness::SchemeHarness* h = nullptr;
    Rig r(fsr::Fsr16(), setup, {}, false);
    h = &r.h;
    h->set_bad_blocks(2, {5});  // no replacement from a one-part pool
    r.host().set_miscompare_answer(false);
    EXPECT_TRUE(h->power_up());
    ASSERT_EQ(r.host().miscompares().size(), 1u);
    EXPECT_EQ(r.host().miscompares()[0].mask, 4);
    for (std::uint32_t L : {0u, 5u, 4061u, 4062u, 4095u}) EXPECT_EQ(r.map(2, L), kNone) << L;
    EXPECT_EQ(r.map(0, 5), 5u);
    EXPECT_EQ(r.map(0, 4065), 4095u);
}

}  // namespace
