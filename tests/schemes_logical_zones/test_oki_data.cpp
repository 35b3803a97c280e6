// "OKI DATA" beyond its program side: the blocks it adds to every socket's bad blocks and the
// page the algorithm marks them with; the read-back into an image (the read socket's own
// whole-device skip, erased device blocks left out, the traced look-ups, an erased-block test
// over the whole page of a 16-bit device, a device with more image data in a zone than the
// format holds); and the verify against the device as read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "LogicalZoneTestUtil.h"

using harness::SchemeHarness;
using namespace lztest;
using zonetest::Device;

namespace {

const Kind& kOki = kKinds[2];
const char* const kImproper = "Improper Format - Device has over 1000 good blocks in a zone";

// Image block positions of one zone of the read-back: zone z's image blocks start at 0 (zone
// 0) or 1000z + 1.
std::uint32_t ImageBase(std::uint32_t z) { return z == 0 ? 0 : 1000 * z + 1; }

bool Blank(const std::vector<std::uint8_t>& page) {
    return std::all_of(page.begin(), page.end(), [](std::uint8_t v) { return v == 0xFF; });
}

// What socket s's device block b holds after the program pass (one page per block here).
std::vector<std::uint8_t> DevicePage(const SchemeHarness& h, unsigned s, std::uint32_t b,
                                     std::uint32_t p = 0) {
    const harness::WrittenPage* w = h.device(s).page(b, p);
    std::vector<std::uint8_t> v(h.geometry().page_bytes(), 0xFF);
    if (w) std::copy(w->bytes.begin(), w->bytes.end(), v.begin());
    return v;
}

// The read-back as the format states it, from the device: in each zone the good blocks that
// hold data, in order, are the zone's image blocks from its first one on; an erased block is
// left out; when erased blocks follow the zone's last data block, the next image block of the
// zone holds an erased block. Other image blocks keep what the buffer held. `look_ups` gets,
// per good block, the image block of its look-up (the zone's first one plus the data blocks
// before it in the zone).
std::vector<std::uint8_t> RefReadBack(const SchemeHarness& h, unsigned s,
                                      const std::set<std::uint32_t>& bad,
                                      std::vector<std::uint8_t> buffer,
                                      std::map<std::uint32_t, std::uint32_t>* look_ups) {
    const harness::Geometry& g = h.geometry();
    const std::uint32_t bb = g.block_bytes();
    for (std::uint32_t z = 0; z * 1024 < g.dev_blocks; ++z) {
        std::uint32_t k = 0;
        bool erased_after = false;
        for (std::uint32_t d = 1024 * z; d < 1024 * (z + 1) && d < g.dev_blocks; ++d) {
            if (bad.count(d)) continue;
            if (look_ups) (*look_ups)[d] = ImageBase(z) + k;
            std::vector<std::uint8_t> block;
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const std::vector<std::uint8_t> page = DevicePage(h, s, d, p);
                block.insert(block.end(), page.begin(), page.end());
            }
            if (Blank(block) && d != 0) {
                erased_after = true;
                continue;
            }
            std::copy(block.begin(), block.end(),
                      buffer.begin() + static_cast<std::ptrdiff_t>((ImageBase(z) + k) * bb));
            ++k;
            erased_after = false;
        }
        if (erased_after)
            std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>((ImageBase(z) + k) * bb), bb,
                        0xFF);
    }
    return buffer;
}

// A random image over the device with the listed logical blocks erased.
void ImageWithErased(SchemeHarness& h, std::uint32_t seed, const std::set<std::uint32_t>& erased) {
    h.set_random_image(seed, h.geometry().dev_blocks);
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    const std::uint32_t bb = h.geometry().block_bytes();
    for (std::uint32_t l : erased)
        std::fill_n(img.begin() + static_cast<std::ptrdiff_t>(l * bb), bb, 0xFF);
}

// The first differing image block of two buffers, as text ("" when equal).
std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                            std::uint32_t block_bytes) {
    if (a.size() != b.size()) return "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return "image block " + std::to_string(i / block_bytes);
    return "";
}

std::vector<std::string> SocketFaults(const SchemeHarness& h, unsigned s) {
    std::vector<std::string> v;
    const std::string prefix = "socket " + std::to_string(s) + " ";
    for (const std::string& f : h.verify_faults())
        if (f.compare(0, prefix.size(), prefix) == 0) v.push_back(f);
    return v;
}

}  // namespace

// "Oki Data: Add Bad Blocks": absent or 0 marks nothing (2). Non-zero: the four blocks on
// every socket (those below the device end only; none on a device of 1024 blocks), 0xF0 at
// byte 517 of a 512-byte page or byte 2048 of a larger one, every other byte as it was, two
// pages to write; the clean-up takes the lists back. The blocks then count as bad on every
// socket: the program pass goes around them.
TEST(OkiData, BlocksToMarkBad) {
    struct Row {
        const char* what;
        harness::Geometry g;
        bool present;
        std::uint32_t value;
        int result;
        std::vector<std::uint32_t> blocks;
        std::uint32_t mark_byte;
    };
    const std::vector<std::uint32_t> all = {2046, 2047, 4094, 4095};
    const Row rows[] = {
        {"small pages", Device(), true, 1, 0, all, 517},
        {"setting 0", Device(), true, 0, 2, {}, 0},
        {"setting absent", Device(), false, 0, 2, {}, 0},
        {"large pages", harness::Geometry::LargePage(4096), true, 1, 0, all, 2048},
        {"2048 blocks", Device(2048), true, 5, 0, {2046, 2047}, 517},
        {"1024 blocks", Device(1024), true, 1, 2, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SchemeHarness h(r.g);
        if (r.present) h.host().set_param("Oki Data: Add Bad Blocks", r.value);
        BadBlockMgr* m = MakeQuiet(h, kOki.id);
        ASSERT_NE(m, nullptr);
        int counts[4] = {-1, -1, -1, -1};
        u32* lists[4] = {nullptr, nullptr, nullptr, nullptr};
        std::vector<std::uint8_t> page(r.g.page_bytes(), 0xFF);
        int pages = -1;
        ASSERT_TRUE(h.host().call([&] {
            EXPECT_EQ(m->GetBlocksToMarkBad(counts, lists, page.data(), &pages), r.result);
        }));
        if (r.result == 0) {
            std::vector<std::uint8_t> want(r.g.page_bytes(), 0xFF);
            want[r.mark_byte] = 0xF0;
            EXPECT_EQ(page, want);
            EXPECT_EQ(pages, 2);
            for (unsigned s = 0; s < 4; ++s) {
                ASSERT_EQ(counts[s], static_cast<int>(r.blocks.size()));
                ASSERT_NE(lists[s], nullptr);
                EXPECT_EQ(std::vector<std::uint32_t>(lists[s], lists[s] + counts[s]), r.blocks);
            }
            h.host().call([&] { m->CleanUpGetBlocksToMarkBad(counts, lists); });
            for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(lists[s], nullptr);
        } else {
            EXPECT_EQ(page, std::vector<std::uint8_t>(r.g.page_bytes(), 0xFF));
        }
        EXPECT_TRUE(h.host().errors().empty());
    }

    // Through a scan: the added blocks are every socket's bad blocks, next to its own; the
    // Part's example: bad block 1024 on socket 0 sends logical 1001 to 1025 there.
    SchemeHarness h(Device());
    h.set_random_image(7, 4096);
    h.host().set_param("Oki Data: Add Bad Blocks", 1);
    std::vector<std::set<std::uint32_t>> bad = {{1024}, {}, {2040, 2041}, {4090}};
    zonetest::SetBad(h, bad);
    ASSERT_NE(MakeQuiet(h, kOki.id), nullptr);
    ASSERT_FALSE(h.power_up());
    EXPECT_EQ(h.mark_result(), 0);
    for (std::uint32_t b : all) EXPECT_EQ(h.bad_table()[b], 0x0F) << "block " << b;
    for (auto& sb : bad) sb.insert(all.begin(), all.end());
    h.program();
    ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, kOki, bad));
    EXPECT_EQ(h.translation()[1001][0], 1025u);
    EXPECT_EQ(h.translation()[1001][1], 1024u);
    EXPECT_TRUE(h.host().errors().empty());
    h.power_down();
}

// A device read back on socket index 2 (DUT 3), its bad blocks 5, 1030, 2050 and 3000, with
// some of the image's logical blocks erased (the last of zone 3 among them, none in zone 2)
// and each zone's unused spares erased: the read side translates through the read socket's
// whole-device skip (the Part's example: read block 5 is device block 6 and holds image
// block 5); each zone's data blocks fill its image blocks in order, erased blocks left out;
// no error at all; the traced look-ups. The
// verify against the device as read (operation 13) then finds every page as expected,
// erased pages where an erased block was left out; a changed image byte is found. A second
// scan and a read on DUT 2, with no bad block before it: device block 8 holds image block 7
// (the Part's example).
TEST(OkiData, ReadBackAndVerifyAgainstIt) {
    SchemeHarness h(Device());
    // The whole image in one window: the read-back moves blocks down across windows.
    h.set_window_blocks(4096);
    // 999, 998, 1000 and 997 image blocks in the zones. (A look-up is never moved below a
    // first image block 1000z + 1, so erased blocks after a zone of 999 image blocks, 1000 in
    // zone 0, take the next zone's first one; these counts keep clear of that.)
    ImageWithErased(h, 11, {7, 500, 1998, 1999, 3500, 3999, 4000});
    const std::vector<std::uint8_t> original = h.image();
    const std::uint32_t bb = h.geometry().block_bytes();
    const std::vector<std::set<std::uint32_t>> bad = {{3}, {2000, 2001}, {5, 1030, 2050, 3000}, {}};
    zonetest::SetBad(h, bad);
    BadBlockMgr* m = MakeQuiet(h, kOki.id);
    ASSERT_NE(m, nullptr);
    ASSERT_FALSE(h.power_up());
    h.program();
    ASSERT_NO_FATAL_FAILURE(ExpectLayout(h, kOki, bad));

    std::map<std::uint32_t, std::uint32_t> look_ups;
    const std::vector<std::uint8_t> want = RefReadBack(h, 2, bad[2], h.image(), &look_ups);
    h.plat().clear_debug();
    ASSERT_TRUE(h.read(2));
    EXPECT_TRUE(h.read_faults().empty());
    EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
    EXPECT_EQ(m->NumBlocksReadGet(), 4092u);
    EXPECT_EQ(FirstDifference(h.image(), want, bb), "");
    EXPECT_TRUE(std::equal(original.begin() + 5 * bb, original.begin() + 6 * bb,
                           h.image().begin() + 5 * bb));
    h.host().set_current_op(sim::OPCODE_READ);
    u32 phys[4];
    h.host().call([&] { m->BlockNumTranslate(5, phys); });
    EXPECT_EQ(phys[2], 6u);

    // The traced look-ups: every good device block of the four ranges, with its image block.
    std::map<std::uint32_t, std::uint32_t> traced;
    for (const std::string& line : h.plat().lines()) {
        int x = 0, d = 0;
        if (std::sscanf(line.c_str(), "Image Block: %d -> Device Block: %d", &x, &d) == 2)
            traced[static_cast<std::uint32_t>(d)] = static_cast<std::uint32_t>(x);
    }
    std::map<std::uint32_t, std::uint32_t> want_traced;
    for (auto r : {std::make_pair(1011u, 1029u), std::make_pair(2031u, 2059u),
                   std::make_pair(3061u, 3079u), std::make_pair(4081u, 4099u)})
        for (std::uint32_t d = r.first; d <= r.second && d < 4096; ++d)
            if (!bad[2].count(d)) want_traced[d] = look_ups.at(d);
    EXPECT_EQ(traced, want_traced);

    ASSERT_TRUE(h.verify(sim::OPCODE_VERIFY, 2));
    EXPECT_EQ(SocketFaults(h, 2), std::vector<std::string>{});
    EXPECT_GE(h.verify_compared(), 4092u);
    EXPECT_TRUE(h.host().errors().empty());
    // A changed byte of image block 300 (read block 301's data): that page differs.
    h.host().image_buffer()[300 * bb + 17] ^= 0x01;
    ASSERT_TRUE(h.verify(sim::OPCODE_VERIFY, 2));
    EXPECT_EQ(SocketFaults(h, 2),
              (std::vector<std::string>{"socket 2 logical 301 page 0 (block 302)"}));
    h.host().image_buffer()[300 * bb + 17] ^= 0x01;
    // DUT 3 read again without a new scan, after the verify: the blocks the first Read found
    // erased are known already and the look-ups start afresh, so the same image comes out.
    ASSERT_TRUE(h.read(2));
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(FirstDifference(h.image(), want, bb), "");

    // DUT 2 after a new scan: the blank flags and look-ups start afresh.
    ASSERT_FALSE(h.power_up());
    const std::vector<std::uint8_t> want2 = RefReadBack(h, 1, bad[1], h.image(), nullptr);
    ASSERT_TRUE(h.read(1));
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(FirstDifference(h.image(), want2, bb), "");
    EXPECT_TRUE(std::equal(original.begin() + 8 * bb, original.begin() + 9 * bb,
                           h.image().begin() + 7 * bb));
    ASSERT_TRUE(h.verify(sim::OPCODE_VERIFY, 1));
    EXPECT_EQ(SocketFaults(h, 1), std::vector<std::string>{});
}

// A 16-bit device: a block whose page holds data only in its second half is not erased (the
// whole page is tested in bytes), so it keeps its image block.
TEST(OkiData, ErasedTestCoversTheWholePageOfA16BitDevice) {
    harness::Geometry g;
    g.dev_blocks = 1024;
    g.image_blocks = 1024;
    g.pages_per_block = 1;
    g.max_bad_blocks = 20;
    g.page_words = 256;
    g.spare_words = 8;
    g.data_width = 16;
    SchemeHarness h(g);
    h.set_window_blocks(1024);
    ImageWithErased(h, 3, {});
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    const std::uint32_t bb = g.block_bytes();
    std::fill_n(img.begin() + 10 * bb, bb / 2, 0xFF);
    std::fill_n(img.begin() + 10 * bb + bb / 2, bb / 2, 0x5A);
    ASSERT_NE(MakeQuiet(h, kOki.id), nullptr);
    ASSERT_FALSE(h.power_up());
    h.program();
    harness::ExpectPlacementSound(h);
    const std::vector<std::uint8_t> want = RefReadBack(h, 0, {}, h.image(), nullptr);
    ASSERT_TRUE(h.read(0));
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(FirstDifference(h.image(), want, bb), "");
    // Logical block 10 kept its image block: the next one follows it.
    EXPECT_TRUE(
        std::equal(want.begin() + 10 * bb, want.begin() + 12 * bb, h.image().begin() + 10 * bb));
    EXPECT_EQ(h.image()[10 * bb + bb / 2], 0x5A);
}

// A device holding data on every block (written by the scheme None): zone 0 holds 1024 data
// blocks where the format has room for 1001, the other zones 1024 for 1000. Each data block
// beyond its zone's room raises 553 "Improper Format" once it is seen to hold data (at the
// next look-up; the last block read has none).
TEST(OkiData, MoreDataInAZoneThanTheFormatHolds) {
    SchemeHarness h(Device());
    h.set_window_blocks(4096);
    h.set_random_image(5, 4096);
    ASSERT_NE(zonetest::Make(h, 0x0u), nullptr);
    ASSERT_FALSE(h.power_up());
    h.program();
    ASSERT_NE(MakeQuiet(h, kOki.id), nullptr);
    ASSERT_FALSE(h.power_up());
    h.host().clear_errors();
    ASSERT_TRUE(h.read(0));
    // Zone 0: device blocks 1001-1023; zones 1-3: the last 24 of each, but device block 4095.
    const std::size_t over = 23 + 24 + 24 + 23;
    ASSERT_EQ(h.host().errors().size(), over);
    for (const sim::RaisedError& e : h.host().errors()) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.text, kImproper);
        EXPECT_EQ(e.file, kOki.file);
    }
}

// The host gives no memory for the blank flags: Initialize raises 553 "memory not available"
// and the scheme refuses the device (no block counted, every socket fails after the scan);
// what it did get goes back when it is destroyed.
TEST(OkiData, NoMemoryForItsBuffers) {
    SchemeHarness h(Device());
    h.host().set_memalloc_fail_at(1);
    BadBlockMgr* m = zonetest::Make(h, kOki.construct);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(zonetest::Errors(h.host()),
              (std::vector<std::pair<std::uint32_t, std::string>>{{553, "memory not available"}}));
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_EQ(m->NumBlocksReadGet(), 0u);
    h.power_up();
    EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
    h.destroy();
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}
