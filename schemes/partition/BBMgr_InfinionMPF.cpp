#include "BBMgr_InfinionMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_InfinionMPF.cpp";

// The record: 55 entries (110 bytes of host memory). On an 8-bit device spare units 0, 52 and
// 53 tested (AND), the end code at entry 54; on a 16-bit device units 0, 26 and 27, the end
// code at entry 28. Every other entry 0.
const bbm::MarkCode kByte8[] = {{0, BBMARK_CODE_LOW_AND},
                                {52, BBMARK_CODE_LOW_AND},
                                {53, BBMARK_CODE_LOW_AND},
                                {54, BBMARK_CODE_END}};
const bbm::MarkCode kWord16[] = {
    {0, BBMARK_CODE_AND}, {26, BBMARK_CODE_AND}, {27, BBMARK_CODE_AND}, {28, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {110, {kByte8, 4}, {kWord16, 4}};
}  // namespace

const bbm::QmpPartitionFormat kInfinionMPFFormat = bbm::QmpFormat(
    kFile, "BBMgr_InfinionMPF", &kRecord, "IMP Partition %d", bbm::MARK_PAGES_ABOVE_512);

BB_SCHEME_REGISTRY_ROW("Infinion Multiple Partitions style", 0x88, kFile,
                       BBMgr_InfinionMPF::Construct)
