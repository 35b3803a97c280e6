// The GBBM2 layout (GbbmScheme) for images that carry the control blocks themselves: the image
// holds the U user blocks followed by the three control blocks (UPCB#1, UPCB#2, LPCB), all
// U + 3 are programmed and read back, and "LPCB location in image file" says where the LPCB's
// own data lies in the image:
//
//   0  logical block U + 2, the block after UPCB#2
//   1  the last block of the device image (block m_dev_blocks - 1); the LPCB read back from the
//      device lands there too
//   2  as 1, with the read-back left at logical block U + 2
//   3 and more  logged ("Error: m_LPCB_Location = %d is larger than 2") and taken as 0
//
// 512-word pages serve the base form's pages (UPCB#2 blank, LPCB pages 2 and 3 from logical
// block U + 2 whatever the location). On 2048-byte main areas each control block's page 0 is an
// image page with the header in sectors and spare groups 0 and 1 (UPCB#1 on the image page of
// U, UPCB#2 on that of U + 1 with its block field naming UPCB#1, the LPCB on the LPCB's image
// page), page 1 the composed table of its area, the rest one blank page for all sockets.
//
// PageDataGetExtra serves any page of the image, also one outside the host's current window:
// a page the window does not hold whole is fetched with ImageRead into a page buffer the scheme
// owns, so nothing is read or written outside the window. A read-back into the image's last
// block is given a destination only where that block lies in the current window (error 40 and
// no destination otherwise: the page is not stored).
#pragma once
#include "GbbmScheme.h"
#include "plat.h"

namespace bbm {

// What the twins state besides their GbbmFormat.
struct ImageLpcbTwin {
    // The debug lines "nAltPCB=%x\n" (the socket's UPCB#2 block, twice) when a UPCB header page
    // is built, and "Number of table is %d\n" (the main area's bytes) after each page whose main
    // area was exchanged.
    bool trace;
};

// "LPCB location in image file"
extern const char* const kSettingLpcbLocation;
// "OS: Start block" and "OS: Number of blocks": required, their values unused; null-terminated.
extern const char* const kImageLpcbUnusedSettings[];
// The pages of the control blocks: 512-word pages, 2048-byte main areas.
extern const PageServeTable kImageLpcb512Pages;
extern const PageServeTable kImageLpcbLargePages;

enum LpcbLocation : u32 {
    LPCB_NEXT_BLOCK = 0,       // logical block U + 2
    LPCB_IMAGE_LAST = 1,       // the image's block m_dev_blocks - 1, read back there
    LPCB_IMAGE_LAST_KEEP = 2,  // the same block, read back at logical block U + 2
};

// The twins' page kinds: the "ULOCKPCH" header (naming UPCB#2), the partition table page left
// 0xFF (never served), the "LOCKPCHD" header (naming the LPCB), the unlocked table FE
// `unlocked_second` 01 00 and the locked table FE FC 01 00; the 512-byte control spare bytes on
// 512-word pages of either bus, `large` on 1024- and 2048-word pages.
struct ImageLpcbKinds {
    ControlPageSpec kinds[5];
};
constexpr ImageLpcbKinds MakeImageLpcbKinds(u8 unlocked_second, const ControlSpare* large) {
    return {{
        {CONTROL_PAGE_HEADER, "ULOCKPCH", 1, 0, {}, PCB_TABLE_LOCKED,
         {&kSpareMarkersRbaStart, &kSpareMarkersRbaStart, large, large}},
        {CONTROL_PAGE_ERASED, nullptr, 0, 0, {}, PCB_TABLE_LOCKED, {nullptr, nullptr, large, large}},
        {CONTROL_PAGE_HEADER, "LOCKPCHD", 2, 0, {}, PCB_TABLE_LOCKED,
         {&kSpareMarkersDeviceLast, &kSpareMarkersDeviceLast, large, large}},
        {CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, unlocked_second, 0x01, 0x00}, PCB_TABLE_UNLOCKED,
         {&kSpareMarkersRbaPage2, &kSpareMarkersRbaPage2, large, large}},
        {CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, PCB_TABLE_LOCKED,
         {&kSpareMarkers, &kSpareMarkers, large, large}},
    }};
}

// The setting with its event-log line; a missing one refuses the scheme (0 then).
u32 ReadLpcbLocation(BadBlockMgr& m, SchemeRefusal& refusal, const ErrorSite& site);
// PageDataGetExtra: page `page` of image block `block` for all sockets (DATA_MODE_GANG), from
// the window or fetched into `fetch` (one page). Error 40 without text, null pointers and
// non-zero for a page outside the image or one the host does not deliver whole.
int ImagePageExtra(BadBlockMgr& m, const PageBuffers& fetch, u32 block, u32 page,
                   DATA_MODE_E& mode, u8** bufs, const ImagePageInfo& info, const ErrorSite& site);
// Where page `page` of image block `block` lies in the window; error 40 without text and null
// when it is outside the image or not wholly inside the window.
u8* ImageWindowPage(BadBlockMgr& m, u32 block, u32 page, const ImagePageInfo& info,
                    const ErrorSite& site);
// LPCB page 0 on the image's last block: the header (page kind 2) in sectors and spare groups 0
// and 1 of that image page, composed for each built socket.
int ServeLpcbOnImageLast(BadBlockMgr& m, const GbbmCore& c, const PageBuffers& fetch,
                         DATA_MODE_E& mode, u8** bufs, const ImagePageInfo& info,
                         const ErrorSite& site);
// UPCB#2's page 0: bytes 10, 11 of sectors 0 and 1 = UPCB#1's block, low 16 bits,
// little-endian, or with its two bytes exchanged.
void PutUpcb1Field(ByteWriter& w, u32 upcb1, bool exchanged);

template <const GbbmFormat& F, const ImageLpcbTwin& T>
class ImageLpcbScheme : public GbbmScheme<F>,
                        public GbbmSettings,
                        public ControlPageWriter,
                        public PagePatch {
public:
    ImageLpcbScheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                    u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset)
        : GbbmScheme<F>(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                        spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                        die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
        this->m_more_settings = this;
        this->m_page_writer = this;
        this->m_page_patch = this;
    }

    u32 m_LPCB_Location = LPCB_NEXT_BLOCK;
    PageBuffers m_fetch_buf;   // one page: image pages fetched from the host
    u8 m_header_swapped = 0;   // sockets whose UPCB header had its main area exchanged

    void Initialize() override {
        this->InitializeLayout(*this, F);
        if (!this->m_refusal.Refused() && !m_fetch_buf.Ready() &&
            !m_fetch_buf.AllocateFromHeap(this->m_page_sz_bytes, 1))
            this->m_refusal.RefuseRaise(this->m_flashapi_p, ERR_SETTING, {F.file, __LINE__},
                                        kTextNoMemory);
        this->SelectControlBlocks(*this, F);
    }
    // The LPCB's page 0 on 2048-byte pages comes from the image's last block unless the
    // location is 0.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        if (!this->m_refusal.Refused() && block == this->m_usUBABlkAmount + 2 && page == 0 &&
            m_LPCB_Location != LPCB_NEXT_BLOCK && LargePagesServed())
            return ServeLpcbOnImageLast(*this, *this, m_fetch_buf, mode, bufs, info,
                                        {F.file, __LINE__});
        return GbbmScheme<F>::PageDataGet(block, page, mode, bufs, info);
    }
    // With location 1 the LPCB read back lands in the image's last block.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override {
        if (!this->m_refusal.Refused() && m_LPCB_Location == LPCB_IMAGE_LAST &&
            block == this->m_usUBABlkAmount + 2) {
            dst = ImageWindowPage(*this, this->m_dev_blocks - 1, page, info, {F.file, __LINE__});
            return;
        }
        BadBlockMgr::PageDataGetRead(block, page, dst, info);
    }

    // ---- Appended after the core's two
    virtual int PageDataGetExtra(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
        return ImagePageExtra(*this, m_fetch_buf, block, page, mode, bufs, info, {F.file, __LINE__});
    }

    // The control blocks of socket s: the Parts' m_UPCB1_blk, m_UPCB2_blk and m_LPCB_blk.
    u32 Upcb1Blk(int s) const { return this->m_pcb_blk.At(0, s); }
    u32 Upcb2Blk(int s) const { return this->m_pcb_blk.At(1, s); }
    u32 LpcbBlk(int s) const { return this->m_pcb_blk.At(2, s); }

private:
    enum : u8 { UPCB_HEADER_KIND = 0 };

    bool LargePagesServed() const {
        const ControlGeometry g = this->Geometry(*this);
        return (g == CONTROL_1024 || g == CONTROL_2048) && F.serve[g] != nullptr;
    }
    void ReadSettings(BadBlockMgr& m, SchemeRefusal& refusal, const ErrorSite& site) override {
        m_LPCB_Location = ReadLpcbLocation(m, refusal, site);
    }
    void WritePage(u32, int, ByteWriter&) override {}
    void PageBuilt(u32 k, int s, SwapArea swapped) override {
        const bool main = swapped == SWAP_PAGE || swapped == SWAP_MAIN;
        if (k == UPCB_HEADER_KIND) {
            if (T.trace)
                for (int i = 0; i < 2; ++i) plat::DebugPrintf("nAltPCB=%x\n", static_cast<unsigned>(Upcb2Blk(s)));
            const u8 bit = static_cast<u8>(1u << s);
            m_header_swapped = static_cast<u8>(main ? (m_header_swapped | bit) : (m_header_swapped & ~bit));
        }
        if (T.trace && main)
            plat::DebugPrintf("Number of table is %d\n", static_cast<int>(this->m_page_size * 2));
    }
    // UPCB#2's page 0 names UPCB#1, exchanged as its header page was.
    void Patch(u32 logical, u32 page, int s, ByteWriter& w) override {
        if (logical == this->m_usUBABlkAmount + 1 && page == 0)
            PutUpcb1Field(w, Upcb1Blk(s), (m_header_swapped >> s) & 1u);
    }
};

}  // namespace bbm
