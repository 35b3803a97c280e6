#include "BBMgr_QualcommMPF_Monami.h"

#include <new>

namespace {
const char* const kFile = "..\\BBMgr_QualcommMPF_Monami.cpp";

// The lines of this scheme's own errors.
enum : u16 { kLineReserve = 120, kLineFreeList = 150 };

const bbm::InPlaceTexts kFtlTexts = {
    "Not enough reserved blocks with FTL in partition %d on DUT%d \n",
    "Not enough free blocks with FTL in partition %d on DUT%d \n"};
}  // namespace

const bbm::QmpPartitionFormat kQualcommMPF_MonamiFormat =
    bbm::QmpFormat(kFile, "BBMgr_QualcommMPF_MonamiFTL");

BB_SCHEME_REGISTRY_ROW("Qualcomm Multiple Partition style", 0x93, kFile,
                       BBMgr_QualcommMPF_MonamiFTL::Construct)

BadBlockMgr* BBMgr_QualcommMPF_MonamiFTL::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommMPF_MonamiFTL>(params);
}

BBMgr_QualcommMPF_MonamiFTL::~BBMgr_QualcommMPF_MonamiFTL() { delete[] m_stFtlReservedMap; }

void BBMgr_QualcommMPF_MonamiFTL::Initialize() {
    QmpPartitionSkip::Initialize();
    // A refused scheme ends here, and so does one the host gave no memory for its record.
    if (m_refusal.Refused() || !m_SpecialBBmark_p.Allocated()) return;
    if (m_stFtlReservedMap) {
        // The reserve is built once per object; a second Initialize keeps the first one
        // (counting it again would outgrow the array).
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineReserve},
                   "can not allocated m_stFtlReservedMap");
        return;
    }
    // End itself is never a reserve block. An unused partition 7 has none.
    const u32 start = m_PartStart[FTL_PARTITION];
    const u32 end = Partitions().Used(FTL_PARTITION) ? m_PartEnd[FTL_PARTITION] : start;
    const u32 count = bbm::CollectUnselectedBlocks(m_flashapi_p, start, end, nullptr, 0);
    m_stFtlReservedMap = new (std::nothrow) bbm::FtlReservedEntry[count];
    if (!m_stFtlReservedMap) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineReserve}, bbm::kTextNoMemory);
        return;
    }
    const u32 stored =
        bbm::CollectUnselectedBlocks(m_flashapi_p, start, end, m_stFtlReservedMap, count);
    m_FtlReservedCount = stored < count ? stored : count;
}

void BBMgr_QualcommMPF_MonamiFTL::MapOwnPartitions(int s) {
    bbm::MapPartitionInPlace(*this, s, Partitions(), FTL_PARTITION,
                             m_PartBadCount[s][FTL_PARTITION], m_stFtlReservedMap,
                             m_FtlReservedCount, m_FtlNextFree, m_dwBlockMap, kFtlTexts,
                             {kFile, kLineFreeList});
}
