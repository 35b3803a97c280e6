// "EMP File System for SDKR2A": the twin of "Skip with CABS File System" without its reserved
// blocks and without its image check: logical block L goes to the skip rule's target from L
// (a translation past the device end raises error 40 on any socket); blocks 0 (IFBS) and 1
// (MBBS) must be good. The power-up scan tests spare units 0, 1 and 5 (low byte, AND: a block
// is bad when all three are not 0xFF). Its page delivery asks the host for the current
// operation and does nothing with the answer.
#pragma once
#include "EmpSkip.h"

extern const bbm::EmpSkipFormat kEmpSdkr2a;
using BBMgr_EMP_SDKR2A = bbm::EmpSkip<kEmpSdkr2a>;
