// Helpers that scheme tests of every family share: a small device, the debug lines of a
// destruction, the check of one placed block page by page, the socket failures reported, the
// shared placement checker over a program pass, and the pages and lines of the schemes that
// generate pages (what PageDataGet delivers, what the program pass wrote, the image's page).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PlacementChecker.h"
#include "SchemeHarness.h"

namespace harness {

// A small device of the small-page kind (512 + 16 bytes, 8-bit bus): few blocks and pages, so
// that jobs run fast; the image covers the whole device.
inline Geometry SmallDevice(std::uint32_t blocks, std::uint32_t max_bad, std::uint32_t pages) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = pages;
    g.max_bad_blocks = max_bad;
    g.page_words = 512;
    g.spare_words = 16;
    g.data_width = 8;
    return g;
}

// The same small device on a bus of `width` bits (8 or 16): on 16 bits 256 + 8 words a page, the
// same 512 + 16 bytes.
inline Geometry SmallDeviceOfWidth(std::uint32_t blocks, std::uint32_t max_bad, std::uint32_t pages,
                                   std::uint8_t width) {
    Geometry g = SmallDevice(blocks, max_bad, pages);
    if (width == 16) {
        g.data_width = 16;
        g.page_words = 256;
        g.spare_words = 8;
    }
    return g;
}

// The debug lines a destroy printed.
inline std::vector<std::string> DestroyLines(SchemeHarness& h) {
    h.plat().clear_debug();
    h.destroy();
    return h.plat().lines();
}

// Socket s's block `phys` holds every page of logical block `logical` as the image has it.
inline void ExpectHolds(const SchemeHarness& h, unsigned s, std::uint32_t phys,
                        std::uint32_t logical) {
    const Geometry& g = h.geometry();
    for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
        const WrittenPage* w = h.device(s).page(phys, p);
        ASSERT_NE(w, nullptr) << "socket " << s << " block " << phys << " page " << p;
        EXPECT_EQ(w->logical, logical) << "socket " << s << " block " << phys;
        const std::uint8_t* img =
            h.image().data() + (static_cast<std::size_t>(logical) * g.pages_per_block + p) *
                                   g.page_bytes();
        ASSERT_EQ(w->bytes.size(), g.page_bytes());
        EXPECT_TRUE(std::equal(w->bytes.begin(), w->bytes.end(), img))
            << "socket " << s << " logical " << logical << " page " << p;
    }
}

// Physical blocks of socket s that received any page.
inline std::set<std::uint32_t> WrittenBlocks(const SchemeHarness& h, unsigned s) {
    std::set<std::uint32_t> v;
    for (const auto& e : h.device(s).pages) v.insert(e.first.first);
    return v;
}

// The socket masks of the socket failures reported, in order; each must be a scheme's failure
// report (operation 6, address 0, data 1).
inline std::vector<unsigned> ReportMasks(const sim::SimHost& host) {
    std::vector<unsigned> v;
    for (const sim::MisCompareReport& r : host.miscompares()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
        v.push_back(r.mask);
    }
    return v;
}

// The socket reports: mask and data word (operation 6 and address 0 checked).
inline std::vector<std::pair<unsigned, unsigned>> Reports(const sim::SimHost& host) {
    std::vector<std::pair<unsigned, unsigned>> v;
    for (const sim::MisCompareReport& r : host.miscompares()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        v.emplace_back(r.mask, r.data);
    }
    return v;
}

// The shared checker over the harness's program pass: no violation expected.
inline void ExpectPlacementSound(const SchemeHarness& h) {
    const std::vector<std::string> v = CheckPlacement(h.placement());
    EXPECT_TRUE(v.empty()) << v.size() << " violations, first: " << (v.empty() ? "" : v[0]);
}

// ---- Pages and lines of generated-page schemes (tables, maps).

using PageBytes = std::vector<std::uint8_t>;
using BlockSet = std::set<std::uint32_t>;

// Bad blocks first .. first + n - 1.
inline BlockSet BadRun(std::uint32_t first, std::uint32_t n) {
    BlockSet b;
    for (std::uint32_t i = 0; i < n; ++i) b.insert(first + i);
    return b;
}

// Each socket's factory bad blocks.
inline void SetAllBad(SchemeHarness& h, const std::array<BlockSet, 4>& bad) {
    for (unsigned s = 0; s < 4; ++s)
        h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
}

// The event-log lines of the schemes and the framework's checks: the bad-block listing (its
// "Skt%d bad blocks=" lines and their continuation pieces) left out.
inline std::vector<std::string> SchemeLines(SchemeHarness& h) {
    std::vector<std::string> lines;
    for (const std::string& l : h.host().event_log())
        if (l.find("bad blocks=") == std::string::npos && l.compare(0, 1, " ") != 0)
            lines.push_back(l);
    return lines;
}

// Page `page` of logical block `logical` of the host's image.
inline PageBytes ImagePageBytes(const SchemeHarness& h, std::uint32_t logical, std::uint32_t page) {
    const Geometry& g = h.geometry();
    const auto from =
        h.image().begin() + static_cast<std::ptrdiff_t>(
                                (std::size_t{logical} * g.pages_per_block + page) * g.page_bytes());
    return PageBytes(from, from + g.page_bytes());
}

// What PageDataGet delivered for each socket: the page's bytes, or nothing for a null pointer.
struct Delivery {
    int result = -1;
    DATA_MODE_E mode = DATA_MODE_GANG;
    std::array<PageBytes, 4> pages;
    std::array<bool, 4> null{};
};

inline Delivery Deliver(SchemeHarness& h, std::uint32_t block, std::uint32_t page,
                        ImagePageInfo info) {
    Delivery d;
    u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    d.result = h.scheme()->PageDataGet(block, page, d.mode, bufs, info);
    for (unsigned s = 0; s < 4; ++s) {
        const u8* p = d.mode == DATA_MODE_SET ? bufs[s] : bufs[0];
        d.null[s] = p == nullptr;
        if (p) d.pages[s].assign(p, p + h.geometry().page_bytes());
    }
    return d;
}

// Through the window of the whole image.
inline Delivery Deliver(SchemeHarness& h, std::uint32_t block, std::uint32_t page) {
    return Deliver(h, block, page, h.host().window_info(0, h.geometry().image_blocks));
}

// The page as written on socket s's block `phys` by the program pass (empty: none).
inline PageBytes Written(const SchemeHarness& h, unsigned s, std::uint32_t phys,
                         std::uint32_t page) {
    const WrittenPage* w = h.device(s).page(phys, page);
    return w ? w->bytes : PageBytes();
}

// The registry lists the row with this unique ID with this display name and file name.
inline void ExpectRegistryRow(std::uint32_t id, const char* name, const char* file) {
    BB_SCHEME_ROW row{};
    bool listed = false;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount() && !listed; ++i)
        listed = BadBlockMgr::BBSchemeRowGet(i, &row) && row.id == id;
    ASSERT_TRUE(listed) << "row " << id;
    EXPECT_STREQ(row.name, name);
    EXPECT_STREQ(row.file, file);
}

}  // namespace harness
