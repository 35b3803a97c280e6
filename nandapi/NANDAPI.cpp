// The FPGA driver object, identification of the FPGA kind, the self-tests of the
// accelerated FPGA, its defaults; the NAND control pins and the software NAND bus cycles.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "ose.h"
#include "plat.h"

namespace {

const char* const kFile = NANDAPI_FILE;

// Register indices the host gives the addresses of.
const HW_REG_E kRegDutData[4] = {REG_DUT_DATA0, REG_DUT_DATA1, REG_DUT_DATA2, REG_DUT_DATA3};
// Read-back side of the same four sockets. CompareCount reads these to find out what a differing
// socket returned.
const HW_REG_E kRegSktData[4] = {REG_SKT_DATA0, REG_SKT_DATA1, REG_SKT_DATA2, REG_SKT_DATA3};

// Address-pin level bits of the legacy wiring.
const u32 kLegacyCeBits = 0x0F;   // A0-A3: chip enables of sockets 1-4
const u32 kLegacyCle = 0x10;      // A4
const u32 kLegacyAle = 0x20;      // A5
const u32 kLegacyWe = 0x40;       // A6
const u32 kLegacyOe = 0x80;       // A7

const u16 kNandModePins = 0x100;  // register 26: NAND pins set up by this driver
// Socket mode bit that ExtPinEnable sets once the pin selection is written and clears again to
// switch the selection off.
const u16 kSktModeExtPins = 0x4000;

// Pins of the strobes and latches.
enum {
    // Each strobe has two accepted pin numbers, A and B, which InitPins treats alike. The address
    // pins listed here are the alternatives it accepts for strobes and latches.
    PIN_OE_STROBE_A = 5, PIN_OE_STROBE_B = 9, PIN_WE_STROBE_A = 6, PIN_WE_STROBE_B = 10,
    PIN_A17 = 177, PIN_A18 = 178, PIN_A26 = 186, PIN_A27 = 187, PIN_A28 = 188, PIN_A29 = 189,
    PIN_A30 = 190
};

// Four bytes of a buffer as the target's 32-bit load sees them: the first byte is the most
// significant.
inline u32 load_be32(const unsigned char* p) {
    // Built byte by byte, so the result does not depend on the byte order of the build: 12 34 56
    // 78 (hex) gives 0x12345678 everywhere. It needs no alignment either.
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
           static_cast<u32>(p[2]) << 8 | static_cast<u32>(p[3]);
}

inline bool aligned4(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 3u) == 0;
}

// Each turn of the loop removes the lowest set bit, so it runs once per set bit: 0x16 goes to
// 0x14, 0x10, 0 and gives 3. Zero gives 0.
inline unsigned popcount16(u16 v) {
    unsigned n = 0;
    while (v) {
        v = static_cast<u16>(v & (v - 1));
        ++n;
    }
    return n;
}

// The register self-test's values; they move on by 1000 with every run and keep their
// values from one run to the next.
u16 g_regTestTable[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                          0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};

// Goes ahead of the LM_Phapi mode, wait-state and DUT-mask calls in this file. Once the layer
// reports itself initialized, a further call changes nothing, so repeating it is harmless.
void EnsurePhapi() {
    if (!LM_Phapi::IsInitialized()) LM_Phapi::Initialize();
}

}  // namespace

// ====================================================================== object

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    // The object is built in place in a block of the aligned pool, so it has to be released
    // through DeleteObj, which gives the block back to that pool. A plain delete would hand the
    // block to the OSE heap instead.
    void* block = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (block) NANDHardwareAPI();
}

// The destructor is called by hand and must come first: it restores the hardware through the
// object's own register and host members, which are gone once the block is released. The object
// must not be touched after this call.
void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

void NANDHardwareAPI::operator delete(void* p) { ose::heap_free(p); }

// Does no hardware access of its own; the registers are mapped in Initialize. Until then the null
// host pointer makes ExceptionThrow report through the static layer.
NANDHardwareAPI::NANDHardwareAPI()
    : m_DataSwitchMask(0), m_CtrlSwitchMask(0), m_StrobeSwitchFlags(0), m_AleMask(0),
      m_CleMask(0), m_SecondBufOffset(0), m_flashapi_p(nullptr), m_legacy(false),
      m_accelerated(false), m_version(12), m_revision(0), m_pinCE(PIN_NAME_E(0)),
      m_pinWE(PIN_NAME_E(0)), m_pinOE(PIN_NAME_E(0)), m_pinALE(PIN_NAME_E(0)),
      m_pinCLE(PIN_NAME_E(0)) {}

// Destroying the object writes to the hardware, so the host interface given to Initialize must
// still be usable at this point.
NANDHardwareAPI::~NANDHardwareAPI() { RestoreHWDefaults(); }

// The host may end the running operation inside ErrorRaise, or it may return. Callers must
// therefore restore registers and free memory before raising, and must also cope with execution
// going on after the call.
void NANDHardwareAPI::ExceptionThrow(unsigned code, unsigned short line, const char* file,
                                     const char* msg) {
    if (m_flashapi_p)
        m_flashapi_p->ErrorRaise(code, line, file, msg);
    else
        ExcErrorMsg(code, line, file, msg);
}

// ====================================================================== identification

int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_legacy = legacy;
    m_flashapi_p = api;
    // Without a host there are no register addresses to ask for; the caller gets 1 and the
    // registers stay unmapped.
    if (!api) return 1;

    m_SINGLE_SKT_DATA = hw::Reg16(api->SingleSktBaseAddrGet());
    m_GANG_SKT_DATA = hw::Reg16(api->GangSktBaseAddrGet());
    m_COMPARE_DATA = hw::Reg16(api->CompareBaseAddrGet());
    m_ADX_LEVEL_REG = hw::Reg32(api->RegisterAddrGet(REG_ADX_LEVEL));
    for (int d = 0; d < 4; ++d) m_DUT_DATA_REG[d] = hw::Reg16(api->RegisterAddrGet(kRegDutData[d]));
    for (int d = 0; d < 4; ++d) m_DUT_READ_REG[d] = hw::Reg16(api->RegisterAddrGet(kRegSktData[d]));
    m_DUT_DATA_SEL_REG = hw::Reg16(api->RegisterAddrGet(REG_DUT_DATA_SEL));
    m_NAND_MODE_REG = hw::Reg16(api->RegisterAddrGet(REG_NAND_MODE));
    m_PIN_ROUTE_REG = hw::Reg16(api->RegisterAddrGet(REG_PIN_ROUTE));
    m_ADX_ENABLE_REG = hw::Reg32(api->RegisterAddrGet(REG_ADX_ENABLE));
    m_AUX_CTRL_REG = hw::Reg16(api->RegisterAddrGet(REG_AUX_CTRL));
    m_SKT_MODE_REG = hw::Reg16(api->RegisterAddrGet(REG_SKT_MODE));

    // The host hands out no addresses for the registers below. They lie at fixed offsets in the 64
    // KB page that holds the address-pin level register, so m_ADX_LEVEL_REG has to be mapped
    // before this step.
    const hw::BusAddr win = hw::page64k(m_ADX_LEVEL_REG.addr());
    m_EXT_PIN_REG = hw::Reg32(win + WIN_EXT_PIN);
    m_BRAM0 = hw::Reg32(win + WIN_BRAM0);
    m_ADDR_RAM = hw::Reg32(win + WIN_ADDR_RAM);
    m_BRAM2 = hw::Reg32(win + WIN_BRAM2);
    m_SM_CTRL_REG = hw::Reg32(win + WIN_SM_CTRL);
    m_SM_COUNT_REG = hw::Reg32(win + WIN_SM_COUNT);
    m_SM_START_ADDR_REG = hw::Reg32(win + WIN_SM_START);
    m_SM_SWITCH_MASK_REG[0] = hw::Reg32(win + WIN_SM_SWITCH1);
    m_SM_SWITCH_MASK_REG[1] = hw::Reg32(win + WIN_SM_SWITCH2);
    m_SM_SWITCH_MASK_REG[2] = hw::Reg32(win + WIN_SM_SWITCH3);
    m_PIN_FUNC_REG = hw::Reg32(win + WIN_PIN_FUNC);
    m_SM_COMP_Q_REG = hw::Reg32(win + WIN_SM_COMP_Q);
    m_SM_BITERR_REG = hw::Reg32(win + WIN_SM_BITERR);
    m_SM_BUSYWAIT_REG = hw::Reg32(win + WIN_SM_BUSYWAIT);

    // One 32-bit word carries both numbers: the version in the low 16 bits and the revision in the
    // top byte. For example 0x0300F110 is version 0xF110, revision 3; bits 16 to 23 are ignored.
    const u32 word = hw::Reg32(api->RegisterAddrGet(REG_FPGA_VER)).read();
    m_version = static_cast<u16>(word & 0xFFFF);
    m_revision = static_cast<u8>(word >> 24);

    char text[128];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_version,
                  m_revision);
    api->EventLogWrite(text);

    // A zero top digit marks the standard family, which must be at least version 8: 0x0007 is
    // refused and 0x0008 accepted. A version that fits none of the branches, such as 0xF200,
    // passes without a message and is not treated as accelerated.
    if ((m_version & 0xF000) == 0) {
        if (m_version < 8) {
            std::snprintf(text, sizeof text,
                          "I expect to see a standard FPGA version 8 or higher, but this is "
                          "version 0x%X\n",
                          m_version);
            api->EventLogWrite(text);
            ExceptionThrow(ERR_SETTING, 189, kFile, "wrong FPGA version");
        } else {
            std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", m_version);
            api->EventLogWrite(text);
        }
    } else if (m_version == 0xF019) {
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", m_version);
        api->EventLogWrite(text);
    } else if (m_version == 0xF110 || m_version == 0xF111) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n",
                      m_version, m_revision);
        api->EventLogWrite(text);
        // Selects the accelerated paths elsewhere: the self-tests, the restricted latch pins in
        // InitPins and the state machine clean-up in RestoreHWDefaults.
        m_accelerated = true;
        if (m_revision < 3) {
            std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", m_revision);
            plat::DebugPrintf("%s\n", text);
            // Withdrawn before the error is raised, because the host may not return from that
            // call. If it does return, the self-tests below are skipped and later clean-up leaves
            // the state machine alone.
            m_accelerated = false;
            ExceptionThrow(ERR_INTERNAL, 218, kFile, text);
        }
    }

    // Comes last because the tests use the registers and window memories mapped above, and the
    // revision to decide how much memory to test.
    if (m_accelerated) FPGARegisterTest();
    return 0;
}

// ====================================================================== self-tests

void NANDHardwareAPI::FPGARegisterTest() {
    plat::DebugPrintf("FPGARegisterTest\n");
    // The order of this list fixes the failure code, which is the index plus one: 1 is the compare
    // register, 2 to 5 the socket data registers, 6 the data select and 7 the auxiliary control.
    const hw::Reg16 loc[7] = {m_COMPARE_DATA,      m_DUT_DATA_REG[0], m_DUT_DATA_REG[1],
                              m_DUT_DATA_REG[2],   m_DUT_DATA_REG[3], m_DUT_DATA_SEL_REG,
                              m_AUX_CTRL_REG};
    u16 saved[7];
    // The test overwrites live registers, so their contents are kept here and written back before
    // any error is raised.
    for (int j = 0; j < 7; ++j) saved[j] = loc[j].read();

    int code = 0;
    for (int round = 0; round < 1000; ++round) {
        for (int k = 0; k < 4; ++k) {
            // All seven registers are written before the first one is read, so a write that also
            // lands in a neighbour shows up. The table is shifted by k: with k = 1 the first
            // register gets entry 1 and the last gets entry 7, so each register sees four
            // different entries per round.
            for (int j = 0; j < 7; ++j) loc[j].write(g_regTestTable[k + j]);
            for (int j = 0; j < 7; ++j) {
                const u16 got = loc[j].read();
                // Only the low byte of the last register, the auxiliary control, is compared; the
                // other six must return all 16 bits.
                const u16 mask = j < 6 ? 0xFFFF : 0x00FF;
                // A later mismatch overwrites an earlier one, so the reported code is that of the
                // last mismatch seen. The rounds go on after a failure.
                if ((got & mask) != (g_regTestTable[k + j] & mask)) code = j + 1;
            }
        }
        for (u16& v : g_regTestTable) v = static_cast<u16>(v + 1);
    }

    // Must precede the error below, since the host may end the operation there and the test values
    // would stay in the registers.
    for (int j = 0; j < 7; ++j) loc[j].write(saved[j]);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        ExceptionThrow(ERR_INTERNAL, 1974, kFile, text);
    }
    // Runs after a register failure too, if the host returns from the error.
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    plat::DebugPrintf("FPGATest_BRAM\n");
    // The second block memory is tested from revision 4 on; on revision 3 all accesses to m_BRAM2
    // are left out.
    const bool large = m_revision >= 4;
    // The data test takes one half of the block for each block memory, up to index 2 * BRAM_WORDS
    // - 1, so this count must be at least twice BRAM_WORDS.
    const u32 kWords = 4096;

    // The test pattern lives in a host block; without one the test cannot run.
    u32* block = static_cast<u32*>(m_flashapi_p->MemAlloc(kWords * 4));
    if (!block) {
        ExceptionThrow(ERR_SETTING, 2107, kFile, "memory not available");
        // Needed because the error call may return, and the next step writes through the pointer.
        return;
    }
    static const u32 pattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                   0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    for (u32 i = 0; i < kWords; ++i) block[i] = pattern[i % 8];

    int code = 0;
    // Address test: every word its own value.
    for (u32 k = 0; k < 1000 && code == 0; ++k) {
        for (u32 i = 0; i < BRAM_WORDS; ++i) {
            // The two memories get different factors, k and k + 1, and both are filled before
            // either is checked. In round 3 word 5 holds 15 here and 20 in the second memory, so a
            // write that reaches both is noticed.
            m_BRAM0.at(i).write(i * k);
            if (large) m_BRAM2.at(i).write(i * (k + 1));
        }
        for (u32 i = 0; i < BRAM_WORDS; ++i) {
            if (m_BRAM0.at(i).read() != i * k) {
                // The first mismatch ends the scan, and the loop conditions then skip the
                // remaining rounds and the data test. Codes 1 and 2 mean the address test of the
                // first and second memory; 50, 51 and 52 mean the data test of the first memory,
                // the address RAM and the second memory.
                code = 1;
                break;
            }
        }
        if (large && code == 0) {
            for (u32 i = 0; i < BRAM_WORDS; ++i) {
                if (m_BRAM2.at(i).read() != i * (k + 1)) {
                    code = 2;
                    break;
                }
            }
        }
    }
    // Data test: the block's words, moved on by rand() every round.
    for (int round = 0; round < 1000 && code == 0; ++round) {
        for (u32 i = 0; i < BRAM_WORDS; ++i) m_BRAM0.at(i).write(block[i]);
        // The address RAM is checked over 16 words only, and only in this data test; it reuses the
        // first 16 words of the pattern.
        for (u32 i = 0; i < 16; ++i) m_ADDR_RAM.at(i).write(block[i]);
        if (large) {
            for (u32 i = 0; i < BRAM_WORDS; ++i) m_BRAM2.at(i).write(block[BRAM_WORDS + i]);
        }
        for (u32 i = 0; i < BRAM_WORDS; ++i) {
            if (m_BRAM0.at(i).read() != block[i]) {
                code = 50;
                break;
            }
        }
        if (code == 0) {
            for (u32 i = 0; i < 16; ++i) {
                if (m_ADDR_RAM.at(i).read() != block[i]) {
                    code = 51;
                    break;
                }
            }
        }
        if (large && code == 0) {
            for (u32 i = 0; i < BRAM_WORDS; ++i) {
                if (m_BRAM2.at(i).read() != block[BRAM_WORDS + i]) {
                    code = 52;
                    break;
                }
            }
        }
        // The block is both source and reference, so it may change only after all comparisons of
        // the round are done.
        for (u32 i = 0; i < kWords; ++i) block[i] += static_cast<u32>(std::rand());
    }

    // Reached on success and on failure alike, so the memories are left zeroed either way.
    for (u32 i = 0; i < BRAM_WORDS; ++i) m_BRAM0.at(i).write(0);
    for (u32 i = 0; i < 16; ++i) m_ADDR_RAM.at(i).write(0);
    if (large) {
        for (u32 i = 0; i < BRAM_WORDS; ++i) m_BRAM2.at(i).write(0);
    }
    // Freed before the error is raised; if the host ended the operation inside ErrorRaise, the
    // block would otherwise be lost.
    m_flashapi_p->MemFree(block);

    if (code != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGATest_BRAM failed - code %d", code);
        ExceptionThrow(ERR_INTERNAL, 2107, kFile, text);
    }
}

// ====================================================================== defaults

void NANDHardwareAPI::SetFPGADefaults() {
    m_SM_COUNT_REG.write(0);
    m_SM_START_ADDR_REG.write(0);
    m_SM_SWITCH_MASK_REG[0].write(0);
    m_SM_SWITCH_MASK_REG[1].write(0);
    m_SM_SWITCH_MASK_REG[2].write(0);
    m_SM_START_ADDR_REG.write(0);
    m_PIN_FUNC_REG.write(0);

    SM_Clear();
    // The check is required: ExtPinEnable raises an internal error on hardware that lacks this
    // feature, even when asked to switch it off.
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);

    // The registers are read back to prove that the zeros arrived. The results are collected in
    // one flag, so several stuck registers still raise a single error.
    bool fail = false;
    fail |= m_SM_COUNT_REG.read() != 0;
    fail |= m_SM_START_ADDR_REG.read() != 0;
    fail |= m_SM_SWITCH_MASK_REG[0].read() != 0;
    fail |= m_SM_SWITCH_MASK_REG[2].read() != 0;
    fail |= m_SM_SWITCH_MASK_REG[1].read() != 0;
    fail |= m_PIN_FUNC_REG.read() != 0;
    fail |= m_SM_START_ADDR_REG.read() != 0;
    if (fail) ExceptionThrow(ERR_INTERNAL, 1639, kFile, "SetFPGADefaults: Register reset fail");
}

// Undoes what InitPins and the accelerated operations set up. It is called from the destructor, so
// it has to cope with an object that was created but not initialized.
void NANDHardwareAPI::RestoreHWDefaults() {
    // Nothing to restore on an object that never got its registers from a host.
    if (!HasHardware()) return;
    EnsurePhapi();
    LM_Phapi::SetNandLegacyMode(false);
    EnsurePhapi();
    LM_Phapi::SetFPGAAccessWS(-1);
    m_flashapi_p->AccessTimingSet(0);
    // Clears only the bit that InitPins sets in legacy mode; other bits of the shared register
    // keep their values.
    m_NAND_MODE_REG.clear_bits(kNandModePins);
    // The state machine registers are touched only where Initialize accepted an accelerated FPGA.
    if (m_accelerated) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

// ====================================================================== pins

u32 NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E pin) {
    const int p = static_cast<int>(pin);
    if (p >= PIN_A0 && p <= PIN_A31) return 1u << (p - PIN_A0);
    return 0;
}

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                               PIN_NAME_E cle) {
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    m_CtrlSwitchMask = 0;
    m_StrobeSwitchFlags = 0;
    // A latch whose pin is refused below is never driven.
    m_AleMask = 0;
    m_CleMask = 0;
    // Starts from zero because the branches below only add bits; functions chosen by an earlier
    // call would otherwise stay on.
    m_PIN_FUNC_REG.write(0);
    m_flashapi_p->PinDriverInit(16);

    if (m_legacy) {
        EnsurePhapi();
        // Legacy wiring has one fixed pin assignment, so the masks here are constants and the pin
        // arguments are only compared with it at the end of the branch.
        LM_Phapi::SetNandLegacyMode(true);
        // Chip enables and latches are driven as address pins, the strobes are not.
        m_ADX_ENABLE_REG.write((m_ADX_ENABLE_REG.read() | kLegacyCeBits | kLegacyCle |
                                kLegacyAle) &
                               ~(kLegacyWe | kLegacyOe));
        m_AUX_CTRL_REG.clear_bits(0x3);
        m_CleMask = kLegacyCle;
        m_AleMask = kLegacyAle;
        m_NAND_MODE_REG.set_bits(kNandModePins);
        m_CtrlSwitchMask = 0xF0;
        m_StrobeSwitchFlags = 0;
        if (we != PIN_A6 || oe != PIN_A7 || ale != PIN_A5 || cle != PIN_A4)
            ExceptionThrow(ERR_INTERNAL, 503, kFile, nullptr);
    } else {
        const int p_oe = static_cast<int>(oe);
        const int p_we = static_cast<int>(we);
        const int p_ale = static_cast<int>(ale);
        const int p_cle = static_cast<int>(cle);

        if (p_oe == PIN_OE_STROBE_A || p_oe == PIN_OE_STROBE_B) {
            m_StrobeSwitchFlags |= 0x1;
        } else if (p_oe == PIN_A27) {
            // This keeps the top four bits and replaces the lower twelve, so it must run before
            // the WE routing. With 0x3123 in the register OE leaves 0x3800 and WE then makes it
            // 0x3900; in the opposite order the WE bit 0x100 would be wiped here.
            m_PIN_ROUTE_REG.write(static_cast<u16>((m_PIN_ROUTE_REG.read() & 0xF000) | 0x800));
            // Bit 27 stands for A27: a strobe on an address pin is recorded in the control mask,
            // while one on a dedicated strobe pin is recorded in m_StrobeSwitchFlags.
            m_CtrlSwitchMask |= 0x08000000;
            m_PIN_FUNC_REG.set_bits(0x00400000);
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, 528, kFile, "unsupported setting for OE pin");
        }

        if (p_we == PIN_WE_STROBE_A || p_we == PIN_WE_STROBE_B) {
            m_StrobeSwitchFlags |= 0x2;
        } else if (p_we == PIN_A26) {
            // The mask 0xFC00 preserves the 0x800 that the OE branch may just have written.
            m_PIN_ROUTE_REG.write(static_cast<u16>((m_PIN_ROUTE_REG.read() & 0xFC00) | 0x100));
            m_CtrlSwitchMask |= 0x04000000;
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, 548, kFile, "unsupported setting for WE pin");
        }

        if (m_accelerated) {
            // The accelerated FPGA takes ALE only on these three pins. The mask is the same bit
            // GetAdxRegValue would give, but A28 and A30 also need their function bits switched
            // on, while A18 needs none.
            if (p_ale == PIN_A18) {
                m_AleMask = 0x00040000;
            } else if (p_ale == PIN_A28) {
                m_AleMask = 0x10000000;
                m_PIN_FUNC_REG.set_bits(0x02000000);
            } else if (p_ale == PIN_A30) {
                m_AleMask = 0x40000000;
                m_PIN_FUNC_REG.set_bits(0x20000000);
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, 590, kFile, "unsupported setting for ALE pin");
            }
            if (p_cle == PIN_A17) {
                m_CleMask = 0x00020000;
            } else if (p_cle == PIN_A29) {
                m_CleMask = 0x20000000;
                m_PIN_FUNC_REG.set_bits(0x0C000000);
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, 608, kFile, "unsupported setting for CLE pin");
            }
            // Both latches join the strobes that were put on address pins. With OE on A27, WE on
            // A26, ALE on A28 and CLE on A29 the mask becomes 0x3C000000.
            m_CtrlSwitchMask |= m_AleMask | m_CleMask;
        } else {
            // Without acceleration any address pin can serve as a latch, since the software cycles
            // drive it through the level register. A zero mask means the pin is not an address
            // pin.
            m_AleMask = GetAdxRegValue(ale);
            if (m_AleMask == 0)
                ExceptionThrow(ERR_NOT_SUPPORTED, 558, kFile, "unsupported setting for ALE pin");
            m_CleMask = GetAdxRegValue(cle);
            if (m_CleMask == 0)
                ExceptionThrow(ERR_NOT_SUPPORTED, 564, kFile, "unsupported setting for CLE pin");
        }

        // Latches and chip enable are set up as control pins, the two strobes as bus pins. The
        // legacy branch does not come here; it sets the enable register itself.
        m_flashapi_p->PinModeSet(ale, PIN_MODE_CTRL, false);
        m_flashapi_p->PinModeSet(cle, PIN_MODE_CTRL, false);
        m_flashapi_p->PinModeSet(ce, PIN_MODE_CTRL, true);
        m_flashapi_p->PinModeSet(we, PIN_MODE_BUS, true);
        m_flashapi_p->PinModeSet(oe, PIN_MODE_BUS, true);
    }

    // Both latches start low, so the first bus cycle is neither a command nor an address cycle.
    m_ADX_LEVEL_REG.clear_bits(m_CleMask);
    m_ADX_LEVEL_REG.clear_bits(m_AleMask);
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
    // In legacy mode the chip enables of the four sockets are address pins A0 to A3 and are driven
    // directly here; all other pins and modes go through the host.
    if (m_legacy && pin == PIN_CE) {
        if (level == PIN_LOW) {
            EnsurePhapi();
            const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0xF;
            // Only the active sockets are selected: an active mask of 0x5 pulls A0 and A2 low and
            // leaves A1 and A3 as they were.
            m_ADX_LEVEL_REG.clear_bits(active);
        } else if (level == PIN_HIGH) {
            // Deselecting raises all four enables, whatever the active mask is now, so a socket
            // that has dropped out of the mask since it was selected is released too.
            m_ADX_LEVEL_REG.set_bits(kLegacyCeBits);
        } else {
            ExceptionThrow(ERR_SETTING, 362, kFile, nullptr);
        }
        return;
    }
    m_flashapi_p->PinSet(pin, level, 0, 0);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
    if (!IsDUTSpecificCESupported())
        ExceptionThrow(ERR_INTERNAL, 314, kFile,
                       "assert failed: IsDUTSpecificCESupported()==true");
    if (on) {
        // Each socket mode bit that is set becomes a group of four bits in the extended register.
        // A mode of 0x000C, for instance, gives 0x0F000F: the groups of pin 225 and of the chip
        // enables.
        const u16 mode = m_SKT_MODE_REG.read();
        u32 ext = 0;
        if (mode & 0x0008) ext |= 0x00000F;  // pin 225
        if (mode & 0x0010) ext |= 0x0000F0;  // pin 226
        if (mode & 0x0020) ext |= 0x000F00;  // pin 227
        if (mode & 0x0040) ext |= 0x00F000;  // pin 228
        if (mode & 0x0004) ext |= 0x0F0000;  // chip-enable pins
        if (mode & 0x8000) ext |= 0xF00000;  // pin 26
        m_EXT_PIN_REG.write(ext);
        // Set only after the selection is written, so the feature does not start with an old
        // selection. Switching off clears just this bit and leaves the selection register as it
        // is.
        m_SKT_MODE_REG.set_bits(kSktModeExtPins);
    } else {
        m_SKT_MODE_REG.clear_bits(kSktModeExtPins);
    }
}

// ====================================================================== software cycles

void NANDHardwareAPI::SetCLE(bool on) {
    if (on)
        m_ADX_LEVEL_REG.set_bits(m_CleMask);
    else
        m_ADX_LEVEL_REG.clear_bits(m_CleMask);
}

void NANDHardwareAPI::SetALE(bool on) {
    if (on)
        m_ADX_LEVEL_REG.set_bits(m_AleMask);
    else
        m_ADX_LEVEL_REG.clear_bits(m_AleMask);
}

// Sends a different address byte or word to each socket in a single address cycle, with value[d]
// going to socket d + 1. All four entries are read, so the caller must supply all four.
void NANDHardwareAPI::AddrWriteSet(const unsigned short value[4]) {
    for (int d = 0; d < 4; ++d) m_DUT_DATA_REG[d].write(value[d]);
    // The previous selection is kept because it is replaced for this one cycle and must be back in
    // place before normal data cycles follow.
    const u16 sel = m_DUT_DATA_SEL_REG.read();
    m_DUT_DATA_SEL_REG.write(0xFFFF);
    SetALE(true);
    // This write only produces the bus cycle; the values for the sockets were loaded into their
    // data registers above. It has to fall between raising and lowering ALE to count as an
    // address.
    m_GANG_SKT_DATA.write(0);
    SetALE(false);
    m_DUT_DATA_SEL_REG.write(sel);
    // Cleared after the selection is restored, so no socket value is left over for a later cycle.
    for (int d = 0; d < 4; ++d) m_DUT_DATA_REG[d].write(0);
}

void NANDHardwareAPI::SetDataPins(unsigned short value, bool drive) {
    // Has an effect in legacy mode only, where WE is wired to an address pin.
    if (!m_legacy) return;
    // The level is set high before the pin is enabled, so WE comes up high rather than with a low
    // pulse. While it is held there, the bus access below changes the data lines without strobing
    // a write.
    m_ADX_LEVEL_REG.set_bits(kLegacyWe);
    m_ADX_ENABLE_REG.set_bits(kLegacyWe);
    if (drive)
        m_GANG_SKT_DATA.write(value);
    else
        (void)m_GANG_SKT_DATA.read();
    // Gives WE back to the strobe logic, the state InitPins left it in; later write cycles depend
    // on this.
    m_ADX_ENABLE_REG.clear_bits(kLegacyWe);
}

// Sends len bytes, one bus cycle each, through the gang port. The fast path and the byte loop
// produce the same sequence: 11 22 33 44 (hex) goes out as 0x11, 0x22, 0x33, 0x44. A length of 0
// sends nothing.
void NANDHardwareAPI::DataWriteBuff8(const unsigned char* buf, unsigned long len) {
    const hw::Reg16 port = m_GANG_SKT_DATA;
    unsigned long i = 0;
    if (len % 4 == 0 && aligned4(buf)) {
        for (; i < len; i += 4) {
            const u32 w = load_be32(buf + i);
            port.write(static_cast<u16>(w >> 24));
            port.write(static_cast<u16>((w >> 16) & 0xFF));
            port.write(static_cast<u16>((w >> 8) & 0xFF));
            port.write(static_cast<u16>(w & 0xFF));
        }
        return;
    }
    for (; i < len; ++i) port.write(buf[i]);
}

// Here len counts 16-bit words, not bytes. The first byte of each pair is the high half, whatever
// the byte order of the build: 12 34 (hex) goes out as 0x1234 on both paths.
void NANDHardwareAPI::DataWriteBuff16(const unsigned short* buf, unsigned long len) {
    const hw::Reg16 port = m_GANG_SKT_DATA;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(buf);
    unsigned long i = 0;
    if (len % 4 == 0 && aligned4(buf)) {
        for (; i < len; i += 4) {
            // Four words are eight bytes, hence the offset 2 * i: the turn with i = 4 takes bytes
            // 8 to 15.
            const u32 w0 = load_be32(b + 2 * i);
            const u32 w1 = load_be32(b + 2 * i + 4);
            port.write(static_cast<u16>(w0 >> 16));
            port.write(static_cast<u16>(w0 & 0xFFFF));
            port.write(static_cast<u16>(w1 >> 16));
            port.write(static_cast<u16>(w1 & 0xFFFF));
        }
        return;
    }
    for (; i < len; ++i)
        port.write(static_cast<u16>(b[2 * i] << 8 | b[2 * i + 1]));
}

// Compares len bytes from the sockets with the buffer and returns one bit per socket that differed
// at least once; 0 means that all matched. A mismatch does not stop the loop, so len read cycles
// are made in either case.
unsigned short NANDHardwareAPI::DataCompareBuff8(const unsigned char* buf, unsigned long len) {
    const hw::Reg16 cmp = m_COMPARE_DATA;
    const hw::Reg16 port = m_GANG_SKT_DATA;
    u16 flags = 0;
    unsigned long i = 0;
    if (len % 4 == 0 && aligned4(buf)) {
        for (; i < len; i += 4) {
            const u32 w = load_be32(buf + i);
            // The expected value must be in the compare register before the port is read, because
            // that read both clocks the data out and returns the mismatch flags for it.
            cmp.write(static_cast<u16>(w >> 24));
            flags |= port.read();
            cmp.write(static_cast<u16>((w >> 16) & 0xFF));
            flags |= port.read();
            cmp.write(static_cast<u16>((w >> 8) & 0xFF));
            flags |= port.read();
            cmp.write(static_cast<u16>(w & 0xFF));
            flags |= port.read();
        }
        return flags;
    }
    for (; i < len; ++i) {
        cmp.write(buf[i]);
        flags |= port.read();
    }
    return flags;
}

// As the byte form, but len counts 16-bit words and each pair of buffer bytes is taken high byte
// first.
unsigned short NANDHardwareAPI::DataCompareBuff16(const unsigned short* buf, unsigned long len) {
    const hw::Reg16 cmp = m_COMPARE_DATA;
    const hw::Reg16 port = m_GANG_SKT_DATA;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(buf);
    u16 flags = 0;
    unsigned long i = 0;
    if (len % 4 == 0 && aligned4(buf)) {
        for (; i < len; i += 4) {
            const u32 w0 = load_be32(b + 2 * i);
            const u32 w1 = load_be32(b + 2 * i + 4);
            cmp.write(static_cast<u16>(w0 >> 16));
            flags |= port.read();
            cmp.write(static_cast<u16>(w0 & 0xFFFF));
            flags |= port.read();
            cmp.write(static_cast<u16>(w1 >> 16));
            flags |= port.read();
            cmp.write(static_cast<u16>(w1 & 0xFFFF));
            flags |= port.read();
        }
        return flags;
    }
    for (; i < len; ++i) {
        cmp.write(static_cast<u16>(b[2 * i] << 8 | b[2 * i + 1]));
        flags |= port.read();
    }
    return flags;
}

// The bit-error counting compare of both widths: `bytes` for a byte buffer, else `words`.
unsigned short NANDHardwareAPI::CompareCount(const unsigned char* bytes,
                                             const unsigned char* words, unsigned long len,
                                             int maxBits, unsigned long* over) {
    const hw::Reg16 cmp = m_COMPARE_DATA;
    const hw::Reg16 port = m_GANG_SKT_DATA;
    // For a byte buffer the upper eight data lines carry nothing to compare, so they must not add
    // to the error count.
    const u16 diffMask = bytes ? 0x00FF : 0xFFFF;
    // Running count of wrong bits for each socket over the whole buffer, not for each unit.
    int count[4] = {0, 0, 0, 0};

    // One unit: its compare cycle and, for the sockets that differ, their bit count.
    auto unit = [&](unsigned long i, u16 value) {
        cmp.write(value);
        const u16 flags = port.read();
        // Most of the speed lies here: the slower register reads are made only for units where the
        // hardware reports a difference.
        if (flags == 0) return;
        for (int d = 0; d < 4; ++d) {
            // A socket already past the limit is left out, so its count and its entry in over stay
            // frozen at the point where it failed.
            if (!(flags & (1u << d)) || count[d] > maxBits) continue;
            const u16 expected = cmp.read();
            const u16 got = m_DUT_READ_REG[d].read();
            // Differing bits are the ones set in the exclusive or: expected 0xF0 and read 0xF3
            // give 0x03 and add 2 to the count.
            count[d] += static_cast<int>(popcount16(static_cast<u16>((expected ^ got) & diffMask)));
            // Written once, at the unit that takes the socket past the limit: the unit index in
            // the low 24 bits, the bit count in the top 8. With a limit of 4, a count of 3 and two
            // more wrong bits at unit 0x210, the entry becomes 0x05000210. Entries of sockets
            // within the limit are not written, so the caller must preset them.
            if (over && count[d] > maxBits)
                over[d] = (i & 0xFFFFFFul) | (static_cast<unsigned long>(count[d] & 0xFF) << 24);
        }
    };

    const unsigned char* p = bytes ? bytes : words;
    const bool fast = len % 4 == 0 && aligned4(p);
    if (bytes) {
        if (fast) {
            for (unsigned long i = 0; i < len; i += 4) {
                const u32 w = load_be32(p + i);
                // The index passed on is that of the single unit, not of the group of four, so the
                // position in over is exact on the fast path as well.
                unit(i, static_cast<u16>(w >> 24));
                unit(i + 1, static_cast<u16>((w >> 16) & 0xFF));
                unit(i + 2, static_cast<u16>((w >> 8) & 0xFF));
                unit(i + 3, static_cast<u16>(w & 0xFF));
            }
        } else {
            for (unsigned long i = 0; i < len; ++i) unit(i, p[i]);
        }
    } else {
        if (fast) {
            for (unsigned long i = 0; i < len; i += 4) {
                const u32 w0 = load_be32(p + 2 * i);
                const u32 w1 = load_be32(p + 2 * i + 4);
                unit(i, static_cast<u16>(w0 >> 16));
                unit(i + 1, static_cast<u16>(w0 & 0xFFFF));
                unit(i + 2, static_cast<u16>(w1 >> 16));
                unit(i + 3, static_cast<u16>(w1 & 0xFFFF));
            }
        } else {
            for (unsigned long i = 0; i < len; ++i)
                unit(i, static_cast<u16>(p[2 * i] << 8 | p[2 * i + 1]));
        }
    }

    u16 result = 0;
    // Exactly maxBits wrong bits still pass; one more fails the socket. The limit must not be
    // negative: with -1 the initial counts of zero already exceed it, and all four sockets would
    // be reported without an entry in over.
    for (int d = 0; d < 4; ++d) {
        if (count[d] > maxBits) result = static_cast<u16>(result | (1u << d));
    }
    return result;
}

// Tolerant form for data protected by error correction: a socket is reported only when its wrong
// bits over the whole buffer exceed maxBits. The over array may be null; otherwise it needs four
// entries.
unsigned short NANDHardwareAPI::DataCompareBuff8(const unsigned char* buf, unsigned long len,
                                                 int maxBits, unsigned long* over) {
    return CompareCount(buf, nullptr, len, maxBits, over);
}

unsigned short NANDHardwareAPI::DataCompareBuff16(const unsigned short* buf, unsigned long len,
                                                  int maxBits, unsigned long* over) {
    // The words are passed as bytes, so CompareCount puts them together high byte first, the order
    // DataWriteBuff16 sends them in. The length stays in words, and so do the positions reported
    // in over.
    return CompareCount(nullptr, reinterpret_cast<const unsigned char*>(buf), len, maxBits,
                        over);
}
