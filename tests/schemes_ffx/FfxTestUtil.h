// What the FlashFX tests share: a scheme on the harness with each socket's bad blocks, the
// translation of one logical block, the page a copy serves to a socket, the reference page of a
// socket, and a scheme of the newer layout built here on the block map (no registry row of this
// library uses it yet) with a format the test chooses.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FfxBlockMap.h"
#include "FfxRef.h"
#include "SchemeTestUtil.h"
#include "plat.h"

namespace ffxtest {

using ffxref::BadSet;
using ffxref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using Texts = std::vector<std::string>;

// A block-map scheme of the test's format: the pool is the geometry's bad-block limit.
class TestFfx : public bbm::FfxBlockMap {
public:
    using bbm::FfxBlockMap::FfxBlockMap;
    static const bbm::FfxFormat* format;
    static u32 base;
    void Initialize() override {
        m_ffx_base = base;
        BadBlockMgr::Initialize();
        if (FfxBuffers() && FfxSetUp(m_max_bad_blocks)) FfxLogMaxUserData();
    }
    ~TestFfx() override { plat::DebugPrintf("TestFfx: dtor\n"); }

protected:
    const bbm::FfxFormat& FfxFormatGet() const override { return *format; }
};
inline const bbm::FfxFormat* TestFfx::format = nullptr;
inline u32 TestFfx::base = 0;

inline const bbm::FfxFormat kNewerPro30 = {"test", &bbm::kFfxPro30, bbm::FFX_PARITY_CLEAR_FIRST,
                                           bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
inline const bbm::FfxFormat kNewerFsArea = {"test", &bbm::kFfxFileSystemArea,
                                            bbm::FFX_PARITY_CLEAR_FIRST, bbm::FFX_FILL_ERASED,
                                            bbm::FFX_SPARE_AFTER_MAIN, 0};

// The scheme (by unique ID, or the test scheme when id is 0) on a harness, initialised and
// powered up with each socket's bad blocks (and the image, when one is given).
struct Rig {
    Rig(const Geometry& g, std::uint32_t id, const std::array<BadSet, 4>& bad, bool accept = true,
        const Bytes& image = {})
        : h(g) {
        harness::SetAllBad(h, bad);
        if (!image.empty()) h.set_image(image);
        h.host().set_miscompare_answer(accept);
        m = id ? h.construct_by_id(id) : h.construct(&BBSchemeConstruct<TestFfx>);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        for (const sim::RaisedError& e : h.host().errors()) ADD_FAILURE() << e.code << " " << e.text;
        h.host().clear_event_log();
        refused = h.power_up();
    }
    bbm::FfxBlockMap* ffx() { return static_cast<bbm::FfxBlockMap*>(m); }
    std::uint32_t K() { return m->NumBlocksReadGet(); }
    std::array<u32, 4> Tr(std::uint32_t logical) {
        std::array<u32, 4> p{};
        m->BlockNumTranslate(logical, p.data());
        return p;
    }
    // Page 0 of copy c as served to socket s (empty when the socket gets none).
    Bytes Copy(unsigned c, unsigned s) {
        const harness::Delivery d = harness::Deliver(h, K() + c, 0);
        EXPECT_EQ(d.mode, DATA_MODE_SET);
        return d.pages[s];
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
    bool refused = false;
};

// Header of the older profiles on a device: V32 = D - P, V16 as the profile says, with their
// parity bits set only (the older form).
inline ffxref::Header OlderHeader(std::uint32_t v32, std::uint16_t v16, std::uint16_t page_word) {
    return {ffxref::OddParity(v32, 31, false), static_cast<std::uint16_t>(ffxref::OddParity(v16, 15, false)),
            page_word, false, 0};
}

}  // namespace ffxtest
