// The devices these tests run the schemes on, through the scheme harness.
#pragma once
#include <cstdint>

#include "SchemeHarness.h"

namespace windowtest {

// `blocks` blocks of `ppb` pages of page_words + spare_words words on a bus of `width` bits,
// room for 40 bad blocks; the image covers its first `image` blocks (0: the whole device).
inline harness::Geometry Geo(std::uint32_t blocks, std::uint32_t page_words,
                             std::uint32_t spare_words, std::uint8_t width,
                             std::uint32_t ppb = 2, std::uint32_t image = 0) {
    harness::Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = image ? image : blocks;
    g.pages_per_block = ppb;
    g.max_bad_blocks = 40;
    g.page_words = page_words;
    g.spare_words = spare_words;
    g.data_width = width;
    return g;
}

}  // namespace windowtest
