/*
 * Implements the blank-page rule: construction takes a page of 0xFF from the module heap, and
 * LeavesOut compares each page it is asked about with it while the host programs.
 */
#include "PageFilter.h"

#include <cstring>

#include "ose.h"
#include "plat.h"

namespace bbm {

namespace {
// The host's operation code while it programs.
const u32 kOpProgram = 3;
}  // namespace

// Zero page_bytes takes no memory, so it ends in the same error as a refused allocation, and
// LeavesOut then answers false.
BlankPageRule::BlankPageRule(FlashProgAPI* api, u32 page_bytes, const ErrorSite& site)
    : page_(page_bytes ? static_cast<u8*>(ose::heap_alloc(page_bytes)) : nullptr),
      bytes_(page_bytes) {
    if (!page_) {
        Raise(api, ERR_SETTING, site, kTextNoMemory);
        return;
    }
    std::memset(page_, 0xFF, bytes_);
}

BlankPageRule::~BlankPageRule() {
    if (page_) ose::heap_free(page_);
    page_ = nullptr;
}

bool BlankPageRule::LeavesOut(FlashProgAPI* api, u32 block, u32 page, const u8* data) const {
    const u32* op = api ? api->CurrentOpGet() : nullptr;
    if (!page_ || !data || !op || *op != kOpProgram) return false;
    if (std::memcmp(data, page_, bytes_) != 0) return false;
    plat::DebugPrintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block),
                      static_cast<int>(page));
    return true;
}

}  // namespace bbm
