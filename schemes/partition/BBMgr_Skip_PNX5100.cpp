#include "BBMgr_Skip_PNX5100.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_PNX5100.cpp";

// Page size in main-area words, device blocks, partition starts. The third partition of the
// 2048/2048 table starts at 182.
const bbm::FixedPartitionTable kTables[] = {
    {512, 1024, {0, 40, 64, 88, 320, 416, 512}},
    {512, 2048, {0, 72, 128, 192, 512, 704, 896}},
    {512, 4096, {0, 128, 256, 384, 1024, 1408, 1664}},
    {512, 8192, {0, 192, 384, 1024, 1664, 2048, 2304}},
    {512, 16384, {0, 640, 1024, 2048, 3072, 4096, 5120}},
    {2048, 1024, {0, 24, 48, 128, 208, 256, 288}},
    {2048, 2048, {0, 80, 182, 256, 384, 512, 640}},
};

const bbm::FixedPartitionSizeError kSizeErrors[] = {
    {512, "THIS SIZE is NOT supported, yet"},
    {2048, "THIS LARGE PAGE SIZE is NOT supported, yet"},
    {0, "Other PAGE SIZE is NOT supported"},
};
}  // namespace

const bbm::FixedPartitionFormat kSkipPNX5100 = {
    "BBMgr_Skip_PNX5100", kFile, 7, kTables, 7, kSizeErrors, 3, false, true, __LINE__, __LINE__,
    __LINE__};

BB_SCHEME_REGISTRY_ROW("Skip PNX5100", 0x9b, kFile, BBMgr_Skip_PNX5100::Construct)
