/*
 * Builds a map from physical to logical blocks out of a device's contents, and reports where such
 * a map breaks the placement rules. PlacementFromContents indexes the non-blank image pages by
 * page index and hash, then looks up each device page and intersects the matches within a block.
 * It leaves bad_blocks empty, so a caller that wants bad blocks checked adds them before passing
 * the sockets to CheckPlacement. Neither function keeps state between calls.
 */
#include "PlacementChecker.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace harness {

// The rules are tested independently, so one block can give several lines: block 1030 of a
// 1024-block device that holds logical blocks 5 and 6 is reported as outside and as shared, and
// once more if it is listed as bad.
std::vector<std::string> CheckPlacement(const PlacementCheck& check) {
    std::vector<std::string> out;
    for (unsigned s = 0; s < 4; ++s) {
        const SocketPlacement& p = check.sockets[s];
        if (!p.checked) continue;
        const std::string skt = "socket index " + std::to_string(s) + ": ";
        for (const auto& e : p.logical_on_phys) {
            const std::uint32_t phys = e.first;
            const std::set<std::uint32_t>& logical = e.second;
            if (logical.empty()) continue;
            std::string which;
            for (std::uint32_t l : logical) which += (which.empty() ? "" : ", ") + std::to_string(l);
            if (phys >= check.dev_blocks)
                out.push_back(skt + "block " + std::to_string(phys) +
                              " lies outside the device (" + std::to_string(check.dev_blocks) +
                              " blocks) and holds logical block(s) " + which);
            if (logical.size() > 1)
                out.push_back(skt + "physical block " + std::to_string(phys) +
                              " holds logical blocks " + which);
            if (p.bad_blocks.count(phys))
                out.push_back(skt + "bad block " + std::to_string(phys) +
                              " holds image data of logical block(s) " + which);
        }
        // A mixed block from PlacementFromContents also has several logical blocks in the map, so
        // it is reported both above and here.
        for (std::uint32_t phys : p.mixed)
            out.push_back(skt + "physical block " + std::to_string(phys) +
                          " holds pages of different logical blocks");
    }
    return out;
}

namespace {

// An empty range counts as blank.
bool Blank(const std::uint8_t* p, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
        if (p[i] != 0xFF) return false;
    return true;
}

// FNV-1a over a page's main bytes.
std::uint64_t Hash(const std::uint8_t* p, std::uint32_t n) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

}  // namespace

// Example: page 0 matches image blocks {2, 7} and page 1 matches {7}, so the block holds 7. Had
// page 1 matched {9}, nothing would be common and the block would be mixed, with {2, 7, 9}.
SocketPlacement PlacementFromContents(const DeviceContents& dev, const std::uint8_t* image,
                                      std::uint32_t image_blocks) {
    SocketPlacement out;
    const std::uint32_t ppb = dev.pages_per_block;
    const std::uint32_t pb = dev.page_bytes;
    const std::uint32_t mb = dev.main_bytes;
    // (page index, main-area hash) -> image blocks with that page.
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::vector<std::uint32_t>> index;
    for (std::uint32_t b = 0; b < image_blocks; ++b) {
        for (std::uint32_t p = 0; p < ppb; ++p) {
            // The product is formed in 64 bits, as 65536 blocks of 64 pages of 2112 bytes come to
            // 8858370048 bytes.
            const std::uint8_t* page =
                image + (static_cast<std::uint64_t>(b) * ppb + p) * pb;
            if (Blank(page, mb)) continue;
            index[{p, Hash(page, mb)}].push_back(b);
        }
    }
    std::vector<std::uint8_t> buf;
    for (std::uint32_t b = 0; b < dev.blocks; ++b) {
        bool any = false;
        std::set<std::uint32_t> candidates;
        for (std::uint32_t p = 0; p < ppb; ++p) {
            // Refilled for each page, so bytes of the page before can't remain if read_page writes
            // only part of it.
            buf.assign(pb, 0xFF);
            if (!dev.read_page(b, p, buf)) continue;
            if (buf.size() < mb || Blank(buf.data(), mb)) continue;
            auto it = index.find({p, Hash(buf.data(), mb)});
            // Pages that match nothing neither narrow the candidates nor make the block mixed.
            if (it == index.end()) continue;
            std::set<std::uint32_t> here;
            for (std::uint32_t l : it->second) {
                const std::uint8_t* img = image + (static_cast<std::uint64_t>(l) * ppb + p) * pb;
                // The hash only preselects; the byte compare decides, so a hash collision can't
                // produce a false match.
                if (std::memcmp(img, buf.data(), mb) == 0) here.insert(l);
            }
            if (here.empty()) continue;
            if (!any) {
                candidates = here;
                any = true;
            } else {
                std::set<std::uint32_t> both;
                std::set_intersection(candidates.begin(), candidates.end(), here.begin(),
                                      here.end(), std::inserter(both, both.begin()));
                if (both.empty()) {
                    out.mixed.insert(b);
                    // A mixed block keeps the union, and later pages no longer narrow it, so the
                    // report names the blocks involved.
                    candidates.insert(here.begin(), here.end());
                } else if (!out.mixed.count(b)) {
                    candidates = both;
                }
            }
        }
        if (!any) continue;
        // Several candidates left: identical image blocks, any of them; keep one.
        if (!out.mixed.count(b) && candidates.size() > 1) candidates = {*candidates.begin()};
        // The set is ordered, so the one kept is the lowest: with identical image blocks 3 and 8
        // the entry is 3, and CheckPlacement doesn't take them for two blocks sharing one.
        out.logical_on_phys[b] = candidates;
    }
    return out;
}

}  // namespace harness
