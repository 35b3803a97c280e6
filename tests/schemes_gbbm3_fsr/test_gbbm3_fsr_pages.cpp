// "GBBM3 For FSR" (0x91): the control pages as the sockets receive them, against pages
// computed here from the format's tables: the BMS pages per die and lock-tight area, the
// "LPCH"/"UPCH" header pages with the pool bitmap, the 16-bit exchange by the host's option,
// and the page map of the four control blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FsrRig.h"

namespace {

using fsr::Bytes;
using fsr::Config;
using fsr::Rig;
using fsr::Served;

const Bytes kErased(fsr::kPageBytes, 0xFF);

// Two dies of 2048 blocks, the default pools in each: die 0 987..1020, die 1 3035..3068; the
// control positions 2014..2017 and 4062..4065.
Config TwoDies(int option) {
    Config c;
    c.dies = 2;
    c.option = option;
    return c;
}

void ExpectSet(const Served& p) {
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.mode, DATA_MODE_SET);
    for (int s = 0; s < 4; ++s) ASSERT_FALSE(p.null[s]) << s;
}

// A socket without bad blocks: both BMS pages of each die hold 00 00 FF FF and the spare bytes
// FF FF A5 A5 FF FF, in an otherwise erased page; the same bytes whether exchanged or not.
TEST(Gbbm3FsrPages, EmptyBmsPages) {
    for (int option : {0, 1}) {
        SCOPED_TRACE(option);
        Rig r(fsr::Fsr16(), TwoDies(option), {{}, {}});
        ASSERT_TRUE(r.init_errors.empty());
        const Bytes want = fsr::WithControlPage(kErased, fsr::BmsPage({}, option == 0));
        for (std::uint32_t first : {2014u, 4062u})
            for (std::uint32_t c : {0u, 1u}) {
                const Served p = fsr::Serve(r, first + c, 1);
                ExpectSet(p);
                for (int s = 0; s < 4; ++s) EXPECT_EQ(p.bytes[s], want) << first + c << " " << s;
            }
    }
}

// Lock-tight partition 100..149 of each die: its bad blocks only in the die's lock-tight page
// (page 1 of control block 0), the others only in the ordinary page (page 1 of control block
// 1), each die's blocks only in its own pages; the replacements as the pools give them.
TEST(Gbbm3FsrPages, BmsPagesByDieAndLockTightArea) {
    Config c = TwoDies(1);
    c.lt = {{100, 50}};
    // Die 0: 120 -> 990, 300 -> 991 (SLC part from 990); die 1: 2168 (lock-tight, 2048 + 120)
    // -> 3038, 3548 (MLC) -> 3067, below control block 3 at 3068.
    Rig r(fsr::Fsr16(), c, {{120, 300, 2168, 3548}});
    ASSERT_TRUE(r.init_errors.empty());
    struct Want {
        std::uint32_t logical;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    };
    const Want wants[] = {{2014, {{120, 990}}},
                          {2015, {{300, 991}}},
                          {4062, {{2168, 3038}}},
                          {4063, {{3548, 3067}}}};
    for (const Want& w : wants) {
        const Served p = fsr::Serve(r, w.logical, 1);
        ExpectSet(p);
        EXPECT_EQ(p.bytes[0], fsr::WithControlPage(kErased, fsr::BmsPage(w.entries, false)))
            << w.logical;
        EXPECT_EQ(p.bytes[1], fsr::WithControlPage(kErased, fsr::BmsPage({}, false)));
    }
}

// The 16-bit exchange by OPT_HW_BYTE_SWAP: 0 exchanges the bytes of every word of the header and
// BMS pages and of the bitmap, non-zero leaves them as listed. One die; last SLC block 1119: pool
// 1107..1140, control blocks 1107, 1108, 1109 and 1140, bad block 0x0123 replaced by 0x0456.
TEST(Gbbm3FsrPages, ByteOrderByTheHostOption) {
    struct Case {
        int option;
        Bytes lpch, upch, entry;
    };
    const Case cases[] = {
        {0, {0x50, 0x4C, 0x48, 0x43}, {0x50, 0x55, 0x48, 0x43}, {0x01, 0x23, 0x04, 0x56}},
        {1, {0x4C, 0x50, 0x43, 0x48}, {0x55, 0x50, 0x43, 0x48}, {0x23, 0x01, 0x56, 0x04}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.option);
        Config c;
        c.option = k.option;
        c.last_slc = 1119;
        c.slc_blocks = 1107;
        Rig r(fsr::Fsr16(), c, {{0x123}});
        ASSERT_TRUE(r.init_errors.empty());
        const bool swap = k.option == 0;
        const Served l0 = fsr::Serve(r, 4062, 0);
        const Served u0 = fsr::Serve(r, 4063, 0);
        const Served u1 = fsr::Serve(r, 4063, 1);
        ExpectSet(l0);
        ExpectSet(u0);
        ExpectSet(u1);
        EXPECT_EQ(Bytes(l0.bytes[0].begin(), l0.bytes[0].begin() + 4), k.lpch);
        EXPECT_EQ(Bytes(u0.bytes[0].begin(), u0.bytes[0].begin() + 4), k.upch);
        EXPECT_EQ(Bytes(u1.bytes[0].begin() + 4, u1.bytes[0].begin() + 8), k.entry);

        // The whole pages: the header over the image page's first sector and spare bytes.
        const fsr::Header lpch = {"LPCH", 1140, 1109, 20, 1, 4096, 4096};
        fsr::Header upch = lpch;
        upch.sig = "UPCH";
        EXPECT_EQ(l0.bytes[0], fsr::WithControlPage(l0.image, fsr::HeaderPage(lpch, swap)));
        // The "UPCH" page with the pool bitmap at 1536: blocks 1107..1110 (bits 0-3) and 1140
        // (bit 33) given out, the 16 bytes after it 0xFF.
        Bytes bitmap(512, 0x00);
        bitmap[0] = 0xF0;
        bitmap[4] = 0x40;
        if (swap) bitmap = fsr::Swap16(bitmap);
        Bytes want = fsr::WithControlPage(u0.image, fsr::HeaderPage(upch, swap));
        std::copy(bitmap.begin(), bitmap.end(), want.begin() + 1536);
        std::fill(want.begin() + 4128, want.begin() + 4144, 0xFF);
        EXPECT_EQ(u0.bytes[0], want);
        EXPECT_EQ(u1.bytes[0], fsr::WithControlPage(kErased, fsr::BmsPage({{0x123, 0x456}}, swap)));
        // A second scan exchanges the rebuilt bitmap once again, not twice.
        r.h.power_up();
        EXPECT_EQ(fsr::Serve(r, 4063, 0).bytes[0], want);
    }
}


// The page map of the control blocks: control blocks 0 and 1 carry their pages 0 to 3, page 4
// and above are programmed in no socket, as is every page of control blocks 2 and 3; pages 2
// and 3 are the image pages with the header's spare bytes; every other block is the image.
TEST(Gbbm3FsrPages, PageMapOfTheControlBlocks) {
    Rig r(fsr::Fsr16(), TwoDies(1), {{}});
    ASSERT_TRUE(r.init_errors.empty());
    // Die 1: control blocks 3035, 3036, 3037 and 3068; the header names 3 and 2, the die count
    // and the blocks per die.
    const fsr::Header lpch = {"LPCH", 3068, 3037, 20, 2, 2048, 4096};
    fsr::Header upch = lpch;
    upch.sig = "UPCH";
    for (std::uint32_t page : {2u, 3u}) {
        const Served p = fsr::Serve(r, 4062, page);
        ExpectSet(p);
        EXPECT_EQ(p.bytes[3], fsr::WithControlPage(p.image, fsr::HeaderPage(lpch, false), false));
        const Served q = fsr::Serve(r, 4063, page);
        ExpectSet(q);
        EXPECT_EQ(q.bytes[3], fsr::WithControlPage(q.image, fsr::HeaderPage(upch, false), false));
    }
    const Served h0 = fsr::Serve(r, 4062, 0);
    ExpectSet(h0);
    EXPECT_EQ(h0.bytes[2], fsr::WithControlPage(h0.image, fsr::HeaderPage(lpch, false)));
    // Die 0's header names its own control blocks.
    const Served d0 = fsr::Serve(r, 2014, 0);
    EXPECT_EQ(d0.bytes[0], fsr::WithControlPage(
                               d0.image, fsr::HeaderPage({"LPCH", 1020, 989, 20, 2, 2048, 4096}, false)));

    struct Null {
        std::uint32_t logical, page;
    };
    const Null nulls[] = {{2014, 4}, {2014, 63}, {2015, 4}, {2016, 0}, {2016, 1},
                          {2017, 0}, {2017, 63}, {4064, 0}, {4065, 3}, {4063, 5}};
    for (const Null& n : nulls) {
        const Served p = fsr::Serve(r, n.logical, n.page);
        EXPECT_EQ(p.rc, 0);
        EXPECT_EQ(p.mode, DATA_MODE_GANG) << n.logical << " " << n.page;
        for (int s = 0; s < 4; ++s) EXPECT_TRUE(p.null[s]) << n.logical << " " << n.page;
    }
    // Image blocks, the pool positions above the control blocks among them.
    for (std::uint32_t L : {0u, 2013u, 2018u, 2047u, 4061u, 4066u}) {
        const Served p = fsr::Serve(r, L, 0);
        EXPECT_EQ(p.rc, 0);
        EXPECT_EQ(p.mode, DATA_MODE_GANG);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(p.bytes[s], p.image) << L;
    }
    // Outside the scheme's blocks and pages: error 40, nothing served.
    r.host().clear_errors();
    for (const Null& n : {Null{4096, 0}, Null{4062, 64}}) {
        const Served p = fsr::Serve(r, n.logical, n.page);
        EXPECT_NE(p.rc, 0);
        for (int s = 0; s < 4; ++s) EXPECT_TRUE(p.null[s]);
    }
    ASSERT_EQ(r.host().errors().size(), 2u);
    for (const sim::RaisedError& e : r.host().errors()) EXPECT_EQ(e.code, 40u);
}

}  // namespace
