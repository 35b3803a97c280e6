// A small recording host API and a register file for the frame tests: errors raised, the
// order of the address queries, supplies; the FPGA registers LM_Phapi reads (indices 5, 6, 8,
// 12, 21, 26) as plain storage on the simulated bus.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "SimBus.h"
#include "SimMap.h"

namespace frametest {

struct RaisedError {
    u32 code;
    u16 line;
    std::string file;
    bool has_text;
    std::string text;
};

class RecordingHost : public FlashProgAPI {
public:
    std::vector<RaisedError> errors;
    std::vector<std::string> calls;  // address queries and supplies, in call order
    struct Supply {
        int which;
        u16 level;
        bool settle;
    };
    std::vector<Supply> supplies;

    void Supply1Set(u16 level, bool settle) override { supply(1, level, settle); }
    void Supply2Set(u16 level, bool settle) override { supply(2, level, settle); }
    void Supply3Set(u16 level, bool settle) override { supply(3, level, settle); }
    void PinSet(u32, u32, u32, u32) override {}
    int SysEvtChk() override { return 0; }
    void PinModeSet(u32, u32, bool) override {}
    void DelayUs(u32) override {}
    void DelayMs(u32) override {}
    u32 AlgBaseAddrGet() override { return log("AlgBase", sim::FPGA_ALG_BASE); }
    u32 GangSktBaseAddrGet() override { return log("Gang", sim::FPGA_GANG_PORT); }
    u32 CompareBaseAddrGet() override { return log("Compare", sim::FPGA_COMPARE_PORT); }
    u32 AuxBaseAddrGet() override { return log("Aux", sim::FPGA_COMPARE_MASK_PORT); }
    const char* SysInfoGet(u32) override { return "0"; }
    int OptionGet(int) override { return 0; }
    u32 SingleSktBaseAddrGet() override { return log("Single", sim::FPGA_SINGLE_PORT); }
    void PinDriverInit(u32) override {}
    bool MisCompare(AlgorithmTypes::DEV_OP_E, u8, u32, u16) override { return true; }
    bool BlockSelectGet(BLOCK_SELECT_E, u32) override { return true; }
    void BlockSelectSet(BLOCK_SELECT_E, u32, bool) override {}
    void AccessTimingSet(int) override {}
    void* MemAlloc(u32) override { return nullptr; }
    void MemFree(void*) override {}
    bool ParamValueGet(const char*, u32*) override { return false; }
    bool ParamStringGet(const char*, char**) override { return false; }
    void EventLogWrite(const char*) override {}
    bool PinAvailable(u32) override { return true; }
    void ErrorRaise(u32 code, u16 line, const char* file, const char* text) override {
        errors.push_back(RaisedError{code, line, file ? file : "(null)", text != nullptr,
                                     text ? text : ""});
    }
    void SocketStateSet(u32, u32) override {}
    u32* CurrentOpGet() override { return &op_; }
    u32 SocketStateGet(u32) override { return 1; }
    void ScratchBufGet(u8** buf) override { *buf = nullptr; }
    u32 ImageRead(u32, u8**, u32) override { return 0; }
    void ImageWindowSet(u32) override {}
    void ImageWindowGet(ImagePageInfo*) override {}
    u32 RegisterAddrGet(HW_REG_E reg) override {
        return log("Reg" + std::to_string(static_cast<int>(reg)),
                   sim::fpga_reg_addr(static_cast<unsigned>(reg)));
    }
    bool BBScanGate(bool) override { return true; }
    void PinDriversEnable(bool) override {}
    void BlockSelectCommit() override {}

private:
    u32 log(const std::string& what, u32 v) {
        calls.push_back(what);
        return v;
    }
    void supply(int which, u16 level, bool settle) {
        calls.push_back("Supply" + std::to_string(which));
        supplies.push_back(Supply{which, level, settle});
    }
    u32 op_ = 0;
};

// The FPGA registers LM_Phapi uses, at their host addresses; any other access is a fault.
class PhapiRegs : public sim::BusDevice {
public:
    std::map<unsigned, std::uint32_t> value;  // by register index
    std::map<unsigned, unsigned> writes;

    static bool width_of(unsigned index, unsigned* width) {
        switch (index) {
        case 5: case 6: case 21: case 26: *width = 16; return true;
        case 8: case 12: *width = 32; return true;
        default: return false;
        }
    }
    bool read(std::uint32_t off, unsigned width, std::uint32_t* v) override {
        unsigned w = 0;
        if (off % 4 != 0 || !width_of(off / 4, &w) || w != width) return false;
        *v = value[off / 4];
        return true;
    }
    bool write(std::uint32_t off, unsigned width, std::uint32_t v) override {
        unsigned w = 0;
        if (off % 4 != 0 || !width_of(off / 4, &w) || w != width) return false;
        value[off / 4] = v;
        ++writes[off / 4];
        return true;
    }
};

}  // namespace frametest
