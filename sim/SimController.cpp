/*
 * Answers bus accesses to the chip-select register pairs and the timer by offset and width; a
 * false return becomes a fault in SimBus. The constructor fills the registers through configure
 * before it maps the block, so the bus never sees them unset. Bus writes land in the same arrays
 * that configure resets.
 */
#include "SimController.h"

namespace sim {

SimController::SimController(SimBus& bus, FpgaChipSelect where, unsigned wait_states)
    : bus_(bus) {
    configure(where, wait_states);
    bus_.map(CTRL_BASE, CTRL_SIZE, this, "controller");
}

SimController::~SimController() { bus_.unmap(this); }

void SimController::configure(FpgaChipSelect where, unsigned wait_states) {
    for (unsigned i = 0; i < NUM_CS; ++i) {
        br_[i] = 0;
        or_[i] = 0;
        or_writes_[i] = 0;
    }
    // Only the low four bits of the wait states are used: 2 gives 0xFFFF0126, and so does 18.
    const std::uint32_t fpga_or = OR_FIXED | ((wait_states & 0xFu) << 4);
    const std::uint32_t other_or = OR_FIXED | (0xFu << 4);
    switch (where) {
    case FPGA_ON_CS3:
        br_[0] = FLASH_BR;
        or_[0] = other_or;
        br_[3] = FPGA_BR;
        or_[3] = fpga_or;
        break;
    case FPGA_ON_CS0:
        br_[0] = FPGA_BR;
        or_[0] = fpga_or;
        br_[3] = OTHER_BR;
        or_[3] = other_or;
        break;
    case FPGA_UNMAPPED:
        br_[0] = FLASH_BR;
        or_[0] = other_or;
        break;
    }
}

bool SimController::read(std::uint32_t offset, unsigned width, std::uint32_t* value) {
    if (offset == CTRL_TIMER) {
        if (width != 16) return false;
        *value = timer_;
        // Each read advances the count, so a polling loop makes time pass; after 0xFFFF it wraps
        // to 0.
        timer_ = static_cast<std::uint16_t>(timer_ + 1);
        ++timer_reads_;
        return true;
    }
    if (width != 32 || offset < CTRL_BR0 || offset >= CTRL_BR0 + 8 * NUM_CS) return false;
    // Each chip select takes 8 bytes, base register first: CTRL_BR0 + 0x1C gives cs 3 and
    // remainder 4, its option register.
    const unsigned cs = (offset - CTRL_BR0) / 8;
    *value = ((offset - CTRL_BR0) % 8 == 0) ? br_[cs] : or_[cs];
    return true;
}

bool SimController::write(std::uint32_t offset, unsigned width, std::uint32_t value) {
    if (width != 32 || offset < CTRL_BR0 || offset >= CTRL_BR0 + 8 * NUM_CS) return false;
    const unsigned cs = (offset - CTRL_BR0) / 8;
    if ((offset - CTRL_BR0) % 8 == 0) {
        br_[cs] = value;
    } else {
        or_[cs] = value;
        ++or_writes_[cs];
    }
    return true;
}

}  // namespace sim
