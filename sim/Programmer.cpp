#include "Programmer.h"

#include <utility>

namespace sim {

bool ProgrammerConfig::state_machine_present() const {
    switch (state_machine) {
    case StateMachine::Present: return true;
    case StateMachine::Absent: return false;
    case StateMachine::Auto: break;
    }
    return (fpga_version == 0xF110 || fpga_version == 0xF111) && fpga_revision >= 3;
}

Programmer::Programmer(const ProgrammerConfig& config)
    : config_(config),
      controller_(bus_, config.fpga_chip_select, config.wait_states),
      fpga_(config.fpga_version, config.fpga_revision),
      sm_(fpga_),
      sm_present_(config.state_machine_present()) {
    if (config_.user_blocks == 0) config_.user_blocks = config_.geometry.blocks;
    // Without the state machine the pin function register still answers as plain storage.
    fpga_.attach(bus_, !sm_present_);
    if (sm_present_) sm_.attach(bus_);
    for (unsigned d = 0; d < 4; ++d) {
        if (config_.sockets[d]) nands_[d].reset(new SimNand(config_.geometry, config_.timing));
        fpga_.connect(d, nands_[d].get());
        host_.set_socket_present(d, config_.sockets[d]);
    }
    host_.set_window(config_.window_blocks, block_bytes());
    host_.attach_power(this);
    host_.attach_fpga(&fpga_);
}

Programmer::~Programmer() {
    host_.attach_fpga(nullptr);
    host_.attach_power(nullptr);
    for (unsigned d = 0; d < 4; ++d) fpga_.connect(d, nullptr);
}

std::uint8_t Programmer::present_mask() const {
    std::uint8_t m = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (nands_[d]) m = static_cast<std::uint8_t>(m | (1u << d));
    return m;
}

std::uint32_t Programmer::block_bytes() const {
    return config_.geometry.pages_per_block * config_.geometry.page_bytes();
}

std::uint32_t Programmer::user_area_bytes() const { return config_.user_blocks * block_bytes(); }

void Programmer::set_image(const std::vector<std::uint8_t>& data) {
    host_.set_image(data, user_area_bytes());
}

void Programmer::set_image(std::vector<std::uint8_t>&& data) {
    host_.set_image(std::move(data), user_area_bytes());
}

void Programmer::supply(unsigned which, std::uint16_t level) {
    if (which < 1 || which > 3) return;
    levels_[which - 1] = level;
    bool on = supply_level(config_.device_supply) != 0;
    if (on == powered_) return;
    powered_ = on;
    for (auto& n : nands_)
        if (n) n->power(on);
}

}  // namespace sim
