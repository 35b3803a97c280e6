// "Multiple Parition Skip for MLC": the QMP partition skip as "Qualcomm Multiple Partition
// style" has it (settings, gap deselection, 64-entry special mark record); while the host
// programs, every page whose bytes (main and spare area) are all 0xFF is left unprogrammed on
// every socket. Verify and read take every page.
#pragma once
#include "PageFilter.h"
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kSkipMPF_MLCFormat;

class BBMgr_SkipMPF_MLC
    : public bbm::PageFilter<BBMgr_SkipMPF_MLC, bbm::QmpPartitionSkip<kSkipMPF_MLCFormat>> {
public:
    using PageFilter::PageFilter;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // True while the host programs (operation 3) when the page equals the blank page; the
    // debug port names the logical block and the page.
    bool LeavesOut(u32 block, u32 page, const u8* data) {
        return m_blank_page.LeavesOut(m_flashapi_p, block, page, data);
    }

    // One whole page of 0xFF from the module heap, taken at construction.
    bbm::BlankPageRule m_blank_page{m_flashapi_p, m_page_sz_bytes,
                                    {kSkipMPF_MLCFormat.file, bbm::QMP_LINE_BLANK_PAGE}};
};
