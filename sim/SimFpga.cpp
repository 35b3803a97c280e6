/*
 * Turns bus accesses to the FPGA window into register storage or into NAND cycles on the sockets.
 * Three bus regions feed one read and one write routine, which work on window offsets and check
 * the width before anything changes. Port accesses go on to the gang or single-socket routines,
 * which pick the enabled sockets and cycle each through write_cycle or read_cycle. The latch
 * levels, enables and per-socket data in the register file steer those cycles, so they must be set
 * before the port access. Stuck bits alter only what a bus read returns, not the stored values.
 */
#include "SimFpga.h"

namespace sim {

namespace {
const std::uint32_t REGS_SIZE = 0x80;
const std::uint32_t PORTS_BASE = 0xB0;
const std::uint32_t PORTS_SIZE = 0x50;
const std::uint32_t PIN_FUNC = 0xA0;

// Register indices with a meaning of their own to the model.
enum {
    R_ADX_LEVEL = 4,
    R_SKT_MODE = 5,
    R_DUT_SEL = 6,
    R_DATA_SEL = 7,
    R_ADX_ENABLE = 8,
    R_VERSION = 12,
    R_READ_BACK0 = 13,
    R_NAND_MODE = 26
};
const std::uint32_t WE_PIN_BIT = 0x40;       // address pin A6 carries WE on the legacy wiring
const std::uint16_t PER_SOCKET_COMPARE = 0x8;  // register 26
const std::uint16_t SINGLE_SOCKET_MODE = 0x200;  // register 5
}  // namespace

SimFpga::SimFpga(std::uint16_t version, std::uint8_t revision)
    : regs_dev_(*this, 0), ports_dev_(*this, PORTS_BASE), pin_func_dev_(*this, PIN_FUNC),
      version_(version),
      revision_(revision) {}

SimFpga::~SimFpga() { detach(); }

void SimFpga::attach(SimBus& bus, bool pin_function_register) {
    // Detaching first lets attach be called again, on the same bus or another, without overlapping
    // its own regions.
    detach();
    bus.map(FPGA_BASE, REGS_SIZE, &regs_dev_, "fpga registers");
    bus.map(FPGA_BASE + PORTS_BASE, PORTS_SIZE, &ports_dev_, "fpga ports");
    if (pin_function_register)
        bus.map(FPGA_BASE + PIN_FUNC, 4, &pin_func_dev_, "fpga pin function");
    bus_ = &bus;
}

void SimFpga::detach() {
    if (!bus_) return;
    bus_->unmap(&regs_dev_);
    bus_->unmap(&ports_dev_);
    // This does nothing when the region was never mapped, since unmap removes only matching
    // entries.
    bus_->unmap(&pin_func_dev_);
    bus_ = nullptr;
}

void SimFpga::set_version(std::uint16_t version, std::uint8_t revision) {
    version_ = version;
    revision_ = revision;
}

void SimFpga::connect(unsigned d, NandBus* device) {
    if (d < 4) sockets_[d] = device;
}

void SimFpga::set_read_dut(unsigned dut) {
    // Other numbers are ignored and the former DUT stays, which keeps read_dut_ - 1 a valid socket
    // index.
    if (dut >= 1 && dut <= 4) read_dut_ = dut;
}

void SimFpga::set_single_socket_mode(bool on) {
    // The bit shares storage with register 5 as the bus sees it, so a later bus write to that
    // register replaces it.
    if (on)
        regs_[R_SKT_MODE] |= SINGLE_SOCKET_MODE;
    else
        regs_[R_SKT_MODE] &= ~static_cast<std::uint32_t>(SINGLE_SOCKET_MODE);
}

bool SimFpga::chip_enabled(unsigned d) const {
    if (wiring_.legacy) return (regs_[R_ADX_LEVEL] & (1u << d)) == 0;
    return !common_ce_high_;
}

bool SimFpga::socket_enabled(unsigned d) const {
    return d < 4 && (active_ & (1u << d)) != 0 && chip_enabled(d);
}

std::uint32_t SimFpga::reg(unsigned index) const {
    if (index >= NREGS) return 0;
    // Registers 6 and 12 are built from host-set state, not from regs_. Mask 0xF with read-back
    // DUT 3 gives 0xF200; version 0xF111 at revision 6 gives 0x0600F111.
    if (index == R_DUT_SEL)
        return static_cast<std::uint32_t>(active_) << 12 | (read_dut_ - 1) << 8;
    if (index == R_VERSION) return static_cast<std::uint32_t>(revision_) << 24 | version_;
    return regs_[index];
}

void SimFpga::set_stuck_bits(hw::BusAddr addr, std::uint32_t mask, std::uint32_t value) {
    stuck_.push_back(Stuck{addr - FPGA_BASE, mask, value});
}

std::uint32_t SimFpga::stuck(std::uint32_t off, std::uint32_t v) const {
    for (const Stuck& s : stuck_) {
        // Entries for one offset apply in the order they were set, so the later one wins where
        // masks overlap.
        if (s.offset == off) v = (v & ~s.mask) | (s.value & s.mask);
    }
    return v;
}

int SimFpga::reg_width(unsigned index) {
    switch (index) {
    case 4:
    case 8:
    case 12:
        return 32;
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9:
    case 13: case 14: case 15: case 16: case 21: case 26:
        return 16;
    default:
        return 0;
    }
}

// ------------------------------------------------------------------ bus decode

bool SimFpga::read(std::uint32_t off, unsigned width, std::uint32_t* value) {
    if (off == PIN_FUNC) {
        if (width != 32) return false;
        *value = stuck(off, pin_func_);
        return true;
    }
    if (off < REGS_SIZE) {
        if (off % 4 != 0) return false;
        unsigned index = off / 4;
        // An index that is not decoded has width 0, which matches no access, so the gaps in the
        // register file are refused here too.
        if (reg_width(index) != static_cast<int>(width)) return false;
        *value = stuck(off, reg(index));
        return true;
    }
    if (width != 16) return false;
    std::uint16_t v;
    switch (off) {
    case GANG:
        // Unlike a compare port read, this one makes device cycles and rewrites the read-back
        // registers.
        v = gang_read();
        break;
    case COMPARE:
        v = compare_value_;
        break;
    case COMPARE_MASK:
        v = compare_mask_;
        break;
    case SINGLE:
        v = single_read();
        break;
    default:
        return false;
    }
    *value = stuck(off, v) & 0xFFFF;
    return true;
}

bool SimFpga::write(std::uint32_t off, unsigned width, std::uint32_t value) {
    if (off == PIN_FUNC) {
        if (width != 32) return false;
        pin_func_ = value;
        return true;
    }
    if (off < REGS_SIZE) {
        if (off % 4 != 0) return false;
        unsigned index = off / 4;
        if (reg_width(index) != static_cast<int>(width)) return false;
        if (index == R_DUT_SEL || index == R_VERSION ||
            (index >= R_READ_BACK0 && index < R_READ_BACK0 + 4))
            return false;  // driven by the host or by the FPGA itself
        regs_[index] = width == 16 ? value & 0xFFFF : value;
        return true;
    }
    if (width != 16) return false;
    std::uint16_t v = static_cast<std::uint16_t>(value);
    switch (off) {
    case GANG:
        gang_write(v);
        return true;
    case COMPARE:
        compare_value_ = v;
        return true;
    case COMPARE_MASK:
        compare_mask_ = v;
        return true;
    case SINGLE:
        single_write(v);
        return true;
    default:
        return false;
    }
}

// ------------------------------------------------------------------ cycles

void SimFpga::write_cycle(unsigned d, std::uint16_t value) {
    NandBus* dev = sockets_[d];
    if (!dev || !dev->connected()) return;
    // Register 7 replaces the port value for commands and addresses as well as data, which lets
    // each socket get its own address.
    if (regs_[R_DATA_SEL] == 0xFFFF) value = static_cast<std::uint16_t>(regs_[d]);
    std::uint32_t level = regs_[R_ADX_LEVEL];
    bool cle = (level & wiring_.cle_mask) != 0;
    bool ale = (level & wiring_.ale_mask) != 0;
    if (cle && ale) {
        // The device gets no cycle here. The message list stops at 256 entries so that a long run
        // of such cycles cannot keep growing it.
        if (faults_.size() < 256)
            faults_.push_back("write cycle on socket " + std::to_string(d) +
                              " with CLE and ALE both high");
        return;
    }
    if (cle)
        dev->command(static_cast<std::uint8_t>(value));
    else if (ale)
        dev->address(static_cast<std::uint8_t>(value));
    else
        dev->data_in(dev->bus_width() == 8 ? static_cast<std::uint16_t>(value & 0xFF) : value);
}

std::uint16_t SimFpga::read_cycle(unsigned d) {
    NandBus* dev = sockets_[d];
    std::uint16_t v = (dev && dev->connected()) ? dev->data_out() : floating_;
    // An empty socket latches the floating value too, so its read-back register does not keep an
    // older word.
    regs_[R_READ_BACK0 + d] = v;
    return v;
}

void SimFpga::gang_write(std::uint16_t v) {
    ++gang_writes_;
    if (wiring_.legacy && (regs_[R_ADX_ENABLE] & WE_PIN_BIT)) {
        floating_ = v;  // WE held static: the bus is only precharged
        return;
    }
    for (unsigned d = 0; d < 4; ++d) {
        if (socket_enabled(d)) write_cycle(d, v);
    }
}

std::uint16_t SimFpga::gang_read() {
    ++gang_reads_;
    std::uint16_t flags = 0;
    for (unsigned d = 0; d < 4; ++d) {
        if (!socket_enabled(d)) continue;
        std::uint16_t got = read_cycle(d);
        std::uint16_t expected = (regs_[R_NAND_MODE] & PER_SOCKET_COMPARE)
                                     ? static_cast<std::uint16_t>(regs_[d])
                                     : compare_value_;
        // A set mask bit drops out of the comparison: 0x00E1 against 0x00E0 with mask 0x0001
        // leaves no difference, while mask 0 sets the socket's flag.
        if ((got ^ expected) & static_cast<std::uint16_t>(~compare_mask_))
            flags = static_cast<std::uint16_t>(flags | (1u << d));
    }
    return flags;
}

std::uint16_t SimFpga::single_read() {
    std::uint16_t result = floating_;
    // All enabled sockets are cycled and latched, not just the selected one; if the selected
    // socket is not enabled, the floating value stands.
    for (unsigned d = 0; d < 4; ++d) {
        if (!socket_enabled(d)) continue;
        std::uint16_t got = read_cycle(d);
        if (d == read_dut_ - 1) result = got;
    }
    return result;
}

void SimFpga::single_write(std::uint16_t v) {
    unsigned d = read_dut_ - 1;
    if (wiring_.legacy && (regs_[R_ADX_ENABLE] & WE_PIN_BIT)) {
        floating_ = v;
        return;
    }
    if (socket_enabled(d)) write_cycle(d, v);
}

}  // namespace sim
