// StdNand: the bad-block scan that fills a bad-block table (one byte per physical block, bit
// s = bad on socket index s) from the factory marks, a scheme's mark record or a scheme's
// table pages.
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "StdNand.h"
#include "plat.h"

namespace {

const char* const kSetFlagType = "Bad Block Flag Type";
const char* const kSetSpecialFlag = "Special BB flag";

const u16 LINE_TABLE_MEMORY = 2683;
const u16 LINE_FILL00_MEMORY = 2890;
const u16 LINE_NO_SPECIAL_MARK = 7024;
const u16 LINE_BLOCK_BAD_ASSERT = 7188;
const u16 LINE_MARK_LIST_BLOCK = 7210;

// BBScanGate(1) on every way out of the scan, also when an error ends it.
class ScanGate {
public:
    explicit ScanGate(FlashProgAPI* api) : api_(api) { api_->BBScanGate(false); }
    ~ScanGate() { api_->BBScanGate(true); }
    ScanGate(const ScanGate&) = delete;
    ScanGate& operator=(const ScanGate&) = delete;

private:
    FlashProgAPI* api_;
};

// A host memory block returned when it goes out of scope.
class HostBlock {
public:
    HostBlock(FlashProgAPI* api, u32 bytes) : api_(api), p_(api->MemAlloc(bytes)) {}
    ~HostBlock() {
        if (p_) api_->MemFree(p_);
    }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    u8* bytes() const { return static_cast<u8*>(p_); }

private:
    FlashProgAPI* api_;
    void* p_;
};

// Compare mask of a mark code: the bits of the unit not compared.
u16 CodeMask(u16 code, u16 wholeUnitMask) {
    switch (code) {
        case BBMARK_CODE_LOW_AND:
        case BBMARK_CODE_LOW_OR: return 0xFF00;
        case BBMARK_CODE_HIGH_AND:
        case BBMARK_CODE_HIGH_OR: return 0x00FF;
        default: return wholeUnitMask;
    }
}

bool IsTestCode(u16 code) { return code >= 1 && code <= 6; }

}  // namespace

// ---- mark pages -----------------------------------------------------------------------------

int StdNand::GetBBMarkPages(u32 block) {
    const u32 bits = m_devparms_p->AlgFlags & ALGF_MARK_PAGES;
    if (bits == 0) return 2;
    int n = 0;
    for (u32 m = ALGF_MARK_PAGE_LAST; m <= ALGF_MARK_PAGE_0; m <<= 1)
        if (bits & m) ++n;
    return n;
}

bool StdNand::IsBBMarkPage(u32 block, u32 page) {
    const int pages = GetBBMarkPages(block);
    for (int j = 0; j < pages; ++j)
        if (GetRealBBMarkPage(block, j) == page) return true;
    return false;
}

u32 StdNand::GetRealBBMarkPage(u32 block, int j) {
    const u32 bits = m_devparms_p->AlgFlags & ALGF_MARK_PAGES;
    if (bits == 0) return static_cast<u32>(j);
    if ((bits & ALGF_MARK_PAGE_0) && j == 0) return 0;
    if ((bits & ALGF_MARK_PAGE_LAST) && j == GetBBMarkPages(block) - 1)
        return m_PagesPerBlock - 1;
    if (bits & ALGF_MARK_PAGE_PPB2) return m_PagesPerBlock - 2;
    return static_cast<u32>(j);
}

// ---- table queries --------------------------------------------------------------------------

bool StdNand::IsBlockBad(u32 socket, u32 block) {
    if (block >= m_DevBlocks) {
        Raise(ERR_INTERNAL, LINE_BLOCK_BAD_ASSERT, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    if (!m_PrimaryBadBlockInfo_p || socket > 3) return false;
    return (m_PrimaryBadBlockInfo_p[block] >> socket) & 1;
}

void StdNand::AddNewBadBlocksToTable(u8* table) {
    if (!table || !m_MarkBadCounts_p || !m_MarkBadLists_p) return;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_MarkBadLists_p[i]) continue;
        for (int k = 0; k < m_MarkBadCounts_p[i]; ++k) {
            const u32 b = m_MarkBadLists_p[i][k];
            if (b >= m_DevBlocks) {
                // A listed block outside the device has no entry in the table.
                Raise(ERR_BB_MAPPING, LINE_MARK_LIST_BLOCK, nullptr);
                continue;
            }
            table[b] |= static_cast<u8>(1u << i);
        }
    }
}

// ---- special mark record --------------------------------------------------------------------

u16 StdNand::SpecialBBmarkCompare(const u16* codes) {
    const u16 savedMask = CompareMaskGet();
    bool inverted = false;
    if (m_bSpecialFlagMode) {
        if (!m_bSpecialFlagMissing) {
            CompareValueSet(m_SpecialFlagValue);
            inverted = true;
        }
    }
    // One read of the gang port: the sockets whose current unit differs (inverted: equals
    // the flag).
    auto readUnit = [&](u16 code) -> u16 {
        CompareMaskSet(CodeMask(code, m_DataCompMask));
        u16 r = static_cast<u16>(GangFlags() & 0x0F);
        if (inverted) r = static_cast<u16>(~r & 0x0F);
        return r;
    };
    auto finish = [&](u16 result) -> u16 {
        CompareMaskSet(savedMask);
        CompareValueSet(0xFFFF);
        return result;
    };

    std::size_t i = 0;
    while (!IsTestCode(codes[i])) {
        if (codes[i] == BBMARK_CODE_END) return finish(0);
        (void)readUnit(BBMARK_CODE_SKIP);
        ++i;
    }
    u16 result = readUnit(codes[i]);
    if ((codes[i] & 1) && result == 0) {
        CompareMaskSet(savedMask);
        return 0;
    }

    u8 hostActive = 0x0F;
    if (inverted) {
        hostActive = 0;
        for (u32 s = 0; s < 4; ++s)
            if (m_flash_api_p->SocketStateGet(4 - s) == SOCKET_STATE_ACTIVE)
                hostActive |= static_cast<u8>(1u << s);
    }
    for (;;) {
        const u16 code = codes[++i];
        if (IsTestCode(code)) {
            const u16 r = readUnit(code);
            if (code & 1)
                result &= r;
            else
                result |= r;
        } else {
            (void)readUnit(BBMARK_CODE_SKIP);
        }
        if (inverted) result &= hostActive;
        if ((code & 1) && result == 0) break;
        if (code == BBMARK_CODE_END) break;
    }
    return finish(result);
}

// ---- the scan -------------------------------------------------------------------------------

// READ ID of the block's sockets; 1 when the host refused a failing socket.
int StdNand::ScanBlockIdCheck(u32 b) {
    if (m_devparms_p->AlgFlags & ALGF_STATUS_REISSUE) ReadIdUnchecked();
    ReadIdStart();
    CompareMaskSet(m_DataCompMask);
    u16 d = CompareNext(m_devparms_p->ManufacturerId);
    if (d == 0) d = CompareNext(m_devparms_p->DeviceId);
    if (d == 0) return 0;
    char line[128];
    std::snprintf(line, sizeof line,
                  "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  static_cast<int>(b));
    AppendHostSockets(line, sizeof line, d);
    m_flash_api_p->EventLogWrite(line);
    if (!MisCompare(IDCHECK, static_cast<u8>(d), 0, CompareValueGet())) {
        CompareMaskSet(m_DataCompMask);
        return 1;
    }
    return 0;
}

// Reads the scheme's table pages and hands them to the scheme.
int StdNand::ScanTableStyle() {
    const u32 bytes = m_PageWords * 2;
    HostBlock b0(m_flash_api_p, bytes), b1(m_flash_api_p, bytes), b2(m_flash_api_p, bytes),
        b3(m_flash_api_p, bytes);
    u16* bufs[4] = {reinterpret_cast<u16*>(b0.bytes()), reinterpret_cast<u16*>(b1.bytes()),
                    reinterpret_cast<u16*>(b2.bytes()), reinterpret_cast<u16*>(b3.bytes())};
    if (!bufs[0] || !bufs[1] || !bufs[2] || !bufs[3]) {
        Raise(ERR_SETTING, LINE_TABLE_MEMORY, "No enough memory allocated\n");
        return 0;
    }
    hw::Reg16 regs[4];
    for (int s = 0; s < 4; ++s)
        regs[s] =
            hw::Reg16(m_flash_api_p->RegisterAddrGet(static_cast<HW_REG_E>(REG_SKT_DATA0 + s)));

    const bool twoByte = (m_devparms_p->CmdFlags & CMDF_TWO_BYTE_READ) != 0;
    const int timeout = static_cast<int>(m_read_timeout);
    for (int i = 0; i < m_bb_mgr_p->BB_TableGetNumPages(); ++i) {
        int block = 0, page = 0;
        m_bb_mgr_p->BB_TableQueryPage(i, block, page);
        u32 dieBlocks[4], dieIndex[4];
        const u32 blk = static_cast<u32>(block);
        // The table names a physical block: no scheme mapping, only the die's.
        if (!BlockNumTranslate(blk, nullptr, dieBlocks, dieIndex)) break;
        SwitchToDie(dieIndex[0], nullptr);
        if (ScanBlockIdCheck(blk)) break;
        const u32 pg = static_cast<u32>(page);
        if (twoByte) {
            if (BlkAddSet(NAND_CMD_READ0, false, blk, dieBlocks, pg, timeout, false) != 0) {
                plat::DebugPrintf(
                    "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                    "checkpageindex, m_read_timeout) != 0\n");
                break;
            }
            CmdWrite(NAND_CMD_READ_CONFIRM);
            if (BusyWait(timeout, READ, DeviceAddrCompute(blk, pg), true) != 0) {
                plat::DebugPrintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
                break;
            }
            CmdWrite(NAND_CMD_READ0);
            plat::SpinRounds(10);
        } else if (BlkAddSet(NAND_CMD_READ0, true, blk, dieBlocks, pg, timeout, false) != 0) {
            plat::DebugPrintf(
                "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, "
                "m_read_timeout) != 0\n");
            break;
        }
        // One read cycle per word on every socket; each socket's word is in its read-back
        // register afterwards.
        for (u32 w = 0; w < m_PageWords; ++w) {
            m_nandapi_p->SetDataPins(0xFFFF, true);
            (void)GangFlags();
            for (int s = 0; s < 4; ++s) bufs[s][w] = regs[s].read();
        }
        if (!m_bb_mgr_p->BB_TableAnalyzeResult(i, bufs)) break;
    }
    return 0;
}

// The factory-mark scan of every block of every die: 0 done, 1 stopped on a busy socket,
// 2 stopped on a socket with wrong IDs.
int StdNand::ScanDefault(u8* table) {
    const u32 algFlags = m_devparms_p->AlgFlags;
    const u32 cmdFlags = m_devparms_p->CmdFlags;
    const bool twoByte = (cmdFlags & CMDF_TWO_BYTE_READ) != 0;
    const bool special = m_bb_mgr_p->HasSpecialBBmark();
    const u16* codes = special ? m_bb_mgr_p->GetSpecialBBmark() : nullptr;
    const bool builtIn = !special && m_DataWidth == 16 && m_MainWords < 1024;
    if (builtIn) codes = default_BBmark_16bitsmallpage;
    // Spare word where the read starts: a record of a scheme (or the rebuilt built-in one)
    // counts from spare word 0, otherwise the read starts at the mark.
    const u32 spareWord = (special || (builtIn && m_bBBmark16FromWord0)) ? 0 : m_BadBlkmarkOffset;
    const u32 column = twoByte ? m_MainWords + spareWord : spareWord;
    u16 markMask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bMarkAtWord2)
        markMask = m_flash_api_p->OptionGet(OPT_HW_BYTE_SWAP) ? 0xFF00 : 0x00FF;

    ChipEnable(true);
    int marksFound = 0;
    int failed = 0;
    for (u32 die = 0; die < DieCount() && !failed; ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& row = m_NandDieInfo_p[die];
        const u32 last = row.LastBlock < m_DevBlocks ? row.LastBlock : m_DevBlocks - 1;
        for (u32 b = row.FirstBlock; b <= last && !failed; ++b) {
            if ((algFlags & ALGF_STATUS_REISSUE) && marksFound != 0) {
                marksFound = 0;
            } else if (ScanBlockIdCheck(b)) {
                return 2;
            }
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u16 m = 0;
            const int pages = GetBBMarkPages(b);
            for (int j = 0; j < pages; ++j) {
                const u32 page = GetRealBBMarkPage(b, j);
                u8 bytes[5][4];
                const unsigned n = AddrBytes(dieBlocks, page, column, false, bytes);
                CmdWrite(twoByte ? NAND_CMD_READ0 : NAND_CMD_READ_SPARE);
                if (cmdFlags & CMDF_CE_PULSE) ChipEnablePulse();
                AddrCycles(bytes, n);
                if (twoByte) CmdWrite(NAND_CMD_READ_CONFIRM);
                if (BusyWait(static_cast<int>(m_read_timeout), READ,
                             DeviceAddrCompute(dieBlocks[0], page), true)) {
                    // The host stopped on a socket that stays busy: the scan ends.
                    failed = 1;
                    break;
                }
                plat::SpinRounds(10);
                if (twoByte) {
                    CmdWrite(NAND_CMD_READ0);
                    if (cmdFlags & CMDF_READ_VARIANT) CmdWrite(NAND_CMD_READ_CONFIRM);
                } else {
                    CmdWrite(NAND_CMD_READ_SPARE);
                }

                const u16 savedMask = CompareMaskGet();
                CompareMaskSet(markMask);
                CompareValueSet(0xFFFF);
                m_nandapi_p->SetDataPins(0xFFFF, true);
                u16 f;
                if (codes)
                    f = SpecialBBmarkCompare(codes);
                else
                    f = static_cast<u16>(GangFlags() & 0x0F);
                CompareMaskSet(savedMask);

                if (f) {
                    ++marksFound;
                    for (int s = 0; s < 4; ++s) {
                        if (!(f & (1u << s))) continue;
                        u16 value = m_DutDataReg_p[s].read();
                        if (m_DataWidth == 8) value &= 0xFF;
                        if (value != 0)
                            plat::DebugPrintf(
                                "StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on "
                                "DUT%d\n",
                                static_cast<unsigned>(value), static_cast<int>(b),
                                static_cast<int>(page), s + 1);
                    }
                }
                m |= f;
            }
            // The mark pages of a block found bad are zeroed once. The re-check at
            // power-down leaves out the sockets on which the block was already bad at
            // power-up: its mark pages were zeroed then (or written by the marking), and a
            // page is never programmed twice without an erase.
            const u16 fill = (table == m_PrimaryBadBlockInfo_p || !m_PrimaryBadBlockInfo_p)
                                 ? m
                                 : static_cast<u16>(m & ~m_PrimaryBadBlockInfo_p[b]);
            if (m_bFill00InitialBB && fill && !failed) {
                HostBlock zeros(m_flash_api_p, m_PageBytes);
                if (!zeros.bytes()) {
                    Raise(ERR_SETTING, LINE_FILL00_MEMORY, "memory not available");
                } else {
                    std::memset(zeros.bytes(), 0, m_PageBytes);
                    // The spare-area read left a small-page device's pointer at the spare
                    // area, where a program would start: back to the page's first byte.
                    if (!twoByte) CmdWrite(NAND_CMD_READ0);
                    for (int s = 0; s < 4; ++s) {
                        if (!(fill & (1u << s))) continue;
                        for (int j = 0; j < pages; ++j)
                            PageProgramDut(s, b, dieBlocks, GetRealBBMarkPage(b, j),
                                           zeros.bytes(), m_PageWords);
                    }
                }
            }
            table[b] = static_cast<u8>(m);
        }
        SetDutsState(0xFF);
    }
    return failed;
}

int StdNand::BadBlockMemUpdate(u8* table) {
    (void)m_flash_api_p->OptionGet(OPT_HW_BYTE_SWAP);
    ScanGate gate(m_flash_api_p);

    // The settings of the special mark reader, once per scan.
    u32 v = 0;
    m_bSpecialFlagMode = m_flash_api_p->ParamValueGet(kSetFlagType, &v) && v != 0;
    m_bSpecialFlagMissing = false;
    if (m_bSpecialFlagMode) {
        v = 0;
        if (m_flash_api_p->ParamValueGet(kSetSpecialFlag, &v)) {
            m_SpecialFlagValue = static_cast<u16>(v);
        } else {
            m_bSpecialFlagMissing = true;
            Raise(ERR_UNSUPPORTED_LAYOUT, LINE_NO_SPECIAL_MARK, "Cannot find Special BB mark");
        }
    }

    plat::SpinRounds(5000);
    if (ResetDevice()) return 1;
    m_bb_mgr_p->BB_InitialHandleBBMark();

    bool skipDefault = false;
    if (m_BBDetection != 0) {
        ChipEnable(true);
        if (m_BBMarkStyle == BBMARK_TABLE) ScanTableStyle();
        if (m_BBMarkStyle == BBMARK_PAGECHECK) ScanPageCheckStyle(table);
        if (m_BBMarkStyle != BBMARK_DEFAULT) {
            const u16 active = LM_Phapi::ActiveDUTMaskGet();
            if (active == 0) {
                plat::DebugPrintf("No active sockets left!\n");
                CompareMaskSet(m_DataCompMask);
                return 1;
            }
            if (m_bb_mgr_p->BB_GetBadBlockInfo(table)) {
                plat::DebugPrintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
                skipDefault = true;
            } else if (m_BBDetection == 1) {
                m_flash_api_p->EventLogWrite("BB mark style As error met\n");
                MisCompare(BBINFO, static_cast<u8>(active), 0, 0);
                return 1;
            } else {
                m_flash_api_p->EventLogWrite("Use BBMARK_DEFAULT BB mark style As error met\n");
                if (ResetDevice()) return 1;
            }
        }
    }

    int failed = 0;
    if (!skipDefault) failed = ScanDefault(table);
    // The host refused a socket with wrong IDs: the scan ends at once.
    if (failed == 2) return 1;
    const int reset = ResetDevice();
    CompareMaskSet(m_DataCompMask);
    return (failed || reset) ? 1 : 0;
}

// The page-check style: for each block the scheme names pages (BB_MarkGetNumPages) and, per
// page, the expected units and the bits not to compare (BB_MarkQueryPage, buffers of one
// page of units). The page is read on all sockets with the compare; data[0] receives the
// sockets that differed in any unit. BB_MarkAnalyzePageResult answers the verdict: its bits
// 0-3 are the sockets on which the block is bad.
void StdNand::ScanPageCheckStyle(u8* table) {
    const u32 bytes = m_PageWords * 2;
    HostBlock expect(m_flash_api_p, bytes), mask(m_flash_api_p, bytes);
    if (!expect.bytes() || !mask.bytes()) {
        Raise(ERR_SETTING, LINE_TABLE_MEMORY, "No enough memory allocated\n");
        return;
    }
    u16* data = reinterpret_cast<u16*>(expect.bytes());
    u16* bits = reinterpret_cast<u16*>(mask.bytes());
    const bool twoByte = (m_devparms_p->CmdFlags & CMDF_TWO_BYTE_READ) != 0;
    const int timeout = static_cast<int>(m_read_timeout);
    for (u32 die = 0; die < DieCount(); ++die) {
        SwitchToDie(die, nullptr);
        const NandDieInfo& row = m_NandDieInfo_p[die];
        const u32 last = row.LastBlock < m_DevBlocks ? row.LastBlock : m_DevBlocks - 1;
        for (u32 b = row.FirstBlock; b <= last; ++b) {
            const int pages = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u8 verdict = 0;
            for (int i = 0; i < pages; ++i) {
                int page = 0;
                for (u32 w = 0; w < m_PageWords; ++w) {
                    data[w] = 0xFFFF;
                    bits[w] = m_DataCompMask;
                }
                m_bb_mgr_p->BB_MarkQueryPage(i, static_cast<int>(b), page, data, bits);
                const u32 pg = static_cast<u32>(page);
                if (twoByte) {
                    if (BlkAddSet(NAND_CMD_READ0, false, b, dieBlocks, pg, timeout, false)) return;
                    CmdWrite(NAND_CMD_READ_CONFIRM);
                    if (BusyWait(timeout, READ, DeviceAddrCompute(b, pg), true)) return;
                    CmdWrite(NAND_CMD_READ0);
                    plat::SpinRounds(10);
                } else if (BlkAddSet(NAND_CMD_READ0, true, b, dieBlocks, pg, timeout, false)) {
                    return;
                }
                u16 differ = 0;
                for (u32 w = 0; w < m_PageWords; ++w) {
                    CompareMaskSet(bits[w]);
                    CompareValueSet(data[w]);
                    differ |= static_cast<u16>(GangFlags() & 0x0F);
                }
                data[0] = differ;
                verdict |= static_cast<u8>(
                    m_bb_mgr_p->BB_MarkAnalyzePageResult(i, static_cast<int>(b), data) & 0x0F);
            }
            table[b] |= verdict;
        }
        SetDutsState(0xFF);
    }
    CompareMaskSet(m_DataCompMask);
}
