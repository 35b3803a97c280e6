// An OTP area in front of a simulated NAND device: after the entry command pair the next
// read (0x00) or program (0x80) with its address reaches the OTP area instead of the main
// array; a program ends with its exit command, which programs the OTP page (bits AND-ed, as
// a NAND page). The area needs no busy time. Everything else goes to the device.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "SimNand.h"

namespace opstest {

class OtpNand : public sim::NandBus {
public:
    OtpNand(sim::SimNand* inner, std::uint8_t entry1, std::uint8_t entry2, std::uint8_t progExit);

    void command(std::uint8_t cmd) override;
    void address(std::uint8_t addr) override;
    void data_in(std::uint16_t value) override;
    std::uint16_t data_out() override;
    bool ready() override;
    bool connected() const override { return inner_->connected(); }
    void power(bool on) override { inner_->power(on); }
    unsigned bus_width() const override { return inner_->bus_width(); }

    // The OTP page of row address `row` (block x pages per block + page), all 0xFF when
    // never programmed.
    std::vector<std::uint8_t> page(std::uint32_t row) const;
    void set_byte(std::uint32_t row, std::uint32_t offset, std::uint8_t v);
    unsigned programs() const { return programs_; }
    unsigned entries() const { return entries_; }

private:
    enum class Mode { Off, Entered, ReadAddr, ReadOut, ProgAddr, ProgData };
    std::vector<std::uint8_t>& store(std::uint32_t row);

    sim::SimNand* inner_;
    std::uint8_t entry1_, entry2_, progExit_;
    bool first_seen_ = false;
    Mode mode_ = Mode::Off;
    std::vector<std::uint8_t> addr_;
    std::uint32_t row_ = 0, col_ = 0;
    std::vector<std::uint8_t> reg_;
    std::map<std::uint32_t, std::vector<std::uint8_t>> pages_;
    unsigned programs_ = 0, entries_ = 0;
};

}  // namespace opstest
