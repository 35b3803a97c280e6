#include "BBMgr_QualcommMPF_21.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommMPF_21.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 {
    kLineCount = 64,
    kLineOffset = 71,
    kLineSettings = 80,
    kLineMapMemory = 97,
    kLineRecord = 104,
    kLineMap = 131
};

const bbm::PartitionNames kNames = {"QMP Partition %d", 0};
const bbm::PartitionCheckTexts kChecks = {nullptr, nullptr};
const char* const kMarkPosition = "BB Mark position";
}  // namespace

const bbm::PartitionMapFormat kQualcommMPF_21Format = {
    kFile, nullptr, kLineMapMemory, kLineRecord, kLineMap, bbm::MARK_PAGES_ALL};

BB_SCHEME_REGISTRY_ROW("Qualcomm Multiple Partition v2.1", 0x73, kFile,
                       BBMgr_QualcommMPF_21::Construct)

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommMPF_21>(params);
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() {
    plat::DebugPrintf("BBMgr_QualcommMPF_21: dtor\n");
}

void BBMgr_QualcommMPF_21::Initialize() {
    BadBlockMgr::Initialize();
    FlashProgAPI* api = m_flashapi_p;

    // The count and the data offset. Without a count, or with a count of 0, nothing could be
    // placed: the scheme is refused. An offset inside an image block raises its error and the
    // data start is taken at the block boundary below it.
    if (bbm::ReadRequiredSetting(*this, "QMP Max Partitions", &m_PartCount, m_refusal,
                                 {kFile, kLineCount}) &&
        m_PartCount == 0)
        m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, kLineCount},
                              "Image Error: Number of Partitions set to 0.");
    if (bbm::ReadRequiredSetting(*this, "QMP Data Offset", &m_DataOffset, m_refusal,
                                 {kFile, kLineOffset})) {
        const u32 blockWords = m_pages_per_block * (m_page_size + m_spare_size);
        m_DataOffsetBlocks = blockWords ? m_DataOffset / blockWords : 0;
        if (blockWords && m_DataOffset % blockWords != 0)
            bbm::Raise(api, ERR_SETTING, {kFile, kLineOffset},
                       "This algorithm only supports data beginning at a block offset.");
    }
    if (m_refusal.Refused()) return;
    if (!TakePartitions()) {
        m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, kLineCount}, bbm::kTextNoMemory);
        return;
    }

    // The partitions, numbered from 0, with the End check; then the layout: each partition
    // inside the device, its shifted data inside the partition, no two sharing a block.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, kLineSettings};
    if (bbm::ReadPartitionTable(*this, parts, kNames, nullptr, 0, bbm::kPartitionBlockRead,
                                m_refusal, site))
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ANY_ORDER, kChecks,
                                  m_refusal, site, m_DataOffsetBlocks);
    if (m_refusal.Refused()) return;

    // The header blocks out, then every block outside the shifted data ranges of the used
    // partitions; one commit.
    bbm::BlockSelectEdit edit(api);
    const u32 header = m_DataOffsetBlocks < m_dev_blocks ? m_DataOffsetBlocks : m_dev_blocks;
    edit.SetRange(BLOCK_SELECT_PROG, 0, header, false);
    bbm::DeselectOutsidePartitions(api, m_dev_blocks, parts, bbm::KEEP_DATA_RANGE,
                                   m_DataOffsetBlocks);
    edit.Commit();

    TakeMapsAndRecord();
    if (!m_refusal.Refused()) BuildMarkRecord();
}

// 64 entries, every one 0 but the end code at entry 63; with D the factory mark's unit (5 on
// an 8-bit device with 512-word pages, else 0) and P the value of "BB Mark position" (D when
// the host has none): 8-bit device, entries D and P = 3; 16-bit device, entries D and P / 2
// (P counts bytes) = 1. An entry on or past the end code refuses the scheme.
void BBMgr_QualcommMPF_21::BuildMarkRecord() {
    FlashProgAPI* api = m_flashapi_p;
    const bbm::ErrorSite site = {kFile, kLineRecord};
    if (!bbm::StartRecord(m_SpecialBBmark_p, api, MARK_ENTRIES * 2, site)) return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        m_refusal.RefuseRaise(api, ERR_SETTING, site, bbm::kTextWidthNeither);
        return;
    }
    const bool x8 = m_dev_word_size == 1;
    const u32 d = x8 && m_page_size == 512 ? 5 : 0;
    u32 p = d;
    api->ParamValueGet(kMarkPosition, &p);
    const u32 entry = x8 ? p : p / 2;
    if (entry >= MARK_ENTRIES - 1) {
        char text[64];
        m_refusal.RefuseRaise(api, ERR_SETTING, site,
                              bbm::InvalidSettingText(text, sizeof text, kMarkPosition));
        return;
    }
    const u16 code = x8 ? BBMARK_CODE_LOW_AND : BBMARK_CODE_AND;
    m_SpecialBBmark_p.Set(d, code);
    m_SpecialBBmark_p.Set(entry, code);
    m_SpecialBBmark_p.Publish();
}
