// One simulated programmer: the bus with the controller's registers, the pin-driver FPGA
// (with its state machine on the accelerated kind), four sockets that may each hold a NAND
// device, the host, the OS and the processor services. Constructing it installs its bus, OS
// and processor services as the platform's; only one programmer exists at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "SimBus.h"
#include "SimController.h"
#include "SimFpga.h"
#include "SimFpgaSM.h"
#include "SimHost.h"
#include "SimInterfaces.h"
#include "SimNand.h"
#include "SimOS.h"
#include "SimPlat.h"

namespace sim {

struct ProgrammerConfig {
    // FPGA kind: 0xF111 / 0xF110 accelerated, 0xF019 x16 TSOP, 8 and up (bits 12-15 zero)
    // standard.
    std::uint16_t fpga_version = 0xF111;
    std::uint8_t fpga_revision = 6;
    // Whether the state machine and its RAMs are on the bus. Auto: on the accelerated kind
    // (0xF110 or 0xF111) of revision 3 and up.
    enum class StateMachine { Auto, Present, Absent } state_machine = StateMachine::Auto;
    // Which sockets hold a device, by socket index d (DUT d + 1).
    bool sockets[4] = {true, true, true, true};
    NandGeometry geometry = NandGeometry::this_build();
    NandTiming timing = NandTiming();
    // The supply that powers the devices (1..3).
    unsigned device_supply = 1;
    SimController::FpgaChipSelect fpga_chip_select = SimController::FPGA_ON_CS3;
    unsigned wait_states = 2;
    // Host image buffer: the device's user area, in blocks (0: every block of the device).
    std::uint32_t user_blocks = 0;
    // Host window for ImageWindowSet / ImageWindowGet, in blocks.
    std::uint32_t window_blocks = 256;

    bool state_machine_present() const;
};

class Programmer : public PowerControl {
public:
    explicit Programmer(const ProgrammerConfig& config = ProgrammerConfig());
    ~Programmer() override;
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    const ProgrammerConfig& config() const { return config_; }

    SimOS& os() { return os_; }
    SimPlat& plat() { return plat_; }
    SimBus& bus() { return bus_; }
    SimController& controller() { return controller_; }
    SimFpga& fpga() { return fpga_; }
    // Null when the FPGA kind has no state machine.
    SimFpgaSM* sm() { return sm_present_ ? &sm_ : nullptr; }
    SimHost& host() { return host_; }
    // Socket index d (0..3); null for an empty socket.
    SimNand* nand(unsigned d) { return d < 4 ? nands_[d].get() : nullptr; }
    std::uint8_t present_mask() const;

    // The host's image: `data` first, 0xFF up to the end of the user area. The host holds no
    // image buffer until this is called.
    void set_image(const std::vector<std::uint8_t>& data);
    // The same taking `data`'s storage (reserve the user area's bytes in it to avoid a copy).
    void set_image(std::vector<std::uint8_t>&& data);
    std::uint32_t block_bytes() const;
    std::uint32_t user_area_bytes() const;

    // ---- PowerControl: the host's supplies. The devices are powered while the device
    // supply is on.
    void supply(unsigned which, std::uint16_t level) override;
    std::uint16_t supply_level(unsigned which) const {
        return which >= 1 && which <= 3 ? levels_[which - 1] : 0;
    }
    bool devices_powered() const { return powered_; }

private:
    ProgrammerConfig config_;
    SimOS os_;
    SimPlat plat_;
    SimBus bus_;
    SimController controller_;
    SimFpga fpga_;
    SimFpgaSM sm_;
    bool sm_present_;
    std::unique_ptr<SimNand> nands_[4];
    SimHost host_;
    std::uint16_t levels_[3] = {0, 0, 0};
    bool powered_ = false;
};

}  // namespace sim
