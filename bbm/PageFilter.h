// Schemes that leave pages of the image out: the page the framework's PageDataGet gives (one
// pointer into the host's window for all sockets, DATA_MODE_GANG), answered with null
// pointers on every socket where the scheme says so. The algorithm then neither programs nor
// verifies that page on any socket; the device keeps what it holds there (erased after an
// erase). PageDataGetRead stays the framework's, so a read stores every page, the left-out
// ones included.
//
// The scheme names its pages with a member (not virtual: the filter adds nothing to the
// scheme's operations)
//     bool LeavesOut(u32 block, u32 page, const u8* data);
// block and page as the algorithm asks for them (the logical block), data the page's
// m_page_sz_bytes bytes in the window. It is asked only for pages the framework delivered.
//
// BlankPageRule is the rule of the schemes that leave out the pages the image leaves blank.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeErrors.h"
#include "Types.h"

namespace bbm {

// A set of pages of one logical block, as data.
struct PageSet {
    u32 block;
    const u32* pages;
    u32 count;

    bool Has(u32 b, u32 p) const {
        if (b != block) return false;
        for (u32 i = 0; i < count; ++i)
            if (pages[i] == p) return true;
        return false;
    }
};

// While the host programs (its operation code 3), a page whose bytes, main and spare area,
// are all 0xFF is left out, with the debug line "Page Skip on Blk = %d, Page = %d\n" (block
// and page as asked for). The comparison runs against one whole page of 0xFF from the module
// heap, taken at construction and given back at destruction; without it (error 553 "memory
// not available" at `site`) no page is left out.
class BlankPageRule {
public:
    BlankPageRule(FlashProgAPI* api, u32 page_bytes, const ErrorSite& site);
    ~BlankPageRule();
    BlankPageRule(const BlankPageRule&) = delete;
    BlankPageRule& operator=(const BlankPageRule&) = delete;

    bool LeavesOut(FlashProgAPI* api, u32 block, u32 page, const u8* data) const;
    // The blank page (null without one).
    const u8* Page() const { return page_; }

private:
    u8* page_;
    u32 bytes_;
};

template <class Derived, class Base>
class PageFilter : public Base {
public:
    using Base::Base;

    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        mode = DATA_MODE_GANG;
        if (bufs[0] && static_cast<Derived*>(this)->LeavesOut(block, page, bufs[0]))
            for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        return r;
    }
};

}  // namespace bbm
