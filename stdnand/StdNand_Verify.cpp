// StdNand: the verify job, through software compare cycles or the state machine's compare,
// with a tolerated number of differing bits per page.
#include <cstdio>

#include "LM_Phapi.h"
#include "StdNand.h"
#include "StdNandOps.h"
#include "plat.h"

using stdnand_ops::BitCount;
using stdnand_ops::BlockRange;
using stdnand_ops::DutsScope;
using stdnand_ops::FetchPage;
using stdnand_ops::PageData;
using stdnand_ops::SwitchMaskScope;
using stdnand_ops::UnitAt;

namespace {
// Checks the devices against the image page by page, either by software compare cycles or by the
// state machine, and both paths share one block walk. FetchPage supplies a page's data and mode:
// one buffer for all sockets (gang) or one per socket (set). A mismatch beyond the allowance goes
// to MisCompare, and its answer decides whether the walk goes on or ends with 11. The
// state-machine path collects each gang compare one page late and drops to software cycles for set
// pages and for bit counts it cannot decide, so its pins and compare mask must be put back after
// each such detour.
const int VERIFY_OK = 0;
const int VERIFY_ABORTED = 1;
const int VERIFY_ADDR_FAILED = 2;
const int VERIFY_FAILED = 11;

// Host operation code of a verify against the device as read (read-side verify).
const u32 OP_READ_VERIFY = 13;
// The state machine's bit-error count per socket holds at most this value.
const u32 SM_BITERR_FULL = 15;

// Expects a non-zero r: 0 would come back as 11, so the walk tests r before calling this.
int PassResult(int r) { return r == VERIFY_ADDR_FAILED ? VERIFY_ADDR_FAILED : VERIFY_FAILED; }

// The verify's walk over the blocks [first, end): `verifyBlock(block, dieBlocks)` on each die
// of each block taking part; a failing block ends the walk (11, or 2 when the address set-up
// failed).
template <class VerifyBlock>
int WalkVerifyBlocks(StdNand& alg, u32 first, u32 end, u32 selOffset, VerifyBlock verifyBlock) {
    return stdnand_ops::WalkBlocks(
        alg, first, end, selOffset, VERIFY_OK, VERIFY_ABORTED, stdnand_ops::EveryBlock(),
        stdnand_ops::NoStep{VERIFY_OK},
        [&](u32 i, u32* dieBlocks) {
            const int r = verifyBlock(i, dieBlocks);
            return r ? PassResult(r) : VERIFY_OK;
        },
        stdnand_ops::NoStep{VERIFY_OK});
}

// Number of logical blocks the verify walks.
u32 VerifyBlockCount(StdNand& alg) {
    // Without a current operation the programmed count applies. The two counts can differ: the
    // None scheme, with a 5000-block image on a 4096-block device, gives 4096 for programming and
    // 5000 for reading.
    const u32* op = alg.HostApi()->CurrentOpGet();
    if (op && *op == OP_READ_VERIFY) return alg.m_bb_mgr_p->NumBlocksReadGet();
    return alg.m_bb_mgr_p->NumBlocksProgGet();
}

// Clears bit 1 of the first-call flags on every way out of Verify.
struct FirstVerifyDone {
    StdNand& alg;
    // Runs after Verify has worked out its return value, so the whole job, the OTP part included,
    // still sees the bit set. The other flags stay: 0x07 becomes 0x05.
    ~FirstVerifyDone() { alg.m_FirstJobFlags = static_cast<u8>(alg.m_FirstJobFlags & ~0x02); }
};
}  // namespace

int StdNand::Verify(ImagePageInfo& info) {
    FirstVerifyDone done{*this};
    SwitchToDie(0, nullptr);
    if (!SchemeReady()) return VERIFY_FAILED;
    // The state machine is used only when its speed-up is installed and the device flags do not
    // force the software path.
    const bool std =
        (m_devparms_p->AlgFlags & ALGF_FORCE_STD) || !m_nandapi_p->SpeedUpInstalled();
    int r = std ? Verify_Std(info) : Verify_SM(info);
    // The OTP area is verified only after the main blocks passed, and its code then becomes the
    // job's result.
    if (r == VERIFY_OK && m_otp_info_p) r = VerifyOTP(info);
    // The reset stands left of && so that it runs whatever the result was. Its failure turns only
    // a success into 11; an earlier 1, 2 or 11 is kept.
    if (ResetDevice() && r == VERIFY_OK) r = VERIFY_FAILED;
    return r;
}

// ---- software path ------------------------------------------------------------------------

int StdNand::Verify_Std(ImagePageInfo& info) {
    u32 first, end;
    // The range is half open: end is the first block not verified, hence the end - 1 in the log
    // line.
    BlockRange(info, VerifyBlockCount(*this), &first, &end);
    plat::DebugPrintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(first),
                      static_cast<int>(end) - 1);
    ChipEnable(true);
    int result = WalkVerifyBlocks(*this, first, end, m_BlkSelOffset,
                                  [&](u32 i, u32* dieBlocks) {
                                      return VerifyBlock_Std(info, i, dieBlocks);
                                  });
    if (ResetDevice() && result == VERIFY_OK) result = VERIFY_FAILED;
    return result;
}

// Verifies one block on one die, page by page, and returns at the first page with a non-zero
// result. Pages for which FetchPage returns false are passed over without a device cycle.
int StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlock) {
    const bool irqOff = (m_devparms_p->AlgFlags & ALGF_VERIFY_VARIANT) != 0;
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        PageData pd;
        if (!FetchPage(*this, info, block, page, pd)) continue;
        DutsScope part(*this);
        // 0x0F stands for all four sockets and needs no narrowing. When keep() returns false the
        // page is skipped before its address is set up.
        if (pd.sockets != 0x0F && !part.keep(pd.sockets)) continue;
        // This 2 is the one failure code that PassResult lets through; the others reach the caller
        // as 11.
        if (PageReadSetup(block, dieBlock, page, true, irqOff)) return VERIFY_ADDR_FAILED;
        int r = VERIFY_OK;
        // r stays 0 for a page that is neither gang nor set: such a page is set up but not
        // compared.
        if (pd.mode == DATA_MODE_GANG)
            r = PageVerifyGang(block, page, pd.bufs[0], pd.len);
        else if (pd.mode == DATA_MODE_SET)
            r = PageVerifySet(block, page, pd.bufs, pd.len);
        if (r) return r;
    }
    // Reached only when no page ended the block early; after an early return the reset in
    // Verify_Std still follows.
    if ((m_devparms_p->OpFlags & OPF_VERIFY_VARIANT) && ResetDie()) return VERIFY_FAILED;
    return VERIFY_OK;
}

// Compares the page on all sockets against one buffer and gets back a mask of the failing ones.
// The counting overload, which fills over[], is used only with a non-zero allowance. Returns 11
// only when the host declines to go on after the mismatch; an accepted mismatch returns 0 and the
// walk continues.
int StdNand::PageVerifyGang(u32 block, u32 page, const unsigned char* data, u32 len) {
    CompareMaskSet(m_DataCompMask);
    const int allowed = static_cast<int>(m_ErrBitsAllowed);
    unsigned long over[4] = {0, 0, 0, 0};
    u16 mask;
    if (m_DataWidth == 16) {
        const unsigned short* words = reinterpret_cast<const unsigned short*>(data);
        mask = allowed ? m_nandapi_p->DataCompareBuff16(words, len, allowed, over)
                       : m_nandapi_p->DataCompareBuff16(words, len);
    } else {
        mask = allowed ? m_nandapi_p->DataCompareBuff8(data, len, allowed, over)
                       : m_nandapi_p->DataCompareBuff8(data, len);
    }
    mask = static_cast<u16>(mask & 0x0F);
    if (!mask) return VERIFY_OK;
    // The answer is kept rather than returned at once, so the log lines below are written even
    // when the host ends the job.
    const bool goOn =
        MisCompare(VERIFY, SocketBits(mask), DeviceAddrCompute(block, page), CompareValueGet());
    if (allowed) {
        char line[128];
        for (u32 d = 0; d < 4; ++d) {
            if (!(mask & (1u << d))) continue;
            // over[d] packs two values: the bit-error count above bit 24 and the position in the
            // low 24 bits. 0x05000123 is logged as 5 error bits till byte 291.
            std::snprintf(line, sizeof line,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                          "page=#%d\n",
                          static_cast<int>(d), static_cast<int>(over[d] >> 24),
                          static_cast<int>(over[d] & 0xFFFFFF), static_cast<int>(block),
                          static_cast<int>(page));
            m_flash_api_p->EventLogWrite(line);
        }
    }
    return goOn ? VERIFY_OK : VERIFY_FAILED;
}

// Compares a page for which each socket has its own buffer. For each unit the expected values go
// into the four data registers and the gang flags tell which sockets differ; only for those is the
// data read and its wrong bits counted. A socket is reported when its running count for the page
// first exceeds the allowance.
int StdNand::PageVerifySet(u32 block, u32 page, unsigned char** bufs, u32 len) {
    NANDHardwareAPI* api = m_nandapi_p;
    const bool wide = m_DataWidth == 16;
    // A socket without a buffer gets the erased value as its expected data and is left out of
    // present, so its flag is ignored.
    const u16 erased = wide ? 0xFFFF : 0xFF;
    // Bits set in m_DataCompMask are left out of the count. On an 8-bit device a mask of 0xF0
    // leaves 0x0F to compare.
    const u16 compared = static_cast<u16>(~m_DataCompMask & (wide ? 0xFFFF : 0x00FF));
    CompareMaskSet(m_DataCompMask);
    u32 present = 0;
    for (u32 d = 0; d < 4; ++d)
        if (bufs[d]) present |= 1u << d;
    u32 counts[4] = {0, 0, 0, 0};
    u32 reported = 0;
    for (u32 u = 0; u < len; ++u) {
        u16 expected[4];
        for (u32 d = 0; d < 4; ++d) {
            expected[d] = bufs[d] ? UnitAt(bufs[d], u, wide) : erased;
            api->m_DUT_DATA_REG[d].write(expected[d]);
        }
        // Bit 0x8 is set only around the flag read; the mode found before is written back for each
        // unit.
        const u16 mode = api->m_NAND_MODE_REG.read();
        api->m_NAND_MODE_REG.write(static_cast<u16>(mode | 0x8));
        const u32 flags = GangFlags() & present;
        api->m_NAND_MODE_REG.write(mode);
        for (u32 d = 0; d < 4; ++d) api->m_DUT_DATA_REG[d].write(0);
        if (!flags) continue;
        u32 o = 0;
        for (u32 d = 0; d < 4; ++d) {
            if (!(flags & (1u << d))) continue;
            // Counting stops once the allowance is exceeded, and the count then stays above it.
            // With an allowance of 2, a socket at 2 wrong bits still passes and the next wrong bit
            // makes it fail. Expected 0xA5 against 0xA1 read adds one bit.
            if (counts[d] <= m_ErrBitsAllowed) {
                const u16 rb = m_DutDataReg_p[d].read();
                counts[d] += BitCount(static_cast<u16>((rb ^ expected[d]) & compared));
            }
            if (counts[d] > m_ErrBitsAllowed) o |= 1u << d;
        }
        // A socket is reported once per page, at the page's address.
        o &= ~reported;
        if (!o) continue;
        reported |= o;
        if (m_ErrBitsAllowed) {
            char line[128];
            for (u32 d = 0; d < 4; ++d) {
                if (!(o & (1u << d))) continue;
                std::snprintf(line, sizeof line,
                              "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                              "page =#%d\n",
                              static_cast<int>(d), static_cast<int>(counts[d]),
                              static_cast<int>(u), static_cast<int>(block),
                              static_cast<int>(page));
                m_flash_api_p->EventLogWrite(line);
            }
        }
        // When the host accepts, the page goes on, because another socket may still exceed its
        // allowance at a later unit.
        if (!MisCompare(VERIFY, SocketBits(o), DeviceAddrCompute(block, page), 0))
            return VERIFY_FAILED;
    }
    return VERIFY_OK;
}

// ---- state-machine path -------------------------------------------------------------------

int StdNand::Verify_SM(ImagePageInfo& info) {
    u32 first, end;
    BlockRange(info, VerifyBlockCount(*this), &first, &end);
    const u32 p = SmCheckedPages();
    plat::DebugPrintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(first),
                      static_cast<int>(end) - 1);
    if (p < m_PagesPerBlock)
        plat::DebugPrintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n",
                          static_cast<int>(p));
    // An empty range passes before the reset, chip enable or pin switching is reached.
    if (first >= end) return VERIFY_OK;
    // The verify runs also after a program with "Verify After Programming": the program
    // pass never reads the interleaved compare results, so only this pass compares.
    if (ResetDevice()) return VERIFY_FAILED;
    // A pending system event ends the job with 1 while the pins are not yet switched.
    if (m_flash_api_p->SysEvtChk()) return VERIFY_ABORTED;
    GangFlags();  // dummy read
    ChipEnable(true);
    m_nandapi_p->SM_Clear();
    int result = VERIFY_OK;
    {
        // The inner braces end this scope before the closing ResetDevice, so that reset runs after
        // the scope's destructor.
        SwitchMaskScope pins(m_nandapi_p);
        CompareMaskSet(m_DataCompMask);
        result = WalkVerifyBlocks(*this, first, end, 0, [&](u32 i, u32* dieBlocks) {
            return VerifyBlock_SM(info, i, dieBlocks);
        });
    }
    if (ResetDevice() && result == VERIFY_OK) result = VERIFY_FAILED;
    return result;
}

namespace {
// The compare of one page on the state machine, collected one page behind.
struct PendingCompare {
    // True from the start of a compare until its result is fetched; page means something only
    // while this is true.
    bool pending = false;
    u32 page = 0;
};
}  // namespace

// Judges the state machine's compare result of page `page` of a block: bit errors within
// the allowance pass; a socket whose saturated count cannot tell is compared in software.
// 0, or 11 when the host refused a failure.
static int JudgeSmCompare(StdNand& alg, ImagePageInfo& info, u32 block, u32* dieBlock,
                          u32 page, u8 r, SwitchMaskScope& pins) {
    if (!r) return VERIFY_OK;
    // Must come before m_SmUncertain is read, because this call sets it. With r at 0 it is not
    // called and m_SmUncertain keeps the value of an earlier page.
    u16 e = alg.ProcessVerifyBitFail(block, page, r);
    const u16 uncertain = alg.m_SmUncertain;
    if (uncertain) {
        // The page read again in software cycles, its bits counted against the allowance.
        pins.suspend();
        PageData pd;
        // Starts with every undecided socket failing, so that a page that cannot be fetched or set
        // up again counts as a failure and not as a pass.
        u16 failing = uncertain;
        if (FetchPage(alg, info, block, page, pd) && pd.mode == DATA_MODE_GANG &&
            alg.PageReadSetup(block, dieBlock, page, true, false) == 0) {
            alg.CompareMaskSet(alg.m_DataCompMask);
            unsigned long over[4] = {0, 0, 0, 0};
            const int allowed = static_cast<int>(alg.m_ErrBitsAllowed);
            const u16 m =
                alg.m_DataWidth == 16
                    ? alg.m_nandapi_p->DataCompareBuff16(
                          reinterpret_cast<const unsigned short*>(pd.bufs[0]), pd.len, allowed,
                          over)
                    : alg.m_nandapi_p->DataCompareBuff8(pd.bufs[0], pd.len, allowed, over);
            // The software compare covers all sockets, but the others were already judged from
            // their counts, so only the undecided ones are taken over.
            failing = static_cast<u16>(m & uncertain);
            for (u32 d = 0; d < 4; ++d) {
                if (!(failing & (1u << d))) continue;
                plat::DebugPrintf("Verify blk %d page %d - fail DUT%d (%d bit-errors)\n",
                                  static_cast<int>(block), static_cast<int>(page),
                                  static_cast<int>(d + 1), static_cast<int>(over[d] >> 24));
            }
        }
        // The mask is set again before the pins go back to the machine, the same order as after a
        // set page in VerifyBlock_SM.
        alg.CompareMaskSet(alg.m_DataCompMask);
        pins.resume();
        e = static_cast<u16>(e | failing);
    }
    if (!e) return VERIFY_OK;
    plat::DebugPrintf("Verify fail, blk %d, page %d\n", static_cast<int>(block),
                      static_cast<int>(page));
    const u8 sockets = StdNand::SmResultSockets(static_cast<u8>(e & 0xFF));
    if (sockets &&
        !alg.MisCompare(AlgorithmTypes::VERIFY, sockets, StdNand::DeviceAddrCompute(block, page),
                        alg.CompareValueGet()))
        return VERIFY_FAILED;
    return VERIFY_OK;
}

// Runs a two-slot pipeline: while page k-1 is being compared, the address and data of page k are
// loaded into the other slot; then the result of k-1 is fetched and the compare of k is started.
// For gang pages 0, 1, 2 the order is load 0, start 0, load 1, result 0, start 1, load 2, result
// 1, start 2, result 2.
int StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlock) {
    const u32 p = SmCheckedPages();
    // Selects the slot and flips only at the end of a completed pass; a page skipped by continue
    // leaves it unchanged.
    bool second = false;
    PendingCompare prev;
    // The pins as Verify_SM handed them to the machine; suspended here for software cycles.
    SwitchMaskScope pins(m_nandapi_p, SwitchMaskScope::Borrowed());
    for (u32 k = 0; k < p; ++k) {
        PageData pd;
        if (!FetchPage(*this, info, block, k, pd)) continue;
        unsigned long addr[5] = {0, 0, 0, 0, 0};
        GenerateDevAddr(dieBlock, k, addr);
        m_nandapi_p->SM_SetNandAddr(addr, second);
        const bool gang = pd.mode == DATA_MODE_GANG;
        // pd.len counts data units while the copy takes bytes: 1056 units of 16 bits are 2112
        // bytes.
        if (gang) m_nandapi_p->CopyData2BRAM(pd.bufs[0], second, pd.len * m_DataWidth / 8);
        // The earlier result has to be fetched before the next compare starts or software cycles
        // begin, so that it is booked on prev.page.
        if (prev.pending) {
            prev.pending = false;
            const u8 r = m_nandapi_p->SM_VerData_GetResult();
            if (JudgeSmCompare(*this, info, block, dieBlock, prev.page, r, pins))
                return VERIFY_FAILED;
            // The scheme's page buffer may have been reused by the software compare.
            if (r && m_SmUncertain && !gang && !FetchPage(*this, info, block, k, pd)) continue;
        }
        if (gang) {
            m_nandapi_p->SM_DataCompareBuff8(pd.len, second, true);
            prev.pending = true;
            prev.page = k;
        } else if (pd.mode == DATA_MODE_SET) {
            pins.suspend();
            int r = VERIFY_OK;
            {
                // Ends with the inner braces, before the mask and the pins are put back.
                DutsScope part(*this);
                if (pd.sockets == 0x0F || part.keep(pd.sockets)) {
                    if (PageReadSetup(block, dieBlock, k, true, false))
                        r = VERIFY_ADDR_FAILED;
                    else
                        r = PageVerifySet(block, k, pd.bufs, pd.len);
                }
            }
            CompareMaskSet(m_DataCompMask);
            pins.resume();
            // Returned only after the resume, so the pins are back with the machine on the failing
            // way out too.
            if (r) return r;
        }
        second = !second;
    }
    // The loop fetches each result one page late, so the last compare is still open here.
    if (prev.pending) {
        const u8 r = m_nandapi_p->SM_VerData_GetResult();
        if (JudgeSmCompare(*this, info, block, dieBlock, prev.page, r, pins)) return VERIFY_FAILED;
    }
    return VERIFY_OK;
}

// Takes the machine's result byte, with bits d and d + 4 for socket d, and clears the low bit of
// sockets whose error count is within the allowance. Sockets it cannot decide go to m_SmUncertain.
// With an allowance of 2, result 0x05 and counts 0x0302, socket 0 has 2 errors and passes, socket
// 2 has 3 and fails, and 0x04 is returned.
unsigned short StdNand::ProcessVerifyBitFail(u32 block, u32 page, unsigned short result) {
    m_SmUncertain = 0;
    const u32 allowed = m_ErrBitsAllowed;
    if (allowed == 0) return result;
    const u32 bits = m_nandapi_p->m_SM_BITERR_REG.read();
    for (u32 d = 0; d < 4; ++d) {
        // A socket whose upper bit is also set keeps its failure whatever its count says.
        if (!(result & (1u << d)) || (result & (1u << (d + 4)))) continue;
        const u32 n = (bits >> (4 * d)) & 0xF;
        // With an allowance below 15 a full count is already a sure failure, so only larger
        // allowances leave the question open.
        if (n >= SM_BITERR_FULL && allowed >= SM_BITERR_FULL) {
            // The count holds at most 15: it cannot tell whether the page exceeds the
            // allowance. The page is compared in software (the caller).
            m_SmUncertain = static_cast<u16>(m_SmUncertain | (1u << d));
            // Cleared here so that the socket fails only if the caller's software compare puts the
            // bit back.
            result = static_cast<unsigned short>(result & ~(1u << d));
            continue;
        }
        if (n <= allowed) {
            plat::DebugPrintf("Verify blk %d page %d - pass DUT%d (%d bit-errors)\n",
                              static_cast<int>(block), static_cast<int>(page),
                              static_cast<int>(d + 1), static_cast<int>(n));
            result = static_cast<unsigned short>(result & ~(1u << d));
        } else {
            plat::DebugPrintf("Verify blk %d page %d - fail DUT%d (%d bit-errors)\n",
                              static_cast<int>(block), static_cast<int>(page),
                              static_cast<int>(d + 1), static_cast<int>(n));
        }
    }
    return result;
}
