// "Skip with CABS File System": blocks 0 to 2 are the file system's, so logical block L goes
// to the skip rule's target from L + 3 (every listed bad block counting); blocks 0 (IFBS) and
// 1 (MBBS) must be good. The power-up scan tests spare units 0, 1 and 5 (low byte, OR: a block
// is bad when any of the three is not 0xFF). While programming, each 512-byte sector of the
// image's 2048-byte main area must carry its inverted 3-byte code in spare bytes 11 + 3k to
// 13 + 3k; other page sizes are refused. A logical block past the device end gets no block
// without an error: a socket that would lose image data that way fails at power-up.
#pragma once
#include "EmpSkip.h"

extern const bbm::EmpSkipFormat kCabsEmp;
using BBMgr_CABS_EMP = bbm::EmpSkip<kCabsEmp>;
