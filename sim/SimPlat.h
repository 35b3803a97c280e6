// The simulated processor services: the internal-register base (IMMR), the debug port
// captured as text and lines, interrupt masking and busy-wait rounds counted.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "SimMap.h"
#include "plat.h"

namespace sim {

class SimPlat : public plat::Services {
public:
    // Installs itself as the processor services; the destructor restores the previous ones.
    explicit SimPlat(std::uint32_t immr = IMMR_VALUE);
    ~SimPlat() override;
    SimPlat(const SimPlat&) = delete;
    SimPlat& operator=(const SimPlat&) = delete;

    // --- plat::Services ---
    std::uint32_t immr() override { return immr_; }
    void debug_write(const char* text) override;
    void spin(std::uint32_t rounds) override;
    void irq_mask(bool masked) override;

    void set_immr(std::uint32_t v) { immr_ = v; }

    // Debug port. A write may hold several lines or part of one.
    const std::string& text() const { return text_; }              // everything written
    const std::vector<std::string>& lines() const { return lines_; }  // complete lines, no LF
    const std::string& partial() const { return partial_; }         // after the last LF
    bool has_line(const std::string& line) const;
    std::size_t count_line(const std::string& line) const;
    void clear_debug();
    // Copies the debug port to standard error as well (for debugging a test).
    void set_echo(bool on) { echo_ = on; }

    // Interrupt masking: current nesting, deepest nesting, number of maskings, and whether
    // an unmask ever came with nothing masked.
    unsigned irq_depth() const { return irq_depth_; }
    unsigned irq_max_depth() const { return irq_max_depth_; }
    std::uint64_t irq_masks() const { return irq_masks_; }
    bool irq_unbalanced() const { return irq_unbalanced_; }

    // Busy-wait loops: calls and rounds.
    std::uint64_t spin_calls() const { return spin_calls_; }
    std::uint64_t spin_rounds() const { return spin_rounds_; }

private:
    std::uint32_t immr_;
    std::string text_, partial_;
    std::vector<std::string> lines_;
    bool echo_ = false;
    unsigned irq_depth_ = 0, irq_max_depth_ = 0;
    std::uint64_t irq_masks_ = 0;
    bool irq_unbalanced_ = false;
    std::uint64_t spin_calls_ = 0, spin_rounds_ = 0;
    plat::Services* previous_;
};

}  // namespace sim
