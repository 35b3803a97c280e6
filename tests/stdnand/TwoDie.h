// Two dies per socket for the tests: a device made of two simulated NAND dies with their own
// IDs and cells, and a host in front of the simulated host that turns the second die's chip
// enable pin into a die selection (the simulated programmer has one chip enable per socket).
#pragma once
#include <memory>

#include "FlashProgAPI.h"
#include "SimHost.h"
#include "SimNand.h"

namespace sntest {

// Puts two dies behind one bus connection. Bus cycles go only to the die chosen by sel_, so the
// other one sees no commands and keeps its state until it is selected again.
class TwoDieNand : public sim::NandBus {
public:
    TwoDieNand(const sim::NandGeometry& g0, const sim::NandGeometry& g1)
        : die_{sim::SimNand(g0), sim::SimNand(g1)} {}
    void command(std::uint8_t cmd) override { die_[sel_].command(cmd); }
    void address(std::uint8_t a) override { die_[sel_].address(a); }
    void data_in(std::uint16_t v) override { die_[sel_].data_in(v); }
    std::uint16_t data_out() override { return die_[sel_].data_out(); }
    // Tells only about the selected die; a busy die that is not selected goes unnoticed.
    bool ready() override { return die_[sel_].ready(); }
    bool connected() const override { return true; }
    // The supply is common, so both dies follow it whatever the selection, and sel_ survives a
    // power cycle.
    void power(bool on) override {
        die_[0].power(on);
        die_[1].power(on);
    }
    // Die 0 answers for both, so the two geometries need the same bus width.
    unsigned bus_width() const override { return die_[0].bus_width(); }
    // Reaches a die's cells and marks directly, without changing the selection the bus sees. Only
    // the lowest bit of the index counts: 2 gives die 0 again.
    sim::SimNand& die(unsigned i) { return die_[i & 1]; }
    void select(unsigned i) { sel_ = i & 1; }
    unsigned selected() const { return sel_; }

private:
    sim::SimNand die_[2];
    unsigned sel_ = 0;
};

// Forwards every call to the simulated host. The chip enable of die 1 (`die1_ce`) drives the
// sockets' common chip enable (pin 8) and selects die 1; pin 8 selects die 0.
class DieSelectHost : public FlashProgAPI {
public:
    // The host is held by reference and has to outlive this object. die1_ce must not be 8, as pin
    // 8 selects die 0 and die 1 could then not be reached.
    DieSelectHost(sim::SimHost& h, u32 die1_ce) : h_(h), die1_ce_(die1_ce) {}
    // d is the socket index, 0 to 3. The device stays the caller's and must live as long as it is
    // attached; a null pointer leaves the socket out of the die selection.
    void attach(unsigned d, TwoDieNand* n) { dies_[d] = n; }

    void PinSet(u32 pin, u32 level, u32 arg3, u32 arg4) override {
        // Both chip enables end up as the one level of pin 8, so raising either pin disables the
        // common enable even if the other was left low. With die1_ce 20, PinSet(20, 0, ...)
        // selects die 1 on the attached devices and is forwarded as PinSet(8, 0, ...).
        if (pin == die1_ce_ || pin == 8) {
            // The enable is active low: only a falling level selects, and a rising one keeps the
            // last die. The selection comes before the forwarded call, so the right die is already
            // on the bus when the enable goes low.
            if (level == 0)
                for (TwoDieNand* n : dies_)
                    if (n) n->select(pin == 8 ? 0 : 1);
            h_.PinSet(8, level, arg3, arg4);
            return;
        }
        h_.PinSet(pin, level, arg3, arg4);
    }
    // From here on calls pass through unchanged, so errors, allocations and reports are recorded
    // in the simulated host, where the tests look for them.
    void Supply1Set(u16 level, bool settle) override { h_.Supply1Set(level, settle); }
    void Supply2Set(u16 level, bool settle) override { h_.Supply2Set(level, settle); }
    void Supply3Set(u16 level, bool settle) override { h_.Supply3Set(level, settle); }
    int SysEvtChk() override { return h_.SysEvtChk(); }
    // Not translated like PinSet: a mode set for die1_ce reaches that pin itself, not pin 8.
    void PinModeSet(u32 pin, u32 mode, bool flag) override { h_.PinModeSet(pin, mode, flag); }
    void DelayUs(u32 us) override { h_.DelayUs(us); }
    void DelayMs(u32 ms) override { h_.DelayMs(ms); }
    u32 AlgBaseAddrGet() override { return h_.AlgBaseAddrGet(); }
    u32 GangSktBaseAddrGet() override { return h_.GangSktBaseAddrGet(); }
    u32 CompareBaseAddrGet() override { return h_.CompareBaseAddrGet(); }
    u32 AuxBaseAddrGet() override { return h_.AuxBaseAddrGet(); }
    const char* SysInfoGet(u32 item) override { return h_.SysInfoGet(item); }
    int OptionGet(int option) override { return h_.OptionGet(option); }
    u32 SingleSktBaseAddrGet() override { return h_.SingleSktBaseAddrGet(); }
    void PinDriverInit(u32 arg) override { h_.PinDriverInit(arg); }
    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address, u16 data) override { return h_.MisCompare(op, socket_mask, address, data); }
    bool BlockSelectGet(BLOCK_SELECT_E kind, u32 block) override { return h_.BlockSelectGet(kind, block); }
    void BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool selected) override { h_.BlockSelectSet(kind, block, selected); }
    void AccessTimingSet(int timing) override { h_.AccessTimingSet(timing); }
    void* MemAlloc(u32 bytes) override { return h_.MemAlloc(bytes); }
    void MemFree(void* block) override { h_.MemFree(block); }
    bool ParamValueGet(const char* name, u32* value) override { return h_.ParamValueGet(name, value); }
    bool ParamStringGet(const char* name, char** text) override { return h_.ParamStringGet(name, text); }
    void EventLogWrite(const char* text) override { h_.EventLogWrite(text); }
    // The answer is likewise for die1_ce itself, whatever the state of pin 8.
    bool PinAvailable(u32 pin) override { return h_.PinAvailable(pin); }
    void ErrorRaise(u32 code, u16 line, const char* file, const char* text) override { h_.ErrorRaise(code, line, file, text); }
    void SocketStateSet(u32 state, u32 socket) override { h_.SocketStateSet(state, socket); }
    u32* CurrentOpGet() override { return h_.CurrentOpGet(); }
    u32 SocketStateGet(u32 socket) override { return h_.SocketStateGet(socket); }
    void ScratchBufGet(u8** buf) override { h_.ScratchBufGet(buf); }
    u32 ImageRead(u32 offset, u8** dest, u32 length) override { return h_.ImageRead(offset, dest, length); }
    void ImageWindowSet(u32 block) override { h_.ImageWindowSet(block); }
    void ImageWindowGet(ImagePageInfo* info) override { h_.ImageWindowGet(info); }
    u32 RegisterAddrGet(HW_REG_E reg) override { return h_.RegisterAddrGet(reg); }
    bool BBScanGate(bool after) override { return h_.BBScanGate(after); }
    void PinDriversEnable(bool enable) override { h_.PinDriversEnable(enable); }
    void BlockSelectCommit() override { h_.BlockSelectCommit(); }
private:
    sim::SimHost& h_;
    u32 die1_ce_;
    // Indexed by socket; a null entry is a socket without a two-die device, which PinSet skips.
    TwoDieNand* dies_[4] = {nullptr, nullptr, nullptr, nullptr};
};

}  // namespace sntest
