#include "BBMgr_GenericMPF.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_GenericMPF.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 { kLineSettings = 48, kLineMapMemory = 58, kLineRecord = 62, kLineMap = 84 };

const bbm::PartitionNames kNames = {"QMP Partition %d", 1};
const bbm::PartitionCheckTexts kChecks = {"Partition Start Address is invalid value.",
                                          "Partition Length is invalid value."};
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

    // The 48 settings with the End check, then the layout: every check raises its own error
    // and a layout that fails one is refused before the selection changes.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, kLineSettings};
    if (bbm::ReadPartitionTable(*this, parts, kNames, nullptr, 0, bbm::kPartitionBlockRead,
                                m_refusal, site))
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ANY_ORDER, kChecks,
                                  m_refusal, site);
    if (m_refusal.Refused()) return;

    // Only the data ranges stay selected; no commit.
    bbm::SelectPartitionDataRanges(m_flashapi_p, m_dev_blocks, parts);
    TakeMapsAndRecord();
}
