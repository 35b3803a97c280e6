#include "BBMgr_GBBM2_DWSwap.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_DWSwap.cpp";

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB };
// Page kinds of a socket's set.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

using bbm::kSpareLargePage;

// The spare bytes of 512-word pages: 0xFE at spare byte 3, the inverted ECC at bytes 8 to 10,
// no page address.
const bbm::ControlSpare kSpare512 = {{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF}, 8,
                                     {bbm::SpareEcc::FROM_SPARE, 8, true}, false,
                                     bbm::SPARE_ADDRESS_NONE, 0};

// Per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", UPCB2, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&kSpare512, &kSpare512, &kSpareLargePage, &kSpareLargePage}},
    // Left 0xFF by this scheme, and never served.
    {bbm::CONTROL_PAGE_ERASED, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, nullptr, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&kSpare512, &kSpare512, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&kSpare512, &kSpare512, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&kSpare512, &kSpare512, &kSpareLargePage, &kSpareLargePage}},
};

const bbm::SpareEcc kNoEcc = bbm::kNoSpareEcc;
const u32 kLast = bbm::PAGE_LAST;

// Every page size; the first row that covers a page serves it.
const bbm::PageServeRow kRows[] = {
    {UPCB1, 0, 1, bbm::PAGE_COPIED, 0, UPCB_HEADER, kNoEcc},
    {UPCB1, 4, 7, bbm::PAGE_COPIED, 0, UNLOCKED_TABLE, kNoEcc},
    {UPCB1, 0, kLast, bbm::PAGE_BLANK_OWN, 0, 0, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_OWN, 0, 0, kNoEcc},
    {LPCB, 0, 1, bbm::PAGE_COPIED, 0, LPCB_HEADER, kNoEcc},
    {LPCB, 2, 3, bbm::PAGE_IMAGE, 0, 0, kNoEcc},
    {LPCB, 4, 7, bbm::PAGE_COPIED, 0, LOCKED_TABLE, kNoEcc},
    {LPCB, 0, kLast, bbm::PAGE_BLANK_OWN, 0, 0, kNoEcc},
};
const bbm::PageServeTable kServed = {kRows, sizeof kRows / sizeof kRows[0]};

const char* const kUnusedSettings[] = {BBMgr_GBBM2_DWSwap::m_OS_startblk_str,
                                       BBMgr_GBBM2_DWSwap::m_OS_numblks_str, nullptr};

}  // namespace

const bbm::GbbmFormat kGbbm2DwSwapFormat = {
    kFile,
    3,
    {0, 0, 2, 0, 1},     // UPCB#1, UPCB#2 up from the RBA start; the LPCB at the device end
    false,               // the control blocks are not read back
    {true, true, true},  // program, then erase, per control block; one commit
    kUnusedSettings,
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&kServed, &kServed, &kServed, &kServed},
};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2", 0x22, kFile, BBMgr_GBBM2_DWSwap::Construct)

BBMgr_GBBM2_DWSwap::BBMgr_GBBM2_DWSwap(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                       u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                       FlashProgAPI* flashapi_p, u8 data_width,
                                       u32 die_avail_start, u32 die_image_start,
                                       u32 die_avail_end, u32 die_image_end,
                                       u32 max_avail_bytes, u32 bb_mark_offset)
    : GbbmScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                 spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                 die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    m_page_patch = this;
}

BadBlockMgr* BBMgr_GBBM2_DWSwap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_DWSwap>(params);
}

BBMgr_GBBM2_DWSwap::~BBMgr_GBBM2_DWSwap() { plat::DebugPrintf("BBMgr_GBBM2_DWSwap: dtor\n"); }

// The blocks from U to the device end are erased, then the control blocks join the job.
void BBMgr_GBBM2_DWSwap::Initialize() {
    InitializeLayout(*this, kGbbm2DwSwapFormat);
    if (!m_refusal.Refused()) {
        bbm::BlockSelectEdit edit(m_flashapi_p);
        for (u32 b = m_usUBABlkAmount; b < m_dev_blocks; ++b) edit.Set(BLOCK_SELECT_ERASE, b, true);
    }
    SelectControlBlocks(*this, kGbbm2DwSwapFormat);
}

void BBMgr_GBBM2_DWSwap::SwapPageBuff(u8* page) {
    if (page) BBMgr_SwapEndian(page, m_page_buf_size, page, 32);
}

void BBMgr_GBBM2_DWSwap::Patch(u32, u32, int, bbm::ByteWriter& w) {
    if (w.size() >= m_page_buf_size) SwapPageBuff(w.data());
}
