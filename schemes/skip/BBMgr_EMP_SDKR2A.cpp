#include "BBMgr_EMP_SDKR2A.h"

namespace {
const char* const kFile = "..\\BBMgr_EMP_SDKR2A.cpp";

// The record: 18 bytes of host memory; spare units 0, 1 and 5, low byte, AND; end at entry 6.
// The same on 8-bit and 16-bit devices.
const bbm::MarkCode kRecord[] = {{0, BBMARK_CODE_LOW_AND},
                                 {1, BBMARK_CODE_LOW_AND},
                                 {5, BBMARK_CODE_LOW_AND},
                                 {6, BBMARK_CODE_END}};
}  // namespace

const bbm::EmpSkipFormat kEmpSdkr2a = {
    "BBMgr_EMP_SDKR2A", kFile, {18, {kRecord, 4}, {kRecord, 4}}, 0, bbm::CHECK_ALL_SOCKETS, false};

BB_SCHEME_REGISTRY_ROW("EMP File System for SDKR2A", 0x92, kFile, BBMgr_EMP_SDKR2A::Construct)
