// The simulated programmer's memory map. These addresses are what the simulated host hands
// to the module; the module never knows them otherwise.
#pragma once
#include <cstdint>

namespace sim {

// Controller internal register block (the processor's IMMR upper half).
constexpr std::uint32_t IMMR_VALUE = 0xFA200000u;
constexpr std::uint32_t CTRL_BASE = 0xFA200000u;
constexpr std::uint32_t CTRL_SIZE = 0x1000u;
// Memory controller: chip select n has its base register at CTRL_BASE + 0x100 + 8n and its
// option register at CTRL_BASE + 0x104 + 8n (32-bit).
constexpr std::uint32_t CTRL_BR0 = 0x100u;
constexpr std::uint32_t CTRL_OR0 = 0x104u;
// Free-running 16-bit timer counter (16-bit access).
constexpr std::uint32_t CTRL_TIMER = 0x99Cu;
constexpr std::uint32_t TIMER_ADDR = CTRL_BASE + CTRL_TIMER;

// Pin-driver FPGA window.
constexpr std::uint32_t FPGA_BASE = 0xFA400000u;
// Host register index i (RegisterAddrGet) lives at FPGA_BASE + 4 * i, i = 0..26.
constexpr std::uint32_t fpga_reg_addr(unsigned index) { return FPGA_BASE + 4u * index; }
// Ports (16-bit).
constexpr std::uint32_t FPGA_GANG_PORT = FPGA_BASE + 0xB0u;
constexpr std::uint32_t FPGA_COMPARE_PORT = FPGA_BASE + 0xB4u;
constexpr std::uint32_t FPGA_COMPARE_MASK_PORT = FPGA_BASE + 0xB8u;
constexpr std::uint32_t FPGA_SINGLE_PORT = FPGA_BASE + 0xBCu;
constexpr std::uint32_t FPGA_ALG_BASE = FPGA_BASE + 0xC0u;  // handed out, never read
// Register file of the FPGA model: [FPGA_BASE, FPGA_BASE + 0x80) and [+0xB0, +0x100).
// State machine registers (32-bit) [FPGA_BASE + 0x80, FPGA_BASE + 0xB0).
constexpr std::uint32_t FPGA_SM_BASE = FPGA_BASE + 0x80u;
constexpr std::uint32_t FPGA_SM_SIZE = 0x30u;
// RAMs (32-bit words).
constexpr std::uint32_t FPGA_BRAM0 = FPGA_BASE + 0x10000u;  // 2048 words
constexpr std::uint32_t FPGA_ADDR_RAM = FPGA_BASE + 0x12000u;  // 16 words
constexpr std::uint32_t FPGA_BRAM2 = FPGA_BASE + 0x14000u;  // 2048 words, revision 4 and up
constexpr std::uint32_t FPGA_BRAM_WORDS = 2048u;
constexpr std::uint32_t FPGA_ADDR_RAM_WORDS = 16u;

}  // namespace sim
