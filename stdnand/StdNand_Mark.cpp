// StdNand: bad-block information written before the first image data of a job: the blocks
// the scheme listed at power-up, zero-filled bad blocks and the all-page mark pattern.
#include <cstring>

#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::HostBlock;
using stdnand_ops::OneSocketScope;

namespace {
const u16 LINE_RESET_BEFORE = 6786;
const u16 LINE_RESET_AFTER = 6846;
const u16 LINE_LARGE_PAGE_ONLY = 6726;

// Byte offsets of the mark pattern: spare bytes 5, 21, 37 and 53 of a 2048-byte main area.
const u32 MARK_OFFSETS[4] = {2053, 2069, 2085, 2101};
}  // namespace

void StdNand::DisableAllDutsExcept(int keep, bool* wasOff) {
    for (int m = 0; m < 4; ++m) {
        const u32 h = BadBlockMgr::SocketNumChange(static_cast<u32>(m + 1));
        const u32 state = m_flash_api_p->SocketStateGet(h);
        wasOff[m] = false;
        if (m != keep && state == SOCKET_STATE_ACTIVE) {
            m_flash_api_p->SocketStateSet(SOCKET_STATE_OUT,
                                          GetSocketEnumFromWord(static_cast<u16>(h)));
            wasOff[m] = true;
        }
    }
}

void StdNand::ReenableDutsExcept(int keep, const bool* wasOff) {
    for (int m = 0; m < 4; ++m) {
        const u32 h = BadBlockMgr::SocketNumChange(static_cast<u32>(m + 1));
        if (m != keep && wasOff[m])
            m_flash_api_p->SocketStateSet(SOCKET_STATE_ACTIVE,
                                          GetSocketEnumFromWord(static_cast<u16>(h)));
    }
}

void StdNand::WriteNewBadBlocks() {
    plat::DebugPrintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) Raise(ERR_SETTING, LINE_RESET_BEFORE, "Unknown error calling ResetDie");
    const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0xFF;
    // The scheme's page count, kept inside the block: a larger count would write into the
    // next block.
    u32 pages = m_MarkBadExtra > 0 ? static_cast<u32>(m_MarkBadExtra) : 0;
    if (pages > m_PagesPerBlock) pages = m_PagesPerBlock;
    const int progTimeout = static_cast<int>(m_devparms_p->ProgTimeout);
    for (int i = 0; i < 4 && m_MarkBadCounts_p && m_MarkBadLists_p; ++i) {
        if (!(active & (1u << i))) continue;
        const int count = m_MarkBadCounts_p[i];
        const u32* list = m_MarkBadLists_p[i];
        if (count <= 0 || !list) continue;
        for (int j = 0; j < count; ++j) {
            const u32 block = list[j];
            if (block >= m_DevBlocks) {
                // A listed block outside the device is never addressed.
                Raise(ERR_BB_MAPPING, __LINE__, nullptr);
                continue;
            }
            if (m_SavedBadBlockInfo_p && (m_SavedBadBlockInfo_p[block] & (1u << i))) continue;
            plat::DebugPrintf("DUT%d-%d, ", i, static_cast<int>(block));
            if (!m_BlankPage_p) continue;
            u32 dieBlocks[4], dies[4];
            BlockNumTranslate(block, nullptr, dieBlocks, dies);
            for (u32 d = 0; d < DieCount(); ++d) {
                if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
                for (u32 p = 0; p < pages; ++p) {
                    ChipEnable(false);
                    {
                        OneSocketScope only(*this, i);
                        ChipEnable(true);
                        if (BlkAddSet(NAND_CMD_PROGRAM, false, block, dieBlocks, p, progTimeout,
                                      false) == 0) {
                            PageProgramGang(m_BlankPage_p, m_PageWords);
                            CmdWrite(NAND_CMD_PROGRAM_CONFIRM);
                            plat::SpinRounds(10);
                            BusyWait(progTimeout, PROGRAM, DeviceAddrCompute(block, p), true);
                        }
                        ChipEnable(false);
                    }
                    ChipEnable(true);
                }
            }
        }
    }
    plat::DebugPrintf("\n");
    if (ResetDevice()) Raise(ERR_SETTING, LINE_RESET_AFTER, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock() {
    HostBlock zeros(m_flash_api_p, m_PageBytes);
    if (!zeros.get()) {
        Raise(ERR_SETTING, __LINE__, "memory not available");
        return;
    }
    zeros.fill(0x00);
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& row = m_NandDieInfo_p[die];
        for (u32 b = row.FirstBlock; b <= row.LastBlock && b < m_DevBlocks; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b]) continue;
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros()) {
                BlkAddSet(NAND_CMD_ERASE, false, b, dieBlocks, 0, static_cast<int>(m_read_timeout),
                          true);
                CmdWrite(NAND_CMD_ERASE_CONFIRM);
                plat::SpinRounds(100);
            }
            // Without an erase first, the mark pages that the power-up scan zeroed
            // ("Fill00 to Initial BB") are zero already: a page is never programmed twice.
            const bool zeroedAtScan =
                m_bFill00InitialBB && !m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros();
            for (u32 j = 0; j < 4; ++j) {
                if (!IsBlockBad(j, b)) continue;
                for (u32 page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
                    if (zeroedAtScan && IsBBMarkPage(b, page)) continue;
                    PageProgramDut(static_cast<int>(j), b, dieBlocks, page, zeros.get(),
                                   m_PageWords);
                    ChipEnablePulse();
                }
            }
        }
    }
}

void StdNand::MarkBadBlock() {
    if (m_MainWords != 2048) {
        Raise(ERR_UNSUPPORTED_LAYOUT, LINE_LARGE_PAGE_ONLY,
              "MarkBadBlock() can only run with large page device!");
        return;
    }
    {
        HostBlock pattern(m_flash_api_p, m_PageBytes);
        if (!pattern.get()) {
            Raise(ERR_SETTING, __LINE__, "memory not available");
            return;
        }
        pattern.fill(0xFF);
        for (u32 k = 0; k < 4; ++k)
            if (MARK_OFFSETS[k] < m_PageBytes) pattern.get()[MARK_OFFSETS[k]] = 0x00;
        for (u32 die = 0; die < DieCount(); ++die) {
            SwitchToDie(die, nullptr);
            const NandDieInfo& row = m_NandDieInfo_p[die];
            for (u32 b = row.FirstBlock; b <= row.LastBlock && b < m_DevBlocks; ++b) {
                if (!m_PrimaryBadBlockInfo_p[b]) continue;
                u32 dieBlocks[4];
                BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
                for (u32 j = 0; j < 4; ++j) {
                    if (!IsBlockBad(j, b)) continue;
                    for (u32 page = 0; page < m_PagesPerBlock; ++page)
                        PageProgramDut(static_cast<int>(j), b, dieBlocks, page, pattern.get(),
                                       m_PageWords);
                    ChipEnable(true);
                }
            }
        }
    }
    ResetDevice();
    ChipEnable(true);
}
