#include "BBMgr_SMP_FixedStart.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SMP_FixedStart.cpp";

const bbm::PartitionNames kNames = {"SMP Partition %d", 1};
const bbm::PartitionReadRules kRead = {"Partition End Address exceeds device size.", false};
const bbm::PartitionCheckTexts kChecks = {nullptr, nullptr};
const bbm::GapDeselectRules kGaps = {true, true};
const char* const kNoRoom = "Not enough blocks in partition %d on DUT%d \n";

// The bad blocks that fail the socket instead of counting against the reserve.
class FixedBlocks : public bbm::PartitionMapHooks {
public:
    explicit FixedBlocks(BBMgr_SMP_Fixed& m) : m_(m), fail_(m.m_flashapi_p) {}
    bool CountBadBlock(int s, u32 n, u32 b) override {
        const int dut = static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
        if (m_.m_bFixStart == 0 && b == m_.m_PartStart[n]) {
            fail_.Failf(s, "Partition Start Block %d is bad on DUT%d \n", static_cast<int>(n),
                        dut);
            return false;
        }
        if (m_.m_PartFixed[n] == 1) {
            fail_.Failf(s, "Fixed Partition %d has bad on DUT%d \n", static_cast<int>(n), dut);
            return false;
        }
        return true;
    }

private:
    BBMgr_SMP_Fixed& m_;
    bbm::SocketFailures fail_;  // the host's answers are not used
};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Skip Partitions with FixStartBlk", 0x75, kFile, BBMgr_SMP_Fixed::Construct)

BBMgr_SMP_Fixed::BBMgr_SMP_Fixed(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                 u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                 FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                 u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                 u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_Qualcomm(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                     spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                     die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_PartStart(),
      m_PartEnd(),
      m_PartLength(),
      m_PartSize(),
      m_PartBadCount(),
      m_PartGap(),
      m_PartFixed(),
      m_bFixStart(0) {}

BadBlockMgr* BBMgr_SMP_Fixed::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SMP_Fixed>(params);
}

BBMgr_SMP_Fixed::~BBMgr_SMP_Fixed() { plat::DebugPrintf("BBMgr_SMP_Fixed: dtor\n"); }

bbm::PartitionArrays BBMgr_SMP_Fixed::Partitions() {
    return {m_PartStart, m_PartEnd, m_PartLength, m_PartSize, PARTITIONS, true};
}

void BBMgr_SMP_Fixed::Initialize() {
    BadBlockMgr::Initialize();

    // The 64 partition settings with the End check, then "Fix Partition Start Block", then
    // the layout: the gap deselection needs the used partitions in the first slots, in
    // ascending order, each inside the device with its data inside it. Every check raises
    // its own error; a layout that fails one is refused before the selection changes.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, __LINE__};
    const bbm::PartitionField fixed[] = {{"Fixed", m_PartFixed, true, 0}};
    const bool present =
        bbm::ReadPartitionTable(*this, parts, kNames, fixed, 1, kRead, m_refusal, site);
    if (bbm::ReadRequiredSetting(*this, "Fix Partition Start Block", &m_bFixStart, m_refusal,
                                 {kFile, __LINE__}))
        plat::DebugPrintf("m_bFixStart = %d", static_cast<int>(m_bFixStart));
    if (present)
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ASCENDING, kChecks,
                                  m_refusal, site);
    if (m_refusal.Refused()) return;

    bbm::DeselectPartitionGaps(m_flashapi_p, m_dev_blocks, parts, m_PartGap, kGaps);

    if (!m_dwBlockMap.Allocate(m_flashapi_p, m_dev_blocks)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    bbm::InitFixedMarkRecord(m_SpecialBBmark_p, m_refusal, m_flashapi_p,
                             bbm::kPartitionMarkRecord, m_dev_word_size, {kFile, __LINE__});
}

void BBMgr_SMP_Fixed::BlockNumTranslate(u32 logical, u32* phys) {
    m_dwBlockMap.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
}

u32 BBMgr_SMP_Fixed::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

bool BBMgr_SMP_Fixed::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    if (BadBlockMgr::BadBlocksReadNotify()) {
        // No map for this scan: nothing of an earlier one stays placed.
        m_dwBlockMap.ClearAll();
        return true;
    }
    MapBlocks();
    return false;
}

void BBMgr_SMP_Fixed::MapBlocks() {
    FixedBlocks fixed(*this);
    const bbm::PartitionArrays parts = Partitions();
    const bbm::PartitionMapSpec spec = {kNoRoom, 0, {kFile, __LINE__}, &fixed};
    for (int s = 0; s < BB_SOCKETS; ++s)
        bbm::BuildPartitionSkipMap(*this, s, parts, m_PartBadCount[s], m_dwBlockMap, spec);
}

bool BBMgr_SMP_Fixed::HasSpecialBBmark() { return m_page_size <= 512 && m_SpecialBBmark_p.Has(); }

u16* BBMgr_SMP_Fixed::GetSpecialBBmark() { return m_SpecialBBmark_p.Codes(); }
