#include "BBMgr_M30MPF.h"

namespace {
const char* const kFile = "..\\BBMgr_M30MPF.cpp";

// The record: 17 entries (34 bytes of host memory), spare units 5, 14 and 15 tested (AND) on
// either bus width, the end code at entry 16, every other entry 0.
const bbm::MarkCode kCodes[] = {{5, BBMARK_CODE_LOW_AND},
                                {14, BBMARK_CODE_LOW_AND},
                                {15, BBMARK_CODE_LOW_AND},
                                {16, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {34, {kCodes, 4}, {kCodes, 4}};
}  // namespace

const bbm::QmpPartitionFormat kM30MPFFormat =
    bbm::QmpFormat(kFile, "BBMgr_M30MPF", &kRecord, "M30 Partition %d");

BB_SCHEME_REGISTRY_ROW("M30 Multiple Partition style", 0x83, kFile, BBMgr_M30MPF::Construct)
