/*
 * Routes each bus cycle by one mode, either to the wrapped device or to a sparse map of pages. The
 * two entry commands leave Off, 0x00 or 0x80 then picks reading or programming, and the fourth
 * address byte opens the data phase. Program data collects in a register and reaches the stored
 * page only with the exit command.
 */
#include "OtpNand.h"

namespace opstest {

namespace {
const std::uint32_t kPageBytes = 528;
const unsigned kAddrCycles = 4;  // column and three row bytes (this build's device)
}  // namespace

OtpNand::OtpNand(sim::SimNand* inner, std::uint8_t entry1, std::uint8_t entry2,
                 std::uint8_t progExit)
    : inner_(inner), entry1_(entry1), entry2_(entry2), progExit_(progExit) {}

// Creates the erased page on first use, whereas page() returns a blank copy and leaves the map
// unchanged.
std::vector<std::uint8_t>& OtpNand::store(std::uint32_t row) {
    auto it = pages_.find(row);
    if (it == pages_.end()) it = pages_.emplace(row, std::vector<std::uint8_t>(kPageBytes, 0xFF)).first;
    return it->second;
}

std::vector<std::uint8_t> OtpNand::page(std::uint32_t row) const {
    auto it = pages_.find(row);
    return it == pages_.end() ? std::vector<std::uint8_t>(kPageBytes, 0xFF) : it->second;
}

void OtpNand::set_byte(std::uint32_t row, std::uint32_t offset, std::uint8_t v) {
    // Overwrites the byte, so unlike a program it can also turn 0 bits back to 1.
    if (offset < kPageBytes) store(row)[offset] = v;
}

void OtpNand::command(std::uint8_t cmd) {
    if (mode_ == Mode::Off) {
        if (cmd == entry1_) {
            first_seen_ = true;
            return;
        }
        if (cmd == entry2_ && first_seen_) {
            first_seen_ = false;
            mode_ = Mode::Entered;
            ++entries_;
            return;
        }
        // Another command between the two entry bytes breaks the pair.
        first_seen_ = false;
        inner_->command(cmd);
        return;
    }
    if (mode_ == Mode::Entered && (cmd == 0x00 || cmd == 0x80)) {
        mode_ = cmd == 0x00 ? Mode::ReadAddr : Mode::ProgAddr;
        addr_.clear();
        return;
    }
    if (mode_ == Mode::ProgData && cmd == progExit_) {
        std::vector<std::uint8_t>& p = store(row_);
        // Bits can only go from 1 to 0: stored 0xF0 with loaded 0x3C leaves 0x30.
        for (std::uint32_t i = 0; i < kPageBytes; ++i) p[i] = static_cast<std::uint8_t>(p[i] & reg_[i]);
        ++programs_;
        mode_ = Mode::Off;
        return;
    }
    // Any other command leaves the OTP area.
    mode_ = Mode::Off;
    inner_->command(cmd);
}

void OtpNand::address(std::uint8_t a) {
    if (mode_ != Mode::ReadAddr && mode_ != Mode::ProgAddr) {
        inner_->address(a);
        return;
    }
    addr_.push_back(a);
    if (addr_.size() < kAddrCycles) return;
    col_ = addr_[0];
    // Low byte first: row bytes 0xA3, 0x01, 0x00 give 0x01A3, row 419.
    row_ = static_cast<std::uint32_t>(addr_[1]) | static_cast<std::uint32_t>(addr_[2]) << 8 |
           static_cast<std::uint32_t>(addr_[3]) << 16;
    if (mode_ == Mode::ReadAddr) {
        mode_ = Mode::ReadOut;
    } else {
        mode_ = Mode::ProgData;
        // Bytes not loaded stay 0xFF, which the AND leaves unchanged in the page.
        reg_.assign(kPageBytes, 0xFF);
    }
}

void OtpNand::data_in(std::uint16_t value) {
    if (mode_ != Mode::ProgData) {
        if (mode_ == Mode::Off) inner_->data_in(value);
        return;
    }
    if (col_ < kPageBytes) reg_[col_] = static_cast<std::uint8_t>(value);
    ++col_;
}

std::uint16_t OtpNand::data_out() {
    if (mode_ == Mode::Off) return inner_->data_out();
    if (mode_ != Mode::ReadOut) return 0xFFFF;
    const std::vector<std::uint8_t> p = page(row_);
    const std::uint8_t b = col_ < kPageBytes ? p[col_] : 0xFF;
    ++col_;
    // Data sits in the low byte; the upper one reads 0xFF.
    return static_cast<std::uint16_t>(0xFF00 | b);
}

bool OtpNand::ready() { return mode_ == Mode::Off ? inner_->ready() : true; }

}  // namespace opstest
