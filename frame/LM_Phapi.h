// Static access layer over the host API and the controller: error raising, the aligned
// buffer pool, socket and DUT masks, NAND legacy mode and FPGA access wait states.
#pragma once
#include "FlashProgAPI.h"
#include "Types.h"
#include "hw.h"

// Error codes raised to the host.
enum ALG_ERROR_E {
    ERR_ALIGNED_BUF = 31,
    ERR_INTERNAL = 32,
    ERR_NOT_SUPPORTED = 33,
    ERR_BOARD_TYPE = 37,
    ERR_PARAM_RANGE = 39,
    ERR_BB_MAPPING = 40,
    ERR_IMAGE_SIZE = 41,
    ERR_UNSUPPORTED_LAYOUT = 552,
    ERR_SETTING = 553
};

// Raises an error to the registered host (setting the layer up first). With no host
// registered it prints the error on the debug port instead.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);

class LM_Phapi {
public:
    LM_Phapi();

    static void LMRegisterAPI(FlashProgAPI* api);
    static FlashProgAPI* RegisteredAPI();
    static void Initialize();
    static bool IsInitialized();

    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* block);
    // Number of live pool blocks (for diagnostics and tests).
    static u32 AlignedBufCount();

    static u16 ActiveDUTMaskGet();
    static bool ActiveReadDUTGet(u16* dut);
    static bool ActiveReadSocketGet(u16* socket);
    static void SetNandLegacyMode(bool on);
    static void SetFPGAAccessWS(int ws);

    // Returns the layer to its state before any set-up (host, registers, pool); for tests
    // that start a fresh module.
    static void ResetForTest();

    static const u32 POOL_SIZE = 14336;
    static const u32 POOL_MAX_BLOCKS = 13;
    // Block sizes are rounded up to this granule: the 32-bit word on the controller; on a
    // 64-bit build the pointer size, so that objects placed in the pool are aligned.
    static const u32 POOL_GRANULE = sizeof(void*) > 4 ? static_cast<u32>(sizeof(void*)) : 4u;

    int m_DefaultWS;
    int m_BoardType;
    hw::Reg16 m_RegDutSel_p;
    hw::Reg16 m_RegSktMode_p;
    hw::Reg32 m_RegOsc_p;
    hw::Reg16 m_RegOscFreq_p;
    hw::Reg16 m_RegNandMode_p;
    hw::Reg32 m_RegFpgaVer_p;
    hw::Reg16 m_RegScope_p;
    u32 m_SingleSktBase;
    u32 m_GangSktBase;
    u32 m_CompareBase;
    u32 m_CompareMaskBase;

private:
    static bool m_initialized;
    static FlashProgAPI* m_flashapi_p;
    // Errors of the layer itself: to the host when registered, else to the debug port.
    static void RaiseOwn(u32 code, u16 line, const char* text);
    // Option register of the memory controller's chip select that maps the FPGA.
    static hw::Reg32 FpgaOptionReg();
};

extern LM_Phapi theLM_Phapi;
