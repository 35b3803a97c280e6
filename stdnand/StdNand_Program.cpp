// StdNand: the program job (software cycles or the state machine's page transfers), the
// program status collected one page behind, single-socket page programs, the free-page
// modes, the image's bad-block-mark check, the scheme's pre-programmed blocks, and the
// sockets failed because the scheme maps image data onto a block found bad at power-up or
// leaves image data without a block.
#include <cstdio>
#include <cstring>

#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "SocketFailures.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::BlockRange;
using stdnand_ops::DutsScope;
using stdnand_ops::EveryBlock;
using stdnand_ops::FetchPage;
using stdnand_ops::HostBlock;
using stdnand_ops::KeepPlacedSockets;
using stdnand_ops::NoStep;
using stdnand_ops::OneSocketScope;
using stdnand_ops::PageData;
using stdnand_ops::SwitchMaskScope;
using stdnand_ops::UnitAt;
using stdnand_ops::WalkBlock;
using stdnand_ops::WalkBlocks;

namespace {
const int PROG_OK = 0;
const int PROG_ABORTED = 1;
const int PROG_ADDR_FAILED = 2;
const int PROG_FAILED = 6;
const int VERIFY_FAILED = 11;

const char* const FILL_SETTING = "Fill bad block with zero";
const u32 MARK_ALL_PAGES_SCHEME = 0x58;

// A block routine's failure as the pass reports it: a failed address cycle stays 2, every
// other failure is a program failure.
int PassResult(int r) { return r == PROG_ADDR_FAILED ? PROG_ADDR_FAILED : PROG_FAILED; }

// Page data of a set-mode page through the per-socket data registers: each socket receives
// its own unit in one gang write; a socket without a buffer (not taking part) gets the
// erased value, which programs nothing.
void WriteSetPage(StdNand& alg, const PageData& pd) {
    NANDHardwareAPI* api = alg.m_nandapi_p;
    const bool wide = alg.m_DataWidth == 16;
    const u16 erased = wide ? 0xFFFF : 0xFF;
    for (u32 u = 0; u < pd.len; ++u) {
        for (u32 d = 0; d < 4; ++d)
            api->m_DUT_DATA_REG[d].write(pd.bufs[d] ? UnitAt(pd.bufs[d], u, wide) : erased);
        const u16 sel = api->m_DUT_DATA_SEL_REG.read();
        api->m_DUT_DATA_SEL_REG.write(0xFFFF);
        api->m_GANG_SKT_DATA.write(0);
        api->m_DUT_DATA_SEL_REG.write(sel);
        for (u32 d = 0; d < 4; ++d) api->m_DUT_DATA_REG[d].write(0);
    }
}

void WritePage(StdNand& alg, const PageData& pd) {
    if (pd.mode == DATA_MODE_GANG)
        alg.PageProgramGang(pd.bufs[0], pd.len);
    else
        WriteSetPage(alg, pd);
}

// The free-page rule: true when the page is left unprogrammed because its image data is all
// 0xFF (every such page, or only those of the block's trailing run).
bool PageIsFree(const StdNand& alg, u32 block, u32 page) {
    if (!alg.m_bSkipFreePages && !alg.m_bSkipLastFreeSpace) return false;
    if (!alg.m_pPageFreeStatus || !alg.m_pBlockLastFreeSpaceBgnPage) return false;
    if (block >= alg.m_UserBlocks || page >= alg.m_PagesPerBlock) return false;
    if (alg.m_bSkipFreePages) {
        const u32 bit = block * alg.m_PagesPerBlock + page;
        return (alg.m_pPageFreeStatus[bit / 8] >> (bit % 8)) & 1;
    }
    return page >= alg.m_pBlockLastFreeSpaceBgnPage[block];
}

// The image mark check: the mark record applied to the spare units of one page buffer
// (unit 0 of the record = spare unit 0). True when the page itself carries a bad-block mark.
bool LooksMarked(const StdNand& alg, const u8* buf, u32 len, const u16* marks) {
    const bool wide = alg.m_DataWidth == 16;
    bool started = false;
    bool marked = false;
    for (u32 idx = 0; idx < alg.m_SpareWords; ++idx) {
        const u16 code = marks[idx];
        if (code == BBMARK_CODE_END) break;
        const u32 u = alg.m_MainWords + idx;
        if (u >= len) break;  // only units the page carries
        if (code < BBMARK_CODE_AND || code > BBMARK_CODE_HIGH_OR) continue;
        const u16 v = UnitAt(buf, u, wide);
        bool t;
        switch (code) {
            case BBMARK_CODE_AND:
            case BBMARK_CODE_OR:
                t = wide ? v != 0xFFFF : (v & 0xFF) != 0xFF;
                break;
            case BBMARK_CODE_LOW_AND:
            case BBMARK_CODE_LOW_OR:
                t = (v & 0xFF) != 0xFF;
                break;
            default:  // high byte: an 8-bit device has none (it reads erased)
                t = wide && (v >> 8) != 0xFF;
                break;
        }
        if (!started) {
            marked = t;
            started = true;
        } else if (code & 1) {
            marked = marked && t;
        } else {
            marked = marked || t;
        }
    }
    return started && marked;
}

// Runs the image mark check on page i of a block when it is one of the block's mark pages.
void ImageMarkCheck(StdNand& alg, const PageData& pd, u32 block, u32 page) {
    if (!alg.m_bCheckBBMarkInDataFile || alg.m_bImageMarkSeen) return;
    if (!alg.IsBBMarkPage(block, page)) return;
    const u16* marks = nullptr;
    if (alg.m_bb_mgr_p->HasSpecialBBmark())
        marks = alg.m_bb_mgr_p->GetSpecialBBmark();
    else if (alg.m_DataWidth == 16 && pd.len < 1024)
        marks = alg.default_BBmark_16bitsmallpage;
    u8* bufs[4] = {pd.bufs[0], pd.bufs[1], pd.bufs[2], pd.bufs[3]};
    alg.CheckImageBadBlkmark(pd.len, bufs, pd.mode, block, page, marks);
}
}  // namespace

// ---- the job ------------------------------------------------------------------------------

int StdNand::Program(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    if (!SchemeReady()) return PROG_FAILED;
    // Nothing is written while the image does not fit the scheme's count.
    if (ImageCountCheck()) return PROG_FAILED;
    const bool firstCall = (m_FirstJobFlags & 0x01) != 0;
    if (firstCall && m_MarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice()) return PROG_FAILED;
    ChipEnable(true);
    if (firstCall) {
        u32 value = 0;
        m_flash_api_p->ParamValueGet(FILL_SETTING, &value);
        if (m_bb_mgr_p->FillBadBlocksWithZeros()) value = 1;
        if (value == 1) FillBadBlock();
        m_flash_api_p->ParamValueGet(SchemeSettingName(), &value);
        if (value == MARK_ALL_PAGES_SCHEME) MarkBadBlock();
        const int r = PreProgVeriBlocks();
        if (r) return r;
    }
    const bool std =
        (m_devparms_p->AlgFlags & ALGF_FORCE_STD) || !m_nandapi_p->SpeedUpInstalled();
    int r = std ? Program_Std(info) : Program_SM(info);
    if (r == PROG_OK && m_otp_info_p) r = ProgramOTP(info);
    if (r == PROG_OK && ResetDevice()) r = PROG_FAILED;
    m_FirstJobFlags = static_cast<u8>(m_FirstJobFlags & ~0x01);
    return r;
}

int StdNand::Program_Std(ImagePageInfo& info) {
    u32 first, end;
    BlockRange(info, m_bb_mgr_p->NumBlocksProgGet(), &first, &end);
    plat::DebugPrintf("StdNand::Program() blk %d to %d\n", static_cast<int>(info.start_block),
                      static_cast<int>(info.start_block + info.num_blocks - 1));
    m_bImageMarkSeen = false;
    m_ProgPending = false;
    m_ProgAny = false;
    int result = WalkBlocks(
        *this, first, end, m_BlkSelOffset, PROG_OK, PROG_ABORTED, EveryBlock(),
        [&](u32 i, WalkBlock& blk) {
            const u8 scanBad = ScanBadSockets(blk.phys);
            // Sockets are left out of this block only once the previous page's status is in.
            if ((m_NoDieSockets || scanBad) && CollectProgStatus()) return PROG_FAILED;
            if (scanBad && !FailScanBadSockets(scanBad, blk.phys)) return PROG_FAILED;
            if (m_NoDieSockets) FailUnplacedSockets(i);
            return PROG_OK;
        },
        [&](u32 i, u32* dieBlocks) {
            const int r = ProgramBlock_Std(info, i, dieBlocks);
            if (r) return PassResult(r);
            // The sockets of this die are parked before the next die is selected.
            if (DieCount() > 1 && CollectProgStatus()) return PROG_FAILED;
            return PROG_OK;
        },
        [&](DutsScope& placed, int r) {
            // The outstanding status belongs to the sockets of this block: collected before
            // the sockets left out of it come back.
            if (r == PROG_OK && placed.armed() && CollectProgStatus()) return PROG_FAILED;
            return r;
        });
    if (result == PROG_OK) result = ProgStatusCheck();
    m_ProgPending = false;
    if (ResetDevice()) result = PROG_FAILED;
    if (result == PROG_OK) m_bImageMarkSeen = true;
    return result;
}

int StdNand::Program_SM(ImagePageInfo& info) {
    u32 first, end;
    BlockRange(info, m_bb_mgr_p->NumBlocksProgGet(), &first, &end);
    plat::DebugPrintf("StdNand::Program_SM() blk %d to %d\n",
                      static_cast<int>(info.start_block),
                      static_cast<int>(info.start_block + info.num_blocks - 1));
    if (first >= end) return PROG_OK;
    if (ResetDevice()) return PROG_FAILED;
    ChipEnable(true);
    if (m_flash_api_p->SysEvtChk()) return PROG_ABORTED;
    GangFlags();  // dummy read
    m_nandapi_p->SM_Clear();
    if (m_bVerifyAfterProg) m_nandapi_p->SM_SetInterleavedVerify(true);
    m_ProgPending = false;
    m_ProgAny = false;
    int result = PROG_OK;
    {
        SwitchMaskScope pins(m_nandapi_p);
        // On every way out a transfer still running is ended before the pins come back.
        struct EndTransfer {
            StdNand& alg;
            ~EndTransfer() {
                if (alg.m_ProgPending && alg.m_ProgPendSm) alg.m_nandapi_p->SM_ProgData_GetResult();
                alg.m_ProgPending = false;
            }
        } endTransfer{*this};
        CompareMaskSet(m_DataCompMask);
        result = WalkBlocks(
            *this, first, end, 0, PROG_OK, PROG_ABORTED, EveryBlock(),
            [&](u32 i, WalkBlock& blk) {
                // No transfer is outstanding between blocks (each block routine collects its
                // last one).
                const u8 scanBad = ScanBadSockets(blk.phys);
                if (scanBad && !FailScanBadSockets(scanBad, blk.phys)) return PROG_FAILED;
                if (m_NoDieSockets) FailUnplacedSockets(i);
                return PROG_OK;
            },
            [&](u32 i, u32* dieBlocks) {
                const int r = ProgramBlock_SM(info, i, dieBlocks);
                return r ? PassResult(r) : PROG_OK;
            },
            NoStep{PROG_OK});
    }
    if (result == PROG_OK) result = ProgStatusCheck();
    m_ProgPending = false;
    if (ResetDevice()) result = PROG_FAILED;
    return result;
}

// ---- block routines -----------------------------------------------------------------------

int StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlock) {
    CheckBlockFreePages(info, block);
    const int progTimeout = static_cast<int>(m_devparms_p->ProgTimeout);
    for (u32 i = 0; i < m_PagesPerBlock; ++i) {
        if (PageIsFree(*this, block, i)) continue;
        PageData pd;
        if (!FetchPage(*this, info, block, i, pd)) continue;
        // The previous page's status, while its sockets are still those selected.
        if (CollectProgStatus()) return PROG_FAILED;
        ImageMarkCheck(*this, pd, block, i);
        DutsScope part(*this);
        if (pd.sockets != 0x0F && !part.keep(pd.sockets)) continue;
        if (BlkAddSet(NAND_CMD_PROGRAM, false, block, dieBlock, i, progTimeout, false))
            return PROG_ADDR_FAILED;
        WritePage(*this, pd);
        CmdWrite(NAND_CMD_PROGRAM_CONFIRM);
        plat::SpinRounds(10);
        m_ProgPending = true;
        m_ProgPendSm = false;
        m_ProgPendBlock = block;
        m_ProgPendPage = i;
        m_ProgAny = true;
        m_ProgLastBlock = block;
        m_ProgLastPage = i;
        // At once with CmdFlags 0x1000, and for a page of some sockets only before the
        // others come back.
        if (((m_devparms_p->CmdFlags & CMDF_PROG_VARIANT) || part.armed()) &&
            CollectProgStatus())
            return PROG_FAILED;
    }
    return PROG_OK;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlock) {
    CheckBlockFreePages(info, block);
    const int progTimeout = static_cast<int>(m_devparms_p->ProgTimeout);
    bool second = false;
    for (u32 i = 0; i < m_PagesPerBlock; ++i) {
        if (PageIsFree(*this, block, i)) continue;
        PageData pd;
        if (!FetchPage(*this, info, block, i, pd)) continue;
        unsigned long addr[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlock, i, addr);
        m_nandapi_p->SM_SetNandAddr(addr, second);
        const bool gang = pd.mode == DATA_MODE_GANG;
        if (gang) m_nandapi_p->CopyData2BRAM(pd.bufs[0], second, pd.len * m_DataWidth / 8);
        // The previous transfer's result (and its page's status).
        if (CollectProgStatus()) return PROG_FAILED;
        ImageMarkCheck(*this, pd, block, i);
        if (gang) {
            m_nandapi_p->SM_DataWriteBuff8(pd.len, second);
            m_ProgPending = true;
            m_ProgPendSm = true;
        } else {
            // A page with one buffer per socket goes out in software cycles; its status is
            // collected at once, before the sockets left out of it come back.
            m_nandapi_p->SM_ResetSwitchMask();
            int r = PROG_OK;
            {
                DutsScope part(*this);
                if (pd.sockets == 0x0F || part.keep(pd.sockets)) {
                    if (BlkAddSet(NAND_CMD_PROGRAM, false, block, dieBlock, i, progTimeout,
                                  false) == 0) {
                        WritePage(*this, pd);
                        CmdWrite(NAND_CMD_PROGRAM_CONFIRM);
                        plat::SpinRounds(10);
                        if (BusyWait(progTimeout, PROGRAM, DeviceAddrCompute(block, i), true)) {
                            r = PROG_FAILED;
                        } else {
                            m_ProgPending = true;
                            m_ProgPendSm = false;
                            m_ProgPendBlock = block;
                            m_ProgPendPage = i;
                            if (CollectProgStatus()) r = PROG_FAILED;
                        }
                    }
                }
            }
            CompareMaskSet(m_DataCompMask);
            m_nandapi_p->SM_SetSwitchMask();
            if (r) return r;
        }
        m_ProgPendBlock = block;
        m_ProgPendPage = i;
        m_ProgAny = true;
        m_ProgLastBlock = block;
        m_ProgLastPage = i;
        second = !second;
    }
    // The last transfer of the block.
    return CollectProgStatus();
}

// ---- image data on blocks found bad at power-up ---------------------------------------------

u8 StdNand::ScanBadSockets(const u32* phys) const {
    if (!m_PrimaryBadBlockInfo_p) return 0;
    const u32 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 inJob = (active | m_DisabledDuts) & 0x0Fu & ~static_cast<u32>(m_NoDieSockets);
    u8 bad = 0;
    for (u32 s = 0; s < 4; ++s) {
        if (!(inJob & (1u << s)) || phys[s] >= m_DevBlocks) continue;
        if (m_PrimaryBadBlockInfo_p[phys[s]] & (1u << s)) bad = static_cast<u8>(bad | (1u << s));
    }
    return bad;
}

bool StdNand::FailScanBadSockets(u8 sockets, const u32* phys) {
    bbm::SocketFailures failures(m_flash_api_p);
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s))) continue;
        failures.Failf(s, "Block %d found bad at power-up is mapped for image data on DUT%d\n",
                       static_cast<int>(phys[s]), static_cast<int>(bbm::DutNum(s)));
    }
    // A socket the host failed is out of the job: a socket parked for another die is never
    // switched on again.
    const u32 failed = static_cast<u32>(sockets & ~failures.RefusedMask());
    m_DisabledDuts &= ~failed;
    return !failures.AnyRefused();
}

// ---- image data the layout leaves out ------------------------------------------------------

int StdNand::ImageCountCheck() {
    if (m_ImageCountState == 2) return PROG_FAILED;
    if (m_ImageCountState == 1) return PROG_OK;
    m_ImageCountState = 1;
    const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0x0Fu;
    if (!active) return PROG_OK;
    const u32 count = m_bb_mgr_p->NumBlocksProgGet();
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    // The first selected block that holds data past the count, or past the image block the
    // last logical block carries when that lies further.
    u32 past = count;
    if (count) {
        const u32 last = m_bb_mgr_p->ImageBlockCarried(count - 1);
        if (last >= count) past = last == 0xFFFFFFFFu ? last : last + 1;
    }
    u32 block = 0;
    if (!bbm::FirstImageBlockInUse(m_flash_api_p, past, m_UserBlocks, blockBytes, &block))
        return PROG_OK;
    bbm::SocketFailures failures(m_flash_api_p);
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s))) continue;
        failures.Failf(s,
                       "Image block %d holds data past the %d blocks the scheme programs on "
                       "DUT%d\n",
                       static_cast<int>(block), static_cast<int>(count),
                       static_cast<int>(bbm::DutNum(s)));
    }
    if (failures.AnyRefused()) {
        m_ImageCountState = 2;
        return PROG_FAILED;
    }
    return PROG_OK;
}

void StdNand::FailUnplacedSockets(u32 logical) {
    const u32 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 sockets = (active | m_DisabledDuts) & 0x0Fu & m_NoDieSockets &
                        ~static_cast<u32>(m_UnplacedReported);
    if (!sockets) return;
    if (bbm::ImageBlockBlank(m_flash_api_p, m_bb_mgr_p->ImageBlockCarried(logical),
                             m_PageBytes * m_PagesPerBlock))
        return;
    bbm::SocketFailures failures(m_flash_api_p);
    for (int s = 0; s < 4; ++s) {
        if (!(sockets & (1u << s))) continue;
        failures.Failf(s, "Image block %d has no block on DUT%d\n", static_cast<int>(logical),
                       static_cast<int>(bbm::DutNum(s)));
    }
    m_UnplacedReported = static_cast<u8>(m_UnplacedReported | sockets);
    // A socket the host failed is out of the job: a socket parked for another die is never
    // switched on again.
    m_DisabledDuts &= ~(sockets & ~static_cast<u32>(failures.RefusedMask()));
}

// ---- status -------------------------------------------------------------------------------

u16 StdNand::ProgStatusPoll(bool delayFirst) {
    CompareValueSet(static_cast<u16>(m_ReadyBit | 0x80));
    CompareMaskSet(static_cast<u16>(~(m_ReadyBit | 0x81)));
    if (delayFirst) plat::SpinRounds(m_uSdelayBusyPoll * 10);
    CmdWrite(NAND_CMD_STATUS);
    const bool reissue = (m_devparms_p->AlgFlags & ALGF_STATUS_REISSUE) != 0;
    const u32 polls = m_devparms_p->ProgTimeout;
    u16 flags = 0;
    for (u32 k = 0; k < polls; ++k) {
        flags = static_cast<u16>(GangFlags() & 0x0F);
        if (!flags) return 0;
        if (reissue) CmdWrite(NAND_CMD_STATUS);
        plat::SpinRounds(10);
    }
    return flags;
}

int StdNand::GetProgResult(u32 block, u32* dieBlock, u32 page) {
    (void)dieBlock;
    u8 sockets = 0;
    if (m_ProgPendSm) {
        const u8 r = m_nandapi_p->SM_ProgData_GetResult();
        if (r) sockets = SmResultSockets(r);
        // The state machine waits for ready only: the devices' status tells whether the
        // page programmed.
        m_nandapi_p->SM_ResetSwitchMask();
        sockets = static_cast<u8>(sockets | ProgStatusPoll(false));
        CompareMaskSet(m_DataCompMask);
        m_nandapi_p->SM_SetSwitchMask();
    } else {
        sockets = static_cast<u8>(ProgStatusPoll(true));
    }
    if (!sockets) return PROG_OK;
    plat::DebugPrintf("Program fail, log_blk %d, page %d\n", static_cast<int>(block),
                      static_cast<int>(page));
    return MisCompare(PROGRAM, SocketBits(sockets), DeviceAddrCompute(block, page),
                      CompareValueGet())
               ? PROG_OK
               : PROG_FAILED;
}

int StdNand::CollectProgStatus() {
    if (!m_ProgPending) return PROG_OK;
    m_ProgPending = false;
    return GetProgResult(m_ProgPendBlock, nullptr, m_ProgPendPage);
}

int StdNand::ProgStatusCheck() {
    // A transfer of the state machine is always collected by its block routine.
    if (m_ProgPending && m_ProgPendSm) m_nandapi_p->SM_ProgData_GetResult();
    // The pass's last page: reported at its own address.
    const u32 address = m_ProgAny ? DeviceAddrCompute(m_ProgLastBlock, m_ProgLastPage) : 0;
    m_ProgPending = false;
    const u16 flags = ProgStatusPoll(false);
    if (flags && !MisCompare(PROGRAM, SocketBits(flags), address, CompareValueGet()))
        return PROG_FAILED;
    return PROG_OK;
}

// ---- page writes --------------------------------------------------------------------------

void StdNand::PageProgramGang(const unsigned char* data, u32 len) {
    const bool irqOff = (m_devparms_p->CmdFlags & CMDF_IRQ_OFF_DATA) != 0;
    if (irqOff) {
        plat::IrqGuard guard;
        if (m_DataWidth == 16)
            m_nandapi_p->DataWriteBuff16(reinterpret_cast<const unsigned short*>(data), len);
        else
            m_nandapi_p->DataWriteBuff8(data, len);
        return;
    }
    if (m_DataWidth == 16)
        m_nandapi_p->DataWriteBuff16(reinterpret_cast<const unsigned short*>(data), len);
    else
        m_nandapi_p->DataWriteBuff8(data, len);
}

int StdNand::PageProgramDut(int socket, u32 block, u32* dieBlock, u32 page,
                            const unsigned char* data, u32 len) {
    ChipEnable(false);
    int r = PROG_OK;
    {
        OneSocketScope only(*this, socket);
        ChipEnablePulse();
        const int progTimeout = static_cast<int>(m_devparms_p->ProgTimeout);
        if (BlkAddSet(NAND_CMD_PROGRAM, false, block, dieBlock, page, progTimeout, false)) {
            r = PROG_ADDR_FAILED;
        } else if (m_flash_api_p->SysEvtChk()) {
            r = PROG_ABORTED;
        } else {
            PageProgramGang(data, len);
            CmdWrite(NAND_CMD_PROGRAM_CONFIRM);
            plat::SpinRounds(10);
            BusyWait(progTimeout, PROGRAM, DeviceAddrCompute(block, page), true);
        }
    }
    ChipEnablePulse();
    return r;
}

// ---- free pages and image marks -----------------------------------------------------------

void StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 block) {
    if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return;
    if (!m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage) return;
    // Only blocks of the image area have entries; others are programmed whole.
    if (block >= m_UserBlocks) return;
    // Each block is analysed afresh whenever it is programmed, so that its entries describe
    // the image being programmed now.
    u16 trailStart = 0xFFFF;
    bool trailing = true;
    for (u32 k = m_PagesPerBlock; k-- > 0;) {
        PageData pd;
        bool free = false;
        if (FetchPage(*this, info, block, k, pd) && pd.mode == DATA_MODE_GANG) {
            const u32 bytes = pd.len * m_DataWidth / 8;
            free = true;
            for (u32 b = 0; b < bytes && free; ++b) free = pd.bufs[0][b] == 0xFF;
        }
        const u32 bit = block * m_PagesPerBlock + k;
        if (bit / 8 < m_UserBlocks * m_PagesPerBlock / 8) {
            const u8 m = static_cast<u8>(1u << (bit % 8));
            if (free)
                m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] | m);
            else
                m_pPageFreeStatus[bit / 8] = static_cast<u8>(m_pPageFreeStatus[bit / 8] & ~m);
        }
        if (trailing && free)
            trailStart = static_cast<u16>(k);
        else
            trailing = false;
    }
    m_pBlockLastFreeSpaceBgnPage[block] = trailStart;
}

void StdNand::CheckImageBadBlkmark(u32 len, unsigned char** bufs, DATA_MODE_E mode, u32 block,
                                   u32 page, const u16* marks) {
    if (!marks || !m_bCheckBBMarkInDataFile || m_bImageMarkSeen) return;
    char msg[96];
    if (mode == DATA_MODE_GANG) {
        if (bufs[0] && LooksMarked(*this, bufs[0], len, marks)) {
            std::snprintf(msg, sizeof msg, "Datafile has invalid bad block mark: blk=%d, page=%d",
                          static_cast<int>(block), static_cast<int>(page));
            Raise(ERR_SETTING, __LINE__, msg);
        }
        return;
    }
    for (u32 d = 0; d < 4; ++d) {
        if (!bufs[d] || !LooksMarked(*this, bufs[d], len, marks)) continue;
        std::snprintf(msg, sizeof msg,
                      "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d",
                      static_cast<int>(block), static_cast<int>(page),
                      static_cast<int>(BadBlockMgr::SocketNumChange(d + 1)));
        Raise(ERR_SETTING, __LINE__, msg);
    }
}

// ---- pre-programmed blocks ----------------------------------------------------------------

int StdNand::PreProgVeriBlocks() {
    const int count = m_bb_mgr_p->GetNumBlocksPreProg();
    if (count <= 0) return PROG_OK;
    plat::DebugPrintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    // One flag byte per index (plus 5), sized by the count of now.
    const u32 flagsNeeded = static_cast<u32>(count) + 5;
    if (!m_PreProgFlags_p || m_PreProgFlagsSize < flagsNeeded) {
        u8* flags = static_cast<u8*>(m_flash_api_p->MemAlloc(flagsNeeded));
        if (!flags) {
            Raise(ERR_SETTING, __LINE__, "memory not available");
            return PROG_FAILED;
        }
        std::memset(flags, 0, flagsNeeded);
        if (m_PreProgFlags_p) std::memcpy(flags, m_PreProgFlags_p, m_PreProgFlagsSize);
        HostFree(m_PreProgFlags_p);
        m_PreProgFlags_p = flags;
        m_PreProgFlagsSize = flagsNeeded;
    }
    int result = PROG_OK;
    {
        HostBlock buf(m_flash_api_p, blockBytes);
        if (!buf.get()) {
            Raise(ERR_SETTING, __LINE__, "No Enough Memory!");
            return PROG_FAILED;
        }
        m_ProgPending = false;
        m_ProgAny = false;
        for (int i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && result == PROG_OK; ++i) {
            u32 phys[4] = {0, 0, 0, 0};
            const s32 got = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys);
            if (got < 0) continue;  // no block for this index
            u32 j = static_cast<u32>(got);
            if (j < m_UserBlocks) {
                if (!m_flash_api_p->BlockSelectGet(BLOCK_SELECT_PROG, j)) continue;
                if (m_DataWidth % 8 != 0)
                    plat::DebugPrintf(
                        "STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe "
                        "cause problem\n");
                u8* dst = buf.get();
                if (m_flash_api_p->ImageRead(j * blockBytes, &dst, blockBytes) < blockBytes) {
                    Raise(ERR_UNSUPPORTED_LAYOUT, __LINE__, "ImageBufGet Failed");
                    continue;  // nothing of this block is programmed
                }
                m_flash_api_p->BlockSelectSet(BLOCK_SELECT_PROG, j, false);
                if (static_cast<u32>(i) < m_PreProgFlagsSize) m_PreProgFlags_p[i] = 1;
            } else {
                buf.fill(0xFF);
                j = m_DevBlocks - 1;
            }
            if (m_flash_api_p->SysEvtChk()) {
                result = PROG_ABORTED;
                break;
            }
            ImagePageInfo win{};
            win.data_p = buf.get();
            win.data_last_p = buf.get() + blockBytes - 1;
            win.data_offset = j * blockBytes;
            win.start_block = j;
            win.num_blocks = 1;
            u32 dieBlocks[4], dies[4];
            BlockNumTranslate(j, phys, dieBlocks, dies);
            // A block of the image carries image data (the blocks beyond it are all 0xFF).
            const u8 scanBad = j < m_UserBlocks ? ScanBadSockets(phys) : 0;
            if (scanBad && !FailScanBadSockets(scanBad, phys)) {
                result = PROG_FAILED;
                break;
            }
            if (j < m_UserBlocks && m_NoDieSockets) FailUnplacedSockets(j);
            DutsScope placed(*this);
            if (!KeepPlacedSockets(*this, placed)) continue;
            for (u32 d = 0; d < DieCount() && result == PROG_OK; ++d) {
                if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
                // The block's last page status is collected before it is read back.
                if (ProgramBlock_Std(win, j, dieBlocks) || CollectProgStatus()) {
                    result = PROG_FAILED;
                    break;
                }
                if (VerifyBlock_Std(win, j, dieBlocks)) result = VERIFY_FAILED;
            }
        }
    }
    m_ProgPending = false;
    if (result) return result;
    const int r = ProgStatusCheck();
    if (r) return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice()) return PROG_FAILED;
    ChipEnable(true);
    return PROG_OK;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
    if (!m_bb_mgr_p || !m_flash_api_p) return;
    const int count = m_bb_mgr_p->GetNumBlocksPreProg();
    for (int i = 0; i < count; ++i) {
        u32 phys[4] = {0, 0, 0, 0};
        const s32 j = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys);
        if (j < 0 || static_cast<u32>(j) >= m_UserBlocks) continue;
        if (!m_PreProgFlags_p || static_cast<u32>(i) >= m_PreProgFlagsSize) continue;
        if (!m_PreProgFlags_p[i]) continue;
        m_flash_api_p->BlockSelectSet(BLOCK_SELECT_PROG, static_cast<u32>(j), true);
        m_PreProgFlags_p[i] = 0;
    }
}
