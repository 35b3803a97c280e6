// Two dies per socket for the tests: a device made of two simulated NAND dies with their own
// IDs and cells, and a host in front of the simulated host that turns the second die's chip
// enable pin into a die selection (the simulated programmer has one chip enable per socket).
#pragma once
#include <memory>

#include "FlashProgAPI.h"
#include "ForwardingHost.h"
#include "SimHost.h"
#include "SimNand.h"

namespace simdev {

class TwoDieNand : public sim::NandBus {
public:
    TwoDieNand(const sim::NandGeometry& g0, const sim::NandGeometry& g1)
        : die_{sim::SimNand(g0), sim::SimNand(g1)} {}
    void command(std::uint8_t cmd) override { die_[sel_].command(cmd); }
    void address(std::uint8_t a) override { die_[sel_].address(a); }
    void data_in(std::uint16_t v) override { die_[sel_].data_in(v); }
    std::uint16_t data_out() override { return die_[sel_].data_out(); }
    bool ready() override { return die_[sel_].ready(); }
    bool connected() const override { return true; }
    void power(bool on) override {
        die_[0].power(on);
        die_[1].power(on);
    }
    unsigned bus_width() const override { return die_[0].bus_width(); }
    sim::SimNand& die(unsigned i) { return die_[i & 1]; }
    void select(unsigned i) { sel_ = i & 1; }
    unsigned selected() const { return sel_; }

private:
    sim::SimNand die_[2];
    unsigned sel_ = 0;
};

// Forwards every call to the simulated host. The chip enable of die 1 (`die1_ce`) drives the
// sockets' common chip enable (pin 8) and selects die 1; pin 8 selects die 0.
class DieSelectHost : public sim::ForwardingHost {
public:
    DieSelectHost(sim::SimHost& h, u32 die1_ce) : sim::ForwardingHost(h), die1_ce_(die1_ce) {}
    void attach(unsigned d, TwoDieNand* n) { dies_[d] = n; }

    void PinSet(u32 pin, u32 level, u32 arg3, u32 arg4) override {
        if (pin == die1_ce_ || pin == 8) {
            if (level == 0)
                for (TwoDieNand* n : dies_)
                    if (n) n->select(pin == 8 ? 0 : 1);
            target().PinSet(8, level, arg3, arg4);
            return;
        }
        target().PinSet(pin, level, arg3, arg4);
    }

private:
    u32 die1_ce_;
    TwoDieNand* dies_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace simdev
