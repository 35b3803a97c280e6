// The scheme "GBBM3 For FSR" on the scheme harness: its settings, a device of 16-bit 2048-word
// pages, and the control pages computed here from the page tables of the format (never from
// the scheme under test).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BBMgr_GBBM3_FSR.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"

namespace fsr {

using Bytes = std::vector<std::uint8_t>;
using Mode = sim::SimHost::ErrorMode;

// 2048 + 64 words per page on a 16-bit bus, 4224 bytes.
inline harness::Geometry Fsr16(std::uint32_t blocks = 4096, std::uint32_t pages = 64) {
    harness::Geometry g = harness::SmallDevice(blocks, 80, pages);
    g.page_words = 2048;
    g.spare_words = 64;
    g.data_width = 16;
    return g;
}

struct Part {
    std::uint32_t attr, start, units, size;
};

// The settings of a job. The defaults: one die, R = 30 with an MLC reserve of 20 (SLC 10), last
// SLC block 999: pool 987..1020, its MLC part from 1000; "Num Of SLC Block in Die" 987, so the
// pool is skipped exactly.
struct Config {
    std::uint32_t dies = 1;
    std::uint32_t rsv = 30;
    std::uint32_t mlc = 20;
    std::uint32_t last_slc = 999;
    std::uint32_t slc_blocks = 987;
    std::vector<Part> parts = {{1, 0, 100, 0x1000}};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> lt;  // n1stVun, nNumOfUnits
    int option = 1;                                          // OPT_HW_BYTE_SWAP
    Mode mode = Mode::Return;
    std::map<std::string, std::uint32_t> over;  // settings set over the others
    std::vector<std::string> missing;           // settings left out
};

inline std::map<std::string, std::uint32_t> Settings(const Config& c) {
    std::map<std::string, std::uint32_t> v = {
        {"Number Of Dies in Device", c.dies},
        {"Num Of ReservedBlks in Die", c.rsv},
        {"Partitions Num", static_cast<std::uint32_t>(c.parts.size())},
        {"Lock Tighten Partitions Num", static_cast<std::uint32_t>(c.lt.size())},
        {"Num Of SLC Block in Die", c.slc_blocks},
        {"Last SLC Pbn In 1st Die", c.last_slc},
        {"Num Of MLC ReservedBlks in Die", c.mlc}};
    for (unsigned i = 0; i < c.parts.size(); ++i) {
        const std::string p = "Partition " + std::to_string(i) + " ";
        v[p + "nAttr"] = c.parts[i].attr;
        v[p + "nStartVun"] = c.parts[i].start;
        v[p + "nNumOfUnits"] = c.parts[i].units;
        v[p + "nImageSize"] = c.parts[i].size;
    }
    for (unsigned i = 0; i < c.lt.size(); ++i) {
        const std::string p = "Lock Tighten Partitions " + std::to_string(i) + " ";
        v[p + "n1stVun"] = c.lt[i].first;
        v[p + "nNumOfUnits"] = c.lt[i].second;
    }
    for (const auto& o : c.over) v[o.first] = o.second;
    for (const std::string& name : c.missing) v.erase(name);
    return v;
}

struct Rig {
    Rig(const harness::Geometry& g, const Config& c,
        const std::vector<std::vector<std::uint32_t>>& bad = {}, bool power = true)
        : h(g), setup(c) {
        sim::SimHost& host = h.host();
        for (const auto& s : Settings(c)) host.set_param(s.first, s.second);
        host.set_option(OPT_HW_BYTE_SWAP, c.option);
        host.set_error_mode(c.mode);
        for (unsigned s = 0; s < bad.size(); ++s) h.set_bad_blocks(s, bad[s]);
        m = static_cast<BBMgr_GBBM3_FSR*>(h.construct_by_id(0x91));
        EXPECT_NE(m, nullptr);
        h.initialize();
        init_errors = host.errors();
        init_log = host.event_log();
        host.clear_errors();
        host.clear_event_log();
        if (power) refused = h.power_up();
    }
    sim::SimHost& host() { return h.host(); }
    std::uint32_t map(unsigned s, std::uint32_t logical) {
        u32 phys[4];
        m->BlockNumTranslate(logical, phys);
        return phys[s];
    }

    harness::SchemeHarness h;
    Config setup;
    BBMgr_GBBM3_FSR* m = nullptr;
    std::vector<sim::RaisedError> init_errors;
    std::vector<std::string> init_log;
    bool refused = false;
};

// ---- The control pages, from the format's tables.

// The two bytes of every 16-bit word exchanged.
inline Bytes Swap16(Bytes b) {
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
    return b;
}

inline void Le(Bytes& b, std::size_t at, std::uint32_t v, unsigned width) {
    for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 16 spare bytes of a control page: FF FF A5 A5 FF FF, then 0xFF.
inline void PutSpare(Bytes& page528) {
    page528[512 + 2] = 0xA5;
    page528[512 + 3] = 0xA5;
}

struct Header {
    const char* sig;  // "LPCH" or "UPCH"
    std::uint32_t cb3, cb2, mlc_rsv, dies, per_die, dev_blocks;
};

// The 528-byte header page as the format lists it; exchanged with `swap`.
inline Bytes HeaderPage(const Header& h, bool swap) {
    Bytes b(528, 0xFF);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(h.sig[i]);
    Le(b, 4, h.cb3, 2);
    Le(b, 6, h.cb2, 2);
    Le(b, 8, h.mlc_rsv, 2);
    Le(b, 12, 1, 4);
    Le(b, 16, std::string(h.sig) == "UPCH" ? 2 : 1, 4);
    Le(b, 20, 1, 4);
    Le(b, 24, h.dies, 4);
    Le(b, 28, h.per_die, 4);
    Le(b, 32, h.dev_blocks, 4);
    PutSpare(b);
    return swap ? Swap16(b) : b;
}

// The 528-byte BMS page: 00 00 FF FF, then {block, replacement} little-endian, then 0xFF.
inline Bytes BmsPage(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, bool swap) {
    Bytes b(528, 0xFF);
    b[0] = 0x00;
    b[1] = 0x00;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        Le(b, 4 + 4 * j, entries[j].first, 2);
        Le(b, 6 + 4 * j, entries[j].second, 2);
    }
    PutSpare(b);
    return swap ? Swap16(b) : b;
}

// ---- Serving one page through the scheme's PageDataGet.

const std::uint32_t kPageBytes = 4224;

// An image page of its own for (block, page), the bytes of no other page.
inline Bytes ImagePage(std::uint32_t block, std::uint32_t page) {
    Bytes b(kPageBytes);
    for (std::uint32_t i = 0; i < kPageBytes; ++i)
        b[i] = static_cast<std::uint8_t>((i * 7 + block * 13 + page * 5 + 1) & 0xFF);
    return b;
}

struct Served {
    int rc = -1;
    DATA_MODE_E mode = DATA_MODE_GANG;
    bool null[4] = {true, true, true, true};
    Bytes bytes[4];
    Bytes image;
};

// PageDataGet for page `page` of logical block `block`, in a host window that holds just that
// page of the image (ImagePage).
inline Served Serve(Rig& r, std::uint32_t block, std::uint32_t page) {
    Served out;
    out.image = ImagePage(block, page);
    ImagePageInfo info{};
    info.data_p = out.image.data();
    info.data_last_p = out.image.data() + out.image.size() - 1;
    info.data_offset = (block * r.h.geometry().pages_per_block + page) * kPageBytes;
    info.start_block = block;
    info.num_blocks = 1;
    u8* bufs[4] = {};
    out.rc = r.m->PageDataGet(block, page, out.mode, bufs, info);
    for (int s = 0; s < 4; ++s) {
        out.null[s] = bufs[s] == nullptr;
        if (bufs[s]) out.bytes[s].assign(bufs[s], bufs[s] + kPageBytes);
    }
    return out;
}

// `base` with the 528-byte control page's main bytes at 0 (with_main) and its spare bytes at
// 4096.
inline Bytes WithControlPage(Bytes base, const Bytes& page528, bool with_main = true) {
    if (with_main) std::copy(page528.begin(), page528.begin() + 512, base.begin());
    std::copy(page528.begin() + 512, page528.end(), base.begin() + 4096);
    return base;
}

}  // namespace fsr
