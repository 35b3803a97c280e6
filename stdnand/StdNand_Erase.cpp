// StdNand: the erase job, the whole device die by die or the blocks the scheme maps the image
// to, and the erase of one block on all selected sockets with its status check.
#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::DutsScope;
using stdnand_ops::KeepPlacedSockets;

namespace {
// Job results.
const int ERASE_OK = 0;
const int ERASE_ABORTED = 1;
const int ERASE_FAILED = 10;
}  // namespace

int StdNand::Erase() {
    SwitchToDie(0, nullptr);
    if (!SchemeReady()) return ERASE_FAILED;
    if (m_devparms_p->AlgFlags & ALGF_ERASE_BBM) return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice() {
    plat::DebugPrintf("StdNand::EraseFullDevice()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(false);
    // With a scheme, a socket takes no part in the erase of its own factory bad blocks, so
    // that their marks survive; the None scheme (ID 0) erases them too.
    const bool leaveOut = m_BBSchemeId != 0;
    int result = ERASE_OK;
    for (u32 d = 0; d < DieCount() && result == ERASE_OK; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_NandDieInfo_p[d];
        for (u32 b = die.FirstBlock; b <= die.LastBlock && result == ERASE_OK; ++b) {
            if (b < n && !m_flash_api_p->BlockSelectGet(BLOCK_SELECT_ERASE, b + m_BlkSelOffset))
                continue;
            if (m_flash_api_p->SysEvtChk()) {
                result = ERASE_ABORTED;
                break;
            }
            bool leftOut[4] = {false, false, false, false};
            if (leaveOut && b < m_DevBlocks) {
                for (u32 s = 0; s < 4; ++s) {
                    const u32 host = 4 - s;
                    if (IsBlockBad(s, b) &&
                        m_flash_api_p->SocketStateGet(host) == SOCKET_STATE_ACTIVE) {
                        leftOut[s] = true;
                        m_flash_api_p->SocketStateSet(SOCKET_STATE_OUT, host);
                    }
                }
            }
            u32 dieBlocks[4];
            u32 physBlocks[4] = {b, b, b, b};
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            // A failure of the sockets that take part is the job's failure, whether or not
            // another socket was left out of this block (a left-out socket cannot fail).
            if (EraseBlock(b, dieBlocks, physBlocks) != 0) result = ERASE_FAILED;
            for (u32 s = 0; s < 4; ++s)
                if (leftOut[s]) m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE, 4 - s);
            if (b == 0xFFFFFFFFu) break;
        }
    }
    if ((m_devparms_p->OpFlags & OPF_ERASE_VARIANT) && ResetDevice()) result = ERASE_FAILED;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseUsingBBM() {
    plat::DebugPrintf("StdNand::EraseUsingBBM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    ChipEnable(true);
    int result = ERASE_OK;
    for (u32 i = 0; i < n && result == ERASE_OK; ++i) {
        if (!m_flash_api_p->BlockSelectGet(BLOCK_SELECT_ERASE, i + m_BlkSelOffset)) continue;
        if (m_flash_api_p->SysEvtChk()) {
            result = ERASE_ABORTED;
            break;
        }
        u32 phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(i, phys, dieBlocks, dies);
        // A socket the scheme cannot place is never addressed.
        DutsScope placed(*this);
        if (!KeepPlacedSockets(*this, placed)) continue;
        for (u32 d = 0; d < DieCount() && result == ERASE_OK; ++d) {
            if (CheckDieExist(d, dies) && SwitchToDie(d, dies) &&
                EraseBlock(i, dieBlocks, phys) != 0)
                result = ERASE_FAILED;
        }
    }
    if ((m_devparms_p->OpFlags & OPF_ERASE_VARIANT) && ResetDevice()) result = ERASE_FAILED;
    return result;
}

int StdNand::EraseBlock(u32 block, u32* dieBlock, u32* physBlock) {
    ChipEnablePulse();
    if (BlkAddSet(NAND_CMD_ERASE, false, block, dieBlock, 0, static_cast<int>(m_read_timeout),
                  true))
        return ERASE_FAILED;
    CmdWrite(NAND_CMD_ERASE_CONFIRM);
    plat::SpinRounds(10);
    CmdWrite(NAND_CMD_STATUS);
    // A socket matches when its status shows ready, not write-protected (bit 7) and not
    // failed (bit 0).
    CompareValueSet(static_cast<u16>(m_ReadyBit | 0x80));
    CompareMaskSet(static_cast<u16>(~(m_ReadyBit | 0x81)));
    const u32 polls = m_devparms_p->EraseTimeout;
    u16 flags = 0;
    for (u32 k = 0; k < polls; ++k) {
        flags = GangFlags();
        if (flags == 0) break;
        plat::SpinRounds(100);
    }
    if (flags) {
        plat::DebugPrintf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, "
            "DUT2=#%d, DUT3=#%d, DUT4=#%d\n",
            static_cast<int>(block), static_cast<int>(dieBlock[0]),
            static_cast<int>(dieBlock[1]), static_cast<int>(dieBlock[2]),
            static_cast<int>(dieBlock[3]));
        if (!MisCompare(ERASE, SocketBits(flags), DeviceAddrCompute(block, 0),
                        CompareValueGet()))
            return ERASE_FAILED;
    }
    if (!(m_devparms_p->OpFlags & OPF_ERASE_VARIANT) && ResetDie()) return ERASE_FAILED;
    (void)physBlock;
    return ERASE_OK;
}
