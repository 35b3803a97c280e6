// "Skip dm64xx": a registry row that builds a plain BBMgr_Skip.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTRY_ROW("Skip dm64xx", 0x80, "..\\BBMgr_Skip_dm64xx.cpp", BBMgr_Skip::Construct)
