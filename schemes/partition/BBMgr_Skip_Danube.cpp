#include "BBMgr_Skip_Danube.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_Danube.cpp";

const bbm::FixedPartitionTable kTables[] = {{0, 0, {0, 128, 1088}}};
}  // namespace

const bbm::FixedPartitionFormat kSkipDanube = {
    "BBMgr_Skip_Danube", kFile, 3, kTables, 1, nullptr, 0, false, false, 0, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("Skip Danube", 0x87, kFile, BBMgr_Skip_Danube::Construct)
