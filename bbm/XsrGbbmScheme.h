// The GBBM2-family control-block schemes that carry the XSR partition table page (the PIA form
// and the schemes built on it): the GBBM core (GbbmScheme) with the partition list of
// XsrPartitionPage.h.
//
//   Initialize         InitializePartInfo first (before any other setting), then the core's
//                      settings, checks and buffers, the entry table from the heap (none:
//                      error 553 "memory not available", and the scheme is refused), then the
//                      job selection of the control blocks
//   PCBBufferGenerate  the entry table built from the partitions (with "Partition Table Format
//                      start size" once per entry), then the core's replacements and pages;
//                      page kind XSR_PAGE_KIND of the set is the partition table page, the same
//                      on every socket
//
// The scheme's format states kind XSR_PAGE_KIND as CONTROL_PAGE_SCHEME with its spare bytes per
// geometry; the version word and the byte order of the page are the template's arguments.
#pragma once
#include "GbbmScheme.h"
#include "XsrPartitionPage.h"

namespace bbm {

// The kind of the page set that holds the partition table page.
const u32 XSR_PAGE_KIND = 1;

template <const GbbmFormat& F, u32 Version, ByteOrder Order = ORDER_LE>
class XsrGbbmScheme : public GbbmScheme<F>, public XsrPartitionInfo, private ControlPageWriter {
public:
    XsrGbbmScheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                  u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                  u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                  u32 max_avail_bytes, u32 bb_mark_offset)
        : GbbmScheme<F>(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                        spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                        die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
        this->m_page_writer = this;
    }

    void Initialize() override {
        const ErrorSite site = {F.file, __LINE__};
        InitializePartInfo(*this, this->m_refusal, site);
        this->InitializeLayout(*this, F);
        if (!this->m_refusal.Refused() && !TakePartTable())
            this->m_refusal.RefuseRaise(this->m_flashapi_p, ERR_SETTING, site, kTextNoMemory);
        this->SelectControlBlocks(*this, F);
    }

    // The entry table, then the core's generation. A host that ends the table build in the
    // error of a missing start size setting leaves no socket with blocks or pages.
    bool PCBBufferGenerate() override {
        this->ForgetPlacement();
        BuildPartTable(*this, {F.file, __LINE__});
        return GbbmScheme<F>::PCBBufferGenerate();
    }

private:
    void WritePage(u32 k, int, ByteWriter& main) override {
        if (k == XSR_PAGE_KIND) PutPartitionPage(main, Version, Order);
    }
};

}  // namespace bbm
