#include "BBMgr_Skip_BBflag.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBflag.cpp";

// The record: 18 bytes of host memory; spare units 0 to 3 skipped, units 4 and 5 tested (AND),
// end. On an 8-bit device code 3 tests the whole spare byte.
const bbm::MarkCode kByte8[] = {
    {4, BBMARK_CODE_LOW_AND}, {5, BBMARK_CODE_LOW_AND}, {6, BBMARK_CODE_END}};
const bbm::MarkCode kWord16[] = {{4, BBMARK_CODE_AND}, {5, BBMARK_CODE_AND}, {6, BBMARK_CODE_END}};
}  // namespace

const bbm::FixedMarkSkipFormat kSkipBBFlag = {"BBMgr_Skip_BBFlag", kFile,
                                              {18, {kByte8, 3}, {kWord16, 3}}};

BB_SCHEME_REGISTRY_ROW("Skip with Specail Bad Block flag", 0x47, kFile,
                       BBMgr_Skip_BBFlag::Construct)
