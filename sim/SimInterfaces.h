// Contracts between the parts of the simulated programmer, so that each part can be built
// and tested on its own: the host drives the FPGA's socket registers and the supplies, the
// FPGA drives the NAND devices, the state machine reaches the sockets through the FPGA.
#pragma once
#include <cstdint>

namespace sim {

// One NAND device as the pin-driver FPGA sees it through a socket. Every call is one bus
// cycle of the device; each cycle and each ready() query advances the device's clock by one
// tick, so busy times are counted in polls, deterministically.
class NandBus {
public:
    virtual ~NandBus() {}
    virtual void command(std::uint8_t cmd) = 0;      // CLE write cycle
    virtual void address(std::uint8_t addr) = 0;     // ALE write cycle
    virtual void data_in(std::uint16_t value) = 0;   // data write cycle (x8: low byte)
    virtual std::uint16_t data_out() = 0;            // read cycle (x8: bits 15-8 as 0xFF)
    virtual bool ready() = 0;                        // ready/busy line
    virtual bool connected() const = 0;              // false: the socket's lines float
    virtual void power(bool on) = 0;
    virtual unsigned bus_width() const = 0;          // 8 or 16
};

// The FPGA's socket registers as the host drives them.
class FpgaControl {
public:
    virtual ~FpgaControl() {}
    // Register 6 bits 15-12: active DUT mask, bit d = socket index d.
    virtual void set_active_mask(std::uint8_t mask) = 0;
    virtual std::uint8_t active_mask() const = 0;
    // Register 6 bits 9-8: read-back DUT (1..4).
    virtual void set_read_dut(unsigned dut) = 0;
    // Register 5 bit 0x200: single-socket mode.
    virtual void set_single_socket_mode(bool on) = 0;
    // Common chip enable driven through the host's PinSet(8, level).
    virtual void set_common_ce(bool level_high) = 0;
};

// What the state machine needs of the FPGA around it.
class FpgaSockets {
public:
    virtual ~FpgaSockets() {}
    virtual NandBus* socket(unsigned d) = 0;          // null: empty socket
    virtual bool socket_enabled(unsigned d) const = 0;  // active and chip enable asserted
    virtual std::uint16_t compare_mask() const = 0;   // bits set are not compared
    virtual unsigned revision() const = 0;
};

// Device supplies as the host switches them.
class PowerControl {
public:
    virtual ~PowerControl() {}
    virtual void supply(unsigned which, std::uint16_t level) = 0;  // which = 1..3; 0 = off
};

}  // namespace sim
