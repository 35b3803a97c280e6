#include "BBMgr_CABS_EMP.h"

namespace {
const char* const kFile = "..\\BBMgr_CABS_EMP.cpp";

// The record: 18 bytes of host memory; spare units 0, 1 and 5, low byte, OR; end at entry 6.
// The same on 8-bit and 16-bit devices.
const bbm::MarkCode kRecord[] = {{0, BBMARK_CODE_LOW_OR},
                                 {1, BBMARK_CODE_LOW_OR},
                                 {5, BBMARK_CODE_LOW_OR},
                                 {6, BBMARK_CODE_END}};
}  // namespace

const bbm::EmpSkipFormat kCabsEmp = {
    "BBMgr_CABS_EMP", kFile, {18, {kRecord, 4}, {kRecord, 4}}, 3, bbm::CHECK_NO_SOCKET, true};

BB_SCHEME_REGISTRY_ROW("Skip with CABS File System", 0x79, kFile, BBMgr_CABS_EMP::Construct)
