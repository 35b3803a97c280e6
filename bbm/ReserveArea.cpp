/*
 * Hands out unlisted blocks from the two ends of an area and uses them to fill the replacement
 * words of a socket's bad-block list. The cursors keep their place between calls, so the order of
 * takes decides which block each entry gets. ReplaceEverySocket starts a new area for each socket
 * it lays out, then ReplaceFromReserve assigns and judges the result.
 */
#include "ReserveArea.h"

namespace bbm {

ReserveArea::ReserveArea(const GoodBlockWalk& list, u32 first, u32 end)
    : walk_(list), bottom_(first), top_(end > first ? end : first), ran_out_(false) {}

bool ReserveArea::Fail(u32* out) {
    ran_out_ = true;
    if (out) *out = BB_NO_BLOCK;
    return false;
}

// In an area [100, 104) with 100 and 102 listed, successive calls give 101, then 103, then fail.
bool ReserveArea::TakeUp(u32* out) {
    while (bottom_ < top_ && walk_.IsListed(bottom_)) ++bottom_;
    if (bottom_ >= top_) return Fail(out);
    *out = bottom_++;
    return true;
}

// The top cursor is exclusive, so the block tested is top_ - 1.
bool ReserveArea::TakeDown(u32* out) {
    while (top_ > bottom_ && walk_.IsListed(top_ - 1)) --top_;
    if (top_ <= bottom_) return Fail(out);
    *out = --top_;
    return true;
}

bool ReserveArea::TakeLowest(u32 n, u32* out) {
    bool all = true;
    for (u32 i = 0; i < n; ++i) {
        if (all)
            all = TakeUp(&out[i]);
        else
            out[i] = BB_NO_BLOCK;
    }
    return all;
}

bool ReserveArea::TakeHighest(u32 m, u32* out) {
    bool all = true;
    // Filled from the last slot backwards, since TakeDown yields the highest block first and the
    // result must ascend.
    for (u32 i = m; i > 0; --i) {
        if (all)
            all = TakeDown(&out[i - 1]);
        else
            out[i - 1] = BB_NO_BLOCK;
    }
    return all;
}

bool ReserveArea::PassUp() {
    u32 b = 0;
    return TakeUp(&b);
}

void ReserveArea::StepUp() {
    // Unlike a failed PassUp, a step with nothing left does not mark the area as run out.
    if (bottom_ < top_) ++bottom_;
}

bool ReserveArea::PassDown() {
    u32 b = 0;
    return TakeDown(&b);
}

u32 AssignReplacements(BadBlockMgr& m, int s, ReserveArea& area, const ReplacementRule& rule) {
    const GoodBlockWalk w = GoodBlockWalk::Of(m, s);
    BAD_BLK_ENTRY* list = m.m_bad_blk_list_p[s];
    u32 short_of = 0;
    for (u32 j = 0; j < w.Listed(); ++j) {
        const u32 b = list[j].block;
        const ReplaceFrom from = b < rule.split ? rule.low : b < rule.reserve ? rule.mid : rule.high;
        u32 r = BB_NO_BLOCK;
        switch (from) {
            case REPLACE_UP:
                // A shortage is counted and the loop goes on, so every later entry still has its
                // old replacement word overwritten.
                if (!area.TakeUp(&r)) ++short_of;
                break;
            case REPLACE_DOWN:
                if (!area.TakeDown(&r)) ++short_of;
                break;
            case REPLACE_SELF:
                r = b;
                break;
            case REPLACE_NONE:
                break;
        }
        list[j].replacement = r;
    }
    return short_of;
}

const char* const kTextReserveTooSmall = "Reserved block array too small, need:%d blocks on DUT%d \n";

bool ReplaceFromReserve(BadBlockMgr& m, int s, ReserveArea& area, const ReplacementRule& rule,
                        u32 limit, SocketFailures& fail) {
    const u32 n = GoodBlockWalk::Of(m, s).Listed();
    const u32 short_of = AssignReplacements(m, s, area, rule);
    // A list longer than the limit fails the socket even if the area served every entry; the words
    // already assigned stay in the list.
    if (n <= limit && short_of == 0) return true;
    fail.Failf(s, kTextReserveTooSmall, static_cast<int>(n), static_cast<int>(DutNum(s)));
    return false;
}

u8 ReplaceEverySocket(BadBlockMgr& m, u32 first, u32 end, const ReplacementRule& rule, u32 limit,
                      u8& no_block, SocketFailures& fail) {
    u8 placed = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        // The bit is set first and cleared only after the layout, so a skipped socket keeps it. A
        // socket that fails for lack of reserve loses it too, and is told apart by its absence
        // from the returned mask.
        no_block = static_cast<u8>(no_block | bit);
        if (m.m_bad_blk_refused & bit) continue;
        ReserveArea area(GoodBlockWalk::Of(m, s), first, end);
        if (ReplaceFromReserve(m, s, area, rule, limit, fail)) placed = static_cast<u8>(placed | bit);
        no_block = static_cast<u8>(no_block & ~bit);
    }
    return placed;
}

}  // namespace bbm
