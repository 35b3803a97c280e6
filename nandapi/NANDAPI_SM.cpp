// The accelerated FPGA's page-transfer state machine: configuration, reset, address sets,
// page buffers, switch masks, program-data and compare transfers and their results.
#include <cstdio>

#include "NANDHardwareAPI.h"
#include "plat.h"

namespace {

// Error lines of this driver's source file.
const unsigned short LINE_UNSUPPORTED_WIDTH = 1395;
const unsigned short LINE_COUNT_VERIFY = 1403;
const unsigned short LINE_START_VERIFY = 1409;
const unsigned short LINE_CLEAR_BUSY = 1579;
const unsigned short LINE_CLEAR_RESET = 1582;
const unsigned short LINE_CLEAR_COMPARE = 1585;
const unsigned short LINE_CLEAR_BITERR = 1588;
const unsigned short LINE_INVALID_COMP_Q = 1814;

// Control register.
const u32 SM_RESET = 0x10000;
const u32 SM_START_PROGRAM = 0x100;
const u32 SM_START_INTERLEAVED_COMPARE = 0x200;
const u32 SM_START_COMPARE = 0x400;
const u32 SM_BUSY = 0x01;
const u32 SM_DUT_TIMEOUTS = 0xF0;

// Configuration register.
const u32 CFG_ADDR_BYTES = 0x7;
const u32 CFG_TWO_BYTE_READ = 0x10;
const u32 CFG_INTERLEAVED_VERIFY = 0x20;
const u32 CFG_BUS_8 = 0x300;
const u32 CFG_BUS_16 = 0x400;
const u32 CFG_WAIT_STATES = 0x7000;

// Start word: the second buffer and address set.
const u32 START_SECOND = 0x20000000;

// Address sets: five words each, the first at word 0, the second at word 8.
const unsigned ADDR_SET_WORDS = 5;
const unsigned SECOND_ADDR_SET = 8;
// Second page buffer below revision 4: the upper half of buffer RAM 0, 0x1000 bytes in.
const unsigned LOW_REV_SECOND_WORD = 0x1000 / 4;

// Result polling bounds: one read is one bus access.
const u32 PROG_POLLS = 1000001;
const u32 VER_POLLS = 100001;

// Counter of the processor's first CPM timer (16 bits, free running).
const hw::BusAddr CPM_TIMER1_COUNT = 0xFA20099C;
// Reads of the timer before the reset pulse is taken as held long enough even though the
// counter has not moved (a stopped timer must not hang the module).
const u32 TIMER_WAIT_READS = 1000000;

// Clocks of the state machine per microsecond (48 MHz).
const u32 SM_CLOCKS_PER_US = 48;

}  // namespace

void NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p) {
    m_DataSwitchMask = 0;
    u32 c = p->NumAddrBytes & CFG_ADDR_BYTES;
    if (p->TwoByteReadCmd) c |= CFG_TWO_BYTE_READ;

    if (p->DataWidth == 8) {
        c |= CFG_BUS_8;
        m_DataSwitchMask = 0xFF;
        m_SecondBufOffset = m_revision >= 4 ? 0x4000 : 0x1000;
    } else if (p->DataWidth == 16) {
        c |= CFG_BUS_16;
        m_DataSwitchMask = 0xFFFF;
        m_SecondBufOffset = m_revision >= 4 ? 0x1000 : 0x800;
    } else {
        ExceptionThrow(32, LINE_UNSUPPORTED_WIDTH, NANDAPI_FILE, "unsupported data width");
    }

    c |= (p->WaitStates << 12) & CFG_WAIT_STATES;
    m_SM_COUNT_REG.write(c);
    m_BRAM0.write(0);  // another bus cycle between the write and its read-back
    const u32 config = m_SM_COUNT_REG.read();
    if (config != c) ExceptionThrow(32, LINE_COUNT_VERIFY, NANDAPI_FILE, "SM_COUNT_REG verify fail");

    const u32 start = p->PageSize & 0xFFFF;
    m_SM_START_ADDR_REG.write(start);
    m_BRAM0.write(0);
    const u32 startBack = m_SM_START_ADDR_REG.read();
    if (startBack != start)
        ExceptionThrow(32, LINE_START_VERIFY, NANDAPI_FILE, "m_SM_START_ADDR_REG verify fail");

    plat::DebugPrintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                      static_cast<int>(startBack & 0xFFFF), static_cast<int>(config & CFG_ADDR_BYTES),
                      static_cast<int>((config & CFG_TWO_BYTE_READ) >> 4),
                      static_cast<int>((config & CFG_WAIT_STATES) >> 12));

    if (m_accelerated && (m_version == 0xF110 || m_version == 0xF111) && m_revision >= 6) {
        m_SM_BUSYWAIT_REG.write(p->uSdelayBusyPoll * SM_CLOCKS_PER_US);
        plat::DebugPrintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n",
                          static_cast<int>(m_SM_BUSYWAIT_REG.read()));
    } else if (p->uSdelayBusyPoll != 0) {
        plat::DebugPrintf(
            "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
            static_cast<int>(p->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_Clear() {
    m_SM_CTRL_REG.write(SM_RESET);

    // Hold the reset until the free-running timer has moved on by at least one tick. The
    // counter may step by more than one between two reads, so any other value will do.
    const hw::Reg16 timer(CPM_TIMER1_COUNT);
    const u16 t0 = timer.read();
    for (u32 n = 0; n < TIMER_WAIT_READS && timer.read() == t0; ++n) {
    }

    m_SM_CTRL_REG.write(0);

    if (m_SM_CTRL_REG.read() & SM_BUSY)
        ExceptionThrow(32, LINE_CLEAR_BUSY, NANDAPI_FILE, "Clear: SM busy fail");
    if (m_SM_CTRL_REG.read() != 0)
        ExceptionThrow(32, LINE_CLEAR_RESET, NANDAPI_FILE, "Clear: SM reset failed");
    if (m_SM_COMP_Q_REG.read() != 0)
        ExceptionThrow(32, LINE_CLEAR_COMPARE, NANDAPI_FILE, "Clear: Compare result reset failed");
    if (m_SM_BITERR_REG.read() != 0)
        ExceptionThrow(32, LINE_CLEAR_BITERR, NANDAPI_FILE, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetNandAddr(const unsigned long* addr, bool second) {
    const unsigned base = second ? SECOND_ADDR_SET : 0;
    for (unsigned i = 0; i < ADDR_SET_WORDS; ++i)
        m_ADDR_RAM.at(base + i).write(static_cast<u32>(addr[i]));
}

void NANDHardwareAPI::CopyData2BRAM(const unsigned char* buf, bool second, unsigned long len) {
    // The page buffer: buffer RAM 0, or the second buffer (buffer RAM 2 from revision 4,
    // else the upper half of buffer RAM 0).
    hw::Reg32 ram = m_BRAM0;
    unsigned long capacity = BRAM_WORDS * 4;
    if (second) {
        if (m_revision >= 4) {
            ram = m_BRAM2;
        } else {
            ram = m_BRAM0.at(LOW_REV_SECOND_WORD);
            capacity = (BRAM_WORDS - LOW_REV_SECOND_WORD) * 4;
        }
    }
    if (len == 0) return;
    if (buf == nullptr) {
        ExceptionThrow(553, __LINE__, NANDAPI_FILE, "CopyData2BRAM: no page data");
        return;
    }
    if (len > capacity) {
        char text[80];
        std::snprintf(text, sizeof text, "CopyData2BRAM: %lu bytes exceed the page buffer", len);
        ExceptionThrow(32, __LINE__, NANDAPI_FILE, text);
        return;
    }

    // Byte j of the page is bits 31 - 8 (j mod 4) down of word j / 4 (big-endian within
    // each word), on every host. A last partial word is filled up with 0xFF, the erased
    // value, and never read past the caller's buffer.
    const unsigned long whole = len / 4;
    for (unsigned long w = 0; w < whole; ++w) {
        const unsigned char* b = buf + 4 * w;
        ram.at(w).write(static_cast<u32>(b[0]) << 24 | static_cast<u32>(b[1]) << 16 |
                        static_cast<u32>(b[2]) << 8 | static_cast<u32>(b[3]));
    }
    const unsigned long rest = len % 4;
    if (rest != 0) {
        u32 v = 0;
        for (unsigned long i = 0; i < 4; ++i) {
            const u32 byte = i < rest ? buf[4 * whole + i] : 0xFF;
            v |= byte << (24 - 8 * i);
        }
        ram.at(whole).write(v);
    }
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        m_SM_COUNT_REG.set_bits(CFG_INTERLEAVED_VERIFY);
    else
        m_SM_COUNT_REG.clear_bits(CFG_INTERLEAVED_VERIFY);
}

void NANDHardwareAPI::SM_SetSwitchMask() {
    m_SM_SWITCH_MASK_REG[0].write(m_DataSwitchMask);
    m_SM_SWITCH_MASK_REG[1].write(m_CtrlSwitchMask);
    m_SM_SWITCH_MASK_REG[2].write(m_StrobeSwitchFlags);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    m_SM_SWITCH_MASK_REG[0].write(0);
    m_SM_SWITCH_MASK_REG[1].write(0);
    m_SM_SWITCH_MASK_REG[2].write(0);
}

u32 NANDHardwareAPI::SM_StartWord(unsigned long len, bool second) const {
    u32 word = static_cast<u32>(len & 0xFFFF);
    if (second) word |= START_SECOND | (m_SecondBufOffset << 16);
    return word;
}

void NANDHardwareAPI::SM_DataWriteBuff8(unsigned long len, bool second) {
    m_SM_START_ADDR_REG.write(SM_StartWord(len, second));
    m_SM_CTRL_REG.write(SM_START_PROGRAM);
}

int NANDHardwareAPI::SM_DataCompareBuff8(unsigned long len, bool second, bool interleaved) {
    m_SM_START_ADDR_REG.write(SM_StartWord(len, second));
    m_SM_CTRL_REG.write(interleaved ? SM_START_INTERLEAVED_COMPARE : SM_START_COMPARE);
    return 0;
}

bool NANDHardwareAPI::SM_PollIdle(u32 polls, u32* lastLow) {
    u32 s = 0;
    for (u32 i = 0; i < polls; ++i) {
        s = m_SM_CTRL_REG.read() & 0xFF;
        if (s == 0) break;
    }
    *lastLow = s;
    return s == 0;
}

u32 NANDHardwareAPI::SM_FailureResult(u32 s, const char* who) {
    if (s & SM_BUSY) {
        plat::DebugPrintf("%s: SM timeout\n", who);
        return 0xFF;
    }
    if (s & SM_DUT_TIMEOUTS) {
        plat::DebugPrintf("%s: DUT timeout, mask 0x%X\n", who, static_cast<unsigned>((s >> 4) & 0xF));
        return ((s >> 4) & 0xF) | (s & 0xF0);
    }
    plat::DebugPrintf("%s: unexpected failure \n", who);
    return 0xFF;
}

unsigned char NANDHardwareAPI::SM_ProgData_GetResult() {
    u32 s = 0;
    if (SM_PollIdle(PROG_POLLS, &s)) return 0;
    const u32 result = SM_FailureResult(s, "ProgData_GetResult");
    m_SM_CTRL_REG.write(SM_RESET);
    m_SM_CTRL_REG.write(0);
    return static_cast<unsigned char>(result);
}

unsigned char NANDHardwareAPI::SM_VerData_GetResult() {
    u32 s = 0;
    u32 result;
    if (SM_PollIdle(VER_POLLS, &s)) {
        result = m_SM_COMP_Q_REG.read();
    } else {
        result = SM_FailureResult(s, "VerData_GetResult");
        result |= m_SM_COMP_Q_REG.read();
        m_SM_CTRL_REG.write(SM_RESET);
        m_SM_CTRL_REG.write(0);
        result |= m_SM_COMP_Q_REG.read();
    }
    if (result > 0xFF) {
        plat::DebugPrintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", static_cast<unsigned>(result));
        ExceptionThrow(32, LINE_INVALID_COMP_Q, NANDAPI_FILE, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<unsigned char>(result & 0xFF);
}
