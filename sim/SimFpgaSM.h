// The page-transfer state machine of the simulated accelerated FPGA: its registers at
// [FPGA_SM_BASE, +FPGA_SM_SIZE), buffer RAM 0, the address RAM and buffer RAM 2, and the
// program-data and compare transfers it runs on every enabled socket by itself.
//
// Time: every read of the control and status register is one clock tick of the machine; a
// started transfer makes progress only on those reads. One tick stands for one microsecond
// of machine time (the busy-wait register, in clocks of 48 MHz, delays the first ready poll
// by that many microseconds, rounded up).
//
// A transfer per tick:
//   program (control 0x100): tick 1 sends command 0x80, the address cycles, the data units
//     and command 0x10 to every socket taking part; then the busy-wait delay; then one
//     ready() poll per waiting socket per tick until all are ready or the ready limit has
//     passed (those sockets time out: status bit 4 + d).
//   compare (0x400) and interleaved compare (0x200): tick 1 sends command 0x00, the address
//     cycles and, with configuration bit 4, command 0x30; then the delay and the ready wait
//     as above; then one tick reads the units from every socket that did not time out and
//     compares them with the buffer under the FPGA's compare mask. The compare result
//     register gets bit d for each socket d that differs, the bit-error register bits 4d to
//     4d + 3 the number of differing bits of socket d (at most 15).
// Start word: bits 0-15 the number of data units; bit 29 the second buffer and address set,
// with the second-buffer offset (in data units) shifted left by 16 beside it.
// Address cycle k sends byte d of address-RAM word (set + k) to socket d. Data unit j of a
// buffer: on an 8-bit bus byte j, bits 31 - 8 (j mod 4) down of word j / 4 (big-endian
// within each word); on a 16-bit bus bits 31 - 16 (j mod 2) down of word j / 2.
//
// Caller faults the machine refuses with sim::BusFault: a transfer started while switch
// mask 1 or 2 is 0, while another runs or while reset is asserted; a configuration without
// a bus width; a second-buffer offset other than the one for the bus width and revision; a
// transfer longer than its buffer; undefined control bits. Buffer RAM 2 does not exist below
// revision 4: any access to it is a bus fault.
#pragma once
#include <cstdint>
#include <vector>

#include "Recorder.h"
#include "SimBus.h"
#include "SimInterfaces.h"
#include "SimMap.h"

namespace sim {

class SimFpgaSM {
public:
    // Registers, as offsets of the FPGA window (FPGA_BASE).
    static constexpr std::uint32_t CTRL = 0x80;      // control (write) and status (read)
    static constexpr std::uint32_t CONFIG = 0x84;
    static constexpr std::uint32_t START = 0x88;
    static constexpr std::uint32_t COMP_Q = 0x8C;    // compare result (read only)
    static constexpr std::uint32_t SWITCH1 = 0x90;   // data pins
    static constexpr std::uint32_t SWITCH2 = 0x94;   // control address pins
    static constexpr std::uint32_t SWITCH3 = 0x98;   // strobe pins
    static constexpr std::uint32_t PIN_FUNC = 0xA0;
    static constexpr std::uint32_t BITERR = 0xA4;    // bit-error counts (read only)
    static constexpr std::uint32_t EXT_PIN = 0xA8;
    static constexpr std::uint32_t BUSYWAIT = 0xAC;

    // Control register bits.
    static constexpr std::uint32_t CTRL_RESET = 0x10000;
    static constexpr std::uint32_t CTRL_PROGRAM = 0x100;
    static constexpr std::uint32_t CTRL_INTERLEAVED_COMPARE = 0x200;
    static constexpr std::uint32_t CTRL_COMPARE = 0x400;
    // Start word.
    static constexpr std::uint32_t START_SECOND = 0x20000000;

    enum class Ram { Bram0, AddrRam, Bram2 };
    enum class Kind { Program, Compare, InterleavedCompare };

    // One finished or aborted transfer, for tests (the first kRecorderKept kept, every one
    // counted).
    struct Transfer {
        Kind kind;
        bool second;            // second buffer and address set
        unsigned units;
        std::uint8_t sockets;   // sockets that took part, bit d = socket d
        std::uint8_t timeouts;  // sockets that timed out
        std::uint8_t differs;   // compare: sockets that differed
        bool aborted;           // ended by a reset before it finished
    };

    // Registers that can be kept from clearing on reset (set_no_clear_on_reset).
    static constexpr unsigned KEEP_STATUS = 1, KEEP_COMPARE_RESULT = 2, KEEP_BIT_ERRORS = 4;

    // The machine reaches the devices only through `sockets`; it asks it, at each access,
    // for the revision (buffer RAM 2 from revision 4, the busy-wait delay from revision 6),
    // and at each transfer for the sockets, which are enabled and the compare mask.
    explicit SimFpgaSM(FpgaSockets& sockets);
    ~SimFpgaSM();
    SimFpgaSM(const SimFpgaSM&) = delete;
    SimFpgaSM& operator=(const SimFpgaSM&) = delete;

    // Maps the registers and the three RAMs on `bus` (SimMap addresses); detach() or the
    // destructor takes them off again.
    void attach(SimBus& bus);
    void detach();

    // ---- Views for tests and for the FPGA around the machine (no bus access, no tick).
    // A register's content as the bus would read it (the status without a tick).
    std::uint32_t reg(std::uint32_t window_offset) const;
    std::uint32_t ram(Ram which, std::uint32_t word) const;
    void set_ram(Ram which, std::uint32_t word, std::uint32_t value);
    std::uint32_t ext_pins() const { return stored(EXT_PIN); }
    std::uint32_t pin_function() const { return stored(PIN_FUNC); }
    // The pins are handed to the machine while any switch mask is not 0.
    bool holds_pins() const;
    bool running() const { return phase_ != Phase::Idle; }
    const std::vector<Transfer>& transfers() const { return transfers_.entries(); }
    std::uint64_t transfers_dropped() const { return transfers_.dropped(); }
    void clear_transfers() { transfers_.clear(); }
    std::uint64_t ticks() const { return ticks_; }

    // ---- Timing.
    // Ticks a socket may stay busy in the ready wait before it times out (default 10000).
    void set_ready_limit(std::uint32_t ticks) { ready_limit_ = ticks; }

    // ---- Faults.
    // Status bit 0 reads 1 whatever the machine does (also through resets); the same as
    // set_stuck_bits(FPGA_SM_BASE, 1, 1).
    void set_stuck_busy(bool on);
    // These sockets time out in every ready wait (without waiting for the limit).
    void set_forced_timeouts(std::uint8_t mask) { forced_timeouts_ = mask; }
    // OR-ed into the compare result register at the end of every compare.
    void set_compare_result_extra(std::uint32_t bits) { compare_extra_ = bits; }
    // The given registers (KEEP_* bits) keep their value through a reset.
    void set_no_clear_on_reset(unsigned keep) { keep_on_reset_ = keep; }
    // Bits `mask` of the word at bus address `addr` (any register of the machine, the status
    // and the result registers included, or a RAM word) read as `value`, whatever was
    // written or computed; the machine's own reads of its registers and RAMs see the same.
    void set_stuck_bits(hw::BusAddr addr, std::uint32_t mask, std::uint32_t value);
    void clear_stuck_bits() { stuck_.clear(); }

private:
    enum class Phase { Idle, Cycles, Delay, WaitReady, Reads };

    class Regs : public BusDevice {
    public:
        explicit Regs(SimFpgaSM& sm) : sm_(sm) {}
        bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) override;
        bool write(std::uint32_t offset, unsigned width, std::uint32_t value) override;

    private:
        SimFpgaSM& sm_;
    };
    class RamDev : public BusDevice {
    public:
        RamDev(SimFpgaSM& sm, Ram which) : sm_(sm), which_(which) {}
        bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) override;
        bool write(std::uint32_t offset, unsigned width, std::uint32_t value) override;

    private:
        SimFpgaSM& sm_;
        Ram which_;
    };
    struct Stuck {
        hw::BusAddr addr;
        std::uint32_t mask, value;
    };

    static bool plain_register(std::uint32_t window_offset);
    std::uint32_t stored(std::uint32_t window_offset) const;
    std::uint32_t with_stuck(hw::BusAddr addr, std::uint32_t v) const;
    std::vector<std::uint32_t>& ram_vec(Ram which);
    const std::vector<std::uint32_t>& ram_vec(Ram which) const;
    hw::BusAddr ram_base(Ram which) const;
    bool ram_present(Ram which) const;
    std::uint32_t ram_word(Ram which, std::uint32_t word) const;  // stuck bits applied

    std::uint32_t read_status();
    void write_control(std::uint32_t v);
    void reset();
    void start(Kind kind);
    void tick();
    void cycles();
    void wait_ready();
    void reads();
    void finish(bool aborted);
    std::uint16_t unit(unsigned j) const;

    FpgaSockets& sockets_;
    Regs regs_dev_;
    RamDev bram0_dev_, addr_dev_, bram2_dev_;
    SimBus* bus_ = nullptr;

    std::uint32_t regs_[FPGA_SM_SIZE / 4] = {};
    std::vector<std::uint32_t> bram0_, addr_ram_, bram2_;
    std::uint32_t status_ = 0;
    std::uint32_t comp_q_ = 0;
    std::uint32_t biterr_ = 0;
    bool reset_asserted_ = false;

    // The running transfer.
    Phase phase_ = Phase::Idle;
    Kind kind_ = Kind::Program;
    bool second_ = false;
    unsigned units_ = 0;
    unsigned width_ = 8;
    Ram buf_ram_ = Ram::Bram0;
    std::uint32_t buf_word0_ = 0;  // first word of the buffer in its RAM
    std::uint32_t addr_word0_ = 0;
    unsigned addr_cycles_ = 0;
    bool two_byte_read_ = false;
    std::uint8_t sockets_mask_ = 0;
    std::uint8_t waiting_ = 0;
    std::uint8_t timeouts_ = 0;
    std::uint32_t delay_left_ = 0;
    std::uint32_t waited_ = 0;

    std::uint32_t ready_limit_ = 10000;
    std::uint8_t forced_timeouts_ = 0;
    std::uint32_t compare_extra_ = 0;
    unsigned keep_on_reset_ = 0;
    std::vector<Stuck> stuck_;

    CappedLog<Transfer> transfers_;
    std::uint64_t ticks_ = 0;
};

}  // namespace sim
