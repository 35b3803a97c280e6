// A host API object that passes every call on, unchanged, to another one. Wrappers that
// watch or alter a few calls of the host (a progress display, a test's die selection) derive
// from it and override only those.
#pragma once
#include "FlashProgAPI.h"

namespace sim {

class ForwardingHost : public FlashProgAPI {
public:
    explicit ForwardingHost(FlashProgAPI& target) : t_(target) {}

    void Supply1Set(u16 level, bool settle) override { t_.Supply1Set(level, settle); }
    void Supply2Set(u16 level, bool settle) override { t_.Supply2Set(level, settle); }
    void Supply3Set(u16 level, bool settle) override { t_.Supply3Set(level, settle); }
    void PinSet(u32 pin, u32 level, u32 a3, u32 a4) override { t_.PinSet(pin, level, a3, a4); }
    int SysEvtChk() override { return t_.SysEvtChk(); }
    void PinModeSet(u32 pin, u32 mode, bool flag) override { t_.PinModeSet(pin, mode, flag); }
    void DelayUs(u32 us) override { t_.DelayUs(us); }
    void DelayMs(u32 ms) override { t_.DelayMs(ms); }
    u32 AlgBaseAddrGet() override { return t_.AlgBaseAddrGet(); }
    u32 GangSktBaseAddrGet() override { return t_.GangSktBaseAddrGet(); }
    u32 CompareBaseAddrGet() override { return t_.CompareBaseAddrGet(); }
    u32 AuxBaseAddrGet() override { return t_.AuxBaseAddrGet(); }
    const char* SysInfoGet(u32 item) override { return t_.SysInfoGet(item); }
    int OptionGet(int option) override { return t_.OptionGet(option); }
    u32 SingleSktBaseAddrGet() override { return t_.SingleSktBaseAddrGet(); }
    void PinDriverInit(u32 arg) override { t_.PinDriverInit(arg); }
    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) override {
        return t_.MisCompare(op, mask, address, data);
    }
    bool BlockSelectGet(BLOCK_SELECT_E kind, u32 block) override {
        return t_.BlockSelectGet(kind, block);
    }
    void BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool selected) override {
        t_.BlockSelectSet(kind, block, selected);
    }
    void AccessTimingSet(int timing) override { t_.AccessTimingSet(timing); }
    void* MemAlloc(u32 bytes) override { return t_.MemAlloc(bytes); }
    void MemFree(void* block) override { t_.MemFree(block); }
    bool ParamValueGet(const char* name, u32* value) override {
        return t_.ParamValueGet(name, value);
    }
    bool ParamStringGet(const char* name, char** text) override {
        return t_.ParamStringGet(name, text);
    }
    void EventLogWrite(const char* text) override { t_.EventLogWrite(text); }
    bool PinAvailable(u32 pin) override { return t_.PinAvailable(pin); }
    void ErrorRaise(u32 code, u16 line, const char* file, const char* text) override {
        t_.ErrorRaise(code, line, file, text);
    }
    void SocketStateSet(u32 state, u32 socket) override { t_.SocketStateSet(state, socket); }
    u32* CurrentOpGet() override { return t_.CurrentOpGet(); }
    u32 SocketStateGet(u32 socket) override { return t_.SocketStateGet(socket); }
    void ScratchBufGet(u8** buf) override { t_.ScratchBufGet(buf); }
    u32 ImageRead(u32 offset, u8** dest, u32 length) override {
        return t_.ImageRead(offset, dest, length);
    }
    void ImageWindowSet(u32 block) override { t_.ImageWindowSet(block); }
    void ImageWindowGet(ImagePageInfo* info) override { t_.ImageWindowGet(info); }
    u32 RegisterAddrGet(HW_REG_E reg) override { return t_.RegisterAddrGet(reg); }
    bool BBScanGate(bool after) override { return t_.BBScanGate(after); }
    void PinDriversEnable(bool enable) override { t_.PinDriversEnable(enable); }
    void BlockSelectCommit() override { t_.BlockSelectCommit(); }

protected:
    FlashProgAPI& target() { return t_; }

private:
    FlashProgAPI& t_;
};

}  // namespace sim
