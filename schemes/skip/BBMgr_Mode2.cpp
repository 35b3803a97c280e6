// "Techsonic Mode2 style": header "NAND" 00 "064M" 00 "MODE2" FF, the count in byte 16, the
// list from byte 19 as (block x main-area words per page x pages per block) >> 9.
#include "ModeHeaderSkip.h"

namespace {
const char* const kFile = "..\\BBMgr_Mode2.cpp";
}

const bbm::ModeHeaderFormat kMode2Header = {
    "BBMgr_MODE2", kFile, 129,
    {'N', 'A', 'N', 'D', 0x00, '0', '6', '4', 'M', 0x00, 'M', 'O', 'D', 'E', '2', 0xFF},
    1, 19, bbm::MODE_ENTRY_SECTOR, 9, false};

BB_SCHEME_REGISTRY_ROW("Techsonic Mode2 style", 0x4, kFile, BBMgr_MODE2::Construct)
