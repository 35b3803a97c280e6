/*
 * Runs whole page programs and compares on the NAND sockets from settings and page data written
 * over the bus. A control write checks the set-up and starts a transfer; after that only status
 * reads advance it, one step per read: cycles, optional delay, wait for ready, then the data reads
 * of a compare. These steps share the phase, the socket mask and the timeout mask, and finish logs
 * the transfer and returns the phase to idle. So registers, RAMs and pin switches must be written
 * before the start, and the status polled until busy clears. Misuse throws BusFault.
 */
#include "SimFpgaSM.h"

#include <cstdio>
#include <string>

namespace sim {

namespace {

std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

[[noreturn]] void fault(const std::string& what) { throw BusFault("state machine: " + what); }

unsigned popcount16(std::uint16_t v) {
    unsigned n = 0;
    for (; v != 0; v = static_cast<std::uint16_t>(v & (v - 1))) ++n;
    return n;
}

constexpr std::uint32_t RAM_BYTES = FPGA_BRAM_WORDS * 4;
constexpr std::uint32_t ADDR_RAM_BYTES = FPGA_ADDR_RAM_WORDS * 4;
// Second page buffer below revision 4: the upper half of buffer RAM 0, 0x1000 bytes in.
constexpr std::uint32_t LOW_REV_SECOND_WORD = 0x1000 / 4;
// Address sets: the first at word 0, the second at word 8.
constexpr std::uint32_t SECOND_ADDR_WORD = 8;

}  // namespace

SimFpgaSM::SimFpgaSM(FpgaSockets& sockets)
    : sockets_(sockets),
      regs_dev_(*this),
      bram0_dev_(*this, Ram::Bram0),
      addr_dev_(*this, Ram::AddrRam),
      bram2_dev_(*this, Ram::Bram2),
      bram0_(FPGA_BRAM_WORDS, 0),
      addr_ram_(FPGA_ADDR_RAM_WORDS, 0),
      bram2_(FPGA_BRAM_WORDS, 0) {}

SimFpgaSM::~SimFpgaSM() { detach(); }

void SimFpgaSM::attach(SimBus& bus) {
    detach();
    bus.map(FPGA_SM_BASE, FPGA_SM_SIZE, &regs_dev_, "state machine registers");
    bus.map(FPGA_BRAM0, RAM_BYTES, &bram0_dev_, "buffer RAM 0");
    bus.map(FPGA_ADDR_RAM, ADDR_RAM_BYTES, &addr_dev_, "address RAM");
    // Mapped on every revision; below 4 the RAM device itself refuses the access, so the bus still
    // reports a fault there.
    bus.map(FPGA_BRAM2, RAM_BYTES, &bram2_dev_, "buffer RAM 2");
    bus_ = &bus;
}

void SimFpgaSM::detach() {
    if (!bus_) return;
    bus_->unmap(&regs_dev_);
    bus_->unmap(&bram0_dev_);
    bus_->unmap(&addr_dev_);
    bus_->unmap(&bram2_dev_);
    bus_ = nullptr;
}

// ---- storage ------------------------------------------------------------------------------

bool SimFpgaSM::plain_register(std::uint32_t off) {
    switch (off) {
    case CONFIG: case START: case SWITCH1: case SWITCH2: case SWITCH3: case PIN_FUNC:
    case EXT_PIN: case BUSYWAIT:
        return true;
    default:
        return false;
    }
}

std::uint32_t SimFpgaSM::with_stuck(hw::BusAddr addr, std::uint32_t v) const {
    for (const Stuck& s : stuck_)
        if (s.addr == addr) v = (v & ~s.mask) | (s.value & s.mask);
    return v;
}

std::uint32_t SimFpgaSM::stored(std::uint32_t off) const {
    // What the transfer logic itself reads also goes through the stuck bits, so a stuck
    // configuration or switch bit changes how a transfer runs.
    std::uint32_t v = regs_[(off - CTRL) / 4];
    return stuck_.empty() ? v : with_stuck(FPGA_BASE + off, v);
}

std::uint32_t SimFpgaSM::reg(std::uint32_t off) const {
    std::uint32_t v;
    switch (off) {
    case CTRL: v = status_; break;
    case COMP_Q: v = comp_q_; break;
    case BITERR: v = biterr_; break;
    default:
        // The offset becomes an array index below, so an unknown one must be stopped here.
        if (!plain_register(off)) fault("no register at window offset " + hex(off));
        v = regs_[(off - CTRL) / 4];
    }
    return stuck_.empty() ? v : with_stuck(FPGA_BASE + off, v);
}

void SimFpgaSM::set_stuck_busy(bool on) {
    // Removing the old entry first keeps repeated calls from stacking and is all that turning it
    // off needs; entries with another mask or address stay.
    for (auto it = stuck_.begin(); it != stuck_.end();)
        if (it->addr == FPGA_SM_BASE && it->mask == 1)
            it = stuck_.erase(it);
        else
            ++it;
    if (on) set_stuck_bits(FPGA_SM_BASE, 1, 1);
}

bool SimFpgaSM::holds_pins() const {
    return stored(SWITCH1) != 0 || stored(SWITCH2) != 0 || stored(SWITCH3) != 0;
}

std::vector<std::uint32_t>& SimFpgaSM::ram_vec(Ram which) {
    return which == Ram::Bram0 ? bram0_ : which == Ram::AddrRam ? addr_ram_ : bram2_;
}
const std::vector<std::uint32_t>& SimFpgaSM::ram_vec(Ram which) const {
    return which == Ram::Bram0 ? bram0_ : which == Ram::AddrRam ? addr_ram_ : bram2_;
}
hw::BusAddr SimFpgaSM::ram_base(Ram which) const {
    return which == Ram::Bram0 ? FPGA_BRAM0 : which == Ram::AddrRam ? FPGA_ADDR_RAM : FPGA_BRAM2;
}
bool SimFpgaSM::ram_present(Ram which) const {
    return which != Ram::Bram2 || sockets_.revision() >= 4;
}

std::uint32_t SimFpgaSM::ram_word(Ram which, std::uint32_t word) const {
    // No range check here: bus offsets are bounded by the mapped region, and page data by the
    // capacity check in start. ram and set_ram, which accept an arbitrary word, check first.
    std::uint32_t v = ram_vec(which)[word];
    return stuck_.empty() ? v : with_stuck(ram_base(which) + 4 * word, v);
}

std::uint32_t SimFpgaSM::ram(Ram which, std::uint32_t word) const {
    if (word >= ram_vec(which).size()) fault("RAM word " + std::to_string(word) + " out of range");
    return ram_word(which, word);
}

void SimFpgaSM::set_ram(Ram which, std::uint32_t word, std::uint32_t value) {
    if (word >= ram_vec(which).size()) fault("RAM word " + std::to_string(word) + " out of range");
    ram_vec(which)[word] = value;
}

void SimFpgaSM::set_stuck_bits(hw::BusAddr addr, std::uint32_t mask, std::uint32_t value) {
    stuck_.push_back(Stuck{addr, mask, value});
}

// ---- bus devices --------------------------------------------------------------------------

bool SimFpgaSM::Regs::read(std::uint32_t offset, unsigned width, std::uint32_t* value) {
    const std::uint32_t off = CTRL + offset;
    if (width != 32) return false;
    if (off == CTRL) {
        *value = sm_.read_status();
        return true;
    }
    if (off != COMP_Q && off != BITERR && !plain_register(off)) return false;
    *value = sm_.reg(off);
    return true;
}

bool SimFpgaSM::Regs::write(std::uint32_t offset, unsigned width, std::uint32_t value) {
    const std::uint32_t off = CTRL + offset;
    if (width != 32) return false;
    if (off == CTRL) {
        sm_.write_control(value);
        return true;
    }
    if (!plain_register(off)) return false;  // the result registers are read only
    sm_.regs_[offset / 4] = value;
    return true;
}

bool SimFpgaSM::RamDev::read(std::uint32_t offset, unsigned width, std::uint32_t* value) {
    if (width != 32 || !sm_.ram_present(which_)) return false;
    *value = sm_.ram_word(which_, offset / 4);
    return true;
}

bool SimFpgaSM::RamDev::write(std::uint32_t offset, unsigned width, std::uint32_t value) {
    if (width != 32 || !sm_.ram_present(which_)) return false;
    sm_.ram_vec(which_)[offset / 4] = value;
    return true;
}

// ---- control ------------------------------------------------------------------------------

std::uint32_t SimFpgaSM::read_status() {
    // A transfer's time passes only here. The step runs before the status is sampled, so the read
    // that ends a transfer already shows it idle: with no delay and ready devices, a program takes
    // two reads and a compare three.
    ++ticks_;
    if (phase_ != Phase::Idle) tick();
    return reg(CTRL);
}

void SimFpgaSM::write_control(std::uint32_t v) {
    const std::uint32_t starts = v & (CTRL_PROGRAM | CTRL_INTERLEAVED_COMPARE | CTRL_COMPARE);
    if (v & ~(CTRL_RESET | CTRL_PROGRAM | CTRL_INTERLEAVED_COMPARE | CTRL_COMPARE))
        fault("undefined control bits in " + hex(v));
    // Reset and a start bit in one word are a fault; the start needs a later write without the
    // reset bit.
    if (v & CTRL_RESET) {
        if (starts) fault("transfer started with reset asserted (" + hex(v) + ")");
        reset();
        reset_asserted_ = true;
        return;
    }
    reset_asserted_ = false;
    if (starts == 0) return;
    if (starts != CTRL_PROGRAM && starts != CTRL_INTERLEAVED_COMPARE && starts != CTRL_COMPARE)
        fault("more than one transfer started at once (" + hex(v) + ")");
    start(starts == CTRL_PROGRAM ? Kind::Program
          : starts == CTRL_COMPARE ? Kind::Compare
                                   : Kind::InterleavedCompare);
}

void SimFpgaSM::reset() {
    // Saved first because finish overwrites status_. With KEEP_STATUS, a reset during a transfer
    // therefore leaves the busy bit readable though the phase is idle.
    const std::uint32_t before = status_;
    if (phase_ != Phase::Idle) finish(true);
    status_ = (keep_on_reset_ & KEEP_STATUS) ? before : 0;
    if (!(keep_on_reset_ & KEEP_COMPARE_RESULT)) comp_q_ = 0;
    if (!(keep_on_reset_ & KEEP_BIT_ERRORS)) biterr_ = 0;
}

void SimFpgaSM::start(Kind kind) {
    if (phase_ != Phase::Idle) fault("transfer started while another transfer runs");
    if (stored(SWITCH1) == 0)
        fault("transfer started while the data switch mask (window + 0x90) is 0: the pins are "
              "not handed to the state machine");
    if (stored(SWITCH2) == 0)
        fault("transfer started while the control switch mask (window + 0x94) is 0: the pins "
              "are not handed to the state machine");

    // For example, 0x315 selects an 8-bit bus, five address cycles and the closing 0x30 command of
    // a compare.
    const std::uint32_t config = stored(CONFIG);
    const std::uint32_t widthBits = config & 0x700;
    if (widthBits == 0x300)
        width_ = 8;
    else if (widthBits == 0x400)
        width_ = 16;
    else
        fault("configuration " + hex(config) + " selects no bus width (0x300 or 0x400)");
    addr_cycles_ = config & 7;
    two_byte_read_ = (config & 0x10) != 0;

    const unsigned revision = sockets_.revision();
    const std::uint32_t word = stored(START);
    units_ = word & 0xFFFF;
    second_ = (word & START_SECOND) != 0;
    // The offset lies in bits 16-31 beside the second-buffer bit (0x4000 reaches bit 30).
    const std::uint32_t offset = (word & ~START_SECOND) >> 16;
    std::uint32_t capacityWords = FPGA_BRAM_WORDS;
    if (second_) {
        const std::uint32_t expected =
            width_ == 8 ? (revision >= 4 ? 0x4000 : 0x1000) : (revision >= 4 ? 0x1000 : 0x800);
        if (offset != expected)
            fault("second-buffer offset " + hex(offset) + " in start word " + hex(word) +
                  "; this bus width and revision need " + hex(expected));
        // The offset only has to match; the buffer itself is chosen here from the revision. Below
        // 4 the second buffer starts at word 0x400 of buffer RAM 0, so the capacity shrinks by
        // that much.
        if (revision >= 4) {
            buf_ram_ = Ram::Bram2;
            buf_word0_ = 0;
        } else {
            buf_ram_ = Ram::Bram0;
            buf_word0_ = LOW_REV_SECOND_WORD;
            capacityWords = FPGA_BRAM_WORDS - LOW_REV_SECOND_WORD;
        }
        addr_word0_ = SECOND_ADDR_WORD;
    } else {
        if (offset != 0)
            fault("start word " + hex(word) + " has a buffer offset without the second-buffer bit");
        buf_ram_ = Ram::Bram0;
        buf_word0_ = 0;
        addr_word0_ = 0;
    }
    // A RAM word holds four bytes or two 16-bit units, so this check also bounds the word index
    // that unit computes.
    const std::uint32_t capacityUnits = capacityWords * (width_ == 8 ? 4 : 2);
    if (units_ > capacityUnits)
        fault(std::to_string(units_) + " data units do not fit the " +
              std::to_string(capacityUnits) + "-unit page buffer");

    // The set of sockets is fixed at the start: enabling or disabling one later does not change a
    // running transfer. The devices are fetched again at each step, so every socket in the mask
    // must keep its device until the end.
    sockets_mask_ = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (sockets_.socket(d) && sockets_.socket_enabled(d)) sockets_mask_ |= 1u << d;
    kind_ = kind;
    timeouts_ = 0;
    waiting_ = 0;
    waited_ = 0;
    status_ = 1;  // busy
    phase_ = Phase::Cycles;
}

// ---- the transfer, one step per tick ------------------------------------------------------

void SimFpgaSM::tick() {
    switch (phase_) {
    case Phase::Cycles: cycles(); break;
    case Phase::Delay:
        if (--delay_left_ == 0) phase_ = Phase::WaitReady;
        break;
    case Phase::WaitReady: wait_ready(); break;
    case Phase::Reads: reads(); break;
    case Phase::Idle: break;
    }
}

std::uint16_t SimFpgaSM::unit(unsigned j) const {
    // Units are packed from the high end of each word: with 8 bits, j = 5 is word 1 shifted right
    // by 16; with 16 bits, j = 3 is the low half of word 1.
    if (width_ == 8) {
        const std::uint32_t w = ram_word(buf_ram_, buf_word0_ + j / 4);
        return static_cast<std::uint16_t>((w >> (24 - 8 * (j % 4))) & 0xFF);
    }
    const std::uint32_t w = ram_word(buf_ram_, buf_word0_ + j / 2);
    return static_cast<std::uint16_t>((w >> (16 - 16 * (j % 2))) & 0xFFFF);
}

void SimFpgaSM::cycles() {
    // Both compare kinds take the same path here and below; only Program is told apart. The whole
    // sequence of command, address cycles and any program data happens in this one step.
    const bool program = kind_ == Kind::Program;
    for (unsigned d = 0; d < 4; ++d)
        if (sockets_mask_ & (1u << d)) sockets_.socket(d)->command(program ? 0x80 : 0x00);
    for (unsigned k = 0; k < addr_cycles_; ++k) {
        // One RAM word carries an address cycle for all four sockets, byte d for socket d:
        // 0x44332211 sends 0x11 to socket 0 and 0x44 to socket 3.
        const std::uint32_t w = ram_word(Ram::AddrRam, addr_word0_ + k);
        for (unsigned d = 0; d < 4; ++d)
            if (sockets_mask_ & (1u << d))
                sockets_.socket(d)->address(static_cast<std::uint8_t>(w >> (8 * d)));
    }
    if (program) {
        for (unsigned j = 0; j < units_; ++j) {
            const std::uint16_t u = unit(j);
            for (unsigned d = 0; d < 4; ++d)
                if (sockets_mask_ & (1u << d)) sockets_.socket(d)->data_in(u);
        }
        for (unsigned d = 0; d < 4; ++d)
            if (sockets_mask_ & (1u << d)) sockets_.socket(d)->command(0x10);
    } else if (two_byte_read_) {
        for (unsigned d = 0; d < 4; ++d)
            if (sockets_mask_ & (1u << d)) sockets_.socket(d)->command(0x30);
    }
    waiting_ = sockets_mask_;
    // The delay register counts only from revision 6. Clocks round up to steps of 48: 0 gives no
    // delay, 1 to 48 cost one status read, 100 costs three.
    const std::uint32_t clocks = sockets_.revision() >= 6 ? stored(BUSYWAIT) : 0;
    delay_left_ = (clocks + 47) / 48;
    phase_ = delay_left_ ? Phase::Delay : Phase::WaitReady;
}

void SimFpgaSM::wait_ready() {
    for (unsigned d = 0; d < 4; ++d) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << d);
        // A socket with a forced timeout is not even asked, so it stays in waiting_ to the end.
        if (!(waiting_ & bit) || (forced_timeouts_ & bit)) continue;
        if (sockets_.socket(d)->ready()) waiting_ &= static_cast<std::uint8_t>(~bit);
    }
    // The limit counts status reads in this phase; reaching it ends the wait and reports the
    // sockets still busy as timed out.
    ++waited_;
    // Forced timeouts are reported once every other socket is done.
    if ((waiting_ & ~forced_timeouts_) == 0 || waited_ >= ready_limit_) {
        timeouts_ = waiting_;
        waiting_ = 0;
        // Busy stays set for a compare still to come: a timeout on socket 2 gives 0x41 while the
        // reads are pending and 0x40 after finish.
        status_ = 1u | (static_cast<std::uint32_t>(timeouts_) << 4);
        if (kind_ == Kind::Program)
            finish(false);
        else
            phase_ = Phase::Reads;
    }
}

void SimFpgaSM::reads() {
    const std::uint16_t mask =
        static_cast<std::uint16_t>(~sockets_.compare_mask() & (width_ == 8 ? 0xFF : 0xFFFF));
    // Timed-out sockets are not read and their error counts stay 0, so the timeout mask in the
    // status is what tells them from a match.
    const std::uint8_t readers = static_cast<std::uint8_t>(sockets_mask_ & ~timeouts_);
    unsigned bits[4] = {};
    for (unsigned j = 0; j < units_; ++j) {
        const std::uint16_t expected = unit(j);
        for (unsigned d = 0; d < 4; ++d)
            if (readers & (1u << d)) {
                const std::uint16_t got = sockets_.socket(d)->data_out();
                bits[d] += popcount16(static_cast<std::uint16_t>((got ^ expected) & mask));
            }
    }
    std::uint32_t differs = 0, counts = 0;
    for (unsigned d = 0; d < 4; ++d) {
        if (bits[d]) differs |= 1u << d;
        // Each socket has four bits, so counts stop at 15: errors of 0, 3, 20 and 0 give differs
        // 0x6 and counts 0x0F30.
        counts |= (bits[d] > 15 ? 15u : bits[d]) << (4 * d);
    }
    // compare_extra_ can add bits that no socket caused; the error counts do not get them.
    comp_q_ = differs | compare_extra_;
    biterr_ = counts;
    finish(false);
}

void SimFpgaSM::finish(bool aborted) {
    // A program or an aborted transfer has no result of its own, so 0 is logged rather than what
    // an earlier compare left in comp_q_.
    const bool compared = !aborted && kind_ != Kind::Program;
    transfers_.push(Transfer{kind_, second_, units_, sockets_mask_, timeouts_,
                             static_cast<std::uint8_t>(compared ? comp_q_ & 0xF : 0), aborted});
    phase_ = Phase::Idle;
    waiting_ = 0;
    // Idle: the low byte keeps the timeout mask until the next reset.
    status_ = static_cast<std::uint32_t>(timeouts_) << 4;
}

}  // namespace sim
