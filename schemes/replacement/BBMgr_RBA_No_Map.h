// "RBA No Map style": the image goes block for block to its own block numbers, and every block
// listed as bad on a socket is replaced, on that socket only, by another block. Nothing is
// written to the device: the replacement lives in translation only.
//
// A bad block below the walked area (P = NumBlocksProgGet) whose image block the host
// programs and that holds data is replaced from the top of the device downward; every other
// listed block (blank image block, not in the job, at or above P) from P upward, the cursor
// moving on by one block for every list entry. Both runs share one bounded area [P, N) per
// socket, so they never hand out a block twice, never one of the walked area and never one
// past the device; a socket whose runs meet fails ("Reserved block array too small, ...").
#pragma once
#include "BadBlockMgr.h"
#include "ImagePageInfo.h"
#include "ReserveArea.h"

class BBMgrRBA_No_Map : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize only.
    void Initialize() override;
    // phys[s] = the logical block, or the replacement of that block on socket s when listed
    // there (BB_NO_BLOCK when it has none).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // P = min(image blocks, device blocks - limit).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks, then the two passes of replacements; its result.
    bool BadBlocksReadNotify() override;
    ~BBMgrRBA_No_Map() override;

    // Appended, in this order.
    // True when every page of image block `block` is blank, read through PageDataGet with
    // the window descriptor `info` (a copy).
    virtual bool BlankChkImgeBk(unsigned long block, ImagePageInfo info);
    // The highest block listed on any socket below P that the host programs; 0 when none.
    virtual u16 Highest_bb_to_program();
    // The replacement for entry j of socket m_sktNotify's list in the first pass: the next
    // unlisted block below the replacements handed out from the top so far (entries are
    // served in list order).
    virtual unsigned long Replacement_block_num(u16 j);
    // The block is listed on socket m_sktNotify.
    virtual bool IsBlockBad(unsigned long block);

    // ---- Members
    u32 m_next_repl_blk = 0;  // the second pass's running candidate
    static u16 m_sktNotify;   // the socket the appended lookups consult

private:
    // Per socket, the blocks [P, N) that both passes hand out from.
    bbm::ReserveArea m_area[BB_SOCKETS];
};
