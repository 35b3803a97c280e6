// A bounded reserve of blocks on one socket: the blocks of an area [first, end) from which a
// replacement scheme hands out replacements for listed bad blocks and on which it places its
// own blocks (map, special and control blocks).
//
// The area has two fronts: the bottom cursor hands out the lowest unlisted block still free
// and moves up past it, the top cursor the highest one and moves down. The free blocks are
// always those of [Bottom(), Top()), so no block is handed out twice and none outside the area.
// When the fronts have met there is nothing left: a take answers false (BB_NO_BLOCK), the area
// remembers that it ran out, and the scheme decides what that means for the socket (its own
// socket failure).
//
// The Parts' loops all reduce to it on an ascending list:
//   candidate = start + j + c, c moved up past every listed block the candidate meets
//                              (one walk over the list per entry, c never reset): TakeUp per
//                              entry, from start
//   rank r, then c = N - r - (listed blocks >= c) to its fixed point: the r-th unlisted block
//                              counted down from N - 1, that is TakeDown per entry in list order
//   a top and a bottom cursor that move past listed blocks, and "the fronts met": TakeDown and
//                              TakeUp on one area, running out instead of crossing
#pragma once
#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"

namespace bbm {

class ReserveArea {
public:
    // An empty area.
    ReserveArea() : walk_(nullptr, 0), bottom_(0), top_(0), ran_out_(false) {}
    // The blocks of [first, end) of the socket whose list `list` is; end at or below first: an
    // empty area.
    ReserveArea(const GoodBlockWalk& list, u32 first, u32 end);

    // The lowest free unlisted block, handed out: true with *out set, the bottom cursor above
    // it. False with *out = BB_NO_BLOCK when none is left.
    bool TakeUp(u32* out);
    // The highest free unlisted block, handed out; the top cursor below it.
    bool TakeDown(u32* out);
    // The n lowest free good blocks, ascending, into out[0..n-1]; the m highest, ascending (the
    // highest last), into out[0..m-1]. False as soon as the area runs out: the blocks not
    // found are BB_NO_BLOCK.
    bool TakeLowest(u32 n, u32* out);
    bool TakeHighest(u32 m, u32* out);
    // The next good block from the bottom (from the top) passed over: neither handed out nor
    // left free. False when none is left.
    bool PassUp();
    bool PassDown();
    // The bottom cursor one block up, whether that block is listed or not (a cursor that moves
    // once per list entry rather than once per good block); it never passes the top cursor.
    void StepUp();

    // The free blocks are those of [Bottom(), Top()).
    u32 Bottom() const { return bottom_; }
    u32 Top() const { return top_; }
    // Unlisted blocks still free.
    u32 GoodLeft() const { return walk_.GoodIn(bottom_, top_); }
    // A take or pass found nothing left.
    bool RanOut() const { return ran_out_; }

private:
    bool Fail(u32* out);

    GoodBlockWalk walk_;
    u32 bottom_;
    u32 top_;
    bool ran_out_;
};

// Which front gives a listed bad block its replacement.
enum ReplaceFrom {
    REPLACE_UP,    // the lowest free good block of the area (TakeUp)
    REPLACE_DOWN,  // the highest free good block of the area (TakeDown)
    REPLACE_SELF,  // the bad block itself (a block of the reserve that is bad itself)
    REPLACE_NONE   // none: the scheme places this block another way (BB_NO_BLOCK)
};

// The replacement rule of a layout by zone of the listed block b: b below `split` takes `low`,
// split <= b < `reserve` takes `mid`, b at or above `reserve` takes `high`. One front for every
// block: {0, 0, REPLACE_UP, REPLACE_UP, REPLACE_UP}.
struct ReplacementRule {
    u32 split;
    u32 reserve;
    ReplaceFrom low;
    ReplaceFrom mid;
    ReplaceFrom high;
};

// Every listed entry of socket s, in list order, gets its replacement in its `replacement`
// word by the rule, from `area`. An entry the area cannot serve gets BB_NO_BLOCK (translation
// then gives that block no block on the socket), as does an entry of REPLACE_NONE. Returns the
// number of entries the area could not serve: 0 when every entry that asked got its block.
u32 AssignReplacements(BadBlockMgr& m, int s, ReserveArea& area, const ReplacementRule& rule);

// "Reserved block array too small, need:%d blocks on DUT%d \n": listed count, DUT number.
extern const char* const kTextReserveTooSmall;

// The replacements of socket s after a scan, as the replacement schemes run them: every listed
// entry by the rule from `area` (AssignReplacements); a list of more than `limit` entries, or an
// area that ran out before every entry had its block (its own bad blocks count too), fails the
// socket with kTextReserveTooSmall. True when the socket was not failed.
bool ReplaceFromReserve(BadBlockMgr& m, int s, ReserveArea& area, const ReplacementRule& rule,
                        u32 limit, SocketFailures& fail);

// ReplaceFromReserve on every socket after a scan, each from the area [first, end) of its own
// list: a socket whose failure by the framework's checks the host refused (m_bad_blk_refused) is
// left out and keeps its bit in `no_block` (it gets no block); every other one leaves `no_block`.
// Returns the sockets that were laid out and not failed.
u8 ReplaceEverySocket(BadBlockMgr& m, u32 first, u32 end, const ReplacementRule& rule, u32 limit,
                      u8& no_block, SocketFailures& fail);

// The notification of the replacement schemes: once refused (`refusal`), every active socket
// fails; otherwise the framework's checks, then the scheme's own step after a scan (`generate`,
// its appended operation, called through the table) whatever the checks answered, so that no
// socket keeps an earlier scan's layout (the sockets whose failure the host refused are left out
// there). True when the host refused a failure.
template <class Scheme>
bool NotifyReplacements(Scheme& scheme, const SchemeRefusal& refusal, bool (Scheme::*generate)()) {
    if (refusal.Refused()) return refusal.FailSockets(scheme.m_flashapi_p);
    const bool refused = scheme.BadBlockMgr::BadBlocksReadNotify();
    const bool mine = (scheme.*generate)();
    return refused || mine;
}

}  // namespace bbm
