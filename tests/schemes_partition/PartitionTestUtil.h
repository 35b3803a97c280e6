// Helpers of the partition-scheme tests: small geometries, partition settings on the host, an
// independent per-partition skip layout and the program pass checked against it, a host that
// traces its selection calls with the commits between them, and checks of errors, event-log
// lines and socket reports.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "SchemeHarness.h"
#include "SchemeTestUtil.h"
#include "SimHost.h"

namespace parttest {

using harness::DestroyLines;
using harness::ExpectHolds;
using harness::ExpectPlacementSound;
using harness::ReportMasks;
using harness::WrittenBlocks;

// A small device of the small-page kind: few blocks and pages, so that jobs run fast.
inline harness::Geometry Small(std::uint32_t blocks = 256, std::uint32_t max_bad = 40,
                               std::uint32_t pages = 2) {
    return harness::SmallDevice(blocks, max_bad, pages);
}

// One partition as the host sets it.
struct Part {
    std::uint32_t start, end, length;
};
const std::uint32_t UNUSED = 0xFFFFFFFFu;

// "<prefix> Partition n Start|End|Length" for n = first .. first + count - 1: the given
// partitions first, every further one unused (all three settings 0xFFFFFFFF).
inline void SetPartitions(sim::SimHost& host, const std::string& prefix,
                          const std::vector<Part>& parts, unsigned count = 16,
                          unsigned first = 1) {
    for (unsigned i = 0; i < count; ++i) {
        const std::string n = prefix + " Partition " + std::to_string(first + i) + " ";
        const Part p = i < parts.size() ? parts[i] : Part{UNUSED, UNUSED, UNUSED};
        host.set_param(n + "Start", p.start);
        host.set_param(n + "End", p.end);
        host.set_param(n + "Length", p.length);
    }
}

// The per-partition skip layout, stated independently: within a partition [start, end] the
// t-th data block (logical start + t) goes to the t-th block of [start, end] that is not
// bad; none when the partition has fewer good blocks.
inline std::uint32_t RefPartitionBlock(const std::set<std::uint32_t>& bad, const Part& p,
                                       std::uint32_t t) {
    std::uint32_t good = 0;
    for (std::uint64_t b = p.start; b <= p.end; ++b) {
        if (bad.count(static_cast<std::uint32_t>(b))) continue;
        if (good == t) return static_cast<std::uint32_t>(b);
        ++good;
    }
    return BB_NO_BLOCK;
}

inline std::uint32_t BadIn(const std::set<std::uint32_t>& bad, const Part& p) {
    std::uint32_t n = 0;
    for (std::uint32_t b : bad)
        if (b >= p.start && b <= p.end) ++n;
    return n;
}

// The names of the partition settings "<prefix> Partition n Start|End|Length", n = 1 to 16 in
// order, and those of them the host was asked for, in order.
inline std::vector<std::string> PartitionSettingNames(const std::string& prefix) {
    std::vector<std::string> v;
    for (int n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "End", "Length"})
            v.push_back(prefix + " Partition " + std::to_string(n) + " " + f);
    return v;
}
inline std::vector<std::string> PartitionSettingsAsked(const sim::SimHost& host) {
    std::vector<std::string> v;
    for (const std::string& n : host.params_asked())
        if (n.find(" Partition ") != std::string::npos) v.push_back(n);
    return v;
}

// Factory bad blocks per socket index.
inline void SetBad(harness::SchemeHarness& h, const std::vector<std::set<std::uint32_t>>& bad) {
    for (unsigned s = 0; s < bad.size(); ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
}

// Block b lies in the data range of a used partition (shifted by B: the image's data of a
// partition starts at Start + B).
inline bool InData(const std::vector<Part>& parts, std::uint32_t b, std::uint32_t B = 0) {
    for (const Part& p : parts)
        if (p.start != UNUSED && b >= p.start + B && b < p.start + B + p.length) return true;
    return false;
}

// The block of data block t of partition p on socket s in a layout stated independently
// (BB_NO_BLOCK: none).
using RefLayout = std::function<std::uint32_t(unsigned s, const Part& p, std::uint32_t t)>;

// The program pass against the independent layout: every data block of every used
// partition (image block Start + B + t) on the t-th good block of its partition (or nowhere
// when the partition has no room) on every active socket, or where `ref` puts it, every page
// as the image has it, nothing else written, only the data ranges selected; and the shared
// checker.
inline void ExpectLayout(harness::SchemeHarness& h, const std::vector<Part>& parts,
                         const std::vector<std::set<std::uint32_t>>& bad, std::uint32_t B = 0,
                         const RefLayout& ref = RefLayout()) {
    const std::uint32_t dev = h.geometry().dev_blocks;
    for (std::uint32_t b = 0; b < dev; ++b)
        ASSERT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), InData(parts, b, B)) << "block " << b;
    for (unsigned s = 0; s < 4; ++s) {
        if (!(h.active_at_program() & (1u << s))) continue;
        const std::set<std::uint32_t> none;
        const std::set<std::uint32_t>& sb = s < bad.size() ? bad[s] : none;
        std::set<std::uint32_t> placed;
        for (const Part& p : parts) {
            if (p.start == UNUSED) continue;
            for (std::uint32_t t = 0; t < p.length; ++t) {
                const std::uint32_t l = p.start + B + t;
                const std::uint32_t want = ref ? ref(s, p, t) : RefPartitionBlock(sb, p, t);
                ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
                if (want == BB_NO_BLOCK) continue;
                ExpectHolds(h, s, want, l);
                placed.insert(want);
            }
        }
        EXPECT_EQ(WrittenBlocks(h, s), placed) << "socket " << s;
    }
    ExpectPlacementSound(h);
}

// The same with the layout of `ref` and no data offset.
inline void ExpectLayout(harness::SchemeHarness& h, const std::vector<Part>& parts,
                         const std::vector<std::set<std::uint32_t>>& bad, const RefLayout& ref) {
    ExpectLayout(h, parts, bad, 0, ref);
}

// Three partitions on a 256-block device with bad blocks at starts, ends and in runs on four
// sockets; socket 3 has more bad blocks in partition 2 (index 1) than its reserve.
inline const std::vector<Part> kThreeParts = {{1, 60, 50}, {61, 120, 55}, {121, 255, 100}};
inline const std::vector<std::set<std::uint32_t>> kThreePartsBad = {
    {1, 60, 61, 120, 121, 255},
    {30, 31, 32, 33, 34, 35},
    {62, 63, 64, 65, 66},
    {100, 101, 102, 103, 104, 105, 200}};

// A scheme initialized with kThreeParts and kThreePartsBad on a host that refuses socket
// failures: the power-up fails socket 3 with partition 1's line and the socket stays in the
// job; the data that does not fit (logical block 115) gets no block on it instead of going
// past the partition; everything else as the independent layout has it, without an error.
inline void ExpectThreePartsWithRefusedFailure(harness::SchemeHarness& h) {
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{8u});
    EXPECT_EQ(h.host().event_log().back(), "Not enough blocks in partition 1 on DUT1 \n");
    u32 phys[4];
    h.scheme()->BlockNumTranslate(115, phys);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);
    EXPECT_EQ(phys[2], 120u);
    h.program();
    EXPECT_EQ(h.active_at_program(), 0xFu);
    EXPECT_EQ(h.device(3).unplaced, (std::vector<std::uint32_t>{115}));
    ExpectLayout(h, kThreeParts, kThreePartsBad);
    EXPECT_TRUE(h.host().errors().empty());
}

// A small device with other pages or another bus width.
inline harness::Geometry SmallWith(std::uint32_t page_words, std::uint32_t spare_words,
                                   std::uint8_t width) {
    harness::Geometry g = Small();
    g.page_words = page_words;
    g.spare_words = spare_words;
    g.data_width = width;
    return g;
}

// A scheme constructed through the registry (setting "Bad block handling type" = id) on a
// host of its own (a tracing host, say) wired to the harness's sockets, and initialized.
inline BadBlockMgr* ConstructOn(harness::SchemeHarness& h, sim::SimHost& host, std::uint32_t id) {
    host.attach_fpga(&h.rig.regs);
    host.set_param("Bad block handling type", id);
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &host;
    BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
    EXPECT_NE(s, nullptr) << id;
    if (s) s->Initialize();
    return s;
}

// A layout a scheme refuses, with the texts of the errors it raises.
struct RefusedCase {
    const char* what;
    std::vector<Part> parts;
    std::vector<std::string> errors;
};

// One call of the selection trace: a change (block, selected) or a commit.
struct SelCall {
    bool commit;
    std::uint32_t block;
    bool selected;
    bool operator==(const SelCall& o) const {
        return commit == o.commit && (commit || (block == o.block && selected == o.selected));
    }
};
inline SelCall Out(std::uint32_t b) { return SelCall{false, b, false}; }
inline SelCall In(std::uint32_t b) { return SelCall{false, b, true}; }
inline SelCall Commit() { return SelCall{true, 0, false}; }
inline std::ostream& operator<<(std::ostream& o, const SelCall& c) {
    if (c.commit) return o << "commit";
    return o << (c.selected ? "in " : "out ") << c.block;
}
// Appends blocks from `from` down to `to` (inclusive) out of the selection.
inline void OutDown(std::vector<SelCall>& v, std::uint32_t from, std::uint32_t to) {
    for (std::uint64_t b = from + 1; b-- > to;) v.push_back(Out(static_cast<std::uint32_t>(b)));
}
inline void Range(std::vector<SelCall>& v, std::uint32_t first, std::uint32_t count, bool in) {
    for (std::uint32_t i = 0; i < count; ++i) v.push_back(SelCall{false, first + i, in});
}

// A host that also keeps its program-selection calls and the commits in one ordered trace.
class TraceHost : public sim::SimHost {
public:
    void BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool selected) override {
        if (kind == BLOCK_SELECT_PROG) trace.push_back(SelCall{false, block, selected});
        sim::SimHost::BlockSelectSet(kind, block, selected);
    }
    void BlockSelectCommit() override {
        trace.push_back(Commit());
        sim::SimHost::BlockSelectCommit();
    }
    std::vector<SelCall> trace;
};

// The event-log lines, the errors' texts.
inline bool Logged(const sim::SimHost& host, const std::string& line) {
    for (const std::string& l : host.event_log())
        if (l == line) return true;
    return false;
}
inline std::vector<std::string> ErrorTexts(const sim::SimHost& host) {
    std::vector<std::string> v;
    for (const sim::RaisedError& e : host.errors()) v.push_back(e.text);
    return v;
}

// A refused scheme through a job with sockets 0, 1 and 3 present (socket 1 with a bad
// block): after the power-up each of them fails with "<reason> on Skt%d", and the program
// pass writes nothing.
inline void ExpectRefusedJob(harness::SchemeHarness& h, const std::string& reason) {
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 8u}));
    EXPECT_TRUE(Logged(h.host(), reason + " on Skt4"));
    EXPECT_TRUE(Logged(h.host(), reason + " on Skt1"));
    h.program();
    EXPECT_TRUE(h.device(1).pages.empty());
}

// A scheme refused in Initialize with `errors` (each 553, raised at `file`): the host's
// selection unchanged and not committed (unless the refusal came after the selection), no
// block counted, no record, then the refused job of ExpectRefusedJob.
inline void ExpectRefusedScheme(harness::SchemeHarness& h, BadBlockMgr* m,
                                const std::vector<std::string>& errors, const std::string& file,
                                bool selection_changed = false) {
    EXPECT_EQ(ErrorTexts(h.host()), errors);
    for (const sim::RaisedError& e : h.host().errors()) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, file);
    }
    EXPECT_EQ(h.host().block_select_changes().empty(), !selection_changed);
    if (!selection_changed) {
        EXPECT_EQ(h.host().commits(), 0u);
    }
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    ExpectRefusedJob(h, errors.empty() ? std::string() : errors[0]);
}

}  // namespace parttest
