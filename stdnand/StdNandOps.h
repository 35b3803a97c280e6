// Helpers shared by the job operations of StdNand (erase, blank check, program, verify, read,
// OTP, marking): scoped host memory, scoped socket parking and scoped state-machine pins, so
// that every way out of an operation (an error raised by a host that ends the operation
// included) gives back what it took.
#pragma once
#include <cstring>

#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "NANDHardwareAPI.h"
#include "StdNand.h"
#include "Types.h"

namespace stdnand_ops {

// A block of host memory (FlashProgAPI::MemAlloc), returned with MemFree when the scope ends.
class HostBlock {
public:
    HostBlock(FlashProgAPI* api, u32 bytes)
        : api_(api), p_(api ? static_cast<u8*>(api->MemAlloc(bytes)) : nullptr), size_(bytes) {}
    ~HostBlock() {
        if (p_) api_->MemFree(p_);
    }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    u8* get() const { return p_; }
    u32 size() const { return size_; }
    void fill(u8 v) {
        if (p_) std::memset(p_, v, size_);
    }

private:
    FlashProgAPI* api_;
    u8* p_;
    u32 size_;
};

// Sockets taken out with SetDutsState for a block or a page; all sockets that StdNand parked
// come back (SetDutsState(0xFF)) when the scope ends.
class DutsScope {
public:
    explicit DutsScope(StdNand& alg) : alg_(alg) {}
    ~DutsScope() { release(); }
    DutsScope(const DutsScope&) = delete;
    DutsScope& operator=(const DutsScope&) = delete;
    // Keeps only the sockets of `wanted` (bits 0-3); false when no socket is left.
    bool keep(u32 wanted) {
        armed_ = true;
        return alg_.SetDutsState(wanted & 0x0F);
    }
    void release() {
        if (armed_) alg_.SetDutsState(0xFF);
        armed_ = false;
    }
    bool armed() const { return armed_; }

private:
    StdNand& alg_;
    bool armed_ = false;
};

// The pins handed to the state machine (SM_SetSwitchMask) for the scope; they come back to
// the software cycles (SM_ResetSwitchMask) when it ends. suspend()/resume() give them back
// for a stretch of software cycles in between.
class SwitchMaskScope {
public:
    explicit SwitchMaskScope(NANDHardwareAPI* api) : api_(api) {
        api_->SM_SetSwitchMask();
        on_ = true;
    }
    // Borrows the pins that an enclosing scope handed to the machine: suspend() and
    // resume() only; the enclosing scope gives them back.
    struct Borrowed {};
    SwitchMaskScope(NANDHardwareAPI* api, Borrowed) : api_(api), on_(true), owner_(false) {}
    ~SwitchMaskScope() {
        if (owner_) end();
    }
    SwitchMaskScope(const SwitchMaskScope&) = delete;
    SwitchMaskScope& operator=(const SwitchMaskScope&) = delete;
    void suspend() {
        if (on_) api_->SM_ResetSwitchMask();
        on_ = false;
    }
    void resume() {
        if (!on_) api_->SM_SetSwitchMask();
        on_ = true;
    }
    void end() { suspend(); }

private:
    NANDHardwareAPI* api_;
    bool on_ = false;
    bool owner_ = true;
};

// Sockets that DisableAllDutsExcept switched off, switched on again when the scope ends.
class OneSocketScope {
public:
    OneSocketScope(StdNand& alg, int keep) : alg_(alg), keep_(keep) {
        alg_.DisableAllDutsExcept(keep, wasOff_);
    }
    ~OneSocketScope() { alg_.ReenableDutsExcept(keep_, wasOff_); }
    OneSocketScope(const OneSocketScope&) = delete;
    OneSocketScope& operator=(const OneSocketScope&) = delete;

private:
    StdNand& alg_;
    int keep_;
    bool wasOff_[4] = {false, false, false, false};
};

// Value of bus unit u of a page buffer: a byte on an 8-bit bus; on a 16-bit bus byte 2u in
// bits 15-8 and byte 2u + 1 in bits 7-0 (the device word as the target reads it).
inline u16 UnitAt(const u8* buf, u32 u, bool wide) {
    if (!wide) return buf[u];
    return static_cast<u16>((static_cast<u16>(buf[2 * u]) << 8) | buf[2 * u + 1]);
}

// Number of set bits of a 16-bit value.
inline unsigned BitCount(u16 v) {
    unsigned n = 0;
    while (v) {
        v = static_cast<u16>(v & (v - 1));
        ++n;
    }
    return n;
}

inline u32 Min(u32 a, u32 b) { return a < b ? a : b; }

// The blocks [*first, *end) of a window, cut at n; an empty range when the window starts at
// or beyond n. No wrap-around for a window that ends beyond 2^32.
inline void BlockRange(const ImagePageInfo& info, u32 n, u32* first, u32* end) {
    *first = info.start_block;
    const u32 room = 0xFFFFFFFFu - info.start_block;
    u32 e = info.num_blocks > room ? 0xFFFFFFFFu : info.start_block + info.num_blocks;
    if (e > n) e = n;
    if (e < *first) e = *first;
    *end = e;
}

// After BlockNumTranslate: the sockets whose block lies in no die (outside the device) are
// left out of the block (SwitchToDie does not do it on a single-die device). False when no
// socket of the block is left.
inline bool KeepPlacedSockets(StdNand& alg, DutsScope& scope) {
    if (alg.m_NoDieSockets == 0) return true;
    return scope.keep(0x0F & ~static_cast<u32>(alg.m_NoDieSockets));
}

// One logical block as BlockNumTranslate places it: the physical blocks, the blocks within
// their dies and the dies, one each per socket.
struct WalkBlock {
    u32 phys[4];
    u32 dieBlocks[4];
    u32 dies[4];
};

// The walk over the logical blocks [first, end) that the jobs share. A block takes part when
// the host selects it (BlockSelectGet at block + selOffset); a system event then ends the
// walk with `aborted`. For each block taking part, in this order:
//   select(i, scope)      false skips the block (before the block is translated);
//   BlockNumTranslate;
//   translated(i, blk)    a result other than `ok` ends the walk with that result;
//   the sockets whose block lies in no die are left out (KeepPlacedSockets); none left
//   skips the block;
//   eachDie(i, dieBlocks) on each die that exists and is switched to, while the result is
//                         `ok`; returns the new result;
//   done(scope, result)   the block's result, while `scope` still holds its sockets.
// The sockets taken out for a block come back when its step ends. The walk ends at the
// first result other than `ok` and returns the result.
template <class Select, class Translated, class EachDie, class Done>
int WalkBlocks(StdNand& alg, u32 first, u32 end, u32 selOffset, int ok, int aborted,
               Select select, Translated translated, EachDie eachDie, Done done) {
    FlashProgAPI* api = alg.HostApi();
    int result = ok;
    for (u32 i = first; i < end && result == ok; ++i) {
        if (!api->BlockSelectGet(BLOCK_SELECT_PROG, i + selOffset)) continue;
        if (api->SysEvtChk()) return aborted;
        DutsScope scope(alg);
        if (!select(i, scope)) continue;
        WalkBlock blk;
        alg.BlockNumTranslate(i, blk.phys, blk.dieBlocks, blk.dies);
        result = translated(i, blk);
        if (result != ok) break;
        if (!KeepPlacedSockets(alg, scope)) continue;
        for (u32 d = 0; d < alg.DieCount() && result == ok; ++d) {
            if (!alg.CheckDieExist(d, blk.dies) || !alg.SwitchToDie(d, blk.dies)) continue;
            result = eachDie(i, blk.dieBlocks);
        }
        result = done(scope, result);
    }
    return result;
}

// The steps of WalkBlocks that a job leaves as they are.
struct EveryBlock {
    bool operator()(u32, DutsScope&) const { return true; }
};
struct NoStep {
    int ok;
    int operator()(u32, WalkBlock&) const { return ok; }
    int operator()(DutsScope&, int result) const { return result; }
};

// One page as the scheme delivers it: words, data mode, buffers and the sockets it keeps in
// the job (CheckDutlife AND 0xF).
struct PageData {
    u32 len = 0;
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
    u8 sockets = 0;
};

// Asks the scheme for page `page` of logical block `block`; false when no socket takes part.
inline bool FetchPage(StdNand& alg, ImagePageInfo& info, u32 block, u32 page, PageData& pd) {
    pd = PageData();
    pd.len = alg.m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    alg.m_bb_mgr_p->PageDataGet(block, page, pd.mode, pd.bufs, info);
    pd.sockets = static_cast<u8>(alg.CheckDutlife(pd.mode, pd.bufs) & 0x0F);
    return pd.sockets != 0;
}

}  // namespace stdnand_ops
