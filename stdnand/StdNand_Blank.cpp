// StdNand: the blank-check job (software compare cycles or the state machine's compare), the
// state machine's page-address words and the sockets a scheme's page delivery keeps in the job.
#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::DutsScope;
using stdnand_ops::HostBlock;
using stdnand_ops::SwitchMaskScope;

namespace {
const int BLANK_OK = 0;
const int BLANK_ABORTED = 1;
const int BLANK_FAILED = 3;

// The scheme-directed socket selection (BBMDisturbBlankCheck): the scheme's page data for
// page 0 of each block tells which sockets take part in that block. The scheme sees a
// window of one whole erased block of its own, so that nothing it looks at lies outside
// the memory described.
class SchemeSelection {
public:
    explicit SchemeSelection(StdNand& alg)
        : alg_(alg),
          on_(alg.m_bb_mgr_p->BBMDisturbBlankCheck()),
          block_(alg.HostApi(), on_ ? alg.m_PagesPerBlock * alg.m_PageBytes : 0) {
        if (!on_) return;
        if (!block_.get()) {
            alg_.Raise(ERR_SETTING, __LINE__, "No Enough Memory!");
            on_ = false;  // the check goes on without the selection
            return;
        }
        block_.fill(0xFF);
    }
    SchemeSelection(const SchemeSelection&) = delete;
    SchemeSelection& operator=(const SchemeSelection&) = delete;

    // Sockets of logical block i; false = the block is skipped. A partial selection is
    // applied through `scope`, which gives the sockets back after the block.
    bool Select(u32 i, DutsScope& scope) {
        if (!on_) return true;
        ImagePageInfo win{};
        win.data_p = block_.get();
        win.data_last_p = block_.get() + block_.size() - 1;
        win.data_offset = i * alg_.m_PagesPerBlock * alg_.m_PageBytes;
        win.start_block = i;
        win.num_blocks = 1;
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
        alg_.m_bb_mgr_p->PageDataGet(i, 0, mode, bufs, win);
        const u32 m = alg_.CheckDutlife(mode, bufs) & 0x0F;
        if (m == 0x0F) return true;
        if (m == 0) return false;
        if (!scope.keep(m)) {
            scope.release();
            return false;
        }
        return true;
    }

private:
    StdNand& alg_;
    bool on_;
    HostBlock block_;
};

// The blank check's walk over the logical blocks [0, n): the blocks the scheme's selection
// keeps, `checkBlock(block, dieBlocks)` on each of their dies; a failing block ends the walk.
template <class CheckBlock>
int WalkBlankBlocks(StdNand& alg, u32 n, u32 selOffset, SchemeSelection& selection,
                    CheckBlock checkBlock) {
    return stdnand_ops::WalkBlocks(
        alg, 0, n, selOffset, BLANK_OK, BLANK_ABORTED,
        [&](u32 i, DutsScope& scope) { return selection.Select(i, scope); },
        stdnand_ops::NoStep{BLANK_OK}, checkBlock, stdnand_ops::NoStep{BLANK_OK});
}
}  // namespace

int StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    if (!SchemeReady()) return BLANK_FAILED;
    const bool std = (m_devparms_p->AlgFlags & ALGF_FORCE_STD) || !m_nandapi_p->SpeedUpInstalled();
    int r = std ? BlankCheck_Std() : BlankCheck_SM();
    if (r) return r;
    if (m_otp_info_p) {
        r = BlankCheckOTP();
        if (r) return r;
    }
    if (ResetDevice()) return BLANK_FAILED;
    return BLANK_OK;
}

int StdNand::BlankCheck_Std() {
    plat::DebugPrintf("StdNand::BlankCheck_Std()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    SwitchToDie(0, nullptr);
    ChipEnable(true);
    SchemeSelection selection(*this);
    return WalkBlankBlocks(*this, n, m_BlkSelOffset, selection, [&](u32 i, u32* dieBlocks) {
        for (u32 k = 0; k < m_PagesPerBlock; ++k) {
            if (PageReadSetup(i, dieBlocks, k, false, false)) return BLANK_FAILED;
            CompareMaskSet(m_DataCompMask);
            CompareValueSet(0xFFFF);
            // Each socket is reported once per page, at the page's address.
            u16 reported = 0;
            for (u32 w = 0; w < m_PageWords; ++w) {
                const u16 flags = static_cast<u16>(GangFlags() & 0x0F & ~reported);
                if (!flags) continue;
                reported = static_cast<u16>(reported | flags);
                if (!MisCompare(BLANKCHECK, SocketBits(flags), DeviceAddrCompute(i, k), 0xFFFF))
                    return BLANK_FAILED;
            }
        }
        return BLANK_OK;
    });
}

int StdNand::BlankCheck_SM() {
    plat::DebugPrintf("StdNand::BlankCheck_SM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    const u32 p = SmCheckedPages();
    if (p < m_PagesPerBlock)
        plat::DebugPrintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                          static_cast<int>(p));
    const int reset = ResetDevice();
    if (m_flash_api_p->SysEvtChk()) return BLANK_ABORTED;
    if (reset) return BLANK_FAILED;

    GangFlags();  // dummy read
    ChipEnable(true);
    m_nandapi_p->SM_Clear();
    SwitchMaskScope pins(m_nandapi_p);
    CompareMaskSet(m_DataCompMask);
    // The expected erased page in the first page buffer (the copy takes whole words, hence
    // the spare bytes after the page).
    {
        HostBlock ff(m_flash_api_p, m_PageBytes + 10);
        if (!ff.get()) {
            Raise(ERR_SETTING, __LINE__, "memory not available");
            return BLANK_FAILED;
        }
        ff.fill(0xFF);
        m_nandapi_p->CopyData2BRAM(ff.get(), false, m_PageBytes);
    }
    SchemeSelection selection(*this);
    const int result = WalkBlankBlocks(*this, n, 0, selection, [&](u32 i, u32* dieBlocks) {
        for (u32 k = 0; k < p; ++k) {
            unsigned long addr[5] = {0, 0, 0, 0, 0};
            GenerateDevAddr(dieBlocks, k, addr);
            m_nandapi_p->SM_SetNandAddr(addr, false);
            m_nandapi_p->SM_DataCompareBuff8(m_PageWords, false, true);
            const u8 r = m_nandapi_p->SM_VerData_GetResult();
            if (!r) continue;
            plat::DebugPrintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(i),
                              static_cast<int>(k));
            const u8 sockets = SmResultSockets(r);
            if (sockets && !MisCompare(BLANKCHECK, sockets, DeviceAddrCompute(i, k), 0xFFFF))
                return BLANK_FAILED;
        }
        return BLANK_OK;
    });
    pins.end();
    if (ResetDevice()) return BLANK_FAILED;
    return result;
}

void StdNand::GenerateDevAddr(const u32 dieBlock[4], u32 page, unsigned long addr[5]) {
    if (m_AleStyle > 7) return;
    u32 rowBytes[3] = {0, 0, 0};
    for (u32 d = 0; d < 4; ++d) {
        const u32 row = page + dieBlock[d] * m_PagesPerBlock;
        for (u32 b = 0; b < 3; ++b) rowBytes[b] |= ((row >> (8 * b)) & 0xFF) << (8 * d);
    }
    const u32 first = m_AleStyle <= 1 ? 1 : 2;
    for (u32 w = 0; w < 5; ++w) addr[w] = 0;
    for (u32 b = 0; b < 3; ++b) addr[first + b] = rowBytes[b];
}

unsigned char StdNand::CheckDutlife(DATA_MODE_E mode, unsigned char** bufs) {
    if (mode == DATA_MODE_GANG) return bufs[0] ? 0xFF : 0;
    if (mode != DATA_MODE_SET) return 0;
    u32 nulls = 0;
    for (u32 d = 0; d < 4; ++d)
        if (!bufs[d]) nulls |= 1u << d;
    if (nulls == 0) return 0xFF;
    if (nulls == 0x0F) return 0;
    const u32 active = LM_Phapi::ActiveDUTMaskGet() & 0x0F;
    const u32 kept = active & ~nulls;
    if (kept == active) return 0xFF;
    return static_cast<unsigned char>(kept);
}

// ---- helpers shared by the job operations ---------------------------------------------------

u8 StdNand::SmResultSockets(u8 r) {
    if (r == 0xFF) return static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0x0F);
    return static_cast<u8>((r | (r >> 4)) & 0x0F);
}

u32 StdNand::SmCheckedPages() const {
    const u32 step = m_VerifyStep ? m_VerifyStep : 1;
    const u32 p = m_PagesPerBlock / step;
    // Never fewer than one page: a block is not reported checked without a compare.
    return p ? p : (m_PagesPerBlock ? 1 : 0);
}

int StdNand::PageReadSetup(u32 block, const u32* dieBlocks, u32 page, bool again30,
                           bool irqOff) {
    const int timeout = static_cast<int>(m_read_timeout);
    if (!(m_devparms_p->CmdFlags & CMDF_TWO_BYTE_READ))
        return BlkAddSet(NAND_CMD_READ0, true, block, dieBlocks, page, timeout, false) ? 1 : 0;
    // The address phase, with the processor's external interrupts masked on request.
    int r;
    if (irqOff) {
        plat::IrqGuard guard;
        r = BlkAddSet(NAND_CMD_READ0, false, block, dieBlocks, page, timeout, false);
    } else {
        r = BlkAddSet(NAND_CMD_READ0, false, block, dieBlocks, page, timeout, false);
    }
    if (r) return 1;
    CmdWrite(NAND_CMD_READ_CONFIRM);
    if (BusyWait(timeout, READ, DeviceAddrCompute(block, page), true)) return 1;
    CmdWrite(NAND_CMD_READ0);
    if (again30 && (m_devparms_p->CmdFlags & CMDF_READ_VARIANT)) CmdWrite(NAND_CMD_READ_CONFIRM);
    plat::SpinRounds(10);
    return 0;
}
