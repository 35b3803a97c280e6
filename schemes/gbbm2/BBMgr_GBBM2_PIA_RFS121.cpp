#include "BBMgr_GBBM2_PIA_RFS121.h"

#include <cstdint>

#include "EccGen.h"
#include "Gbbm22Pages.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_PIA_RFS121.cpp";

// Control blocks, in the order of the logical blocks U to U + 5.
enum : u8 { RESERVED1, RESERVED2, FIRST_UPCB, SECOND_UPCB, FIRST_LPCB, SECOND_LPCB };
// Page kinds of a socket's set.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

using bbm::kSpareLargePageEcc4;
using bbm::kSpareWide16;

// Spare bytes per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", SECOND_UPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &kSpareWide16, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    // The partition table page; no spare bytes on 8-bit 512-byte pages.
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, &kSpareWide16, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", FIRST_LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &kSpareWide16, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &kSpareWide16, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, &kSpareWide16, &kSpareLargePageEcc4, &kSpareLargePageEcc4}},
};



// The spare bytes of SetSpareAreaValuesLargeDW, and the kinds of the set.
const u32 kLargeSpareBytes = 16;
const unsigned char kLastKind = 4;

}  // namespace

const bbm::GbbmFormat kGbbm2PiaRfs121Format = {
    kFile,
    6,
    // The four lowest good blocks up from the RBA start; the highest good block and the next
    // below it at the device end.
    {0, 0, 4, 0, 2, true},
    true,                // the control blocks are read back
    {true, true, true},  // program, then erase, per control block; one commit
    nullptr,             // no setting besides the areas'
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&bbm::kGbbm22Pages512x8, &bbm::kGbbm22Pages512x16, &bbm::kGbbm22PagesLarge, &bbm::kGbbm22PagesLarge},
    true,                // "block_num = 511, ..."
    true,                // the six control blocks into the job, although they are read back
};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2.2 For PIA File", 0x4d, kFile, BBMgr_GBBM2_PIA_RFS121::Construct)

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(u32 dev_blocks, u32 image_blocks,
                                               u32 pages_per_block, u32 max_bad_blocks,
                                               u32 page_size, u32 spare_size,
                                               FlashProgAPI* flashapi_p, u8 data_width,
                                               u32 die_avail_start, u32 die_image_start,
                                               u32 die_avail_end, u32 die_image_end,
                                               u32 max_avail_bytes, u32 bb_mark_offset)
    : XsrGbbmScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                    spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                    die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
}

BadBlockMgr* BBMgr_GBBM2_PIA_RFS121::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_PIA_RFS121>(params);
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() {
    plat::DebugPrintf("BBMgr_GBBM2_PIA_RFS121: dtor\n");
}

bool BBMgr_GBBM2_PIA_RFS121::CalculateReplacementBlks() {
    const bool refused = PlaceControlBlocks(*this, kGbbm2PiaRfs121Format);
    TraceControlBlocks(FIRST_UPCB, FIRST_LPCB);
    return refused;
}

void BBMgr_GBBM2_PIA_RFS121::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare,
                                                       unsigned char k) {
    if (k > kLastKind) {
        plat::DebugPrintf("special_block = %d\n", static_cast<int>(k));
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, "Not a special block.");
    }
    if (!page || !spare) return;
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(page);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(spare);
    if (at < from || at - from > m_page_buf_size) return;
    const u32 main = static_cast<u32>(at - from);
    bbm::ByteWriter w(page, m_page_buf_size);
    w.Fill(main, m_page_buf_size - main < kLargeSpareBytes ? m_page_buf_size - main : kLargeSpareBytes, 0xFF);
    bbm::PutControlSpare(w, main, kSpareLargePageEcc4, 0);
}

void BBMgr_GBBM2_PIA_RFS121::GetECC(const unsigned char* data, unsigned char* out) const {
    ::GetECC(data, out);
}
