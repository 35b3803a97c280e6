#include "BBMgr_GBBM2_1.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_1.cpp";

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB2, 3 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB2, LPCB };
// Page kinds of a socket's set.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

using bbm::kSpareLargePage;
using bbm::kSpareWide16;

// Spare bytes per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words; 1024-word pages
// take the 16-bit pattern.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", UPCB2, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &kSpareWide16, &kSpareWide16, &kSpareLargePage}},
    // The partition table page; no spare bytes on 8-bit 512-byte pages.
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, &kSpareWide16, &kSpareWide16, &kSpareLargePage}},
    // Naming RBA start + RBA blocks - 2 on every socket.
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", 0, 2, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &kSpareWide16, &kSpareWide16, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &kSpareWide16, &kSpareWide16, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x00, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, &kSpareWide16, &kSpareWide16, &kSpareLargePage}},
};

const bbm::SpareEcc kNoEcc = bbm::kNoSpareEcc;
const u32 kLast = bbm::PAGE_LAST;

// 8-bit bus, 512-byte pages: the LPCB's pages go into LPCB2.
const bbm::PageServeRow k512x8Rows[] = {
    {UPCB1, 0, 1, bbm::PAGE_SOCKET, 0, UPCB_HEADER, kNoEcc},
    {UPCB1, 2, 3, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {UPCB1, 4, kLast, bbm::PAGE_SOCKET, 0, UNLOCKED_TABLE, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {LPCB2, 0, 1, bbm::PAGE_SOCKET, 0, LPCB_HEADER, kNoEcc},
    {LPCB2, 2, 3, bbm::PAGE_SOCKET, 0, PARTITION_TABLE, kNoEcc},
    {LPCB2, 4, kLast, bbm::PAGE_SOCKET, 0, LOCKED_TABLE, kNoEcc},
    {LPCB, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
};
const bbm::PageServeTable k512x8Pages = {k512x8Rows, sizeof k512x8Rows / sizeof k512x8Rows[0]};

// 16-bit bus, 512-word pages: the 512-byte pages doubled, the tables on pages 2 to 7.
const bbm::PageServeRow k512x16Rows[] = {
    {UPCB1, 0, 0, bbm::PAGE_DOUBLED, 0, UPCB_HEADER, kNoEcc},
    {UPCB1, 1, 1, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {UPCB1, 2, 7, bbm::PAGE_DOUBLED, 0, UNLOCKED_TABLE, kNoEcc},
    {UPCB1, 8, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {LPCB2, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {LPCB, 0, 0, bbm::PAGE_DOUBLED, 0, LPCB_HEADER, kNoEcc},
    {LPCB, 1, 1, bbm::PAGE_DOUBLED, 0, PARTITION_TABLE, kNoEcc},
    {LPCB, 2, 7, bbm::PAGE_DOUBLED, 0, LOCKED_TABLE, kNoEcc},
    {LPCB, 8, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
};
const bbm::PageServeTable k512x16Pages = {k512x16Rows, sizeof k512x16Rows / sizeof k512x16Rows[0]};

// 1024-word pages: the 2048-byte compositions; the LPCB's first page pairs its header with the
// partition table.
const bbm::PageServeRow k1024Rows[] = {
    {UPCB1, 0, 0, bbm::PAGE_COMPOSED, 0, UPCB_HEADER, kNoEcc, 0, &bbm::kComposeHeader},
    {UPCB1, 1, 1, bbm::PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoEcc, 0, &bbm::kComposeTable},
    {UPCB1, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {LPCB2, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {LPCB, 0, 0, bbm::PAGE_COMPOSED, 0, LPCB_HEADER, kNoEcc, PARTITION_TABLE, &bbm::kComposePair},
    {LPCB, 1, 1, bbm::PAGE_COMPOSED, 0, LOCKED_TABLE, kNoEcc, 0, &bbm::kComposeTable},
    {LPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
};
const bbm::PageServeTable k1024Pages = {k1024Rows, sizeof k1024Rows / sizeof k1024Rows[0]};

}  // namespace

const bbm::GbbmFormat kGbbm2_1Format = {
    kFile,
    4,
    {0, 0, 2, 0, 2},     // UPCB#1, UPCB#2 up from the RBA start; LPCB2, LPCB at the device end
    false,               // the control blocks are not read back
    {true, true, true},  // program, then erase, per control block; one commit
    nullptr,             // no setting besides the areas'
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&k512x8Pages, &k512x16Pages, &k1024Pages, nullptr},
    true,                // "block_num = 511, ..."
};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2_1", 0x40, kFile, BBMgr_GBBM2_1::Construct)

BBMgr_GBBM2_1::BBMgr_GBBM2_1(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                             u32 max_bad_blocks, u32 page_size, u32 spare_size,
                             FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                             u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                             u32 max_avail_bytes, u32 bb_mark_offset)
    : XsrGbbmScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                    spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                    die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_GBBM2_1::ctor\n");
}

BadBlockMgr* BBMgr_GBBM2_1::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_1>(params);
}

BBMgr_GBBM2_1::~BBMgr_GBBM2_1() { plat::DebugPrintf("BBMgr_GBBM2_1: dtor\n"); }
