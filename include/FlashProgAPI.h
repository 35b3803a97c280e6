// The host's programming interface. The host hands this object to the module in the
// handshake; every operation the module relies on is declared here in the order of the
// host's operation table (table word in the comment before each group).
#pragma once
#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"
#include "Types.h"

// Programmer registers the host gives the addresses of (RegisterAddrGet).
enum HW_REG_E {
    REG_DUT_DATA0 = 0,   // per-socket data, sockets 1..4 at indices 0..3 (16-bit)
    REG_DUT_DATA1 = 1,
    REG_DUT_DATA2 = 2,
    REG_DUT_DATA3 = 3,
    REG_ADX_LEVEL = 4,   // address-pin levels (32-bit); locates the FPGA window
    REG_SKT_MODE = 5,    // socket mode (16-bit)
    REG_DUT_SEL = 6,     // active DUT mask and read-back DUT (16-bit)
    REG_DUT_DATA_SEL = 7,
    REG_ADX_ENABLE = 8,  // address-pin drive enable (32-bit)
    REG_AUX_CTRL = 9,
    REG_FPGA_VER = 12,   // FPGA version word (32-bit)
    REG_SKT_DATA0 = 13,  // per-socket read-back, sockets 1..4 at indices 13..16 (16-bit)
    REG_SKT_DATA1 = 14,
    REG_SKT_DATA2 = 15,
    REG_SKT_DATA3 = 16,
    REG_PIN_ROUTE = 21,
    REG_NAND_MODE = 26
};

enum BLOCK_SELECT_E { BLOCK_SELECT_ERASE = 0, BLOCK_SELECT_PROG = 1 };

enum { OPT_HW_BYTE_SWAP = 8 };

// System information items (SysInfoGet).
enum { SYSINFO_IMAGE_SIZE = 18, SYSINFO_JOB_NAME = 19 };

// Pin driver modes (PinModeSet).
enum PIN_MODE_E { PIN_MODE_CTRL = 1, PIN_MODE_BUS = 4 };

// Socket states (SocketStateSet / SocketStateGet).
enum { SOCKET_STATE_ACTIVE = 1, SOCKET_STATE_OUT = 4 };

// ParamStringGet copies at most this many bytes, terminator included, into the caller's
// buffer; callers provide buffers of at least this size.
enum { PARAM_STRING_MAX = 256 };

// ScratchBufGet hands out a host work buffer of this many bytes. The API tells no size; this
// is the size the module relies on: 240 blocks of this build's device (32 pages of 512 + 16
// bytes), the largest table of image-block copies a scheme keeps there (4 055 040 bytes).
enum { SCRATCH_BUF_SIZE = 240 * 32 * 528 };

class ProgAPI {
public:
    virtual ~ProgAPI() {}
};

class FlashProgAPI : public ProgAPI {
public:
    // 4-6: device supplies; level 0 = off.
    virtual void Supply1Set(u16 level, bool settle) = 0;
    virtual void Supply2Set(u16 level, bool settle) = 0;
    virtual void Supply3Set(u16 level, bool settle) = 0;
    // 8
    virtual void PinSet(u32 pin, u32 level, u32 arg3, u32 arg4) = 0;
    // 9: non-zero = stop the operation.
    virtual int SysEvtChk() = 0;
    // 12
    virtual void PinModeSet(u32 pin, u32 mode, bool flag) = 0;
    // 13, 14
    virtual void DelayUs(u32 us) = 0;
    virtual void DelayMs(u32 ms) = 0;
    // 15-18
    virtual u32 AlgBaseAddrGet() = 0;
    virtual u32 GangSktBaseAddrGet() = 0;
    virtual u32 CompareBaseAddrGet() = 0;
    virtual u32 AuxBaseAddrGet() = 0;
    // 19: decimal text; item 18 = image size in bytes.
    virtual const char* SysInfoGet(u32 item) = 0;
    // 20: option 8 non-zero = hardware byte swap.
    virtual int OptionGet(int option) = 0;
    // 21
    virtual u32 SingleSktBaseAddrGet() = 0;
    // 22
    virtual void PinDriverInit(u32 arg) = 0;
    // 23: reports failed sockets; false = the host refuses.
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address,
                            u16 data) = 0;
    // 26, 27
    virtual bool BlockSelectGet(BLOCK_SELECT_E kind, u32 block) = 0;
    virtual void BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool selected) = 0;
    // 28
    virtual void AccessTimingSet(int timing) = 0;
    // 30, 31
    virtual void* MemAlloc(u32 bytes) = 0;
    virtual void MemFree(void* block) = 0;
    // 32: false = missing, *value untouched.
    virtual bool ParamValueGet(const char* name, u32* value) = 0;
    // 33: copies the text setting into *text (at most PARAM_STRING_MAX bytes).
    virtual bool ParamStringGet(const char* name, char** text) = 0;
    // 34: one event-log line.
    virtual void EventLogWrite(const char* text) = 0;
    // 35
    virtual bool PinAvailable(u32 pin) = 0;
    // 36: the host may end the calling operation inside this call.
    virtual void ErrorRaise(u32 code, u16 line, const char* file, const char* text) = 0;
    // 37
    virtual void SocketStateSet(u32 state, u32 socket) = 0;
    // 39
    virtual u32* CurrentOpGet() = 0;
    // 40
    virtual u32 SocketStateGet(u32 socket) = 0;
    // 43
    virtual void ScratchBufGet(u8** buf) = 0;
    // 44: copies into *dest, returns the number of bytes copied.
    virtual u32 ImageRead(u32 offset, u8** dest, u32 length) = 0;
    // 46, 47
    virtual void ImageWindowSet(u32 block) = 0;
    virtual void ImageWindowGet(ImagePageInfo* info) = 0;
    // 54
    virtual u32 RegisterAddrGet(HW_REG_E reg) = 0;
    // 61: 0 before the bad-block scan, 1 after it.
    virtual bool BBScanGate(bool after) = 0;
    // 62
    virtual void PinDriversEnable(bool enable) = 0;
    // 64: ends a run of BlockSelectSet calls.
    virtual void BlockSelectCommit() = 0;
};
