// Helpers of the block-map and table-shift scheme tests: a small device, the image's pages,
// and a device's pages compared with them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "SchemeHarness.h"
#include "SchemeTestUtil.h"
#include "schemes_zoned/ZonedTestUtil.h"

namespace mapstest {

using zonetest::CountLogged;
using zonetest::Errors;
using zonetest::Make;
using zonetest::Reports;
using zonetest::SchemeLines;
using zonetest::SetBad;

// A small-page device of `blocks` blocks with one page per block.
inline harness::Geometry Device(std::uint32_t blocks, std::uint32_t max_bad) {
    return harness::SmallDevice(blocks, max_bad, 1);
}

// The image's bytes of page `page` of image block `block`.
inline const std::uint8_t* ImagePage(const harness::SchemeHarness& h, std::uint32_t block,
                                     std::uint32_t page = 0) {
    const harness::Geometry& g = h.geometry();
    return h.image().data() +
           (static_cast<std::size_t>(block) * g.pages_per_block + page) * g.page_bytes();
}

// Socket s's block `phys` holds every page of image block `image`.
inline bool HoldsImage(const harness::SchemeHarness& h, unsigned s, std::uint32_t phys,
                       std::uint32_t image, const std::vector<std::uint8_t>& original) {
    const harness::Geometry& g = h.geometry();
    for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
        const harness::WrittenPage* w = h.device(s).page(phys, p);
        if (!w || w->bytes.size() != g.page_bytes()) return false;
        const std::size_t at =
            (static_cast<std::size_t>(image) * g.pages_per_block + p) * g.page_bytes();
        if (!std::equal(w->bytes.begin(), w->bytes.end(), original.begin() + at)) return false;
    }
    return true;
}

// A read pass of socket s into a host buffer cleared to 0x00 first, so that what the pass does
// not store shows; true when no fault and no error came of it.
inline bool ReadIntoCleared(harness::SchemeHarness& h, unsigned s) {
    std::vector<std::uint8_t>& buf = h.host().image_buffer();
    std::fill(buf.begin(), buf.end(), 0x00);
    return h.read(s) && h.read_faults().empty() && h.host().errors().empty();
}

// Image block x of the host buffer after a read: as in `original`, or (original null) still
// cleared.
inline bool ReadBlockIs(const harness::SchemeHarness& h, std::uint32_t x,
                        const std::vector<std::uint8_t>* original) {
    const std::size_t bb = h.geometry().block_bytes();
    const auto at = h.rig.host.image_buffer().begin() + static_cast<std::ptrdiff_t>(x * bb);
    const auto end = at + static_cast<std::ptrdiff_t>(bb);
    if (!original) return std::all_of(at, end, [](std::uint8_t v) { return v == 0; });
    return std::equal(at, end, original->begin() + static_cast<std::ptrdiff_t>(x * bb));
}

// Blocks first .. last as a set.
inline std::set<std::uint32_t> Blocks(std::uint32_t first, std::uint32_t last) {
    std::set<std::uint32_t> s;
    for (std::uint64_t b = first; b <= last; ++b) s.insert(static_cast<std::uint32_t>(b));
    return s;
}

}  // namespace mapstest
