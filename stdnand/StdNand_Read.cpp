// StdNand: the read job, one window of logical blocks read back from the single read socket
// into the places the scheme names in the host's image window.
#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::BlockRange;
using stdnand_ops::DutsScope;
using stdnand_ops::KeepPlacedSockets;

namespace {
const int READ_OK = 0;
const int READ_ABORTED = 1;
const int READ_FAILED = 12;

// True when [dst, dst + bytes) lies wholly inside the window's buffer.
bool InWindow(const ImagePageInfo& info, const u8* dst, u32 bytes) {
    if (!info.data_p || !info.data_last_p || info.data_last_p < info.data_p) return false;
    if (dst < info.data_p || dst > info.data_last_p) return false;
    const u32 room = static_cast<u32>(info.data_last_p - dst) + 1;
    return bytes <= room;
}
}  // namespace

int StdNand::Read(ImagePageInfo& info) {
    if (!SchemeReady()) return READ_FAILED;
    u32 first, end;
    BlockRange(info, m_bb_mgr_p->NumBlocksReadGet(), &first, &end);
    plat::DebugPrintf("StdNand::Read()  blk %d to %d\n", static_cast<int>(first),
                      static_cast<int>(end) - 1);
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    ChipEnable(true);
    const bool wide = m_DataWidth == 16;
    const u32 unitBytes = wide ? 2 : 1;
    // The socket whose data port is read (the controller's read socket, DUT n = socket
    // index n - 1). Only its own block is read: a socket left out of a block or parked for
    // another die gives no data of it.
    u16 readDut = 1;
    LM_Phapi::ActiveReadDUTGet(&readDut);
    const u32 readSocket = (readDut >= 1 && readDut <= 4) ? readDut - 1u : 0u;
    int result = READ_OK;
    for (u32 i = first; i < end && result == READ_OK; ++i) {
        if (m_flash_api_p->SysEvtChk()) {
            result = READ_ABORTED;
            break;
        }
        // Blocks the host did not select are skipped, as in Program.
        if (!m_flash_api_p->BlockSelectGet(BLOCK_SELECT_PROG, i + m_BlkSelOffset)) continue;
        u32 phys[4], dieBlocks[4], dies[4];
        BlockNumTranslate(i, phys, dieBlocks, dies);
        // A block the scheme cannot place on the read socket holds nothing of it: its
        // destination keeps what the host has there.
        if (m_NoDieSockets & (1u << readSocket)) continue;
        // A block the scheme cannot place on another socket is not addressed there.
        DutsScope placed(*this);
        if (!KeepPlacedSockets(*this, placed)) continue;
        for (u32 d = 0; d < DieCount() && result == READ_OK; ++d) {
            // Only the die that holds the read socket's block.
            if (DieCount() > 1 && dies[readSocket] != d) continue;
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies)) continue;
            for (u32 k = 0; k < m_PagesPerBlock; ++k) {
                const u32 n = m_bb_mgr_p->NumWordsReadPerPageGet(i, k);
                u8* dst = nullptr;
                m_bb_mgr_p->PageDataGetRead(i, k, dst, info);
                if (!dst) continue;
                // Nothing is stored outside the host's window but into a page buffer the
                // scheme owns for a page of a later window.
                if (!InWindow(info, dst, n * unitBytes) &&
                    !m_bb_mgr_p->ReadBufferOwned(dst, n * unitBytes)) {
                    Raise(ERR_BB_MAPPING, __LINE__, nullptr);
                    continue;
                }
                if (PageReadSetup(i, dieBlocks, k, true, false)) {
                    result = READ_FAILED;
                    break;
                }
                const hw::Reg16 port = m_nandapi_p->m_SINGLE_SKT_DATA;
                if (wide) {
                    for (u32 u = 0; u < n; ++u) {
                        const u16 w = port.read();
                        dst[2 * u] = static_cast<u8>(w >> 8);
                        dst[2 * u + 1] = static_cast<u8>(w);
                    }
                } else {
                    for (u32 u = 0; u < n; ++u) dst[u] = static_cast<u8>(port.read());
                }
            }
        }
    }
    if (result == READ_OK && m_otp_info_p) result = ReadOTP(info);
    if (ResetDevice() && result == READ_OK) result = READ_FAILED;
    if (result == READ_OK) m_bb_mgr_p->NewImageDataNotify();
    return result;
}
