// "Skip bad blocks MLC3": the plain skip rule of the whole device; while the host programs,
// every page whose bytes (main and spare area) are all 0xFF is left unprogrammed. Verify and
// read take every page.
#pragma once
#include "PageFilter.h"
#include "PlainSkipScheme.h"

extern const bbm::PlainSkipFormat kSkipMlc3;

class BBMgr_Skip_MLC3 : public bbm::PageFilter<BBMgr_Skip_MLC3, bbm::PlainSkipScheme<kSkipMlc3>> {
public:
    using PageFilter::PageFilter;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Skip_MLC3() override;

    // True while the host programs (operation 3) when the page equals the blank page; the
    // debug port names the block and page.
    bool LeavesOut(u32 block, u32 page, const u8* data) {
        return m_blank_page.LeavesOut(m_flashapi_p, block, page, data);
    }

    // One whole page of 0xFF from the module heap, taken at construction (its memory error
    // at line 33 of the scheme's file).
    bbm::BlankPageRule m_blank_page{m_flashapi_p, m_page_sz_bytes, {kSkipMlc3.file, 33}};
};
