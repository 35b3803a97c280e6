#include "BBMgr_Skip_ArtistaNet.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_ArtistaNet.cpp";

const bbm::FixedPartitionTable kTables[] = {{0, 0, {0, 16, 144, 304, 368, 528, 912}}};
}  // namespace

const bbm::FixedPartitionFormat kSkipArtistaNet = {
    "BBMgr_Skip_ArtistaNet", kFile, 7, kTables, 1, nullptr, 0, true, true, 0, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("Skip ArtistaNet II", 0x71, kFile, BBMgr_Skip_ArtistaNet::Construct)
