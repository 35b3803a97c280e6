// Small stand-ins for the parts around the state machine: devices that record every cycle
// or hold pages, the FPGA's socket view, a timer counter and a debug port.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SimBus.h"
#include "SimInterfaces.h"
#include "SimMap.h"
#include "harness/BusCycle.h"
#include "plat.h"

namespace smtest {

using harness::Cycle;

// A device that records its cycles. It is busy for `program_busy` ready() polls after the
// command 0x10 and for `read_busy` polls after the command 0x00; `stuck` keeps it busy.
// data_out() answers `out` in order (x8: with bits 15-8 high), then all ones.
class RecNand : public sim::NandBus {
public:
    explicit RecNand(unsigned width = 8) : width_(width) {}
    void command(std::uint8_t c) override {
        log.push_back({'C', c});
        if (c == 0x10) busy = program_busy;
        if (c == 0x00) busy = read_busy;
    }
    void address(std::uint8_t a) override { log.push_back({'A', a}); }
    void data_in(std::uint16_t v) override { log.push_back({'I', v}); }
    std::uint16_t data_out() override {
        std::uint16_t v = pos < out.size() ? out[pos++] : 0xFFFF;
        if (width_ == 8) v = static_cast<std::uint16_t>(0xFF00 | (v & 0xFF));
        log.push_back({'O', v});
        return v;
    }
    bool ready() override {
        ++ready_polls;
        if (stuck) return false;
        if (busy > 0) {
            --busy;
            return false;
        }
        return true;
    }
    bool connected() const override { return true; }
    void power(bool) override {}
    unsigned bus_width() const override { return width_; }

    std::vector<Cycle> log;
    std::vector<std::uint16_t> out;
    std::size_t pos = 0;
    unsigned program_busy = 3, read_busy = 2, busy = 0;
    bool stuck = false;
    unsigned ready_polls = 0;

private:
    unsigned width_;
};

// An x8 small-page device over a page store: 0x80, column, three row cycles, data, 0x10
// programs (cells AND-ed); 0x00, column, three row cycles reads from the column on. Busy
// as RecNand.
class PageNand : public sim::NandBus {
public:
    static constexpr unsigned PAGE = 528;
    void command(std::uint8_t c) override {
        if (c == 0x80 || c == 0x00) {
            mode = c;
            naddr = 0;
            row = 0;
            col = 0;
            if (c == 0x80) buf.assign(PAGE, 0xFF);
            if (c == 0x00) busy = read_busy;
        } else if (c == 0x10 && mode == 0x80) {
            std::vector<std::uint8_t>& p = page(row);
            for (unsigned i = 0; i < PAGE; ++i) p[i] &= buf[i];
            ++programs;
            busy = program_busy;
            mode = 0;
        }
    }
    void address(std::uint8_t a) override {
        if (naddr == 0)
            col = a;
        else
            row |= static_cast<std::uint32_t>(a) << (8 * (naddr - 1));
        ++naddr;
    }
    void data_in(std::uint16_t v) override {
        if (mode == 0x80 && col < PAGE) buf[col++] = static_cast<std::uint8_t>(v);
    }
    std::uint16_t data_out() override {
        std::uint8_t v = 0xFF;
        if (col < PAGE) v = page(row)[col++];
        if (flip_row == row && flip_col + 1 == col) v ^= flip_bits;
        return static_cast<std::uint16_t>(0xFF00 | v);
    }
    bool ready() override {
        if (stuck) return false;
        if (busy > 0) {
            --busy;
            return false;
        }
        return true;
    }
    bool connected() const override { return true; }
    void power(bool) override {}
    unsigned bus_width() const override { return 8; }

    std::vector<std::uint8_t>& page(std::uint32_t r) {
        auto it = pages.find(r);
        if (it == pages.end()) it = pages.emplace(r, std::vector<std::uint8_t>(PAGE, 0xFF)).first;
        return it->second;
    }

    std::map<std::uint32_t, std::vector<std::uint8_t>> pages;
    std::vector<std::uint8_t> buf;
    std::uint8_t mode = 0;
    unsigned naddr = 0, col = 0;
    std::uint32_t row = 0;
    unsigned program_busy = 5, read_busy = 3, busy = 0;
    bool stuck = false;
    unsigned programs = 0;
    // A read of byte flip_col of row flip_row comes back with flip_bits inverted.
    std::uint32_t flip_row = 0xFFFFFFFF, flip_col = 0;
    std::uint8_t flip_bits = 0;
};

// The FPGA's socket view: four sockets, each with or without a device, enabled or not.
class FakeSockets : public sim::FpgaSockets {
public:
    sim::NandBus* socket(unsigned d) override { return d < 4 ? dev[d] : nullptr; }
    bool socket_enabled(unsigned d) const override { return d < 4 && enabled[d]; }
    std::uint16_t compare_mask() const override { return mask; }
    unsigned revision() const override { return rev; }

    sim::NandBus* dev[4] = {};
    bool enabled[4] = {true, true, true, true};
    std::uint16_t mask = 0xFF00;
    unsigned rev = 6;
};

// The controller's timer counter at TIMER_ADDR: each read answers the count, then the count
// moves on by `step`.
class FakeTimer : public sim::BusDevice {
public:
    explicit FakeTimer(sim::SimBus& bus) : bus_(bus) {
        bus_.map(sim::TIMER_ADDR, 2, this, "timer");
    }
    ~FakeTimer() override { bus_.unmap(this); }
    bool read(std::uint32_t, unsigned width, std::uint32_t* v) override {
        if (width != 16) return false;
        *v = count;
        count = static_cast<std::uint16_t>(count + step);
        ++reads;
        return true;
    }
    bool write(std::uint32_t, unsigned, std::uint32_t) override { return false; }
    std::uint16_t count = 0;
    std::uint16_t step = 1;
    std::uint64_t reads = 0;

private:
    sim::SimBus& bus_;
};

// The debug port, captured.
class DebugCapture : public plat::Services {
public:
    DebugCapture() : previous_(plat::set_services(this)) {}
    ~DebugCapture() override { plat::set_services(previous_); }
    std::uint32_t immr() override { return sim::IMMR_VALUE; }
    void debug_write(const char* text) override { text_ += text; }
    void spin(std::uint32_t) override {}
    void irq_mask(bool) override {}
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }
    bool contains(const std::string& s) const { return text_.find(s) != std::string::npos; }

private:
    plat::Services* previous_;
    std::string text_;
};

}  // namespace smtest
