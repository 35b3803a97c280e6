#include "BBMgr_GBBM22_SMDImageFormat.h"

#include "Gbbm22Pages.h"

namespace gbbm22 {

namespace {

const char* const kFile = "..\\BBMgr_GBBM22_SMDImageFormat.cpp";

using bbm::kSpareLargePage;
using bbm::kSpareMarkers;
using bbm::kSpareWide16;

// Spare bytes per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", SECOND_UPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    // The partition table page; no spare bytes on 8-bit 512-byte pages.
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", SECOND_LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&kSpareMarkers, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", FIRST_UPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&kSpareMarkers, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&kSpareMarkers, &kSpareWide16, &kSpareLargePage, &kSpareLargePage}},
};

const bbm::SpareEcc kNoEcc = bbm::kNoSpareEcc;
const u32 kLast = bbm::PAGE_LAST;
using bbm::PART_BASE;
using bbm::PART_FIRST;
using bbm::PART_SECOND;

// Q(X, Z): sectors and spare groups 0, 1 from X, 2, 3 from Z, each group with the inverted
// EccGen3 of its sector at its byte 8; Z blank; X and Z sectors 0 and 1 of one table.
const bbm::PageComposition kQPair = {false, {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND},
                                     {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND},
                                     0, 0, true, 8, true};
const bbm::PageComposition kQBlank = {false, {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE},
                                      {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE},
                                      0, 0, true, 8, true};
const bbm::PageComposition kQTable = {false, {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND},
                                      {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND},
                                      0, 1, true, 8, true};

// 1024-word pages: the compositions.
const bbm::PageServeRow k1024Rows[] = {
    {RESERVED1, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {RESERVED2, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {FIRST_UPCB, 0, 0, bbm::PAGE_COMPOSED, 0, UPCB_HEADER, kNoEcc, 0, &kQBlank},
    {FIRST_UPCB, 1, 1, bbm::PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoEcc, UNLOCKED_TABLE, &kQTable},
    {FIRST_UPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {SECOND_UPCB, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {FIRST_LPCB, 0, 0, bbm::PAGE_COMPOSED, 0, LPCB_HEADER, kNoEcc, PARTITION_TABLE, &kQPair},
    {FIRST_LPCB, 1, 1, bbm::PAGE_COMPOSED, 0, LOCKED_TABLE, kNoEcc, LOCKED_TABLE, &kQTable},
    {FIRST_LPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {SECOND_LPCB, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
};
const bbm::PageServeTable k1024Pages = {k1024Rows, sizeof k1024Rows / sizeof k1024Rows[0]};

// 2048-word pages: the information page beside both UPCB headers. Page 2 of U + 2 to U + 4
// would carry sectors 2 and 3 of the tables for more than 254 listed bad blocks, a socket that
// fails: it is blank.
const bbm::PageServeRow k2048Rows[] = {
    {RESERVED1, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {RESERVED2, 0, kLast, bbm::PAGE_BLANK, 0, 0, kNoEcc},
    {FIRST_UPCB, 0, 0, bbm::PAGE_COMPOSED, 0, UPCB_HEADER, kNoEcc, EPIA_PAGE, &kQPair},
    {FIRST_UPCB, 1, 1, bbm::PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoEcc, UNLOCKED_TABLE, &kQTable},
    {FIRST_UPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {SECOND_UPCB, 0, 0, bbm::PAGE_COMPOSED, 0, FIRST_UPCB_HEADER, kNoEcc, EPIA_PAGE, &kQPair},
    {SECOND_UPCB, 1, 1, bbm::PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoEcc, UNLOCKED_TABLE, &kQTable},
    {SECOND_UPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {FIRST_LPCB, 0, 0, bbm::PAGE_COMPOSED, 0, LPCB_HEADER, kNoEcc, PARTITION_TABLE, &kQPair},
    {FIRST_LPCB, 1, 1, bbm::PAGE_COMPOSED, 0, LOCKED_TABLE, kNoEcc, LOCKED_TABLE, &kQTable},
    {FIRST_LPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {SECOND_LPCB, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
};
const bbm::PageServeTable k2048Pages = {k2048Rows, sizeof k2048Rows / sizeof k2048Rows[0]};

}  // namespace

const bbm::ControlSetFormat kSmdPages = {kPages, 7, bbm::ORDER_LE, 4, bbm::kPairSwapWhenOptionOff};
// 512-word pages as every GBBM 2.2 layout serves them; the compositions of this one.
const bbm::PageServeTable* const kSmdServe[bbm::CONTROL_GEOMETRIES] = {
    &bbm::kGbbm22Pages512x8, &bbm::kGbbm22Pages512x16, &k1024Pages, &k2048Pages};

void ReadEpiaInfo(FlashProgAPI* api, u8* info) {
    std::memset(info, 0xFF, EPIA_INFO_BYTES);
    const char* const names[2] = {"EPIAInf1", "EPIAInf2"};
    for (u32 i = 0; i < 2; ++i) {
        // The host copies at most PARAM_STRING_MAX bytes; the byte after them stays 0.
        char text[PARAM_STRING_MAX + 1];
        std::memset(text, 0x00, sizeof text);
        char* p = text;
        api->ParamStringGet(names[i], &p);
        std::memcpy(info + i * EPIA_TEXT_BYTES, text, EPIA_TEXT_BYTES);
    }
}

void PutEpiaPage(bbm::ByteWriter& main, u32 id, u32 size, const u8* info) {
    if (!main.Fits(0, 8 + 2 * EPIA_TEXT_BYTES)) return;
    main.PutUnit(0, 4, bbm::ORDER_LE, id);
    main.PutUnit(4, 4, bbm::ORDER_LE, size);
    main.Copy(8, info, 2 * EPIA_TEXT_BYTES);
}

bbm::GbbmFormat SmdFormat(const char* file) {
    bbm::GbbmFormat f = {
        file,
        6,
        {0, 0, 4, 0, 2, true},  // four up from the RBA start, two down from the device end
        false,                  // not read back
        {true, true, true},     // program, then erase, per control block; one commit
        nullptr,                // no setting besides the areas' before the unlocked line
        254,
        kSmdPages,
        {kSmdServe[0], kSmdServe[1], kSmdServe[2], kSmdServe[3]},
        true,   // "block_num = 511, ..."
        false,  // the control blocks are not read back: the selection is U .. U + 5 anyway
        true,   // the page set in the host work buffer
        // Tables carried: sector 0 on 512-word pages, sectors 0 and 1 on the composed ones.
        {bbm::PCB_TABLE_ENTRIES, bbm::PCB_TABLE_ENTRIES, 2 * bbm::PCB_TABLE_ENTRIES,
         2 * bbm::PCB_TABLE_ENTRIES},
    };
    return f;
}

}  // namespace gbbm22

const bbm::GbbmFormat kGbbm22SmdFormat = gbbm22::SmdFormat(gbbm22::kFile);

BB_SCHEME_REGISTRY_ROW("GBBM v2.2 for SMD Image Format", 0x5f, gbbm22::kFile,
                       BBMgr_GBBM22_SMDImageFormat::Construct)

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(
    u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks, u32 page_size,
    u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
    u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
    u32 bb_mark_offset)
    : SmdScheme(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
}

BadBlockMgr* BBMgr_GBBM22_SMDImageFormat::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM22_SMDImageFormat>(params);
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() {
    plat::DebugPrintf("BBMgr_GBBM22_SMDImageFormat: dtor\n");
}
