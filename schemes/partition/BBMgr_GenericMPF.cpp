#include "BBMgr_GenericMPF.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_GenericMPF.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 { kLineSettings = 48, kLineMapMemory = 58, kLineRecord = 62, kLineMap = 84 };
}  // namespace

const bbm::PartitionMapFormat kGenericMPFFormat = {kFile, &bbm::kPartitionMarkRecord,
                                                   kLineMapMemory, kLineRecord, kLineMap,
                                                   bbm::MARK_PAGES_UP_TO_512};

BB_SCHEME_REGISTRY_ROW("Generic Multiple Partition", 0x74, kFile, BBMgr_GenericMPF::Construct)

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GenericMPF>(params);
}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { plat::DebugPrintf("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();
    // The 48 settings with the End check, the layout and, for a sound one, the data ranges
    // selected; then the maps and the record.
    if (bbm::SetUpPartitionDataRanges(*this, Partitions(), bbm::kQmpPartitionNames, m_refusal,
                                      {kFile, kLineSettings}))
        TakeMapsAndRecord();
}
