// "GBBM3 For FSR" (0x91): one two-die job through the scheme harness on a short device (two
// dies of 64 blocks of 16 pages): program and verify of every socket, judged by the shared
// placement checker, with the control blocks and their pages where the layout puts them.
#include <gtest/gtest.h>

#include <vector>

#include "FsrRig.h"

namespace {

using fsr::Config;
using fsr::Rig;

// Per die (B 64, R 6, MLC reserve 2, last SLC block 30): pool 24..33, its MLC part from 31;
// logical 2.. 23 to themselves, 24..53 to 34..63, control positions 54..57, pool positions
// 58..63. Partition 0 (attribute 0) starts at 0, partition 1 (attribute 5) at 2.
Config ShortDies() {
    Config c;
    c.dies = 2;
    c.rsv = 6;
    c.mlc = 2;
    c.last_slc = 30;
    c.slc_blocks = 24;
    c.parts = {{0, 0, 2, 0}, {5, 2, 52, 0}};
    return c;
}

TEST(Gbbm3FsrJob, TwoDiesProgramAndVerify) {
    // Socket 0: SLC user 5, pool 25, MLC user 40; die 1: SLC user 74, pool end 97.
    const std::vector<std::vector<std::uint32_t>> bad = {{5, 25, 40, 74, 97}, {}, {114}, {3, 60}};
    Rig r(fsr::Fsr16(128, 16), ShortDies(), bad, false);
    ASSERT_TRUE(r.init_errors.empty());
    r.h.set_random_image(5, 128);
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.host().miscompares().empty());
    ASSERT_TRUE(r.h.program());
    harness::ExpectPlacementSound(r.h);
    ASSERT_TRUE(r.h.verify(10));
    EXPECT_TRUE(r.h.verify_faults().empty()) << r.h.verify_faults()[0];

    // Socket 0, die 0: control blocks 24, 26, 27 and 33; 5 -> 28, 40 -> 32. Die 1: control
    // blocks 88, 89, 90 and 96; 74 -> 91.
    const harness::SocketDevice& d = r.h.device(0);
    const struct {
        std::uint32_t logical, phys;
    } placed[] = {{2, 2}, {5, 28}, {6, 6}, {24, 34}, {30, 32}, {53, 63},
                  {64 + 2, 66}, {64 + 10, 91}, {64 + 53, 127}};
    for (const auto& p : placed) {
        const harness::WrittenPage* w = d.page(p.phys, 1);
        ASSERT_NE(w, nullptr) << p.phys;
        EXPECT_EQ(w->logical, p.logical) << p.phys;
    }
    // The header pages: "LPCH" on control block 0, "UPCH" on 1, pages 0 to 3 only; control
    // blocks 2 and 3 stay erased, and so do the blocks below the first mapped partition.
    for (const auto& cb : {std::pair<std::uint32_t, const char*>{24, "LPCH"}, {26, "UPCH"},
                           {88, "LPCH"}, {89, "UPCH"}}) {
        const harness::WrittenPage* w = d.page(cb.first, 0);
        ASSERT_NE(w, nullptr) << cb.first;
        EXPECT_EQ(std::string(w->bytes.begin(), w->bytes.begin() + 4), cb.second);
        for (std::uint32_t p = 0; p < 16; ++p)
            EXPECT_EQ(d.page(cb.first, p) != nullptr, p < 4) << cb.first << " page " << p;
    }
    for (std::uint32_t b : {27u, 33u, 90u, 96u, 0u, 1u, 64u, 65u})
        for (std::uint32_t p = 0; p < 16; ++p) EXPECT_EQ(d.page(b, p), nullptr) << b << " " << p;
    // A socket without bad blocks: its last user block of each die on the die's last block.
    EXPECT_EQ(r.h.device(1).page(63, 0)->logical, 53u);
    EXPECT_EQ(r.h.device(1).page(127, 0)->logical, 117u);
}

}  // namespace
