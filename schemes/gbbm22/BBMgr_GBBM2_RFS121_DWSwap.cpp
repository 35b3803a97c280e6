#include "BBMgr_GBBM2_RFS121_DWSwap.h"

#include "Gbbm22Pages.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_RFS121_DWSwap.cpp";

// Control blocks, in the order of the logical blocks U .. U + 5.
enum : u8 { RESERVED1, RESERVED2, FIRST_UPCB, SECOND_UPCB, FIRST_LPCB, SECOND_LPCB };
// Page kinds of a socket's set, as the serving tables of "Samsung GBBM2.2 For PIA File" name them.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

using bbm::kSpareLargePageEcc4;
using bbm::kSpareWide16Fe4;

// Spare bytes per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER,
     "ULOCKPCH",
     SECOND_UPCB,
     0,
     {},
     bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &kSpareWide16Fe4, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    // The partition table page; no spare bytes on 8-bit 512-byte pages.
    {bbm::CONTROL_PAGE_SCHEME,
     nullptr,
     0,
     0,
     {},
     bbm::PCB_TABLE_LOCKED,
     {nullptr, &kSpareWide16Fe4, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_HEADER,
     "LOCKPCHD",
     FIRST_LPCB,
     0,
     {},
     bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &kSpareWide16Fe4, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_TABLE,
     nullptr,
     0,
     0,
     {0xFC, 0xFE, 0x00, 0x01},
     bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &kSpareWide16Fe4, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_TABLE,
     nullptr,
     0,
     0,
     {0xFC, 0xFE, 0x00, 0x01},
     bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, &kSpareWide16Fe4, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
};

// Bytes of a spare group, its exchanged pair, and the groups exchanged at most.
const u32 kGroupBytes = 16;
const u32 kExchangedAt = 4;
const u32 kMaxGroups = 4;

}  // namespace

const bbm::GbbmFormat kGbbm22DwSwapFormat = {
    kFile,
    6,
    {0, 0, 4, 0, 2, true},  // four up from the RBA start; U + 4 on the highest good block, U + 5
                            // on the next one down
    true,                   // the control blocks are read back
    {true, true, true},     // program, then erase, per control block; one commit
    nullptr,                // no setting besides the areas'
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_BE, 1, {bbm::SWAP_PAGE, bbm::SWAP_SPARE}},
    {&bbm::kGbbm22Pages512x8, &bbm::kGbbm22Pages512x16, &bbm::kGbbm22PagesLarge,
     &bbm::kGbbm22PagesLarge},
    true,  // "block_num = 511, ..."
    true,  // the selection takes U .. U + 5
};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2.2 For PIA DWSwap", 0x84, kFile,
                       GBBM2_RFS121_DWSwap::Construct)

GBBM2_RFS121_DWSwap::GBBM2_RFS121_DWSwap(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                         u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                         FlashProgAPI* flashapi_p, u8 data_width,
                                         u32 die_avail_start, u32 die_image_start,
                                         u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
                                         u32 bb_mark_offset)
    : XsrGbbmScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                    spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                    die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    m_page_patch = this;
    plat::DebugPrintf("GBBM2_RFS121_DWSwap::ctor\n");
}

BadBlockMgr* GBBM2_RFS121_DWSwap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<GBBM2_RFS121_DWSwap>(params);
}

GBBM2_RFS121_DWSwap::~GBBM2_RFS121_DWSwap() { plat::DebugPrintf("GBBM2_RFS121_DWSwap: dtor\n"); }

int GBBM2_RFS121_DWSwap::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                     ImagePageInfo& info) {
    if (m_refusal.Refused() || block >= m_usUBABlkAmount)
        return XsrGbbmScheme::PageDataGet(block, page, mode, bufs, info);
    const int result = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (result == 0) ExchangeImageSpare(bufs);
    return result;
}

void GBBM2_RFS121_DWSwap::ExchangeImageSpare(u8** bufs) {
    const u32 bytes = m_page_sz_bytes;
    u8* copy = m_page_buf_p.Buffer(0);
    if (!bufs || !bufs[0] || !copy || m_page_buf_p.Bytes() < bytes || m_mainarea_sz_bytes > bytes)
        return;
    bbm::ByteWriter w(copy, bytes);
    w.Copy(0, bufs[0], bytes);
    // The groups the spare area holds: one of 16 spare bytes, two of 32, four of 64 or more.
    const u32 main = m_mainarea_sz_bytes;
    u32 groups = (bytes - main) / kGroupBytes;
    if (groups > kMaxGroups) groups = kMaxGroups;
    for (u32 g = 0; g < groups; ++g) {
        const u32 at = main + g * kGroupBytes + kExchangedAt;
        const u8 low = copy[at];
        w.Put8(at, copy[at + 1]);
        w.Put8(at + 1, low);
    }
    bufs[0] = copy;
}

bool GBBM2_RFS121_DWSwap::CalculateReplacementBlks() {
    const bool refused = XsrGbbmScheme::CalculateReplacementBlks();
    TraceControlBlocks(bbm::GBBM22_FIRST_UPCB, bbm::GBBM22_FIRST_LPCB);
    return refused;
}

void GBBM2_RFS121_DWSwap::Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) {
    if (m_page_size != 1024 || s != 0 || page != 0 || logical != m_usUBABlkAmount + FIRST_UPCB ||
        !w.Fits(8, 4))
        return;
    const u8* p = w.data();
    plat::DebugPrintf("nAge = %2X%2X, nAltPCB = %2X%2X\n", p[8], p[9], p[10], p[11]);
}
