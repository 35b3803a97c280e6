#include "BBMgr_GenericMPF.h"

namespace {
const char* const kFile = "..\\BBMgr_X-Loader_Skip.cpp";
}

BB_SCHEME_REGISTRY_ROW("X-Loader Skip", 0x72, kFile, BBMgr_XLoader_Skip::Construct)

BadBlockMgr* BBMgr_XLoader_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_XLoader_Skip>(params);
}
