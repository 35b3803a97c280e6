// "NXP TV520" through the scheme harness on this build's page (512 + 16 bytes, 32 pages) with
// 1024 blocks: the header-page code by its stated properties; the maps against a skip walk
// computed here; the header copies (records and spare codes) of every socket against copies
// patched here with a code written from its layout; the selection; the clamp; a record that
// does not name its block; the copies renewed at each power-up; refused settings; one whole
// job.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_NXP_TV520.h"
#include "E2eRig.h"
#include "EccGen.h"
#include "Programmer.h"
#include "SchemeTestUtil.h"
#include "SkipTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
using Bad4 = std::array<BadSet, 4>;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_NXP_TV520.cpp";
const std::uint32_t kBlockBytes = 32 * 528, kBlockMain = 32 * 512;

// ---- The code, from its layout: W bit of LPk0/LPk1 and CPj0/CPj1.
unsigned LpBit(unsigned k, unsigned v) { return k == 0 ? v : 6 + 2 * (k - 1) + v; }
unsigned CpBit(unsigned j, unsigned v) { return j < 2 ? 2 + 2 * j + v : 18 + 2 * (j - 2) + v; }

Bytes RefEcc(const std::uint8_t* d, unsigned len) {
    std::uint32_t w = 0;
    for (unsigned i = 0; i < len / 4; ++i)
        for (unsigned p = 0; p < 32; ++p) {
            if (!(d[4 * i + p / 8] >> (p % 8) & 1u)) continue;
            for (unsigned k = 0; k < 6; ++k) w ^= 1u << LpBit(k, i >> k & 1u);
            for (unsigned j = 0; j < 5; ++j) w ^= 1u << CpBit(j, p >> j & 1u);
        }
    w = ~w;
    return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w >> 16)};
}

// A header page's spare built again: the halves' codes at 2, 3, 14, 15 and the upper six bits
// of 0 and 1; the code of spare bytes 4 to 11 (as they were) into the low bits of 0, 1 and 7 and
// the upper six of 7.
void RefSpare(std::uint8_t* page) {
    std::uint8_t* sp = page + 512;
    const Bytes a = RefEcc(page, 256), b = RefEcc(page + 256, 256), c = RefEcc(sp + 4, 8);
    sp[2] = a[0];
    sp[3] = a[1];
    sp[14] = b[0];
    sp[15] = b[1];
    sp[0] = static_cast<std::uint8_t>((a[2] & 0xFC) | (c[0] & 3));
    sp[1] = static_cast<std::uint8_t>((b[2] & 0xFC) | (c[0] >> 2 & 3));
    sp[7] = static_cast<std::uint8_t>((c[2] & 0xFC) | (c[0] >> 4 & 3));
}

// ---- The layout of the tests: partition 1 = 1..40 with file 1 (blocks 2..20, header 1) and
// file 2 (22..30, header 21); partition 2 = 41..50; partition 3 unused; partition 4 = 52..63.
struct Part {
    std::uint32_t start, end;
};
const Part kParts[8] = {{1, 40}, {41, 50}, {0, 0}, {52, 63}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
bool Used(unsigned n) { return n != 2 && n < 4; }
struct FileDef {
    std::uint32_t start, end, header;
};
const FileDef kFiles[2] = {{2, 20, 1}, {22, 30, 21}};

void SetLayout(SchemeHarness& h) {
    auto& host = h.host();
    for (unsigned n = 0; n < 8; ++n) {
        const std::string p = "NXP Partition " + std::to_string(n + 1);
        host.set_param(p + " Start", kParts[n].start);
        host.set_param(p + " End", kParts[n].end);
        host.set_param(p + " Type", Used(n) ? 1u : 0xFFFFFFFFu);
    }
    for (unsigned p = 1; p <= 3; ++p)
        for (unsigned f = 1; f <= 16; ++f) {
            const std::string n =
                "NXP Partition " + std::to_string(p) + " File " + std::to_string(f);
            const FileDef d = p == 1 && f <= 2 ? kFiles[f - 1] : FileDef{0, 0, 0};
            host.set_param(n + " Start", d.start);
            host.set_param(n + " End", d.end);
            host.set_param(n + " Header", d.header);
        }
}

std::uint32_t RecordAt(std::uint32_t start, std::uint32_t k) {
    return 544 + 528 * ((k - start) / 62) + 8 * ((k - start) % 62);
}

// An image of 64 blocks of random data, each file's header block holding the records of its
// blocks at their own places, every partition's last two blocks erased (its room).
Bytes Image() {
    std::mt19937 rng(12);
    Bytes img(64u * kBlockBytes, 0xFF);
    for (std::size_t i = 0; i < img.size(); ++i)
        if (i % 528 < 512) img[i] = static_cast<std::uint8_t>(rng());
    for (const FileDef& f : kFiles)
        for (std::uint32_t k = f.start; k <= f.end; ++k) {
            std::uint8_t* r = img.data() + f.header * kBlockBytes + RecordAt(f.start, k);
            const std::uint32_t addr = k * kBlockMain, idx = k + 1 - f.start;
            for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(addr >> (8 * i));
            r[4] = static_cast<std::uint8_t>(idx);
            r[5] = static_cast<std::uint8_t>(idx >> 8);
        }
    for (const Part& p : {kParts[0], kParts[1], kParts[3]})
        std::memset(img.data() + (p.end - 1) * kBlockBytes, 0xFF, 2 * kBlockBytes);
    return img;
}

// The skip walk inside a partition: logical Start..End on the good blocks from Start, none past
// End.
std::uint32_t Block(const BadSet& bad, std::uint32_t l) {
    if (l == 0) return 0;
    for (unsigned n = 0; n < 8; ++n) {
        if (!Used(n) || l < kParts[n].start || l > kParts[n].end) continue;
        std::uint32_t b = kParts[n].start, k = l - kParts[n].start;
        for (;; ++b) {
            if (b > kParts[n].end) return BB_NO_BLOCK;
            if (!bad.count(b) && k-- == 0) return b;
        }
    }
    return BB_NO_BLOCK;
}

// The image's header block of file f patched for a socket with these bad blocks: every moved
// block's record gets its new address, and when any moved, every page's spare is built again.
Bytes PatchedHeader(const Bytes& image, const FileDef& f, const BadSet& bad) {
    Bytes blk(image.begin() + f.header * kBlockBytes, image.begin() + (f.header + 1) * kBlockBytes);
    bool moved = false;
    for (std::uint32_t k = f.start; k <= f.end; ++k) {
        const std::uint32_t to = Block(bad, k);
        if (to == k || to == BB_NO_BLOCK) continue;
        const std::uint32_t addr = to * kBlockMain;
        for (int i = 0; i < 4; ++i)
            blk[RecordAt(f.start, k) + i] = static_cast<std::uint8_t>(addr >> (8 * i));
        moved = true;
    }
    if (moved)
        for (std::uint32_t p = 0; p < 32; ++p) RefSpare(blk.data() + 528 * p);
    return blk;
}

Geometry Device() {
    Geometry g = harness::SmallDevice(1024, 80, 32);
    g.image_blocks = 64;
    return g;
}

struct Rig {
    explicit Rig(const Bad4& b, const Bytes& image = Image()) : h(Device()), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_image(image);
        SetLayout(h);
        m = h.construct_by_id(0x68);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
    }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
};

Bytes Copy(SchemeHarness& h, const FileDef& f, unsigned s) {
    Bytes blk;
    for (std::uint32_t p = 0; p < 32; ++p) {
        const harness::Delivery d = harness::Deliver(h, f.header, p);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        blk.insert(blk.end(), d.pages[s].begin(), d.pages[s].end());
    }
    return blk;
}

}  // namespace

// All-zero input gives FF FF FF; one set bit of word i at position p clears exactly the bits its
// index and position name; 8 bytes and 256 bytes against the layout computed bit by bit.
TEST(NxpHeaderCode, StatedProperties) {
    std::uint8_t out[3];
    const Bytes zero(256, 0);
    GenerateEcc(zero.data(), 256, out);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xFF, 0xFF, 0xFF}));
    for (unsigned i : {0u, 1u, 5u, 63u})
        for (unsigned p : {0u, 7u, 8u, 19u, 31u}) {
            Bytes d(256, 0);
            d[4 * i + p / 8] = static_cast<std::uint8_t>(1u << (p % 8));
            GenerateEcc(d.data(), 256, out);
            std::uint32_t cleared = 0;
            for (unsigned k = 0; k < 6; ++k) cleared |= 1u << LpBit(k, i >> k & 1u);
            for (unsigned j = 0; j < 5; ++j) cleared |= 1u << CpBit(j, p >> j & 1u);
            const std::uint32_t w = out[0] | out[1] << 8 | static_cast<std::uint32_t>(out[2]) << 16;
            EXPECT_EQ(~w & 0xFFFFFFu, cleared) << "word " << i << " bit " << p;
        }
    std::mt19937 rng(5);
    for (unsigned len : {8u, 256u})
        for (int t = 0; t < 50; ++t) {
            Bytes d(len);
            for (auto& v : d) v = static_cast<std::uint8_t>(rng());
            GenerateEcc(d.data(), len, out);
            ASSERT_EQ(Bytes(out, out + 3), RefEcc(d.data(), len));
        }
    std::uint8_t untouched[3] = {1, 2, 3};
    GenerateEcc(zero.data(), 6, untouched);  // not a multiple of 4
    EXPECT_EQ(untouched[0], 1);
}

// No bad blocks: every entry of a used partition its own block, the copies the image's header
// blocks unchanged. Bad block 5 on socket 1 and 25, 26 on socket 3: only their copies change,
// the moved blocks' records and every page's spare; the maps as the walk computed here. The
// program pass writes each socket's copy on the header's block; the shared checker.
TEST(NxpTv520, MapsAndPatchedHeaders) {
    const Bad4 bad = {{BadSet{}, BadSet{5}, BadSet{45}, BadSet{25, 26}}};
    Rig r(bad);
    const Bytes image = Image();
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.h.host().miscompares().empty());
    for (unsigned s = 0; s < 4; ++s)
        for (const FileDef& f : kFiles) {
            SCOPED_TRACE("socket " + std::to_string(s) + " header " + std::to_string(f.header));
            EXPECT_EQ(Copy(r.h, f, s), PatchedHeader(image, f, bad[s]));
        }
    // Socket 1's record of block 5 now names block 6; socket 0's copy is the image's.
    const Bytes c1 = Copy(r.h, kFiles[0], 1);
    const std::uint32_t at = RecordAt(2, 5);
    EXPECT_EQ(Bytes(c1.begin() + at, c1.begin() + at + 6), (Bytes{0x00, 0x80, 0x01, 0x00, 4, 0}));
    EXPECT_EQ(Copy(r.h, kFiles[0], 0),
              Bytes(image.begin() + kBlockBytes, image.begin() + 2 * kBlockBytes));
    ASSERT_TRUE(r.h.program());
    for (unsigned s = 0; s < 4; ++s)
        for (std::uint32_t l = 0; l < 64; ++l) {
            if (!r.h.host().selected(BLOCK_SELECT_PROG, l)) continue;
            ASSERT_EQ(r.h.translation()[l][s], Block(bad[s], l)) << "socket " << s << " " << l;
        }
    const Bytes h1 = PatchedHeader(image, kFiles[0], bad[1]);
    EXPECT_EQ(harness::Written(r.h, 1, 1, 3), Bytes(h1.begin() + 3 * 528, h1.begin() + 4 * 528));
    harness::ExpectPlacementSound(r.h);
}

// The selection: after each used partition up to the next one's Start (51) and after the last
// to the device end (64 on), inside partition 1 the blocks of no file and no header (31 to 39;
// its End, 40, stays); partition 2 keeps all its blocks (no file test there... only partitions
// 1 to 3 have files, and partition 2's blocks are no file's: 41 to 49 out).
TEST(NxpTv520, Selection) {
    Rig r(Bad4{});
    std::set<std::uint32_t> out;
    for (std::uint32_t b = 0; b < 1024; ++b)
        if (!r.h.host().selected(BLOCK_SELECT_PROG, b)) out.insert(b);
    std::set<std::uint32_t> want = {51};
    for (std::uint32_t b = 31; b <= 39; ++b) want.insert(b);
    for (std::uint32_t b = 41; b <= 49; ++b) want.insert(b);
    for (std::uint32_t b = 64; b < 1024; ++b) want.insert(b);
    EXPECT_EQ(out, want);
    EXPECT_EQ(r.h.host().commits(), 0u);
}

// A partition that cannot hold its data: partition 4 (52..63) with two bad blocks leaves its
// last two logical blocks without a block. With image data there the socket fails at power-up; with
// the block erased it is left out and the socket passes. No two logical blocks share a block.
TEST(NxpTv520, FullPartition) {
    const Bad4 bad = {{BadSet{}, BadSet{}, BadSet{53, 55}, BadSet{}}};
    Bytes full = Image();
    std::memset(full.data() + 62 * kBlockBytes, 0x11, 16);  // logical 62 holds data
    for (bool data : {true, false}) {
        SCOPED_TRACE(data ? "data in the last blocks" : "last blocks erased");
        Rig r(bad, data ? full : Image());
        r.h.host().clear_event_log();
        EXPECT_FALSE(r.h.power_up());
        if (data) {
            EXPECT_EQ(harness::SchemeLines(r.h),
                      Texts{"Not enough blocks in partition 3 on DUT2 \n"});
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{4});
        } else {
            EXPECT_TRUE(r.h.host().miscompares().empty());
        }
        u32 phys[4];
        r.m->BlockNumTranslate(62, phys);
        EXPECT_EQ(phys[2], BB_NO_BLOCK);
        r.m->BlockNumTranslate(61, phys);
        EXPECT_EQ(phys[2], 63u);
        ASSERT_TRUE(r.h.program());
        harness::ExpectPlacementSound(r.h);
    }
}

// A record that does not name its block: the notification answers 1 (the algorithm's error
// 553), nothing is patched from there on.
TEST(NxpTv520, RecordNotNamingItsBlock) {
    Bytes img = Image();
    img[1 * kBlockBytes + RecordAt(2, 7) + 4] ^= 0x01;
    Rig r(Bad4{{BadSet{}, BadSet{5}, BadSet{}, BadSet{}}}, img);
    EXPECT_TRUE(r.h.power_up());
}

// The copies start again from the image's headers at each power-up: a socket whose bad block
// goes away gets the image's header back.
TEST(NxpTv520, CopiesRenewedAtEachPowerUp) {
    Rig r(Bad4{{BadSet{}, BadSet{5}, BadSet{}, BadSet{}}});
    const Bytes image = Image();
    EXPECT_FALSE(r.h.power_up());
    EXPECT_NE(Copy(r.h, kFiles[0], 1), PatchedHeader(image, kFiles[0], {}));
    r.h.set_bad_blocks(1, {});
    EXPECT_FALSE(r.h.power_up());
    EXPECT_EQ(Copy(r.h, kFiles[0], 1), PatchedHeader(image, kFiles[0], {}));
    EXPECT_EQ(harness::DestroyLines(r.h),
              (Texts{"BBMgr_NXP_TV520: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
}

// Settings the scheme refuses: a used partition's End at the device end, overlapping
// partitions, a header past the device, a file longer than its header's records; each raised,
// nothing counted, every active socket failed after each power-up. A missing setting: 553
// "Missing parameter: %s".
TEST(NxpTv520, RefusedSettings) {
    struct Case {
        const char* what;
        const char* name;
        std::uint32_t value;
        const char* text;
    };
    const Case cases[] = {
        {"End at the device end", "NXP Partition 4 End", 1024,
         "Partition End Address exceeds device size."},
        {"overlap", "NXP Partition 2 Start", 40, "Invalid setting for \"NXP Partition 2 Start\""},
        {"header past the device", "NXP Partition 1 File 1 Header", 1024,
         "Invalid setting for \"NXP Partition 1 File 1 Header\""},
        {"file too long", "NXP Partition 1 File 1 End", 2 + 31 * 62,
         "Invalid setting for \"NXP Partition 1 File 1 End\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device());
        h.set_image(Image());
        SetLayout(h);
        h.host().set_param(c.name, c.value);
        ASSERT_NE(h.construct_by_id(0x68), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_GE(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFile, c.text);
        skiptest::ExpectRefused(h, c.text);
    }
    // A file of 31 x 62 blocks still fits its header.
    SchemeHarness ok(Device());
    ok.set_image(Image());
    SetLayout(ok);
    ok.host().set_param("NXP Partition 1 File 1 End", 1 + 31 * 62);
    ok.host().set_param("NXP Partition 4 End", 1023);
    ok.host().set_param("NXP Partition 4 Start", 52);
    ASSERT_NE(ok.construct_by_id(0x68), nullptr);
    EXPECT_TRUE(ok.initialize());
    EXPECT_TRUE(ok.host().errors().empty()) << ok.host().errors()[0].text;
}

// One whole job on four sockets on this build's device shortened to 128 blocks, on the FPGA's
// state machine: every socket's header blocks are the image's, patched where that socket's map
// moves a file's block (DUT 2's bad block 5, DUT 4's 25 and 26), byte for byte; the other
// blocks where the walk puts them; a clean run.
TEST(NxpTv520Job, HeaderBlocksDifferOnlyWhereTheMapsDo) {
    const Bytes image = Image();
    const std::string path = e2e::WriteImageFile(image, "nxp_tv520");
    std::string settings = R"("Bad block handling type": "0x68", "BB: max allowed": 8)";
    for (unsigned n = 0; n < 8; ++n) {
        const std::string p = "\"NXP Partition " + std::to_string(n + 1);
        settings += ", " + p + " Start\": " + std::to_string(kParts[n].start) + ", " + p +
                    " End\": " + std::to_string(kParts[n].end) + ", " + p +
                    " Type\": " + (Used(n) ? "1" : "\"0xFFFFFFFF\"");
    }
    for (unsigned p = 1; p <= 3; ++p)
        for (unsigned f = 1; f <= 16; ++f) {
            const std::string n =
                "\"NXP Partition " + std::to_string(p) + " File " + std::to_string(f);
            const FileDef d = p == 1 && f <= 2 ? kFiles[f - 1] : FileDef{0, 0, 0};
            settings += ", " + n + " Start\": " + std::to_string(d.start) + ", " + n +
                        " End\": " + std::to_string(d.end) + ", " + n +
                        " Header\": " + std::to_string(d.header);
        }
    const BadSet bad[4] = {{}, {5}, {45}, {25, 26}};
    const std::string text = std::string("{\"fpga\": ") + e2e::kFpgaPaths[1].fpga +
                             ", \"settings\": {" + settings + "}, \"image\": {\"file\": \"" + path +
                             "\"}, \"sockets\": " + e2e::SocketsJson(bad) +
                             R"(, "steps": ["PowerUp", "Program", "Verify", "PowerDown"]})";
    progsim::JobRunner run(e2e::ParseJob(text), e2e::ShortDevice());
    const progsim::JobOutcome& o = run.run();
    std::remove(path.c_str());
    EXPECT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    e2e::ExpectCleanRun(run, o);
    for (unsigned d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        e2e::ExpectedDevice e = e2e::Blank(bad[d]);
        for (std::uint32_t l = 0; l < 64; ++l) {
            const std::uint32_t to = Block(bad[d], l);
            bool selected =
                l == 0 || (l >= 1 && l <= 30) || l == 40 || l == 50 || (l >= 52 && l <= 63);
            if (to == BB_NO_BLOCK || !selected) continue;
            e2e::PlaceBlock(e, image, l, to);
        }
        for (const FileDef& f : kFiles) {
            const Bytes h = PatchedHeader(image, f, bad[d]);
            const std::uint32_t to = Block(bad[d], f.header);
            for (std::uint32_t p = 0; p < 32; ++p)
                e.pages[to * 32 + p] = Bytes(h.begin() + 528 * p, h.begin() + 528 * (p + 1));
        }
        const std::vector<std::string> diff = e2e::Differences(run, d, e);
        EXPECT_TRUE(diff.empty()) << diff.size() << " pages differ, first " << diff[0];
    }
}
