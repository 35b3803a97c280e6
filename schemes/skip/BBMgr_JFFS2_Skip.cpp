// "JFFS2 Skip": a registry row that builds a plain BBMgr_Skip.
#include "BBMgr_Skip.h"

BB_SCHEME_REGISTRY_ROW("JFFS2 Skip", 0x7d, "..\\BBMgr_JFFS2_Skip.cpp", BBMgr_Skip::Construct)
