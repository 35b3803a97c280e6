// The skip schemes that leave a fixed set of pages of one logical block unprogrammed: the plain
// skip rule of the whole device, with those pages answered by null pointers on every socket,
// wherever the logical block lands on each socket. A read stores every page.
//
// The schemes differ only in data: the class name their destructor prints, the file their
// errors name and the pages. Each states that format and is a class of its own, made from one
// class template on the plain skip skeleton and the page filter (PlainSkipScheme.h,
// PageFilter.h).
#pragma once
#include "BadBlockMgr.h"
#include "PageFilter.h"
#include "PlainSkipScheme.h"
#include "plat.h"

namespace bbm {

struct PageSetSkipFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    const char* file;        // the scheme's errors
    PageSet pages;           // the pages left unprogrammed
};

template <const PageSetSkipFormat& F>
class PageSetSkip : public PageFilter<PageSetSkip<F>, PlainSkipScheme<F>> {
public:
    using PageFilter<PageSetSkip<F>, PlainSkipScheme<F>>::PageFilter;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<PageSetSkip>(params);
    }
    ~PageSetSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    bool LeavesOut(u32 block, u32 page, const u8*) const { return F.pages.Has(block, page); }
};

}  // namespace bbm
