#include "BBMgr_Npartition_Skip.h"

#include <cstdio>

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "ZoneTable.h"

namespace {
const char* const kFile = "..\\BBMgr_Npartition_Skip.cpp";
const char* const kTextPaddingCalled = "bad block %d in padding sector is called%d";
const u32 kBounds[BBMgr_Npartition_Skip::PARTITIONS] = {
    0, 16, 64, 112, 160, 1696, BBMgr_Npartition_Skip::LAST_START};
// Logical block L carries image block L + 1.
const u32 kImageShift = 1;
}  // namespace

BB_SCHEME_REGISTRY_ROW("N partition skip", 0x1e, kFile, BBMgr_Npartition_Skip::Construct)

BBMgr_Npartition_Skip::BBMgr_Npartition_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                             u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                             FlashProgAPI* flashapi_p, u8 data_width,
                                             u32 die_avail_start, u32 die_image_start,
                                             u32 die_avail_end, u32 die_image_end,
                                             u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    for (u32 n = 0; n < PARTITIONS; ++n) m_part_bound[n] = kBounds[n];
    // Without memory the maps are asked for again in Initialize, which refuses the scheme.
    m_block_map.Allocate(flashapi_p, dev_blocks);
}

BadBlockMgr* BBMgr_Npartition_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Npartition_Skip>(params);
}

void BBMgr_Npartition_Skip::Initialize() {
    BadBlockMgr::Initialize();
    // The last partition needs its first block below N - 1.
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Partition layout", LAST_START + 2,
                                  m_dev_blocks, {kFile, __LINE__}))
        return;
    if (!m_block_map.Allocate(m_flashapi_p, m_dev_blocks))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
}

u32 BBMgr_Npartition_Skip::NumBlocksProgGet() {
    return m_refusal.Refused() || m_dev_blocks == 0 ? 0 : m_dev_blocks - 1;
}

u32 BBMgr_Npartition_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_Npartition_Skip::PartitionLast(u32 n) const {
    return n + 1 < PARTITIONS ? m_part_bound[n + 1] - 1 : m_dev_blocks - 2;
}

// ------------------------------------------------------------------ maps

bool BBMgr_Npartition_Skip::BadBlocksReadNotify() {
    return bbm::NotifyThenMap(
        *this, m_refusal, m_block_map,
        [this] {
            bbm::SocketFailures fail(m_flashapi_p);
            for (int s = 0; s < BB_SOCKETS; ++s) {
                bbm::FailMapTableBlock(*this, s, fail);
                const u32 listed = m_bad_blk_listed[s];
                if (listed > m_max_bad_blocks) bbm::FailTooManyBad(fail, s, listed);
            }
            return fail.AnyRefused();
        },
        [this] { return MapBlocks(); });
}

bool BBMgr_Npartition_Skip::MapBlocks() {
    m_block_map.ClearAll();
    const u32 entries = m_block_map.Entries();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32* map = m_block_map[s];
        if (!map) continue;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 n = 0; n < PARTITIONS; ++n) {
            const u32 first = m_part_bound[n];
            const u32 last = PartitionLast(n);
            if (!bbm::PartitionSkipWalk(list, first, last, 0, map, entries)) continue;
            // A block pushed past the partition's end has no block on this socket.
            for (u32 k = first; k <= last; ++k)
                if (map[k] == BB_NO_BLOCK) map[k] = bbm::MAP_NO_ROOM;
        }
    }

    // The blocks left without a block are the top of their partition; a socket loses image
    // data when one of them is selected and its image block holds any.
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 blockBytes = m_page_sz_bytes * m_pages_per_block;
    u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    for (u32 n = 0; n < PARTITIONS && active; ++n) {
        const u32 first = m_part_bound[n];
        const u32 end = PartitionLast(n) + 1;
        u32 placed[BB_SOCKETS];
        for (int s = 0; s < BB_SOCKETS; ++s)
            placed[s] = m_block_map.Placed(s, first, end, m_dev_blocks);
        const u8 lost = bbm::SocketsLosingImage(m_flashapi_p, first, end, placed, active,
                                                blockBytes, nullptr, kImageShift);
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (lost & (1u << s)) bbm::FailTooManyBad(fail, s, m_bad_blk_listed[s]);
        active = static_cast<u8>(active & ~lost);
    }
    bbm::BlockSelectEdit(m_flashapi_p).Commit();
    return fail.AnyRefused();
}

// ------------------------------------------------------------------ translation and pages

void BBMgr_Npartition_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_block_map.Get(s, logical) != BB_NO_BLOCK) continue;
        char line[96];
        std::snprintf(line, sizeof line, kTextPaddingCalled, static_cast<int>(bbm::DutNum(s)),
                      static_cast<int>(logical));
        m_flashapi_p->EventLogWrite(line);
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextUnusedTranslated);
    }
}

u8* BBMgr_Npartition_Skip::ImagePage(u32 block, u32 page, const ImagePageInfo& info) {
    // The last block number carries no image block.
    if (block > 0xFFFFFFFFu - kImageShift) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return nullptr;
    }
    return ImagePagePtr(block + kImageShift, page, info);
}

int BBMgr_Npartition_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                       ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    u8* p = ImagePage(block, page, info);
    if (!p) return 1;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
    return 0;
}

void BBMgr_Npartition_Skip::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = ImagePage(block, page, info);
}

u32 BBMgr_Npartition_Skip::ImageBlockCarried(u32 logical) {
    return logical > 0xFFFFFFFFu - kImageShift ? logical : logical + kImageShift;
}
