// "Skip with Atmel Hamming": a registry row that builds a plain BBMgr_Skip.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTRY_ROW("Skip with Atmel Hamming", 0x82, "..\\BBMgr_Skip_Atmel_Hamming.cpp",
                       BBMgr_Skip::Construct)
