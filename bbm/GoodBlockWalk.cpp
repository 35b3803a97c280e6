#include "GoodBlockWalk.h"

#include "LM_Phapi.h"

namespace bbm {

GoodBlockWalk::GoodBlockWalk(const BAD_BLK_ENTRY* list, u32 count)
    : list_(list), count_(list ? count : 0) {}

GoodBlockWalk GoodBlockWalk::Of(const BadBlockMgr& m, int s) {
    if (s < 0 || s >= BB_SOCKETS) return GoodBlockWalk(nullptr, 0);
    u32 n = m.m_bad_blk_listed[s];
    if (n > m.m_bad_blk_capacity) n = m.m_bad_blk_capacity;
    return GoodBlockWalk(m.m_bad_blk_list_p[s], n);
}

u32 GoodBlockWalk::LowerBound(u32 block) const {
    u32 lo = 0, hi = count_;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (list_[mid].block < block)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool GoodBlockWalk::IsListed(u32 block) const {
    u32 i = 0;
    return Find(block, &i);
}

bool GoodBlockWalk::Find(u32 block, u32* index) const {
    const u32 i = LowerBound(block);
    if (i >= count_ || list_[i].block != block) return false;
    *index = i;
    return true;
}

bool GoodBlockWalk::Replacement(u32 block, u32* out) const {
    u32 i = 0;
    if (!Find(block, &i)) return false;
    *out = list_[i].replacement;
    return true;
}

u32 GoodBlockWalk::CountIn(u32 lo, u32 hi) const {
    u32 j = 0;
    for (u32 i = 0; i < count_; ++i)
        if (list_[i].block >= lo && list_[i].block <= hi) ++j;
    return j;
}

u32 GoodBlockWalk::GoodIn(u32 lo, u32 end) const {
    if (end <= lo) return 0;
    const u32 span = end - lo;
    const u32 bad = CountIn(lo, end - 1);
    return bad < span ? span - bad : 0;
}

namespace {

// The skip rule's fixpoint from `target`, counting entries in [lower, target]; the walk stops
// as soon as the target reaches `end`, since it only grows.
bool SkipFrom(const GoodBlockWalk& w, std::uint64_t target, std::uint64_t lower, u32 end,
              u32* out) {
    while (target < end) {
        const u32 j =
            lower <= target ? w.CountIn(static_cast<u32>(lower), static_cast<u32>(target)) : 0;
        if (j == 0) {
            *out = static_cast<u32>(target);
            return true;
        }
        lower = target + 1;
        target += j;
    }
    *out = BB_NO_BLOCK;
    return false;
}

}  // namespace

bool GoodBlockWalk::Skip(u32 logical, u32 start, u32 end, u32* out) const {
    return SkipFrom(*this, logical, start, end, out);
}

bool GoodBlockWalk::Forward(u32 from, u32 k, u32 end, u32* out) const {
    return SkipFrom(*this, static_cast<std::uint64_t>(from) + k, from, end, out);
}

bool GoodBlockWalk::FirstRun(u32 from, u32 n, u32 end, u32* out) const {
    std::uint64_t b = from;
    while (n != 0 && b + n <= end) {
        // m = one past the highest listed offset inside [b, b + n): the run can start no
        // earlier than b + m.
        u32 m = 0;
        for (u32 i = 0; i < count_; ++i) {
            const u32 at = list_[i].block;
            if (at >= b && at - b < n && at - b + 1 > m) m = static_cast<u32>(at - b + 1);
        }
        if (m == 0) {
            *out = static_cast<u32>(b);
            return true;
        }
        b += m;
    }
    *out = BB_NO_BLOCK;
    return false;
}

bool GoodBlockWalk::Backward(u32 top, u32 k, u32 floor, u32* out) const {
    // cand = top - k - (entries in [cand, top]): the sequence only falls, and stops at the
    // block with exactly k + 1 unlisted blocks in [cand, top], itself unlisted.
    std::int64_t cand = static_cast<std::int64_t>(top) - static_cast<std::int64_t>(k);
    for (;;) {
        if (cand < static_cast<std::int64_t>(floor) || cand < 0) {
            *out = BB_NO_BLOCK;
            return false;
        }
        const std::int64_t next = static_cast<std::int64_t>(top) - static_cast<std::int64_t>(k) -
                                  static_cast<std::int64_t>(CountIn(static_cast<u32>(cand), top));
        if (next == cand) break;
        cand = next;
    }
    *out = static_cast<u32>(cand);
    return true;
}

u8 SkipAllSockets(BadBlockMgr& m, u32 logical, u32 start, u32 end, u32* phys, SocketCheck check,
                  const ErrorSite& site) {
    u8 missing = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!GoodBlockWalk::Of(m, s).Skip(logical, start, end, &phys[s]))
            missing = static_cast<u8>(missing | (1u << s));
    }
    if (!missing || check == CHECK_NO_SOCKET) return missing;
    // Every socket has its answer before the first raise: a host that ends the operation
    // inside ErrorRaise leaves no socket with a block past the end.
    const u16 covered = check == CHECK_ALL_SOCKETS ? 0xF : LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(missing & covered & (1u << s))) continue;
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
    }
    return missing;
}

u32 SkipReserveCount(const BadBlockMgr& m) {
    const u32 room = m.m_dev_blocks - m.m_max_bad_blocks;
    return m.m_image_blocks < room ? m.m_image_blocks : room;
}

}  // namespace bbm
