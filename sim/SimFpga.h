// The pin-driver FPGA's register file and data ports on the simulated bus, and the software
// NAND cycles they make on the four sockets. The state machine's registers and the RAMs are
// a separate device (SimFpgaSM) that reaches the sockets through this one.
//
// Registers (host index i at FPGA_BASE + 4 i): 0-3 per-socket data, 4 address-pin levels
// (32-bit), 5 socket mode, 6 active DUT mask and read-back DUT (driven by the host, read
// only on the bus), 7 per-socket data select, 8 address-pin enables (32-bit), 9 aux control,
// 12 version word (32-bit, read only), 13-16 per-socket read-back (read only), 21 pin route,
// 26 NAND mode. All others are 16-bit. Every register but 6, 12 and 13-16 reads back what
// was written.
//
// Ports (16-bit):
//   gang port write   one write cycle on every enabled socket: a command while the CLE level
//                     bit is high, an address while the ALE bit is high, else data in. Each
//                     socket receives its own per-socket data register while register 7 is
//                     0xFFFF, else the written value. With the legacy wiring, while the WE
//                     pin A6 is driven as a static address pin (register 8 bit 0x40), the
//                     write only precharges the data bus: no device cycle, the value is what
//                     a floating socket reads back.
//   gang port read    one read cycle on every enabled socket; each socket's word is latched
//                     in its read-back register and compared with the compare value (or, with
//                     register 26 bit 0x8, with its own per-socket data register) under the
//                     compare mask; returns the mismatch flags, bit d = socket d.
//   compare port      a write latches the expected value, a read returns it.
//   compare mask port a write latches the mask (bit 1 = not compared), a read returns it.
//   single port       a read makes a read cycle on every enabled socket and returns the word
//                     of the read-back DUT; a write is a write cycle on that socket only.
// An enabled socket is active (register 6) with its chip enable asserted: with the legacy
// wiring address pin A<d> low (register 4 bit d), otherwise the common chip enable (pin 8)
// driven low through the host. An empty or open socket reads the floating bus value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "SimBus.h"
#include "SimInterfaces.h"
#include "SimMap.h"

namespace sim {

class SimFpga : public FpgaControl, public FpgaSockets {
public:
    // How the NAND control lines are wired to the address pins.
    struct Wiring {
        bool legacy = true;          // CE on A0-A3, CLE A4, ALE A5, WE A6, OE A7
        std::uint32_t cle_mask = 0x10;
        std::uint32_t ale_mask = 0x20;
    };

    // Default: the accelerated FPGA 0xF111, revision 6, legacy wiring.
    explicit SimFpga(std::uint16_t version = 0xF111, std::uint8_t revision = 6);
    ~SimFpga() override;
    SimFpga(const SimFpga&) = delete;
    SimFpga& operator=(const SimFpga&) = delete;

    // Maps the register file [FPGA_BASE, +0x80) and the ports [FPGA_BASE + 0xB0, +0x100).
    // An FPGA without the state machine still has the pin function register at window
    // offset 0xA0, which the pin set-up writes on every kind: `pin_function_register` maps
    // it here as plain storage (with the state machine present, it is that device's).
    void attach(SimBus& bus, bool pin_function_register = false);
    void detach();
    std::uint32_t pin_function() const { return pin_func_; }

    // ---- Configuration
    void set_version(std::uint16_t version, std::uint8_t revision);
    std::uint16_t version() const { return version_; }
    void set_wiring(const Wiring& w) { wiring_ = w; }
    const Wiring& wiring() const { return wiring_; }
    // Puts a device in socket d (null: empty socket).
    void connect(unsigned d, NandBus* device);

    // ---- FpgaControl (the host's side)
    void set_active_mask(std::uint8_t mask) override { active_ = mask & 0xF; }
    std::uint8_t active_mask() const override { return active_; }
    void set_read_dut(unsigned dut) override;
    void set_single_socket_mode(bool on) override;
    void set_common_ce(bool level_high) override { common_ce_high_ = level_high; }

    // ---- FpgaSockets (the state machine's side)
    NandBus* socket(unsigned d) override { return d < 4 ? sockets_[d] : nullptr; }
    bool socket_enabled(unsigned d) const override;
    std::uint16_t compare_mask() const override { return compare_mask_; }
    unsigned revision() const override { return revision_; }

    // ---- Views (no bus access)
    // Stored content of host register index i (as written; stuck bits not applied).
    std::uint32_t reg(unsigned index) const;
    std::uint16_t compare_value() const { return compare_value_; }
    std::uint16_t floating_value() const { return floating_; }
    bool common_ce_high() const { return common_ce_high_; }
    unsigned read_dut() const { return read_dut_; }
    std::uint64_t gang_writes() const { return gang_writes_; }
    std::uint64_t gang_reads() const { return gang_reads_; }
    // Cycles the FPGA could not make (both latches high at once); empty in a sound run.
    const std::vector<std::string>& faults() const { return faults_; }
    void clear_faults() { faults_.clear(); }

    // ---- Faults
    // Bits `mask` of the register or port at bus address `addr` read as `value` whatever
    // was written.
    void set_stuck_bits(hw::BusAddr addr, std::uint32_t mask, std::uint32_t value);
    void clear_stuck_bits() { stuck_.clear(); }

    // Window offsets of the ports.
    static constexpr std::uint32_t GANG = FPGA_GANG_PORT - FPGA_BASE;
    static constexpr std::uint32_t COMPARE = FPGA_COMPARE_PORT - FPGA_BASE;
    static constexpr std::uint32_t COMPARE_MASK = FPGA_COMPARE_MASK_PORT - FPGA_BASE;
    static constexpr std::uint32_t SINGLE = FPGA_SINGLE_PORT - FPGA_BASE;

private:
    // One bus region of the FPGA; offsets are turned back into window offsets.
    class Region : public BusDevice {
    public:
        Region(SimFpga& f, std::uint32_t base) : f_(f), base_(base) {}
        bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) override {
            return f_.read(base_ + offset, width, value);
        }
        bool write(std::uint32_t offset, unsigned width, std::uint32_t value) override {
            return f_.write(base_ + offset, width, value);
        }

    private:
        SimFpga& f_;
        std::uint32_t base_;
    };
    struct Stuck {
        std::uint32_t offset, mask, value;
    };
    enum { NREGS = 27 };

    bool read(std::uint32_t off, unsigned width, std::uint32_t* value);
    bool write(std::uint32_t off, unsigned width, std::uint32_t value);
    static int reg_width(unsigned index);  // 16, 32 or 0 (not decoded)
    std::uint32_t stuck(std::uint32_t off, std::uint32_t v) const;
    bool chip_enabled(unsigned d) const;
    void write_cycle(unsigned d, std::uint16_t value);
    std::uint16_t read_cycle(unsigned d);
    void gang_write(std::uint16_t v);
    std::uint16_t gang_read();
    std::uint16_t single_read();
    void single_write(std::uint16_t v);

    Region regs_dev_, ports_dev_, pin_func_dev_;
    SimBus* bus_ = nullptr;

    std::uint16_t version_;
    std::uint8_t revision_;
    Wiring wiring_;
    NandBus* sockets_[4] = {nullptr, nullptr, nullptr, nullptr};

    std::uint32_t regs_[NREGS] = {};
    std::uint8_t active_ = 0xF;
    unsigned read_dut_ = 1;
    bool common_ce_high_ = true;
    std::uint16_t compare_value_ = 0;
    std::uint16_t compare_mask_ = 0;
    std::uint16_t floating_ = 0xFFFF;
    std::uint32_t pin_func_ = 0;
    std::uint64_t gang_writes_ = 0, gang_reads_ = 0;
    std::vector<Stuck> stuck_;
    std::vector<std::string> faults_;
};

}  // namespace sim
