#include "BBMgr_SMP_FixedStart.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SMP_FixedStart.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 {
    kLineSettings = 76,
    kLineFixStart = 81,
    kLineMapMemory = 91,
    kLineRecord = 95,
    kLineMap = 118
};

const bbm::PartitionNames kNames = {"SMP Partition %d", 1};
const bbm::PartitionCheckTexts kChecks = {nullptr, nullptr};
const bbm::GapDeselectRules kGaps = {true, true};
}  // namespace

const bbm::PartitionMapFormat kSMPFixedFormat = {kFile, &bbm::kPartitionMarkRecord,
                                                 kLineMapMemory, kLineRecord, kLineMap,
                                                 bbm::MARK_PAGES_UP_TO_512};

BB_SCHEME_REGISTRY_ROW("Skip Partitions with FixStartBlk", 0x75, kFile, BBMgr_SMP_Fixed::Construct)

BadBlockMgr* BBMgr_SMP_Fixed::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SMP_Fixed>(params);
}

BBMgr_SMP_Fixed::~BBMgr_SMP_Fixed() { plat::DebugPrintf("BBMgr_SMP_Fixed: dtor\n"); }

void BBMgr_SMP_Fixed::Initialize() {
    BadBlockMgr::Initialize();

    // The 64 partition settings with the End check, then "Fix Partition Start Block", then
    // the layout: the gap deselection needs the used partitions in the first slots, in
    // ascending order, each inside the device with its data inside it. Every check raises
    // its own error; a layout that fails one is refused before the selection changes.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, kLineSettings};
    const bbm::PartitionField fixed[] = {{"Fixed", m_PartFixed, true, 0}};
    const bool present = bbm::ReadPartitionTable(*this, parts, kNames, fixed, 1,
                                                 bbm::kPartitionBlockRead, m_refusal, site);
    if (bbm::ReadRequiredSetting(*this, "Fix Partition Start Block", &m_bFixStart, m_refusal,
                                 {kFile, kLineFixStart}))
        plat::DebugPrintf("m_bFixStart = %d", static_cast<int>(m_bFixStart));
    if (present)
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ASCENDING, kChecks,
                                  m_refusal, site);
    if (m_refusal.Refused()) return;

    bbm::DeselectPartitionGaps(m_flashapi_p, m_dev_blocks, parts, m_PartGap, kGaps);
    TakeMapsAndRecord();
}

bool BBMgr_SMP_Fixed::CountBadBlock(int s, u32 n, u32 b) {
    bbm::SocketFailures fail(m_flashapi_p);  // the host's answers are not used
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    if (m_bFixStart == 0 && b == m_PartStart[n]) {
        fail.Failf(s, "Partition Start Block %d is bad on DUT%d \n", static_cast<int>(n), dut);
        return false;
    }
    if (m_PartFixed[n] == 1) {
        fail.Failf(s, "Fixed Partition %d has bad on DUT%d \n", static_cast<int>(n), dut);
        return false;
    }
    return true;
}
