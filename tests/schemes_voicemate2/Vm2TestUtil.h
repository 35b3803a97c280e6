// What the Voicemate2 scheme tests share: the device, the schemes and their start, the pages
// a scheme delivers, and the checks of regions, translation, pages and a program pass against
// the independent model of the layouts (Vm2Reference.h).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "SchemeTestUtil.h"
#include "Vm2Reference.h"
#include "Voicemate2.h"

namespace vm2test {

using harness::SchemeHarness;

inline const char* const kFileVm2 = "..\\BBMgr_Voicemate2.cpp";
inline const char* const kFileVm21 = "..\\BBMgr_Voicemate2_1_27.cpp";
inline const char* const kSetLanguages = "Voicemate2 - language cnt";

// This build's device with fewer pages per block: the layouts need the whole block count.
inline harness::Geometry Device(std::uint32_t pages = 2, std::uint32_t blocks = 4096) {
    return harness::SmallDevice(blocks, 80, pages);
}

struct Scheme {
    std::uint32_t id;
    std::uint32_t langs;  // 0x41 only
    vm2ref::Layout layout(std::uint32_t n) const { return {id == 0x41, n, langs}; }
};
inline const Scheme kSchemes[] = {{0x33, 0}, {0x41, 5}, {0x41, 4}};

inline std::string Name(const Scheme& c) {
    return c.id == 0x33 ? "Voicemate2" : "Voicemate2_1 with " + std::to_string(c.langs);
}

// Constructs the scheme through the registry and initialises it.
inline bbm::Voicemate2Scheme* Start(SchemeHarness& h, const Scheme& c) {
    if (c.id == 0x41) h.host().set_param(kSetLanguages, c.langs);
    BadBlockMgr* m = h.construct_by_id(c.id);
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE(h.initialize());
    return static_cast<bbm::Voicemate2Scheme*>(m);
}

// Page 0 of a logical block as PageDataGet delivers it to socket s (empty: null).
inline std::vector<std::uint8_t> Delivered(SchemeHarness& h, unsigned s, std::uint32_t block) {
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    ImagePageInfo info{};
    EXPECT_EQ(h.scheme()->PageDataGet(block, 0, mode, bufs, info), 0);
    EXPECT_EQ(mode, DATA_MODE_SET);
    if (!bufs[s]) return {};
    return std::vector<std::uint8_t>(bufs[s], bufs[s] + h.geometry().page_bytes());
}

inline std::uint32_t Be32(const std::vector<std::uint8_t>& p, std::uint32_t off) {
    return std::uint32_t(p.at(off)) << 24 | std::uint32_t(p.at(off + 1)) << 16 |
           std::uint32_t(p.at(off + 2)) << 8 | p.at(off + 3);
}

inline std::string Hex(const std::vector<std::uint8_t>& p, std::uint32_t off, std::uint32_t n) {
    std::string s;
    char b[4];
    for (std::uint32_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p.at(off + i));
        s += b;
    }
    return s;
}

// The first byte where two pages differ, for a readable failure.
inline std::string FirstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want) {
    if (got.size() != want.size()) return "sizes " + std::to_string(got.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + Hex(got, static_cast<std::uint32_t>(i), 1) +
                   " instead of " + Hex(want, static_cast<std::uint32_t>(i), 1);
    return "";
}

inline vm2ref::Socket RefSocket(const SchemeHarness& h, unsigned s) {
    return vm2ref::Socket{h.bad_blocks(s), h.geometry().dev_blocks};
}

// Socket s's regions, translation of every logical block and management page against the
// model.
inline void ExpectLayout(SchemeHarness& h, const Scheme& c, unsigned s) {
    const harness::Geometry& g = h.geometry();
    const vm2ref::Layout l = c.layout(g.dev_blocks);
    const vm2ref::Socket sock = RefSocket(h, s);
    const vm2ref::Regions r = vm2ref::RegionsOf(l, sock);
    ASSERT_TRUE(r.fits);
    auto* m = static_cast<bbm::Voicemate2Scheme*>(h.scheme());
    for (std::uint32_t i = 0; i < r.dyn.size(); ++i)
        EXPECT_EQ(m->m_dyn_start[s][i], r.dyn[i]) << "socket " << s << " region " << i;
    for (std::uint32_t k = 0; k < r.a.size(); ++k) {
        EXPECT_EQ(m->m_static_start[s][2 * k], r.a[k]) << "socket " << s << " static " << k;
        EXPECT_EQ(m->m_static_start[s][2 * k + 1], r.b[k]) << "socket " << s << " static " << k;
    }
    for (std::uint32_t L = 0; L < g.dev_blocks; ++L) {
        u32 phys[4];
        m->BlockNumTranslate(L, phys);
        ASSERT_EQ(phys[s], vm2ref::Phys(l, sock, r, L)) << "socket " << s << " logical " << L;
    }
    const std::vector<std::uint32_t> listed(sock.bad.begin(), sock.bad.end());
    const std::vector<std::uint8_t> want =
        vm2ref::Page(l, sock, r, listed, g.page_bytes(), g.main_bytes() * g.pages_per_block);
    for (std::uint32_t block : {0u, 65u}) {
        const std::vector<std::uint8_t> got = Delivered(h, s, block);
        EXPECT_EQ(FirstDifference(got, want), "") << "socket " << s << " block " << block;
    }
}

// An image of random main areas, all 0xFF on the logical blocks some socket cannot place.
inline void SetImageBlankWhereUnplaced(SchemeHarness& h, const Scheme& c, std::uint32_t seed) {
    const harness::Geometry& g = h.geometry();
    const vm2ref::Layout l = c.layout(g.dev_blocks);
    std::vector<bool> blank(g.dev_blocks, false);
    for (unsigned s = 0; s < 4; ++s) {
        const vm2ref::Socket sock = RefSocket(h, s);
        const vm2ref::Regions r = vm2ref::RegionsOf(l, sock);
        for (std::uint32_t L = 0; L < g.dev_blocks; ++L)
            if (vm2ref::Phys(l, sock, r, L) == vm2ref::kNone) blank[L] = true;
    }
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> img(static_cast<std::size_t>(g.dev_blocks) * g.block_bytes(), 0xFF);
    for (std::uint32_t L = 0; L < g.dev_blocks; ++L) {
        if (blank[L]) continue;
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            for (std::uint32_t i = 0; i < g.main_bytes(); ++i)
                img[(static_cast<std::size_t>(L) * g.pages_per_block + p) * g.page_bytes() + i] =
                    static_cast<std::uint8_t>(rng());
    }
    h.set_image(img);
}

// Every logical block of the program pass on its block of the model on every socket (page 0
// of logical blocks 0 and 65: the socket's management page; the table blocks: the socket's
// copies of the model; their other pages and all other blocks: the image), and the shared
// checker finds nothing.
inline void ExpectProgrammed(SchemeHarness& h, const Scheme& c) {
    const harness::Geometry& g = h.geometry();
    const vm2ref::Layout l = c.layout(g.dev_blocks);
    for (unsigned s = 0; s < 4; ++s) {
        const vm2ref::Socket sock = RefSocket(h, s);
        const vm2ref::Regions r = vm2ref::RegionsOf(l, sock);
        const std::vector<std::uint32_t> listed(sock.bad.begin(), sock.bad.end());
        const std::vector<std::uint8_t> mgmt =
            vm2ref::Page(l, sock, r, listed, g.page_bytes(), g.main_bytes() * g.pages_per_block);
        const std::map<std::uint32_t, std::vector<std::uint8_t>> copies = vm2ref::Copies(
            l, sock, r, h.image(), g.block_bytes(), g.main_bytes() * g.pages_per_block);
        std::size_t placed = 0;
        for (std::uint32_t L = 0; L < g.dev_blocks; ++L) {
            const std::uint32_t b = vm2ref::Phys(l, sock, r, L);
            if (b == vm2ref::kNone) continue;
            ++placed;
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const harness::WrittenPage* w = h.device(s).page(b, p);
                ASSERT_NE(w, nullptr) << "socket " << s << " logical " << L << " page " << p;
                ASSERT_EQ(w->logical, L);
                const auto copy = copies.find(L);
                const std::uint8_t* img =
                    copy != copies.end()
                        ? copy->second.data() + static_cast<std::size_t>(p) * g.page_bytes()
                        : h.image().data() +
                              (static_cast<std::size_t>(L) * g.pages_per_block + p) * g.page_bytes();
                const std::vector<std::uint8_t> want =
                    p == 0 && (L == 0 || L == 65)
                        ? mgmt
                        : std::vector<std::uint8_t>(img, img + g.page_bytes());
                ASSERT_EQ(FirstDifference(w->bytes, want), "")
                    << "socket " << s << " logical " << L << " page " << p;
            }
        }
        EXPECT_EQ(h.device(s).pages.size(), placed * g.pages_per_block) << "socket " << s;
        EXPECT_TRUE(h.device(s).rewritten.empty());
    }
    harness::ExpectPlacementSound(h);
}

}  // namespace vm2test
