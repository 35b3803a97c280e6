// StdNand: the one-time-programmable sectors of a device whose definition describes them:
// blank check, program, verify and read, each after a successful main-array pass.
#include <cstdio>

#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::UnitAt;

namespace {
const int OTP_OK = 0;
const int OTP_BLANK_FAILED = 3;
const int OTP_PROG_FAILED = 6;
const int OTP_VERIFY_FAILED = 11;
const int OTP_READ_FAILED = 12;

enum class OtpOp { Read, Verify, Program, BlankCheck };

// One OTP row as the operations see it: where its data lies in the image and on the device.
struct OtpRow {
    const NAND_OTP_Sector* sector;
    u32 units;       // bus units of the row
    u8* data;        // the row's data in the host buffer (null for the blank check)
};

int RowCount(const NAND_OTP_Info* otp) {
    if (!otp || !otp->Sectors_p) return 0;
    const s32 n = static_cast<s32>(otp->NumSectors);
    return n > 0 ? n : 0;
}

// The row's units and its place in the window. False (error 40 raised) when the sector is
// not in the sector table or its bytes do not lie wholly inside the window.
bool RowPlace(StdNand& alg, const NAND_OTP_Sector& row, ImagePageInfo* info, OtpRow* out) {
    out->sector = &row;
    out->data = nullptr;
    out->units = 0;
    const u32 sectors = alg.DevParms()->NumSectors;
    const DEVSECTORS* table = alg.GetDevSectors();
    if (!table || row.SectorIndex >= sectors) {
        alg.Raise(ERR_BB_MAPPING, __LINE__, nullptr);
        return false;
    }
    const u32 start = table[row.SectorIndex].StartAddr;
    const u32 last = table[row.SectorIndex].EndAddr;
    if (last < start) {
        alg.Raise(ERR_BB_MAPPING, __LINE__, nullptr);
        return false;
    }
    // The sector table counts bytes; a 16-bit unit holds two of them.
    const u32 unitBytes = alg.m_DataWidth == 16 ? 2 : 1;
    const u32 bytes = last - start + 1;
    out->units = bytes / unitBytes;
    if (!info) return true;
    const u32 need = out->units * unitBytes;
    if (!info->data_p || !info->data_last_p || start < info->data_offset) {
        alg.Raise(ERR_BB_MAPPING, __LINE__, nullptr);
        return false;
    }
    const u32 offset = start - info->data_offset;
    const u32 windowBytes = static_cast<u32>(info->data_last_p - info->data_p) + 1;
    if (info->data_last_p < info->data_p || offset > windowBytes || need > windowBytes - offset) {
        alg.Raise(ERR_BB_MAPPING, __LINE__, nullptr);
        return false;
    }
    out->data = info->data_p + offset;
    return true;
}

// Steps 3 to 7 of every OTP access: entry commands, the command, the address of the row on
// every socket and, for a program, the data; then the fixed wait.
void OtpAccess(StdNand& alg, OtpOp op, const OtpRow& row, const u32* dieBlocks) {
    const NAND_OTP_Info* otp = alg.m_otp_info_p;
    alg.ChipEnable(true);
    const u32 entries = otp->NumEntryCmds < sizeof otp->EntryCmds ? otp->NumEntryCmds
                                                                   : sizeof otp->EntryCmds;
    for (u32 c = 0; c < entries; ++c) alg.CmdWrite(otp->EntryCmds[c]);
    alg.CmdWrite(op == OtpOp::Program ? NAND_CMD_PROGRAM : NAND_CMD_READ0);
    if (alg.DevParms()->CmdFlags & CMDF_CE_PULSE) alg.ChipEnablePulse();
    u8 bytes[5][4];
    const unsigned n =
        alg.AddrBytes(dieBlocks, row.sector->Page, row.sector->Column, false, bytes);
    alg.AddrCycles(bytes, n);
    if (op == OtpOp::Program) {
        alg.ChipEnable(true);
        alg.PageProgramGang(row.data, row.units);
        if (otp->ExitFlags & 0x02) alg.CmdWrite(otp->ProgExitCmd);
    } else if (otp->ExitFlags & 0x01) {
        alg.CmdWrite(otp->ExitCmd);
    }
    alg.ChipEnable(true);
    alg.HostApi()->DelayMs(5);
}

// The walk over the rows for one operation.
int OtpWalk(StdNand& alg, OtpOp op, ImagePageInfo* info) {
    const NAND_OTP_Info* otp = alg.m_otp_info_p;
    const int rows = RowCount(otp);
    const bool wide = alg.m_DataWidth == 16;
    const int dieFail = op == OtpOp::Program ? OTP_PROG_FAILED : OTP_READ_FAILED;
    int result = OTP_OK;
    bool reachedLast = false;
    for (int i = 0; i < rows && result == OTP_OK; ++i) {
        reachedLast = i == rows - 1;
        const NAND_OTP_Sector& sector = otp->Sectors_p[i];
        const u32 s = sector.SectorIndex;
        const bool selected = alg.HostApi()->BlockSelectGet(BLOCK_SELECT_PROG, s);
        if (op == OtpOp::BlankCheck) {
            if (!selected && !alg.m_bForceOTPBlankCheck) continue;
        } else {
            const bool inWindow =
                s >= info->start_block && s - info->start_block < info->num_blocks;
            if (!inWindow || !selected) continue;
            const char* line = op == OtpOp::Read      ? "StdNand::ReadOTP() sector #%d\n"
                               : op == OtpOp::Verify ? "StdNand_MT29FOTP::VerifyOTP() sector #%d\n"
                                                     : "StdNand::ProgramOTP() sector #%d\n";
            plat::DebugPrintf(line, i);
        }
        OtpRow row;
        if (!RowPlace(alg, sector, op == OtpOp::BlankCheck ? nullptr : info, &row)) continue;
        u32 dieBlocks[4], dies[4];
        alg.BlockNumTranslate(sector.Block, nullptr, dieBlocks, dies);
        // Report address: socket 1's block and the row's page.
        const u32 address = StdNand::DeviceAddrCompute(dieBlocks[0], sector.Page);
        for (u32 d = 0; d < alg.DieCount() && result == OTP_OK; ++d) {
            if (!alg.CheckDieExist(d, dies) || !alg.SwitchToDie(d, dies)) continue;
            alg.ChipEnable(true);
            if (alg.ResetDie()) {
                result = dieFail;
                break;
            }
            if (op == OtpOp::Read && i == 0) alg.HostApi()->DelayUs(50000);
            OtpAccess(alg, op, row, dieBlocks);
            switch (op) {
                case OtpOp::Read: {
                    const hw::Reg16 port = alg.m_nandapi_p->m_SINGLE_SKT_DATA;
                    for (u32 k = 0; k < row.units; ++k) {
                        const u16 w = port.read();
                        if (wide) {
                            row.data[2 * k] = static_cast<u8>(w >> 8);
                            row.data[2 * k + 1] = static_cast<u8>(w);
                        } else {
                            row.data[k] = static_cast<u8>(w);
                        }
                    }
                    break;
                }
                case OtpOp::Verify: {
                    alg.CompareMaskSet(alg.m_DataCompMask);
                    for (u32 k = 0; k < row.units; ++k) {
                        alg.CompareValueSet(UnitAt(row.data, k, wide));
                        const u16 mask = static_cast<u16>(alg.GangFlags() & 0x0F);
                        if (mask && !alg.MisCompare(AlgorithmTypes::VERIFY, StdNand::SocketBits(mask),
                                                    address, alg.CompareValueGet())) {
                            result = OTP_VERIFY_FAILED;
                            break;
                        }
                    }
                    break;
                }
                case OtpOp::BlankCheck: {
                    alg.CompareMaskSet(alg.m_DataCompMask);
                    alg.CompareValueSet(0xFFFF);
                    for (u32 k = 0; k < row.units; ++k) {
                        const u16 mask = static_cast<u16>(alg.GangFlags() & 0x0F);
                        if (mask && !alg.MisCompare(AlgorithmTypes::BLANKCHECK,
                                                    StdNand::SocketBits(mask), address, 0xFFFF)) {
                            result = OTP_BLANK_FAILED;
                            break;
                        }
                    }
                    break;
                }
                case OtpOp::Program: {
                    // The status of the OTP program, as for a page of the main array.
                    const u16 flags = alg.ProgStatusPoll(false);
                    if (flags && !alg.MisCompare(AlgorithmTypes::PROGRAM, StdNand::SocketBits(flags),
                                                 address, alg.CompareValueGet()))
                        result = OTP_PROG_FAILED;
                    break;
                }
            }
        }
    }
    if (op == OtpOp::BlankCheck && reachedLast)
        plat::DebugPrintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}
}  // namespace

int StdNand::BlankCheckOTP() {
    plat::DebugPrintf("StdNand::BlankCheckOTP()\n");
    if (RowCount(m_otp_info_p) == 0) {
        plat::DebugPrintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
        return OTP_OK;
    }
    return OtpWalk(*this, OtpOp::BlankCheck, nullptr);
}

int StdNand::ProgramOTP(ImagePageInfo& info) { return OtpWalk(*this, OtpOp::Program, &info); }

int StdNand::VerifyOTP(ImagePageInfo& info) { return OtpWalk(*this, OtpOp::Verify, &info); }

int StdNand::ReadOTP(ImagePageInfo& info) { return OtpWalk(*this, OtpOp::Read, &info); }
