// The controller's internal register block as the module sees it: the memory controller's
// chip-select base and option registers (32-bit) and the free-running 16-bit timer counter.
// Mapped on the bus at CTRL_BASE, CTRL_SIZE bytes; every other offset is a bus fault.
#pragma once
#include <cstdint>

#include "SimBus.h"
#include "SimMap.h"

namespace sim {

class SimController : public BusDevice {
public:
    // Which chip select maps the FPGA window (base field FPGA_BASE).
    enum FpgaChipSelect { FPGA_ON_CS3, FPGA_ON_CS0, FPGA_UNMAPPED };
    static constexpr unsigned NUM_CS = 8;
    // Base register of a chip select that maps the FPGA: the window base, 16-bit port, valid.
    static constexpr std::uint32_t FPGA_BR = FPGA_BASE | 0x801u;
    // Base register of the boot flash (chip select 0 unless the FPGA is there).
    static constexpr std::uint32_t FLASH_BR = 0xFE000801u;
    // Base register of chip select 3 when the FPGA is on chip select 0.
    static constexpr std::uint32_t OTHER_BR = 0xFA600801u;
    // Option register bits other than the cycle-length field (bits 4-7).
    static constexpr std::uint32_t OR_FIXED = 0xFFFF0106u;
    static constexpr std::uint32_t OR_SCY_MASK = 0xF0u;

    // Maps itself on the bus at CTRL_BASE; the destructor unmaps it.
    explicit SimController(SimBus& bus, FpgaChipSelect where = FPGA_ON_CS3,
                           unsigned wait_states = 2);
    ~SimController() override;
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) override;
    bool write(std::uint32_t offset, unsigned width, std::uint32_t value) override;

    // Sets the chip selects up afresh: the FPGA on chip select 3, on 0 or on neither, with
    // the given wait states in the FPGA chip select's cycle-length field.
    void configure(FpgaChipSelect where, unsigned wait_states);

    std::uint32_t base_reg(unsigned cs) const { return br_[cs % NUM_CS]; }
    std::uint32_t option_reg(unsigned cs) const { return or_[cs % NUM_CS]; }
    void set_base_reg(unsigned cs, std::uint32_t v) { br_[cs % NUM_CS] = v; }
    void set_option_reg(unsigned cs, std::uint32_t v) { or_[cs % NUM_CS] = v; }
    // Cycle-length field (bits 4-7) of a chip select's option register.
    unsigned wait_states(unsigned cs) const { return (or_[cs % NUM_CS] >> 4) & 0xFu; }
    // Bus writes to a chip select's option register.
    unsigned option_writes(unsigned cs) const { return or_writes_[cs % NUM_CS]; }

    // Timer counter: each 16-bit read returns the count and then advances it by one.
    std::uint16_t timer() const { return timer_; }
    void set_timer(std::uint16_t v) { timer_ = v; }
    std::uint64_t timer_reads() const { return timer_reads_; }

private:
    SimBus& bus_;
    std::uint32_t br_[NUM_CS];
    std::uint32_t or_[NUM_CS];
    unsigned or_writes_[NUM_CS];
    std::uint16_t timer_ = 0;
    std::uint64_t timer_reads_ = 0;
};

}  // namespace sim
