// Good-block walks over one socket's listed bad blocks, and the per-socket skip translation
// built on them.
//
// A walk never hands out a block outside the bounds it is given: it answers false instead,
// and the scheme decides what that means (its own error with its own file and line, a
// socket failure, a block left out). The walks raise nothing themselves.
//
// The lists are those the power-up reports fill (BadBlockMgr::m_bad_blk_list_p): physical
// blocks in ascending order, each once. The walks count list entries, as the skip rule does,
// so on such a list "the k-th good block" and "the skip rule" are the same thing. The lookups
// (IsListed, Find, Replacement, LowerBound) search the ascending list by halves.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeErrors.h"
#include "Types.h"

namespace bbm {

class GoodBlockWalk {
public:
    // A walk over `count` entries of `list` (null: no entries).
    GoodBlockWalk(const BAD_BLK_ENTRY* list, u32 count);
    // Socket s's stored list, never more entries than the list was allocated with.
    static GoodBlockWalk Of(const BadBlockMgr& m, int s);

    u32 Listed() const { return count_; }
    // Block of entry i (i below Listed()).
    u32 At(u32 i) const { return list_[i].block; }
    // Entry i itself (i below Listed()).
    const BAD_BLK_ENTRY& Entry(u32 i) const { return list_[i]; }
    bool IsListed(u32 block) const;
    // Index of the first entry at or above `block` (Listed() when there is none).
    u32 LowerBound(u32 block) const;
    // The first entry whose block is `block`: true with *index set; false when not listed.
    bool Find(u32 block, u32* index) const;
    // The translation of these lists' replacement schemes: the `replacement` word of the first
    // entry whose block is `block`. True with *out set when the block is listed; false, *out
    // untouched, otherwise.
    bool Replacement(u32 block, u32* out) const;
    // Entries whose block lies in [lo, hi] (both ends included).
    u32 CountIn(u32 lo, u32 hi) const;
    // Blocks of [lo, end) that are not listed.
    u32 GoodIn(u32 lo, u32 end) const;

    // The skip rule: target = logical; lower = start; repeat: j = entries in [lower, target],
    // lower = target + 1, target += j, until j = 0. Listed blocks below start never count.
    // True with *out = target when target < end; false with *out = BB_NO_BLOCK otherwise.
    bool Skip(u32 logical, u32 start, u32 end, u32* out) const;
    // The (k+1)-th unlisted block at or after `from` (k = 0: the first), when it lies below
    // `end`. Same as Skip(from + k, from, end) without the sum wrapping.
    bool Forward(u32 from, u32 k, u32 end, u32* out) const;
    // The first block of the first run of n (at least 1) consecutive unlisted blocks at or
    // after `from` that ends below `end`; false with *out = BB_NO_BLOCK when there is none (or
    // n is 0). Each listed block inside a candidate run moves the candidate past it.
    bool FirstRun(u32 from, u32 n, u32 end, u32* out) const;
    // The (k+1)-th unlisted block counting down from `top` (top itself included), when it
    // lies at or above `floor`; false with *out = BB_NO_BLOCK otherwise.
    bool Backward(u32 top, u32 k, u32 floor, u32* out) const;

private:
    const BAD_BLK_ENTRY* list_;
    u32 count_;
};

// Which sockets' misses a translation reports.
enum SocketCheck {
    CHECK_ALL_SOCKETS,     // every socket, active or not
    CHECK_ACTIVE_SOCKETS,  // only the sockets the host has active
    CHECK_NO_SOCKET        // nobody: the caller handles the sockets without a block
};

// The skip rule on all four sockets, each on its own list: phys[s] = the target, or
// BB_NO_BLOCK where it lies at or beyond `end`. After every socket has its answer, error 40
// without text is raised at `site` once for each socket without a block that `check` covers.
// Returns the mask of the sockets without a block. The one form of the rule: the framework's
// BlockNumTranslate_Skip, BBMgr_Skip and the skip schemes all translate through it.
u8 SkipAllSockets(BadBlockMgr& m, u32 logical, u32 start, u32 end, u32* phys, SocketCheck check,
                  const ErrorSite& site);

// The same from block 0 to the device end: the plain skip of a whole device.
inline u8 SkipAllSockets(BadBlockMgr& m, u32 logical, u32* phys, SocketCheck check,
                         const ErrorSite& site) {
    return SkipAllSockets(m, logical, 0, m.m_dev_blocks, phys, check, site);
}

// Logical blocks of a whole-device skip that holds m_max_bad_blocks blocks back as its
// reserve (BBMgr_Skip's count): min(m_image_blocks, m_dev_blocks - m_max_bad_blocks), the
// difference unsigned (a limit above the device size leaves m_image_blocks; the translation
// then gives the blocks past the device end no block).
u32 SkipReserveCount(const BadBlockMgr& m);

}  // namespace bbm
