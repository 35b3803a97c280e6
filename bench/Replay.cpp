/*
 * Turns the pages a finished job left on its devices into a list of gang operations, then programs
 * and compares that list on another programmer while measuring both halves. JobOperations fills
 * the list in two rounds, first through the translation and then by matching equal pages across
 * sockets; the `taken` flags are shared by both rounds, so a page enters one operation at most.
 * ReplayFloor walks the finished list twice, programming first because the compare needs the pages
 * on the devices. Failures gather as one bit per socket, and a bit once set stays set.
 */
#include "Replay.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "FloorBus.h"
#include "SimFpgaSM.h"

namespace bench {

using namespace floorbus;

namespace {

typedef std::chrono::steady_clock Clock;

bool InDevice(const sim::NandGeometry& g, std::uint32_t block) { return block < g.blocks; }

// Sockets outside the operation take the address of one inside it: they are not driven, and
// an address cycle the same on every socket goes out as one gang write.
FloorOp Aligned(FloorOp op) {
    // With data on sockets 1 and 3 only, at rows 640 and 704, sockets 0 and 2 take row 640 while
    // socket 3 keeps 704. An operation with no data leaves `first` at 4 and comes back unchanged.
    unsigned first = 0;
    while (first < 4 && !op.data[first]) ++first;
    for (unsigned d = 0; d < 4 && first < 4; ++d)
        if (!op.data[d]) op.row[d] = op.row[first];
    return op;
}

}  // namespace

// Bit d stands for socket d: data on sockets 0 and 2 gives 0x05. JobOperations drops an operation
// whose mask is 0.
std::uint8_t FloorOp::sockets() const {
    std::uint8_t m = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (data[d]) m = static_cast<std::uint8_t>(m | (1u << d));
    return m;
}

// Compares each page with the first one present, which is enough to prove them all equal. One
// socket, or none, counts as the same data, so ReplayFloor sends such an operation as a single
// transfer.
bool FloorOp::same_data(std::uint32_t page_bytes) const {
    const std::uint8_t* first = nullptr;
    for (const std::uint8_t* p : data) {
        if (!p) continue;
        if (!first)
            first = p;
        else if (p != first && std::memcmp(p, first, page_bytes) != 0)
            return false;
    }
    return true;
}

std::vector<FloorOp> JobOperations(sim::Programmer& job,
                                   const std::vector<std::array<std::uint32_t, 4>>& translation,
                                   const std::array<std::set<std::uint32_t>, 4>& bad) {
    const sim::NandGeometry& g = job.config().geometry;
    const std::uint32_t ppb = g.pages_per_block;
    std::vector<FloorOp> ops;
    std::array<std::vector<bool>, 4> taken;
    for (unsigned d = 0; d < 4; ++d)
        if (job.nand(d)) taken[d].assign(g.rows(), false);
    // Null for an empty socket, a page already claimed, a page in a listed bad block, or one the
    // store does not hold. The device test has to come first: `taken[d]` stays empty for an empty
    // socket and cannot be indexed.
    auto usable = [&](unsigned d, std::uint32_t row) -> const std::uint8_t* {
        if (!job.nand(d) || taken[d][row] || bad[d].count(row / ppb)) return nullptr;
        return job.nand(d)->store().stored(row);
    };
    for (const std::array<std::uint32_t, 4>& phys : translation) {
        for (std::uint32_t p = 0; p < ppb; ++p) {
            FloorOp op;
            for (unsigned d = 0; d < 4; ++d) {
                // Tested before the row is computed: a "no block" value such as 0xFFFFFFFF would
                // otherwise give a row outside `taken`.
                if (!InDevice(g, phys[d])) continue;
                const std::uint32_t row = phys[d] * ppb + p;
                if (const std::uint8_t* s = usable(d, row)) {
                    op.row[d] = row;
                    op.data[d] = s;
                    // Claimed at once, so that a second logical block mapped to the same physical
                    // block does not send the page again, and the matching round below passes over
                    // it.
                    taken[d][row] = true;
                }
            }
            if (op.sockets()) ops.push_back(Aligned(op));
        }
    }
    // What no translation reached: pages of the same bytes on several sockets go together (as
    // the job sent them, one gang page), socket by socket in page order; the rest one by one.
    const std::uint32_t pb = g.page_bytes();
    // The hash only narrows the search. A match is confirmed with memcmp, so two different pages
    // with equal hashes cost time but are not paired.
    auto hash = [pb](const std::uint8_t* p) {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t i = 0; i < pb; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    };
    std::array<std::vector<std::uint32_t>, 4> rest;
    std::array<std::multimap<std::uint64_t, std::uint32_t>, 4> byHash;
    for (unsigned d = 0; d < 4; ++d) {
        if (!job.nand(d)) continue;
        for (std::uint32_t row = 0; row < g.rows(); ++row)
            if (const std::uint8_t* st = usable(d, row)) {
                rest[d].push_back(row);
                // Many pages may share one hash. Equal keys keep their insertion order, so of
                // several identical pages the lowest free row is paired first.
                byHash[d].emplace(hash(st), row);
            }
    }
    for (unsigned d = 0; d < 4; ++d) {
        for (std::uint32_t row : rest[d]) {
            // An operation led by a lower socket may have claimed this row as its partner since
            // `rest` was filled.
            if (taken[d][row]) continue;
            FloorOp op;
            const std::uint8_t* st = job.nand(d)->store().stored(row);
            op.row[d] = row;
            op.data[d] = st;
            taken[d][row] = true;
            const std::uint64_t h = hash(st);
            // Only higher sockets are searched, because the lower ones have had all their
            // remaining pages claimed by the time socket d is walked.
            for (unsigned e = d + 1; e < 4; ++e) {
                auto range = byHash[e].equal_range(h);
                for (auto it = range.first; it != range.second; ++it) {
                    const std::uint8_t* other = job.nand(e)->store().stored(it->second);
                    if (taken[e][it->second] || std::memcmp(other, st, pb) != 0) continue;
                    op.row[e] = it->second;
                    op.data[e] = other;
                    taken[e][it->second] = true;
                    // The erase invalidates `it`, so the loop must be left right after it. Leaving
                    // also limits the operation to one page per socket.
                    byHash[e].erase(it);
                    break;
                }
            }
            ops.push_back(Aligned(op));
        }
    }
    return ops;
}

FloorFigures ReplayFloor(sim::Programmer& prog, const std::vector<FloorOp>& ops) {
    FloorFigures f;
    Driver drv(prog);
    sim::SimFpga& fpga = prog.fpga();
    // The floor is the state machine's: without it nothing is replayed and every socket
    // counts as failed.
    if (prog.sm() == nullptr) {
        f.failed = 0x0F;
        return f;
    }
    prog.supply(prog.config().device_supply, 330);
    const sim::NandGeometry& g = prog.config().geometry;
    const std::uint32_t page_bytes = g.page_bytes();
    f.pages = ops.size();
    // Sockets that hold a device. It limits each activation below, so activate(0x0F) means every
    // fitted socket.
    std::uint8_t present = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (prog.nand(d)) present = static_cast<std::uint8_t>(present | (1u << d));
    drv.bus_.write32(kSmConfig, SmConfig(g));
    drv.bus_.write16(sim::FPGA_COMPARE_MASK_PORT, 0xFF00);
    // Compared once, ahead of both timed sections, so that the memcmp work is not charged to the
    // floor's time.
    std::vector<bool> same(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) same[i] = ops[i].same_data(page_bytes);
    // The host's choice of the active sockets costs no bus access.
    auto activate = [&](std::uint8_t m) { fpga.set_active_mask(m & present); };
    auto first_data = [](const FloorOp& op) {
        for (const std::uint8_t* p : op.data)
            if (p) return p;
        return static_cast<const std::uint8_t*>(nullptr);
    };
    auto fail = [&](std::uint8_t bits) { f.failed = static_cast<std::uint8_t>(f.failed | bits); };

    // One programmed page through the machine, then the devices' status read in software.
    auto program_sm = [&](const std::array<std::uint32_t, 4>& rows, const std::uint8_t* data) {
        std::uint64_t polls = 0;
        const std::uint32_t s =
            SmTransferRows(drv, rows, data, page_bytes, sim::SimFpgaSM::CTRL_PROGRAM, &polls);
        f.program_polls += polls;
        // Bits 4 to 7 of the machine's status are taken as the failure bits of sockets 0 to 3:
        // 0x20 marks socket 1.
        fail(static_cast<std::uint8_t>((s >> 4) & 0x0F));
        // The machine lets go of the pins for the software status read and takes them back at the
        // end, ready for the next transfer.
        SmPins(drv, false);
        fail(drv.status(&f.program_polls));
        drv.bus_.write16(sim::FPGA_COMPARE_MASK_PORT, 0xFF00);
        SmPins(drv, true);
    };

    // Program.
    std::uint64_t a0 = drv.accesses();
    Clock::time_point t0 = Clock::now();
    double c0 = ProcessCpuSeconds();
    SmPins(drv, true);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const FloorOp& op = ops[i];
        activate(op.sockets());
        // The same bytes: one transfer for the operation's sockets; different bytes: one per
        // socket, with only that socket active.
        for (unsigned d = 0; d < 4; ++d) {
            if (!op.data[d]) continue;
            // The rows of all four sockets are still passed on; narrowing the active mask is what
            // confines these bytes to socket d.
            if (!same[i]) activate(static_cast<std::uint8_t>(1u << d));
            program_sm(op.row, op.data[d]);
            if (same[i]) break;
        }
    }
    // Handing back the pins and reactivating the sockets comes before the clock and counter are
    // read, so both are part of the program figures. Verify does the same.
    SmPins(drv, false);
    activate(0x0F);
    f.program_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.program_cpu = ProcessCpuSeconds() - c0;
    f.program_accesses = drv.accesses() - a0;

    // Verify: one compare per operation, or one per socket where the sockets' bytes differ.
    a0 = drv.accesses();
    t0 = Clock::now();
    c0 = ProcessCpuSeconds();
    SmPins(drv, true);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const FloorOp& op = ops[i];
        for (unsigned d = 0; d < 4; ++d) {
            const std::uint8_t m = same[i] ? op.sockets() : static_cast<std::uint8_t>(1u << d);
            // With equal bytes the first round must run even if socket 0 has no page, since mask
            // and data then come from the whole operation.
            if (!same[i] && !op.data[d]) continue;
            activate(m);
            std::uint64_t polls = 0;
            const std::uint8_t* data = same[i] ? first_data(op) : op.data[d];
            const std::uint32_t s =
                SmTransferRows(drv, op.row, data, page_bytes, sim::SimFpgaSM::CTRL_COMPARE, &polls);
            // Masked with `m` so that sockets outside this transfer are not blamed: 0x0F read back
            // with a mask of 0x05 fails sockets 0 and 2 only.
            fail(static_cast<std::uint8_t>(((s >> 4) | drv.bus_.read32(kSmResult)) & m));
            if (same[i]) break;
        }
    }
    SmPins(drv, false);
    activate(0x0F);
    f.verify_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.verify_cpu = ProcessCpuSeconds() - c0;
    f.verify_accesses = drv.accesses() - a0;
    return f;
}

}  // namespace bench
