// Static access layer over the host API and the controller.
#include "LM_Phapi.h"

#include <cstdint>
#include <cstdio>

#include "plat.h"

namespace {

const char* const kFile = "LM_Phapi.cpp";

// Lines of the layer's own errors.
const u16 kLineTooManyBlocks = 128;
const u16 kLinePoolFull = 145;
const u16 kLineNoBoardType = 232;
const u16 kLineUnknownBoard = 276;
const u16 kLineWaitStates = 283;
const u16 kLineDefaultWaitStates = 305;

// Memory controller in the processor's internal register block: chip select n has its base
// register at +0x100 + 8n and its option register at +0x104 + 8n.
const u32 kImmrBaseMask = 0xFFFF0000u;
const u32 kMemCtlBR0 = 0x100u;
const u32 kMemCtlOR0 = 0x104u;
const u32 kMemCtlStride = 8u;
// Base field of a base register and the window the FPGA is wired to.
const u32 kBaseFieldMask = 0xFFF00000u;
const u32 kFpgaWindow = 0xFA400000u;
// Cycle-length field of an option register: the FPGA access wait states.
const u32 kWaitStateShift = 4;
const u32 kWaitStateMask = 0xFu << kWaitStateShift;

const int kBoardUnknown = 0;
const int kBoardCS3 = 1;
const int kBoardCS0 = 2;

// Register bits.
const u16 kDutMaskShift = 12;
const u16 kReadDutShift = 8;
const u16 kSingleSocketMode = 0x200;
const u16 kNandLegacyMode = 0x10;
const hw::BusAddr kScopeOffset = 0xC;

// The aligned buffer pool: blocks handed out and released last in, first out.
alignas(8) u8 PsHeapBuff[LM_Phapi::POOL_SIZE];
// Entry i: start of live block i; the entry after the last live block: start of free space.
u8* pPsElements[LM_Phapi::POOL_MAX_BLOCKS + 1];
u32 pPSCurPtrNum = 0;

u8* RoundUp(u8* p) {
    const std::uintptr_t g = LM_Phapi::POOL_GRANULE;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    return p + ((g - a % g) % g);
}

hw::Reg32 MemCtlReg(u32 first, unsigned cs) {
    return hw::Reg32((plat::ReadImmr() & kImmrBaseMask) + first + kMemCtlStride * cs);
}

void PrintError(u16 line, const char* file, const char* text) {
    if (!file) file = "";
    if (text)
        plat::DebugPrintf("Error at %s line %d: %s\n", file, static_cast<int>(line), text);
    else
        plat::DebugPrintf("Error at %s line %d\n", file, static_cast<int>(line));
}

}  // namespace

bool LM_Phapi::m_initialized = false;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;

LM_Phapi theLM_Phapi;

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text) {
    // Before the handshake there is no host to raise to (and no registers to set up).
    if (!LM_Phapi::RegisteredAPI()) {
        PrintError(line, file, text);
        return;
    }
    if (!LM_Phapi::IsInitialized()) LM_Phapi::Initialize();
    LM_Phapi::RegisteredAPI()->ErrorRaise(code, line, file, text);
}

LM_Phapi::LM_Phapi()
    : m_DefaultWS(8),
      m_BoardType(kBoardUnknown),
      m_SingleSktBase(0),
      m_GangSktBase(0),
      m_CompareBase(0),
      m_CompareMaskBase(0) {}

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) { m_flashapi_p = api; }

FlashProgAPI* LM_Phapi::RegisteredAPI() { return m_flashapi_p; }

bool LM_Phapi::IsInitialized() { return m_initialized; }

void LM_Phapi::RaiseOwn(u32 code, u16 line, const char* text) {
    if (m_flashapi_p)
        m_flashapi_p->ErrorRaise(code, line, kFile, text);
    else
        PrintError(line, kFile, text);
}

void LM_Phapi::Initialize() {
    FlashProgAPI* api = m_flashapi_p;
    // The registers come from the host; with none registered there is nothing to set up.
    if (!api) return;
    LM_Phapi& p = theLM_Phapi;

    const u32 dut_sel = api->RegisterAddrGet(REG_DUT_SEL);
    p.m_RegDutSel_p = hw::Reg16(dut_sel);
    p.m_RegSktMode_p = hw::Reg16(api->RegisterAddrGet(REG_SKT_MODE));
    p.m_RegNandMode_p = hw::Reg16(api->RegisterAddrGet(REG_NAND_MODE));
    p.m_RegFpgaVer_p = hw::Reg32(api->RegisterAddrGet(REG_FPGA_VER));
    p.m_RegScope_p = hw::Reg16(hw::page64k(dut_sel) + kScopeOffset);
    p.m_SingleSktBase = api->SingleSktBaseAddrGet();
    p.m_GangSktBase = api->GangSktBaseAddrGet();
    p.m_CompareBase = api->CompareBaseAddrGet();
    p.m_CompareMaskBase = api->AuxBaseAddrGet();
    p.m_RegOsc_p = hw::Reg32(api->RegisterAddrGet(REG_ADX_ENABLE));
    p.m_RegOscFreq_p = hw::Reg16(api->RegisterAddrGet(REG_PIN_ROUTE));

    // Which chip select of the memory controller maps the FPGA window.
    int board = kBoardUnknown;
    if ((MemCtlReg(kMemCtlBR0, 3).read() & kBaseFieldMask) == kFpgaWindow) {
        board = kBoardCS3;
        p.m_DefaultWS = static_cast<int>((MemCtlReg(kMemCtlOR0, 3).read() & kWaitStateMask) >>
                                         kWaitStateShift);
    } else if ((MemCtlReg(kMemCtlBR0, 0).read() & kBaseFieldMask) == kFpgaWindow) {
        board = kBoardCS0;
        p.m_DefaultWS = static_cast<int>((MemCtlReg(kMemCtlOR0, 0).read() & kWaitStateMask) >>
                                         kWaitStateShift);
    }
    p.m_BoardType = board;
    // The set-up is complete before any error leaves, so that a host ending the operation
    // inside ErrorRaise does not leave the layer half set up.
    m_initialized = true;
    if (board == kBoardUnknown)
        RaiseOwn(ERR_BOARD_TYPE, kLineNoBoardType, "unable to determine Controller Board type");
}

// --- aligned buffer pool -------------------------------------------------------------------

void* LM_Phapi::AlignedBufGet(u32 size) {
    if (pPSCurPtrNum == 0) pPsElements[0] = RoundUp(PsHeapBuff);
    if (pPSCurPtrNum >= POOL_MAX_BLOCKS) {
        RaiseOwn(ERR_ALIGNED_BUF, kLineTooManyBlocks, "too many elements allocated");
        return nullptr;
    }
    if (size == 0) size = 1;
    u8* start = pPsElements[pPSCurPtrNum];
    const std::uint64_t off = static_cast<std::uint64_t>(start - PsHeapBuff);
    std::uint64_t end = off + size;
    end += (POOL_GRANULE - end % POOL_GRANULE) % POOL_GRANULE;
    if (end > POOL_SIZE) {
        char msg[48];
        std::snprintf(msg, sizeof msg, "unable to alloc %d bytes", static_cast<int>(size));
        RaiseOwn(ERR_ALIGNED_BUF, kLinePoolFull, msg);
        return nullptr;
    }
    ++pPSCurPtrNum;
    pPsElements[pPSCurPtrNum] = PsHeapBuff + end;
    return start;
}

void LM_Phapi::AlignedBufFree(void* /*block*/) {
    // Releases the newest block, whatever the caller hands in.
    if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

u32 LM_Phapi::AlignedBufCount() { return pPSCurPtrNum; }

// --- socket registers ----------------------------------------------------------------------

u16 LM_Phapi::ActiveDUTMaskGet() {
    if (!m_initialized) Initialize();
    if (!m_initialized) return 0;
    return static_cast<u16>((theLM_Phapi.m_RegDutSel_p.read() >> kDutMaskShift) & 0xF);
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
    if (!m_initialized) Initialize();
    if (!m_initialized) return false;
    const u16 sel = theLM_Phapi.m_RegDutSel_p.read();
    if (dut) *dut = static_cast<u16>(((sel >> kReadDutShift) & 0x3) + 1);
    return (theLM_Phapi.m_RegSktMode_p.read() & kSingleSocketMode) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
    u16 dut = 0;  // stays 0 when there are no registers to read
    const bool single = ActiveReadDUTGet(&dut);
    if (socket && dut != 0) *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetNandLegacyMode(bool on) {
    if (!m_initialized) Initialize();
    if (!m_initialized) return;
    if (on)
        theLM_Phapi.m_RegNandMode_p.set_bits(kNandLegacyMode);
    else
        theLM_Phapi.m_RegNandMode_p.clear_bits(kNandLegacyMode);
}

hw::Reg32 LM_Phapi::FpgaOptionReg() {
    return MemCtlReg(kMemCtlOR0, theLM_Phapi.m_BoardType == kBoardCS3 ? 3u : 0u);
}

void LM_Phapi::SetFPGAAccessWS(int ws) {
    if (!m_initialized) Initialize();
    if (theLM_Phapi.m_BoardType == kBoardUnknown) {
        RaiseOwn(ERR_BOARD_TYPE, kLineUnknownBoard, "unknown Controller Board type");
        return;
    }
    if (ws == -1) {
        ws = theLM_Phapi.m_DefaultWS;
        if (ws < 0 || ws > 15) {
            RaiseOwn(ERR_PARAM_RANGE, kLineDefaultWaitStates, nullptr);
            return;
        }
    } else if (ws < 0 || ws > 15) {
        RaiseOwn(ERR_PARAM_RANGE, kLineWaitStates, nullptr);
        return;
    }
    const hw::Reg32 opt = FpgaOptionReg();
    opt.write((opt.read() & ~kWaitStateMask) | (static_cast<u32>(ws) << kWaitStateShift));
}

void LM_Phapi::ResetForTest() {
    theLM_Phapi = LM_Phapi();
    m_initialized = false;
    m_flashapi_p = nullptr;
    pPSCurPtrNum = 0;
    for (u8*& e : pPsElements) e = nullptr;
}
