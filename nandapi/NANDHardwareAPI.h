// Driver of the programmer's pin-driver FPGA: identification and self-tests, the five NAND
// control lines and the software NAND bus cycles, and the page-transfer state machine of
// the accelerated FPGA. Every register member is a bus-address handle; each read() or
// write() on it is exactly one bus access of its width.
#pragma once
#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "Types.h"
#include "hw.h"

// Source file name given with every error this driver raises.
#define NANDAPI_FILE "nandapi"

// Sequencer parameter record filled by the algorithm (StdNand::InitAPIParams).
struct NAND_API_PARMS {
    u32 PageSize;        // data units of main plus spare area per page
    u32 NumAddrBytes;    // address cycles per page address: 3, 4 or 5
    u32 DataWidth;       // 8 or 16
    u32 WaitStates;
    u8 TwoByteReadCmd;   // reads need the second command byte 0x30
    u32 uSdelayBusyPoll; // delay before busy polling, microseconds
};

class NANDHardwareAPI {
public:
    // FPGA window offsets (from the 64 KB page that holds host register index 4).
    static const u32 WIN_SM_CTRL = 0x80;
    static const u32 WIN_SM_COUNT = 0x84;
    static const u32 WIN_SM_START = 0x88;
    static const u32 WIN_SM_COMP_Q = 0x8c;
    static const u32 WIN_SM_SWITCH1 = 0x90;
    static const u32 WIN_SM_SWITCH2 = 0x94;
    static const u32 WIN_SM_SWITCH3 = 0x98;
    static const u32 WIN_PIN_FUNC = 0xa0;
    static const u32 WIN_SM_BITERR = 0xa4;
    static const u32 WIN_EXT_PIN = 0xa8;
    static const u32 WIN_SM_BUSYWAIT = 0xac;
    static const u32 WIN_BRAM0 = 0x10000;
    static const u32 WIN_ADDR_RAM = 0x12000;
    static const u32 WIN_BRAM2 = 0x14000;
    static const u32 BRAM_WORDS = 2048;

    // ---- object, identification, self-tests, defaults --------------------------------
    static NANDHardwareAPI* CreateObj();
    void DeleteObj();
    // Placement form used by CreateObj: answers the given block; for a null block the
    // new-expression yields null and no constructor runs.
    static void* operator new(std::size_t size, void* where) noexcept { return where; }
    // Deleting form of the destructor (not used by DeleteObj).
    static void operator delete(void* p);
    // Matching placement delete (called only if the constructor throws).
    static void operator delete(void* p, void* where) noexcept {}

    NANDHardwareAPI();
    virtual ~NANDHardwareAPI();

    int Initialize(FlashProgAPI* api, bool legacy);
    void SetFPGADefaults();
    void RestoreHWDefaults();
    bool SpeedUpInstalled() const { return m_accelerated; }
    bool IsDUTSpecificCESupported() const { return m_accelerated && m_revision >= 5; }
    void ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* msg);
    void FPGARegisterTest();
    void FPGATest_BRAM();

    // ---- pins and software NAND cycles ------------------------------------------------
    static u32 GetAdxRegValue(PIN_NAME_E pin);
    void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
    void ExtPinEnable(bool on);
    void SetCLE(bool on);
    void SetALE(bool on);
    void AddrWriteSet(const unsigned short value[4]);
    void SetDataPins(unsigned short value, bool drive);
    // Data cycles and compares. A byte unit goes out as the 16-bit value of the byte. A
    // 16-bit unit is read from the buffer's memory as the target reads it: unit i = byte 2i
    // << 8 | byte 2i + 1, so a byte image (a page of the host image) gives the same bus
    // words on every build; word values built by a caller must be stored high byte first.
    void DataWriteBuff8(const unsigned char* buf, unsigned long len);
    void DataWriteBuff16(const unsigned short* buf, unsigned long len);
    unsigned short DataCompareBuff8(const unsigned char* buf, unsigned long len);
    unsigned short DataCompareBuff16(const unsigned short* buf, unsigned long len);
    unsigned short DataCompareBuff8(const unsigned char* buf, unsigned long len, int maxBits,
                                    unsigned long* over);
    unsigned short DataCompareBuff16(const unsigned short* buf, unsigned long len, int maxBits,
                                     unsigned long* over);

    // ---- program and verify state machine (nandapi/NANDAPI_SM.cpp) --------------------
    void SM_InitNandParameters(NAND_API_PARMS* p);
    void SM_Clear();
    void SM_SetNandAddr(const unsigned long* addr, bool second);
    void CopyData2BRAM(const unsigned char* buf, bool second, unsigned long len);
    void SM_SetInterleavedVerify(bool on);
    void SM_SetSwitchMask();
    void SM_ResetSwitchMask();
    void SM_DataWriteBuff8(unsigned long len, bool second);
    int SM_DataCompareBuff8(unsigned long len, bool second, bool interleaved);
    unsigned char SM_ProgData_GetResult();
    unsigned char SM_VerData_GetResult();
    // -- state-machine helpers (declared by NANDAPI_SM.cpp's author below) --
    // Start word of a transfer of `len` data units from the first or second buffer.
    u32 SM_StartWord(unsigned long len, bool second) const;
    // Reads the control register up to `polls` times until its low byte is 0 (true);
    // *lastLow = the low byte last read.
    bool SM_PollIdle(u32 polls, u32* lastLow);
    // Result byte of a transfer that did not end, from the status low byte; prints the
    // reason after `who` on the debug port.
    u32 SM_FailureResult(u32 lowByte, const char* who);
    // -- end of state-machine helpers --

    // ---- members, in the order of the driver's data model -----------------------------
    hw::Reg16 m_SINGLE_SKT_DATA;
    hw::Reg16 m_GANG_SKT_DATA;
    hw::Reg16 m_COMPARE_DATA;
    hw::Reg32 m_ADX_LEVEL_REG;
    hw::Reg16 m_DUT_DATA_REG[4];
    hw::Reg16 m_DUT_READ_REG[4];
    hw::Reg16 m_DUT_DATA_SEL_REG;
    hw::Reg16 m_NAND_MODE_REG;
    hw::Reg16 m_PIN_ROUTE_REG;
    hw::Reg32 m_ADX_ENABLE_REG;
    hw::Reg16 m_AUX_CTRL_REG;
    hw::Reg16 m_SKT_MODE_REG;
    hw::Reg32 m_EXT_PIN_REG;
    hw::Reg32 m_BRAM0;
    hw::Reg32 m_ADDR_RAM;
    hw::Reg32 m_BRAM2;
    hw::Reg32 m_SM_CTRL_REG;
    hw::Reg32 m_SM_COUNT_REG;
    hw::Reg32 m_SM_START_ADDR_REG;
    hw::Reg32 m_SM_SWITCH_MASK_REG[3];
    hw::Reg32 m_PIN_FUNC_REG;
    hw::Reg32 m_SM_COMP_Q_REG;
    hw::Reg32 m_SM_BITERR_REG;
    hw::Reg32 m_SM_BUSYWAIT_REG;
    u32 m_DataSwitchMask;
    u32 m_CtrlSwitchMask;
    u32 m_StrobeSwitchFlags;
    u32 m_AleMask;
    u32 m_CleMask;
    u32 m_SecondBufOffset;
    FlashProgAPI* m_flashapi_p;
    bool m_legacy;
    bool m_accelerated;
    u16 m_version;
    u8 m_revision;
    PIN_NAME_E m_pinCE;
    PIN_NAME_E m_pinWE;
    PIN_NAME_E m_pinOE;
    PIN_NAME_E m_pinALE;
    PIN_NAME_E m_pinCLE;

private:
    NANDHardwareAPI(const NANDHardwareAPI&) = delete;
    NANDHardwareAPI& operator=(const NANDHardwareAPI&) = delete;
    // True once Initialize has fetched the register addresses from a host.
    bool HasHardware() const { return m_flashapi_p != nullptr && m_NAND_MODE_REG.valid(); }
    unsigned short CompareCount(const unsigned char* bytes, const unsigned char* words,
                                unsigned long len, int maxBits, unsigned long* over);
};
