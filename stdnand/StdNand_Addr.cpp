// StdNand: block and die translation, socket parking, command and address cycles, busy
// waiting, device resets and the per-socket failure report.
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "StdNand.h"
#include "plat.h"

// ---- blocks and dies ------------------------------------------------------------------------

bool StdNand::BlockNumTranslate(u32 logical, u32* phys, u32* dieBlock, u32* dieIndex) {
    // A block number the manager knows in its programming or reading range is mapped. Otherwise
    // phys is also an input: the four numbers the caller put there are kept, and with a null phys
    // each socket simply gets logical.
    bool mapped = false;
    if (m_bb_mgr_p)
        mapped = logical < m_bb_mgr_p->NumBlocksProgGet() ||
                 logical < m_bb_mgr_p->NumBlocksReadGet();

    u32 blocks[4];
    for (int i = 0; i < 4; ++i) {
        blocks[i] = (phys && !mapped) ? phys[i] : logical;
        if (dieIndex) dieIndex[i] = 0;
    }
    if (phys && mapped) m_bb_mgr_p->BlockNumTranslate(logical, blocks);

    const u32 dies = DieCount();
    // Rebuilt on each call, so it describes only the block translated last. Bit i belongs to entry
    // i of the arrays, and the return value is true only if no bit is set.
    m_NoDieSockets = 0;
    for (int i = 0; i < 4; ++i) {
        if (phys) phys[i] = blocks[i];
        dieBlock[i] = blocks[i];
        bool found = false;
        for (u32 d = 0; d < dies && m_NandDieInfo_p; ++d) {
            const NandDieInfo& row = m_NandDieInfo_p[d];
            if (row.FirstBlock <= blocks[i] && blocks[i] <= row.LastBlock) {
                if (dieIndex) dieIndex[i] = d;
                // With this flag the device is addressed relative to its die: if FirstBlock is
                // 1024, block 1030 becomes 6. Without it the number stays 1030.
                if (m_devparms_p->AlgFlags & ALGF_DIE_REL_BLOCKS)
                    dieBlock[i] = blocks[i] - row.FirstBlock;
                found = true;
                break;
            }
        }
        // No die holds the block: it lies outside the device on this socket.
        if (!found && (m_NandDieInfo_p || blocks[i] >= m_DevBlocks)) {
            // Without a die table the limit is m_DevBlocks instead. The marker replaces the preset
            // index 0, which would otherwise pass for a place on die 0.
            m_NoDieSockets |= static_cast<u8>(1u << i);
            if (dieIndex) dieIndex[i] = BB_NO_BLOCK;
        }
    }
    return m_NoDieSockets == 0;
}

// Leaves only the sockets whose block lies on this die active, then selects the die. For die 1 and
// dieIndex {0, 1, 1, 0}, wanted is 6. A null dieIndex wants all sockets and so brings back the
// parked ones. With a single die nothing is touched, chip enable included.
bool StdNand::SwitchToDie(u32 die, const u32* dieIndex) {
    if (DieCount() <= 1) return true;
    if (die >= DieCount()) return false;
    // Must come before m_pinCE changes, because ChipEnable drives the pin named there and the old
    // die would stay selected.
    ChipEnable(false);
    u32 wanted = 0xFF;
    if (dieIndex) {
        wanted = 0;
        for (int i = 0; i < 4; ++i)
            if (dieIndex[i] == die) wanted |= 1u << i;
    }
    if (!SetDutsState(wanted)) return false;
    m_pinCE = m_NandDieInfo_p[die].PinCE;
    ChipEnable(true);
    // The expected ID follows the selected die, so the identity checks must read it after the
    // switch.
    m_devparms_p->DeviceId = static_cast<u16>(m_NandDieInfo_p[die].DeviceId);
    return true;
}

bool StdNand::CheckDieExist(u32 die, const u32* dieIndex) {
    if (DieCount() <= 1 || !dieIndex) return true;
    for (int i = 0; i < 4; ++i)
        if (dieIndex[i] == die) return true;
    return false;
}

// ---- sockets --------------------------------------------------------------------------------

u16 StdNand::GetSocketEnumFromWord(u16 n) { return n <= 4 ? n : 0; }

// Bit i stands for socket 4 - i, so bit 0 is socket 4. Returns false if no socket is left active.
bool StdNand::SetDutsState(u32 wanted) {
    if (m_devparms_p->OpFlags & OPF_FF_BEFORE_SWITCH) m_nandapi_p->m_GANG_SKT_DATA.write(0xFF);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    int count = 0;
    for (u16 i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const u16 socket = GetSocketEnumFromWord(static_cast<u16>(4 - i));
        const bool isActive = (active & bit) != 0;
        if (isActive) ++count;
        if (!(wanted & bit) && isActive) {
            m_flash_api_p->SocketStateSet(SOCKET_STATE_OUT, socket);
            // Remembers which sockets were parked here. Only these are reactivated below, so a
            // socket that was inactive for another reason stays out.
            m_DisabledDuts |= bit;
            --count;
        } else if ((wanted & bit) && !isActive && (m_DisabledDuts & bit)) {
            m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE, socket);
            m_DisabledDuts &= ~bit;
            ++count;
        }
    }
    return count > 0;
}

// Returns true if the job is to go on. The host is told of the failure even when parked sockets
// then override its answer.
bool StdNand::MisCompare(DEV_OP_E op, u8 sockets, u32 address, u16 data) {
    // Only the four sockets reach the host.
    sockets = SocketBits(sockets);
    if (sockets == 0) return m_DisabledDuts != 0;
    const bool answer = m_flash_api_p->MisCompare(op, sockets, address, data);
    // Sockets parked for another die still have work: the job goes on.
    if (m_DisabledDuts != 0) return true;
    return answer;
}

// ---- bus primitives -------------------------------------------------------------------------

void StdNand::CmdWrite(u8 cmd) {
    m_nandapi_p->SetCLE(true);
    m_nandapi_p->m_GANG_SKT_DATA.write(cmd);
    m_nandapi_p->SetCLE(false);
}

// Chip enable is active low: true selects the die on m_pinCE, false deselects it.
void StdNand::ChipEnable(bool low) {
    m_nandapi_p->PinSet(static_cast<PIN_NAME_E>(m_pinCE), low ? PIN_LOW : PIN_HIGH);
}

void StdNand::ChipEnablePulse() {
    ChipEnable(false);
    ChipEnable(true);
}

void StdNand::CompareValueSet(u16 v) { hw::Reg16(m_host_ports[6]).write(v); }
u16 StdNand::CompareValueGet() { return hw::Reg16(m_host_ports[6]).read(); }
// A set bit takes that data bit out of the compare.
void StdNand::CompareMaskSet(u16 m) { hw::Reg16(m_host_ports[7]).write(m); }
u16 StdNand::CompareMaskGet() { return hw::Reg16(m_host_ports[7]).read(); }
// Reads the devices and returns the compare result: 0 means that all sockets match, a set bit
// marks a socket that differs. Each read also moves the devices' output on, so an extra read
// shifts the data that follows.
u16 StdNand::GangFlags() { return m_nandapi_p->m_GANG_SKT_DATA.read(); }

// Fills bytes[cycle][socket] and returns the number of cycles, 0 for an unknown address style.
// rowOnly drops the column bytes, as an erase needs.
unsigned StdNand::AddrBytes(const u32* dieBlocks, u32 page, u32 column, bool rowOnly,
                            u8 bytes[5][4]) const {
    unsigned cycles;
    unsigned colBytes;
    switch (m_AleStyle) {
        case 0: cycles = 3; colBytes = 1; break;
        case 1: cycles = 4; colBytes = 1; break;
        case 2:
        case 4: cycles = 4; colBytes = 2; break;
        case 3:
        case 5:
        case 6:
        case 7: cycles = 5; colBytes = 2; break;
        default: return 0;
    }
    const unsigned skip = rowOnly ? colBytes : 0;
    const unsigned n = cycles - skip;
    for (int s = 0; s < 4; ++s) {
        // Block 5 with 64 pages per block and page 3 gives row 323 (0x143). Style 3 with column 0
        // then sends 00 00 43 01 00, or 43 01 00 with rowOnly.
        const u32 row = dieBlocks[s] * m_PagesPerBlock + static_cast<u16>(page);
        u8 seq[6];
        unsigned k = 0;
        seq[k++] = static_cast<u8>(column);
        if (colBytes == 2) seq[k++] = static_cast<u8>(column >> 8);
        seq[k++] = static_cast<u8>(row);
        seq[k++] = static_cast<u8>(row >> 8);
        seq[k++] = static_cast<u8>(row >> 16);
        seq[k++] = static_cast<u8>(row >> 24);
        for (unsigned c = 0; c < n; ++c) bytes[c][s] = seq[skip + c];
    }
    return n;
}

void StdNand::AddrCycles(const u8 bytes[5][4], unsigned n) {
    const bool direct = (m_devparms_p->CmdFlags & CMDF_ADDR_REGS) != 0;
    for (unsigned c = 0; c < n; ++c) {
        unsigned short v[4] = {bytes[c][0], bytes[c][1], bytes[c][2], bytes[c][3]};
        if (!direct) {
            m_nandapi_p->AddrWriteSet(v);
            continue;
        }
        // The same register sequence with the processor's external interrupts masked.
        plat::IrqGuard guard;
        // Each socket may need a different address byte, so the four are loaded first and then
        // latched together by one write while ALE is high. The guard lives for one cycle only, so
        // interrupts can run between cycles.
        for (int d = 0; d < 4; ++d) m_nandapi_p->m_DUT_DATA_REG[d].write(v[d]);
        const u16 sel = m_nandapi_p->m_DUT_DATA_SEL_REG.read();
        m_nandapi_p->m_DUT_DATA_SEL_REG.write(0xFFFF);
        m_nandapi_p->SetALE(true);
        m_nandapi_p->m_GANG_SKT_DATA.write(0);
        m_nandapi_p->SetALE(false);
        m_nandapi_p->m_DUT_DATA_SEL_REG.write(sel);
        for (int d = 0; d < 4; ++d) m_nandapi_p->m_DUT_DATA_REG[d].write(0);
    }
}

int StdNand::BlkAddSet(u8 cmd, bool wait, u32 block, const u32* dieBlocks, u32 page,
                       int timeout, bool rowOnly) {
    return BlkAddSetCol(cmd, wait, block, dieBlocks, page, 0, timeout, rowOnly);
}

// Returns 1 if a wait timed out and the job is to stop. With wait false the caller must finish the
// sequence itself, as EraseBlock does with its confirm command.
int StdNand::BlkAddSetCol(u8 cmd, bool wait, u32 block, const u32* dieBlocks, u32 page,
                          u32 column, int timeout, bool rowOnly) {
    const u32 address = DeviceAddrCompute(block, page);
    // An earlier operation must have ended before a new command goes out.
    if (BusyWait(timeout, READ, address, true)) return 1;
    if ((m_bResetBeforeProg && cmd == NAND_CMD_PROGRAM) ||
        (m_bResetBeforeRead && (cmd == NAND_CMD_READ0 || cmd == NAND_CMD_READ_CONFIRM))) {
        ChipEnablePulse();
        CmdWrite(NAND_CMD_RESET);
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true)) return 1;
    }
    u8 bytes[5][4];
    const unsigned n = AddrBytes(dieBlocks, page, column, rowOnly, bytes);
    CmdWrite(cmd);
    if (m_devparms_p->CmdFlags & CMDF_CE_PULSE) ChipEnablePulse();
    AddrCycles(bytes, n);
    if (wait) {
        if (BusyWait(timeout, READ, address, true)) return 1;
        // The devices leave status output.
        CmdWrite(cmd);
    }
    return 0;
}

// Returns 1 only if the polls run out, report is set and MisCompare says stop. It leaves the
// devices in status output and the compare registers set for status, so callers must set their own
// value and mask before comparing data.
int StdNand::BusyWait(int polls, DEV_OP_E op, u32 address, bool report) {
    CompareValueSet(m_ReadyBit);
    // Only the ready bit counts: for a ready bit of 0x40 the mask is 0xFFBF.
    CompareMaskSet(static_cast<u16>(~m_ReadyBit));
    CmdWrite(NAND_CMD_STATUS);
    // Zero polls just sets up the status compare without reading it.
    if (polls <= 0) return 0;
    const bool reissue = (m_devparms_p->AlgFlags & ALGF_STATUS_REISSUE) != 0;
    u16 busy = 0;
    for (int k = 0; k < polls; ++k) {
        busy = GangFlags();
        if (busy == 0) return 0;
        if (reissue) CmdWrite(NAND_CMD_STATUS);
        plat::SpinRounds(10);
    }
    if (report && !MisCompare(op, static_cast<u8>(busy & 0xFF), address, 0)) return 1;
    return 0;
}

// ---- resets ---------------------------------------------------------------------------------

int StdNand::ResetDie() {
    ChipEnablePulse();
    CmdWrite(NAND_CMD_RESET);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true)) return 1;
    static const u32 zeros[4] = {0, 0, 0, 0};
    // Reading page 0 of block 0 proves that the die accepts commands again after the reset.
    const int r = BlkAddSet(NAND_CMD_READ0, true, 0, zeros, 0,
                            static_cast<int>(m_read_timeout), false);
    ChipEnable(false);
    return r ? 1 : 0;
}

// Stops at the first die that fails. It ends on die 0 with chip enable high, so callers must
// enable the chip again before they use the bus.
int StdNand::ResetDevice() {
    int fail = 0;
    for (u32 die = 0; die < DieCount() && !fail; ++die) {
        SwitchToDie(die, nullptr);
        fail |= ResetDie();
    }
    // With several dies, the null index also reactivates parked sockets.
    SwitchToDie(0, nullptr);
    ChipEnable(false);
    return fail;
}

void StdNand::AddrCycleGang(u8 value) {
    m_nandapi_p->SetALE(true);
    m_nandapi_p->m_GANG_SKT_DATA.write(value);
    m_nandapi_p->SetALE(false);
}
