// "Techsonic Mode3 style": header "NAND" 00 "512M" 00 "MODE3" FF, the count in byte 16, the
// list from byte 19 as (block x main-area words per page x pages per block) >> 13.
#include "ModeHeaderSkip.h"

namespace {
const char* const kFile = "..\\BBMgr_Mode3.cpp";
}

const bbm::ModeHeaderFormat kMode3Header = {
    "BBMgr_MODE3", kFile, 126,
    {'N', 'A', 'N', 'D', 0x00, '5', '1', '2', 'M', 0x00, 'M', 'O', 'D', 'E', '3', 0xFF},
    1, 19, bbm::MODE_ENTRY_SECTOR, 13, false};

BB_SCHEME_REGISTRY_ROW("Techsonic Mode3 style", 0x5, kFile, BBMgr_MODE3::Construct)
