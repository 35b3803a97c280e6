#include "BBMgr_GBBM2.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2.cpp";

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB };
// Page kinds of a socket's set.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

using bbm::kSpareLargePage;

// Per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", UPCB2, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, nullptr, &kSpareLargePage, &kSpareLargePage}},
    // Left 0xFF by this scheme, and never served.
    {bbm::CONTROL_PAGE_ERASED, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, nullptr, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, nullptr, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, nullptr, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, nullptr, &kSpareLargePage, &kSpareLargePage}},
};

const bbm::SpareEcc kNoEcc = bbm::kNoSpareEcc;
const u32 kLast = bbm::PAGE_LAST;

// 512-word pages, both bus widths.
const bbm::PageServeRow k512Rows[] = {
    {UPCB1, 0, 1, bbm::PAGE_SOCKET, 0, UPCB_HEADER, kNoEcc},
    {UPCB1, 2, 3, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {UPCB1, 4, kLast, bbm::PAGE_SOCKET, 0, UNLOCKED_TABLE, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {LPCB, 0, 1, bbm::PAGE_SOCKET, 0, LPCB_HEADER, kNoEcc},
    {LPCB, 2, 3, bbm::PAGE_IMAGE, 0, 0, kNoEcc},
    {LPCB, 4, kLast, bbm::PAGE_SOCKET, 0, LOCKED_TABLE, kNoEcc},
};
const bbm::PageServeTable k512Pages = {k512Rows, sizeof k512Rows / sizeof k512Rows[0]};

// 1024-word pages: the 2048-byte compositions.
const bbm::PageServeRow k1024Rows[] = {
    {UPCB1, 0, 0, bbm::PAGE_COMPOSED, 0, UPCB_HEADER, kNoEcc, 0, &bbm::kComposeHeader},
    {UPCB1, 1, 1, bbm::PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoEcc, 0, &bbm::kComposeTable},
    {UPCB1, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {UPCB2, 0, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
    {LPCB, 0, 0, bbm::PAGE_COMPOSED, 0, LPCB_HEADER, kNoEcc, 0, &bbm::kComposeImageHeader},
    {LPCB, 1, 1, bbm::PAGE_COMPOSED, 0, LOCKED_TABLE, kNoEcc, 0, &bbm::kComposeTable},
    {LPCB, 2, kLast, bbm::PAGE_BLANK_EACH, 0, 0, kNoEcc},
};
const bbm::PageServeTable k1024Pages = {k1024Rows, sizeof k1024Rows / sizeof k1024Rows[0]};

const char* const kUnusedSettings[] = {BBMgr_GBBM2::m_OS_startblk_str,
                                       BBMgr_GBBM2::m_OS_numblks_str, nullptr};

}  // namespace

const bbm::GbbmFormat kGbbm2Format = {
    kFile,
    3,
    {0, 0, 2, 0, 1},     // UPCB#1, UPCB#2 up from the RBA start; the LPCB at the device end
    false,               // the control blocks are not read back
    {true, true, true},  // program, then erase, per control block; one commit
    kUnusedSettings,
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&k512Pages, &k512Pages, &k1024Pages, nullptr},
};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2", 0x21, kFile, BBMgr_GBBM2::Construct)

BadBlockMgr* BBMgr_GBBM2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2>(params);
}

BBMgr_GBBM2::~BBMgr_GBBM2() { plat::DebugPrintf("BBMgr_GBBM2: dtor\n"); }
