// The shared placement checker: for any job, per socket, no physical block holds data of two
// logical blocks, no listed bad block holds image data and nothing lands outside the device.
// The scheme harness fills its input from what the program pass wrote; end-to-end tests fill
// it from the simulated devices' contents (PlacementFromContents).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace harness {

struct SocketPlacement {
    bool checked = true;  // false: the socket takes no part (empty or failed)
    // Physical block -> the logical blocks whose (non-blank) data it holds.
    std::map<std::uint32_t, std::set<std::uint32_t>> logical_on_phys;
    // Physical blocks that hold data of something no image block matches page for page
    // together with image data (a block mixing pages of several logical blocks).
    std::set<std::uint32_t> mixed;
    // Blocks the socket was blocked from: listed bad blocks.
    std::set<std::uint32_t> bad_blocks;
};

struct PlacementCheck {
    std::uint32_t dev_blocks = 0;
    std::array<SocketPlacement, 4> sockets;
};

// One line per violation, naming the socket index, the block and what is wrong; empty when
// the placement is sound.
std::vector<std::string> CheckPlacement(const PlacementCheck& check);

// A device's contents as the checker reads them.
struct DeviceContents {
    std::uint32_t blocks = 0;
    std::uint32_t pages_per_block = 0;
    std::uint32_t page_bytes = 0;  // main + spare
    std::uint32_t main_bytes = 0;  // compared part of a page
    // Fills out with the page (page_bytes); false when the page is erased.
    std::function<bool(std::uint32_t block, std::uint32_t page, std::vector<std::uint8_t>& out)>
        read_page;
};

// Which logical image blocks each physical block of a device holds, judged by the main area
// of its pages: a page matches the image blocks that have the same main bytes at the same
// page index. Blank pages (main area all 0xFF) and pages matching no image block (tables,
// marks, fillers) are not image data. A block whose image pages match no single logical
// block is listed as mixed. The image is whole pages (main then spare), image_blocks blocks.
SocketPlacement PlacementFromContents(const DeviceContents& dev, const std::uint8_t* image,
                                      std::uint32_t image_blocks);

}  // namespace harness
