#include "BBMgr_TIAndFFX.h"

#include <cstdio>

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_TIAndFFX.cpp";
const bbm::FfxProfile kProfile = {bbm::FFX_LAYOUT_OLDER, bbm::FFX_V32_AREA_LESS_POOL,
                                  bbm::FFX_V16_PAGE_WORDS,  bbm::FFX_PAGE_WORD_512,
                                  bbm::FFX_R16_POOL,        bbm::FFX_REMAP_RELATIVE_OR_BIT31};
const bbm::FfxFormat kFormat = {kFile, &kProfile, bbm::FFX_PARITY_CLEAR_FIRST, bbm::FFX_FILL_ERASED,
                                bbm::FFX_SPARE_SIZE_AFTER_512, 0};
const bbm::PartitionNames kNames = {"TI Partition %d", 1};
// End may name the device's end: the End check passes it.
const bbm::PartitionReadRules kRead = {"Partition End Address exceeds device size.", false, true};
const bbm::PartitionCheckTexts kCheckTexts = {nullptr, nullptr};
const u32 kSpareMarkOffset = 515;
const u8 kSpareMark = 0x1E;

}  // namespace

BB_SCHEME_REGISTRY_ROW("TI partiton + FFX Style", 0x5c, kFile, BBTIAndFFX::Construct)

BadBlockMgr* BBTIAndFFX::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBTIAndFFX>(params);
}

BBTIAndFFX::~BBTIAndFFX() { plat::DebugPrintf("BBTIAndFFX: dtor\n"); }

const bbm::FfxFormat& BBTIAndFFX::FfxFormatGet() const { return kFormat; }

void BBTIAndFFX::FfxPageFinish(int, u32, bbm::ByteWriter& page) {
    if (kSpareMarkOffset < page.size()) page.Put8(kSpareMarkOffset, kSpareMark);
}

bbm::PartitionArrays BBTIAndFFX::Parts(u32 count) const {
    return {const_cast<u32*>(m_part_start), const_cast<u32*>(m_part_end),
            const_cast<u32*>(m_part_len), const_cast<u32*>(m_part_size), count, false};
}

void BBTIAndFFX::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    m_usDevBlocks = static_cast<u16>(m_dev_blocks);
    m_lastDeviceBlock = m_dev_blocks - 1;
    char text[96];
    // The page's block counts are 16-bit: a device beyond them cannot be described.
    if (m_usDevBlocks != m_dev_blocks) {
        std::snprintf(text, sizeof text, "Device of %u blocks exceeds the 16-bit block count",
                      static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, text);
    }
    // The settings first: the pool they give is the bad-block limit, so it is final before
    // BadBlockMgr::Initialize sizes the lists.
    const bbm::PartitionArrays parts = Parts(PARTS);
    if (!m_refusal.Refused() &&
        bbm::ReadPartitionTable(*this, parts, kNames, nullptr, 0, kRead, m_refusal, site) &&
        !m_refusal.Refused() &&
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ASCENDING, kCheckTexts,
                                  m_refusal, site)) {
        m_fs_start_blk = m_part_start[PARTS - 1];
        const u32 pool = static_cast<u32>(
            (static_cast<std::uint64_t>(m_dev_blocks - m_fs_start_blk) * 24) / 1024);
        char name[bbm::PART_NAME_MAX + 1];
        bbm::PartitionSettingName(name, sizeof name, kNames.pattern, PARTS, "Start");
        if (pool < 2)
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site,
                                  bbm::InvalidSettingText(text, sizeof text, name));
        else
            m_max_bad_blocks = pool;
    }
    BadBlockMgr::Initialize();
    if (m_refusal.Refused()) return;

    u32 gaps[PARTS] = {};
    bbm::DeselectPartitionGaps(m_flashapi_p, m_dev_blocks, parts, gaps, {false, true});
    if (!m_blk_map_p.Allocate(m_flashapi_p, m_fs_start_blk)) {
        m_blk_map_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site, bbm::kTextNoMemory);
        return;
    }
    m_ffx_base = m_fs_start_blk;
    if (!FfxBuffers() || !FfxSetUp(m_max_bad_blocks)) return;
    // The file system below the copies, so that no logical block is both.
    if (m_fs_start_blk >= m_usUBABlkAmount) {
        char name[bbm::PART_NAME_MAX + 1];
        bbm::PartitionSettingName(name, sizeof name, kNames.pattern, PARTS, "Start");
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site,
                              bbm::InvalidSettingText(text, sizeof text, name));
        return;
    }
    FfxLogMaxUserData();
}

void BBTIAndFFX::MapBlocks() {
    const bbm::PartitionArrays boot = Parts(BOOT_PARTS);
    const bbm::PartitionMapSpec spec = {bbm::kTextPartitionNoRoom, 0, {kFile, __LINE__}, nullptr,
                                        "assert failed: endPart<m_lastDeviceBlock",
                                        m_lastDeviceBlock};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_blk_map_p.Clear(s);
        if (m_bad_blk_refused & (1u << s)) continue;
        bbm::BuildPartitionSkipMap(*this, s, boot, m_part_bad_cnt[s], m_blk_map_p, spec);
        // A data block its partition has no room for gets no block, never the fallback's.
        for (u32 n = 0; n < BOOT_PARTS; ++n)
            for (u32 k = m_part_start[n]; k - m_part_start[n] < m_part_len[n]; ++k)
                if (m_blk_map_p.Get(s, k) == BB_NO_BLOCK) m_blk_map_p.Set(s, k, bbm::MAP_NO_ROOM);
    }
}

void BBTIAndFFX::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused() || CopyTranslate(logical, phys) || logical >= m_fs_start_blk) {
        FfxBlockMap::BlockNumTranslate(logical, phys);
        return;
    }
    m_blk_map_p.Translate(*this, logical, phys, bbm::UNMAPPED_FALLBACK, {kFile, __LINE__},
                          bbm::CHECK_NO_SOCKET, m_fs_start_blk - 1);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_no_block & (1u << s)) phys[s] = BB_NO_BLOCK;
}

bool BBTIAndFFX::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same, so that none keeps an earlier scan's map.
    const bool framework = BadBlockMgr::BadBlocksReadNotify();
    MapBlocks();
    const bool map = BMPBufferGenerate();
    return framework || map;
}
