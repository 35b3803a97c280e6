/*
 * Drives program and verify cycles straight over the programmer's bus and measures time and bus
 * accesses of the two passes separately. RunFloor walks the layout page by page and takes either
 * the software cycles or the state machine; both routes turn blocks and page into address bytes
 * through Driver. The pins belong to software or to the machine, so a status read in machine mode
 * has to be bracketed by SmPins. The compare mask is shared too: status() overwrites it, and data
 * compares need it set back. Failures of both passes gather in one mask, one bit per socket.
 */
#include "Floor.h"

#include <time.h>

#include <chrono>

#include "FloorBus.h"
#include "SimMap.h"

namespace bench {

namespace {
// Monotonic, so a clock adjustment during a run cannot distort the differences taken in RunFloor.
typedef std::chrono::steady_clock Clock;
}  // namespace

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

sim::NandTiming BenchTiming() {
    sim::NandTiming t;
    t.read = 1;
    t.program = 2;
    t.erase = 2;
    t.reset = 1;
    return t;
}

namespace floorbus {

// Address-pin level register (32-bit): chip enables on A0-A3 (low = selected), CLE on A4,
// ALE on A5. Per-socket data registers 0-3 and the per-socket data select, register 7.
const std::uint32_t kLevel = sim::fpga_reg_addr(4);
const std::uint32_t kDataSel = sim::fpga_reg_addr(7);
const std::uint32_t kCle = 0x10, kAle = 0x20;
// NAND status: ready (bit 6), not write-protected (bit 7), failed (bit 0).
const std::uint16_t kReady = 0x40, kNotProtected = 0x80, kFail = 0x01;
// Upper bound of each wait. Running out raises nothing: status() goes on to its final compare,
// where a socket that is still busy lacks the ready bit and counts as failed.
const unsigned kPollLimit = 100000;

std::uint64_t Driver::accesses() const { return bus_.reads() + bus_.writes(); }

// Raising CLE alone leaves the four chip enables low, so one gang write gives the command to all
// four sockets. The closing 0 drops CLE and keeps the sockets selected for the cycles that follow.
void Driver::command(std::uint8_t c) {
    bus_.write32(kLevel, kCle);
    bus_.write16(sim::FPGA_GANG_PORT, c);
    bus_.write32(kLevel, 0);
}

void Driver::address(const std::array<std::uint32_t, 4>& blocks, std::uint32_t page) {
    std::array<std::uint32_t, 4> rows;
    for (unsigned d = 0; d < 4; ++d) rows[d] = blocks[d] * geo_.pages_per_block + page;
    address_rows(rows);
}

void Driver::address_rows(const std::array<std::uint32_t, 4>& rows) {
    std::uint8_t bytes[kMaxCycles][4];
    row_bytes_of(rows, bytes);
    bus_.write32(kLevel, kAle);
    // Remembers which way the data select stands, so that it is written only on a change. If just
    // the third of five cycles differs between sockets, 0xFFFF goes out before the third and 0
    // before the fourth, and nothing more at the end.
    bool per_socket = false;
    for (unsigned k = 0; k < geo_.addr_cycles; ++k) {
        const bool same =
            bytes[k][0] == bytes[k][1] && bytes[k][0] == bytes[k][2] && bytes[k][0] == bytes[k][3];
        if (same) {
            if (per_socket) bus_.write16(kDataSel, 0);
            per_socket = false;
            bus_.write16(sim::FPGA_GANG_PORT, bytes[k][0]);
        } else {
            if (!per_socket) bus_.write16(kDataSel, 0xFFFF);
            per_socket = true;
            // The four registers must be loaded before the gang write, which then serves as the
            // bus cycle for all of them; its own value 0 is not an address byte.
            for (unsigned d = 0; d < 4; ++d) bus_.write16(sim::fpga_reg_addr(d), bytes[k][d]);
            bus_.write16(sim::FPGA_GANG_PORT, 0);
        }
    }
    // Needed when the last cycle differed between sockets: the data or command that follows goes
    // through the gang port and must not be taken from the per-socket registers.
    if (per_socket) bus_.write16(kDataSel, 0);
    bus_.write32(kLevel, 0);
}

void Driver::row_bytes(const std::array<std::uint32_t, 4>& blocks, std::uint32_t page,
                       std::uint8_t bytes[kMaxCycles][4]) const {
    std::array<std::uint32_t, 4> rows;
    for (unsigned d = 0; d < 4; ++d) rows[d] = blocks[d] * geo_.pages_per_block + page;
    row_bytes_of(rows, bytes);
}

void Driver::row_bytes_of(const std::array<std::uint32_t, 4>& rows,
                          std::uint8_t bytes[kMaxCycles][4]) const {
    // Column bytes are 0, so a transfer starts at the first byte of the page. With two column
    // cycles of five and 64 pages per block, block 1000 page 5 is row 64005 (0xFA05) and gives 00
    // 00 05 FA 00. Entries from addr_cycles on are left unset.
    const unsigned cols = geo_.col_cycles();
    for (unsigned d = 0; d < 4; ++d)
        for (unsigned k = 0; k < geo_.addr_cycles && k < kMaxCycles; ++k)
            bytes[k][d] = k < cols ? 0 : static_cast<std::uint8_t>(rows[d] >> (8 * (k - cols)));
}

std::uint8_t Driver::status(std::uint64_t* polls) {
    command(0x70);
    bus_.write16(sim::FPGA_COMPARE_PORT, kReady);
    // A set mask bit is ignored in the compare, so the loop looks at the ready bit alone and ends
    // when no socket differs.
    bus_.write16(sim::FPGA_COMPARE_MASK_PORT, static_cast<std::uint16_t>(~kReady));
    for (unsigned k = 0; k < kPollLimit; ++k) {
        ++*polls;
        if ((bus_.read16(sim::FPGA_GANG_PORT) & 0x0F) == 0) break;
    }
    // The verdict takes one more read, not counted in polls, against 0xC0 in bits 7, 6 and 0. A
    // status of 0xC0 passes; 0xC1 (failed) or 0x40 (write-protected) sets the socket's bit. The
    // mask stays changed afterwards.
    bus_.write16(sim::FPGA_COMPARE_PORT, kReady | kNotProtected);
    bus_.write16(sim::FPGA_COMPARE_MASK_PORT,
                 static_cast<std::uint16_t>(~(kReady | kNotProtected | kFail)));
    return static_cast<std::uint8_t>(bus_.read16(sim::FPGA_GANG_PORT) & 0x0F);
}

// ---- software cycles ---------------------------------------------------------------------

std::uint8_t ProgramStd(Driver& drv, const std::array<std::uint32_t, 4>& blocks, std::uint32_t page,
                        const std::uint8_t* data, std::uint32_t bytes, std::uint64_t* polls) {
    // The gang port gives every socket the same data; only the addresses may differ. Programming
    // starts with 0x10, so the status has to be read after it.
    drv.command(0x80);
    drv.address(blocks, page);
    for (std::uint32_t j = 0; j < bytes; ++j) drv.bus_.write16(sim::FPGA_GANG_PORT, data[j]);
    drv.command(0x10);
    return drv.status(polls);
}

std::uint8_t VerifyStd(Driver& drv, const std::array<std::uint32_t, 4>& blocks, std::uint32_t page,
                       const std::uint8_t* data, std::uint32_t bytes) {
    std::uint64_t polls = 0;
    drv.command(0x00);
    drv.address(blocks, page);
    std::uint8_t failed = drv.status(&polls);
    drv.command(0x00);  // back to the page's data
    // Replaces the mask left by status(): the low byte is compared, the high byte ignored.
    drv.bus_.write16(sim::FPGA_COMPARE_MASK_PORT, 0xFF00);
    // No byte equals -1, so the first one always sets the compare port. Later the port is written
    // only when the byte changes: FF FF 00 costs two writes and three reads.
    int last = -1;
    for (std::uint32_t j = 0; j < bytes; ++j) {
        if (data[j] != last) drv.bus_.write16(sim::FPGA_COMPARE_PORT, data[j]);
        last = data[j];
        // Each read moves on by one byte, so none may be left out. The loop does not stop at a
        // mismatch, which keeps the access count independent of the result.
        failed = static_cast<std::uint8_t>(failed | (drv.bus_.read16(sim::FPGA_GANG_PORT) & 0x0F));
    }
    return failed;
}

// ---- the state machine -------------------------------------------------------------------

const std::uint32_t kSmCtrl = sim::FPGA_BASE + sim::SimFpgaSM::CTRL;
const std::uint32_t kSmConfig = sim::FPGA_BASE + sim::SimFpgaSM::CONFIG;
const std::uint32_t kSmStart = sim::FPGA_BASE + sim::SimFpgaSM::START;
const std::uint32_t kSmResult = sim::FPGA_BASE + sim::SimFpgaSM::COMP_Q;
const std::uint32_t kSmSwitch[3] = {sim::FPGA_BASE + sim::SimFpgaSM::SWITCH1,
                                    sim::FPGA_BASE + sim::SimFpgaSM::SWITCH2,
                                    sim::FPGA_BASE + sim::SimFpgaSM::SWITCH3};

void SmPins(Driver& drv, bool to_machine) {
    for (std::uint32_t a : kSmSwitch) drv.bus_.write32(a, to_machine ? 0xFFFFFFFFu : 0u);
}

// An 8-bit large-page device with five address cycles gives 0x300 | 5 | 0x10 = 0x315. The cycle
// count must stay below 16 to keep clear of the 0x10 flag.
std::uint32_t SmConfig(const sim::NandGeometry& g) {
    return (g.bus_width == 16 ? 0x400u : 0x300u) | g.addr_cycles | (g.large() ? 0x10u : 0u);
}

std::uint32_t SmTransfer(Driver& drv, const std::array<std::uint32_t, 4>& blocks,
                         std::uint32_t page, const std::uint8_t* data, std::uint32_t bytes,
                         std::uint32_t control, std::uint64_t* polls) {
    std::array<std::uint32_t, 4> rows;
    for (unsigned d = 0; d < 4; ++d) rows[d] = blocks[d] * drv.geo_.pages_per_block + page;
    return SmTransferRows(drv, rows, data, bytes, control, polls);
}

std::uint32_t SmTransferRows(Driver& drv, const std::array<std::uint32_t, 4>& rows,
                             const std::uint8_t* data, std::uint32_t bytes, std::uint32_t control,
                             std::uint64_t* polls) {
    std::uint8_t a[kMaxCycles][4];
    drv.row_bytes_of(rows, a);
    // One word per address cycle, socket 0 in the lowest byte: cycle bytes 05, 06, 07, 08 for
    // sockets 0 to 3 make 0x08070605.
    for (unsigned k = 0; k < drv.geo_.addr_cycles && k < kMaxCycles; ++k)
        drv.bus_.write32(sim::FPGA_ADDR_RAM + 4 * k, static_cast<std::uint32_t>(a[k][0]) |
                                                         static_cast<std::uint32_t>(a[k][1]) << 8 |
                                                         static_cast<std::uint32_t>(a[k][2]) << 16 |
                                                         static_cast<std::uint32_t>(a[k][3]) << 24);
    // Four bytes per word, big-endian: four 8-bit units or two 16-bit units (high byte first).
    for (std::uint32_t w = 0; w * 4 < bytes; ++w) {
        std::uint32_t word = 0;
        for (unsigned i = 0; i < 4; ++i) {
            const std::uint32_t j = 4 * w + i;
            // A last word that is not full is padded with 0xFF: the six bytes 01 to 06 become
            // 0x01020304 and 0x0506FFFF.
            word |= static_cast<std::uint32_t>(j < bytes ? data[j] : 0xFF) << (24 - 8 * i);
        }
        drv.bus_.write32(sim::FPGA_BRAM0 + 4 * w, word);
    }
    // The length counts bus units, not bytes: 2112 bytes are 1056 units on a 16-bit device. The
    // control word goes last, as it starts the transfer with the addresses, data and length
    // already in place.
    drv.bus_.write32(kSmStart, bytes / drv.geo_.unit_bytes());
    drv.bus_.write32(kSmCtrl, control);
    std::uint32_t s = 0;
    for (unsigned k = 0; k < kPollLimit; ++k) {
        ++*polls;
        s = drv.bus_.read32(kSmCtrl);
        // Bit 0 stays set while the transfer runs; the last word read is returned whole, so the
        // timeout bits come with it.
        if (!(s & 1)) break;
    }
    return s;
}

}  // namespace floorbus

using namespace floorbus;

// The image buffer must hold layout.size() whole blocks, spare areas included, since page_data
// does not check its range. An empty layout gives zero pages and no transfers.
FloorFigures RunFloor(sim::Programmer& prog,
                      const std::vector<std::array<std::uint32_t, 4>>& layout, bool state_machine) {
    FloorFigures f;
    Driver drv(prog);
    prog.supply(prog.config().device_supply, 330);
    const sim::NandGeometry& g = prog.config().geometry;
    const std::uint32_t page_bytes = g.page_bytes();
    const std::vector<std::uint8_t>& image = prog.host().image_buffer();
    const std::uint32_t ppb = g.pages_per_block;
    // With 64 pages of 2112 bytes, block 2 page 3 starts at (2 * 64 + 3) * 2112 = 276672.
    auto page_data = [&](std::size_t l, std::uint32_t p) {
        return image.data() + (l * ppb + p) * page_bytes;
    };
    f.pages = static_cast<std::uint64_t>(layout.size()) * ppb;

    // Done once before the counters start, so this set-up is in neither pass's figures.
    if (state_machine) {
        drv.bus_.write32(kSmConfig, SmConfig(g));
        drv.bus_.write16(sim::FPGA_COMPARE_MASK_PORT, 0xFF00);
    }

    // Program.
    std::uint64_t a0 = drv.accesses();
    Clock::time_point t0 = Clock::now();
    if (state_machine) SmPins(drv, true);
    for (std::size_t l = 0; l < layout.size(); ++l) {
        for (std::uint32_t p = 0; p < ppb; ++p) {
            if (state_machine) {
                std::uint64_t sm_polls = 0;
                const std::uint32_t s = SmTransfer(drv, layout[l], p, page_data(l, p), page_bytes,
                                                   sim::SimFpgaSM::CTRL_PROGRAM, &sm_polls);
                f.program_polls += sm_polls;
                // Moves the timeout bits 4-7 down to the socket bits: 0x20 becomes 0x02, socket 1.
                f.failed = static_cast<std::uint8_t>(f.failed | ((s >> 4) & 0x0F));
                // The machine waits for ready only: the devices' status tells whether the
                // page programmed, read with the pins back in software hands.
                SmPins(drv, false);
                f.failed = static_cast<std::uint8_t>(f.failed | drv.status(&f.program_polls));
                // status() left its own mask behind; the machine's data compares in the verify
                // pass rely on this one.
                drv.bus_.write16(sim::FPGA_COMPARE_MASK_PORT, 0xFF00);
                SmPins(drv, true);
            } else {
                f.failed = static_cast<std::uint8_t>(
                    f.failed |
                    ProgramStd(drv, layout[l], p, page_data(l, p), page_bytes, &f.program_polls));
            }
        }
    }
    if (state_machine) SmPins(drv, false);
    f.program_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.program_accesses = drv.accesses() - a0;

    // Verify.
    a0 = drv.accesses();
    // Count and clock start afresh, so the verify figures contain nothing of the program pass.
    t0 = Clock::now();
    if (state_machine) SmPins(drv, true);
    for (std::size_t l = 0; l < layout.size(); ++l) {
        for (std::uint32_t p = 0; p < ppb; ++p) {
            if (state_machine) {
                std::uint64_t polls = 0;
                const std::uint32_t s = SmTransfer(drv, layout[l], p, page_data(l, p), page_bytes,
                                                   sim::SimFpgaSM::CTRL_COMPARE, &polls);
                // Two sources of failure: timeouts from the control word and mismatches from the
                // result register. No status read is needed here, so the pins stay with the
                // machine for the whole pass.
                f.failed = static_cast<std::uint8_t>(f.failed | ((s >> 4) & 0x0F) |
                                                     (drv.bus_.read32(kSmResult) & 0x0F));
            } else {
                f.failed = static_cast<std::uint8_t>(
                    f.failed | VerifyStd(drv, layout[l], p, page_data(l, p), page_bytes));
            }
        }
    }
    if (state_machine) SmPins(drv, false);
    f.verify_seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    f.verify_accesses = drv.accesses() - a0;
    return f;
}

}  // namespace bench
