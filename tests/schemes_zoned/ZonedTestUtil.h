// Helpers of the zoned-scheme tests: small devices with few pages, the zone layout stated
// independently, the program pass checked against it, and a scheme made on the selection-
// tracing host.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "RefSkip.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"
#include "SimHost.h"
#include "schemes_partition/PartitionTestUtil.h"

namespace zonetest {

using parttest::Logged;
using parttest::SelCall;
using parttest::TraceHost;

// A small-page device of `blocks` blocks with one page per block (the zones need thousands
// of blocks; one page keeps a program pass small).
inline harness::Geometry Device(std::uint32_t blocks = 4096, std::uint32_t max_bad = 80) {
    return harness::SmallDevice(blocks, max_bad, 1);
}

// One zone as a Part's table gives it: blocks first .. last, data blocks first .. first +
// data - 1, the rest padding.
struct Zone {
    std::uint32_t first, last, data;
};

inline const Zone* ZoneOf(const std::vector<Zone>& zones, std::uint32_t b) {
    for (const Zone& z : zones)
        if (b >= z.first && b <= z.last) return &z;
    return nullptr;
}

inline bool IsPadding(const std::vector<Zone>& zones, std::uint32_t b) {
    const Zone* z = ZoneOf(zones, b);
    return z && b >= z->first + z->data;
}

// The block a data block lands on: the (b - first + 1)-th good block of its zone; none past
// the zone's last block.
inline std::uint32_t Home(const std::vector<Zone>& zones, const std::set<std::uint32_t>& bad,
                          std::uint32_t b) {
    const Zone* z = ZoneOf(zones, b);
    if (!z) return BB_NO_BLOCK;
    return harness::RefSkip(bad, b, z->first, z->last + 1);
}

// The padding blocks, ascending.
inline std::vector<std::uint32_t> PaddingBlocks(const std::vector<Zone>& zones) {
    std::vector<std::uint32_t> v;
    for (const Zone& z : zones)
        for (std::uint64_t b = z.first + z.data; b <= z.last; ++b)
            v.push_back(static_cast<std::uint32_t>(b));
    return v;
}

// The trace of a deselection of `blocks` (ascending) followed by one commit.
inline std::vector<SelCall> DeselectTrace(const std::vector<std::uint32_t>& blocks) {
    std::vector<SelCall> v;
    for (std::uint32_t b : blocks) v.push_back(parttest::Out(b));
    v.push_back(parttest::Commit());
    return v;
}

// The program pass against the layout: every selected data block of every active socket on
// its home (nothing where it has none), the padding never asked for, and the shared checker.
inline void ExpectZoneLayout(const harness::SchemeHarness& h, const std::vector<Zone>& zones,
                             const std::vector<std::set<std::uint32_t>>& bad) {
    const std::uint32_t count = static_cast<std::uint32_t>(h.translation().size());
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        const std::set<std::uint32_t> none;
        const std::set<std::uint32_t>& sb = s < bad.size() ? bad[s] : none;
        for (std::uint32_t l = 0; l < count; ++l) {
            const std::uint32_t want = IsPadding(zones, l) ? BB_NO_BLOCK : Home(zones, sb, l);
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want != BB_NO_BLOCK) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
            }
        }
    }
    harness::ExpectPlacementSound(h);
}

// Factory bad blocks per socket index.
inline void SetBad(harness::SchemeHarness& h, const std::vector<std::set<std::uint32_t>>& bad) {
    for (unsigned s = 0; s < bad.size(); ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
}

// The event-log lines equal to `line`.
inline unsigned CountLogged(const sim::SimHost& host, const std::string& line) {
    unsigned n = 0;
    for (const std::string& l : host.event_log())
        if (l == line) ++n;
    return n;
}

// The event-log lines but the framework's listing of the bad blocks ("Skt%d bad blocks= ..."
// and its continued pieces).
inline std::vector<std::string> SchemeLines(const sim::SimHost& host) {
    std::vector<std::string> v;
    for (const std::string& l : host.event_log()) {
        const bool listing =
            l.compare(0, 3, "Skt") == 0 && l.find("bad blocks=") != std::string::npos;
        if (!listing && l.compare(0, 1, " ") != 0) v.push_back(l);
    }
    return v;
}

// The errors raised: code and text.
inline std::vector<std::pair<std::uint32_t, std::string>> Errors(const sim::SimHost& host) {
    std::vector<std::pair<std::uint32_t, std::string>> v;
    for (const sim::RaisedError& e : host.errors()) v.emplace_back(e.code, e.text);
    return v;
}

// The socket reports: mask and data word (operation 6 and address 0 checked).
using harness::Reports;

// The scheme through the registry (the host setting = id) or a construction function, then
// Initialize.
inline BadBlockMgr* Make(harness::SchemeHarness& h, std::uint32_t id) {
    BadBlockMgr* m = h.construct_by_id(id);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    return m;
}
inline BadBlockMgr* Make(harness::SchemeHarness& h, BB_SCHEME_CTR_FN fn) {
    BadBlockMgr* m = h.construct(fn);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    return m;
}

// After a scan with block 0 bad on socket 0 (and nothing else to report): the framework's
// line, then the scheme's with the DUT number and data 0.
inline void ExpectBlockZeroLines(harness::SchemeHarness& h) {
    EXPECT_EQ(SchemeLines(h.host()),
              (std::vector<std::string>{"Block 0 is bad on Skt4",
                                        "Both blocks for map table are bad on DUT1"}));
    EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {1, 0}}));
}

// Scheme construction on a tracing host (the harness's socket registers), Initialize
// included; the caller deletes it with DeleteObj.
inline BadBlockMgr* MakeTraced(harness::SchemeHarness& h, TraceHost& th, BB_SCHEME_CTR_FN fn) {
    th.attach_fpga(&h.rig.regs);
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &th;
    BadBlockMgr* m = fn(&p);
    if (m) m->Initialize();
    return m;
}

}  // namespace zonetest
