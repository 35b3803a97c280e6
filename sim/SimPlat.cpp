#include "SimPlat.h"

#include <algorithm>
#include <cstdio>

namespace sim {

SimPlat::SimPlat(std::uint32_t immr) : immr_(immr), previous_(plat::set_services(this)) {}

SimPlat::~SimPlat() { plat::set_services(previous_); }

void SimPlat::debug_write(const char* text) {
    if (!text) return;
    if (echo_) std::fputs(text, stderr);
    text_ += text;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            lines_.push_back(partial_);
            partial_.clear();
        } else {
            partial_ += *p;
        }
    }
}

bool SimPlat::has_line(const std::string& line) const { return count_line(line) != 0; }

std::size_t SimPlat::count_line(const std::string& line) const {
    return static_cast<std::size_t>(std::count(lines_.begin(), lines_.end(), line));
}

void SimPlat::clear_debug() {
    text_.clear();
    partial_.clear();
    lines_.clear();
}

void SimPlat::spin(std::uint32_t rounds) {
    ++spin_calls_;
    spin_rounds_ += rounds;
}

void SimPlat::irq_mask(bool masked) {
    if (masked) {
        ++irq_masks_;
        ++irq_depth_;
        irq_max_depth_ = std::max(irq_max_depth_, irq_depth_);
    } else if (irq_depth_ == 0) {
        irq_unbalanced_ = true;
    } else {
        --irq_depth_;
    }
}

}  // namespace sim
