#include "BBMgr_4_Blk_Skip.h"

#include <cstdio>

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_4_Blk_Skip.cpp";
const char* const kTextListFull = "To many bad blocks on Skt%d, need:%d blocks";
const char* const kTextPrimaryBad = "There are too many bad blocks in Primary Partition Area\n";
}  // namespace

const char* BBMgr_4_Blk_Skip::m_Table_Magic = "4_Blk_Skip: Table Magic";
const char* BBMgr_4_Blk_Skip::m_Logical_Block = "4_Blk_Skip: Partition Table Size (in blocks)";

BB_SCHEME_REGISTRY_ROW("Logical Block Bad Block Management", 0x12, kFile,
                       BBMgr_4_Blk_Skip::Construct)

BadBlockMgr* BBMgr_4_Blk_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_4_Blk_Skip>(params);
}

BBMgr_4_Blk_Skip::~BBMgr_4_Blk_Skip() { plat::DebugPrintf("BBMgr_4_Blk_Skip: dtor\n"); }

// ------------------------------------------------------------------ settings

void BBMgr_4_Blk_Skip::Initialize() {
    CheckMagic();

    u32 t = 0;
    if (!m_flashapi_p->ParamValueGet(m_Logical_Block, &t) || t == 0 || t > GROUP_ENTRIES) {
        char text[96];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, m_Logical_Block));
    } else {
        m_table_blocks = t;
    }
    m_primary_blocks = PRIMARY_BLOCKS;

    m_flashapi_p->ParamValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
    m_flashapi_p->ParamValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
    if (m_needed_good_blk_start > m_dev_blocks ||
        m_needed_good_blk_size > m_dev_blocks - m_needed_good_blk_start)
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                   "NeededGoodBlock area exceeds device size.");

    m_spare_area_type = 1;
    m_flashapi_p->EventLogWrite("m_spare_area_type=used");
    plat::DebugPrintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A report adds at most four entries to a list of fewer than m_max_bad_blocks.
    const u32 limit = m_max_bad_blocks < m_dev_blocks ? m_max_bad_blocks : m_dev_blocks;
    if (!AllocateLists(limit + GROUP_ENTRIES - 1)) return;
    m_shift_end = 0;
    m_shift_mode = 0;
    m_xlat_block = BB_NO_BLOCK;
    m_xlat_shifted = false;
    m_initialized = 1;
}

void BBMgr_4_Blk_Skip::CheckMagic() {
    // The first four image bytes, in host memory that goes back before anything is raised.
    bool read = false;
    u32 image = 0;
    u8* buf = static_cast<u8*>(m_flashapi_p->MemAlloc(4));
    if (!buf) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    } else {
        u8* dest = buf;
        read = m_flashapi_p->ImageRead(0, &dest, 4) >= 4 && dest;
        if (read) image = bbm::LoadBE32(dest);
        m_flashapi_p->MemFree(buf);
    }
    u32 magic = 0;
    const bool have = SFValueGetPrivate(m_Table_Magic, &magic, __LINE__, kFile);
    // An image shorter than four bytes holds no magic number.
    if (buf && have && (!read || image != magic))
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, "Magic Number mismatch");
}

// ------------------------------------------------------------------ bad-block lists

int BBMgr_4_Blk_Skip::ReportBadBlock(u16 socketMask, u32 block) {
    if (!m_initialized) {
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, __LINE__}, bbm::kTextNotInitialized);
        return 0;
    }
    int result = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(socketMask & (1u << s))) continue;
        ++m_bad_blk_found[s];
        if (m_refusal.Refused()) continue;
        u32& n = m_bad_blk_listed[s];
        BAD_BLK_ENTRY* list = m_bad_blk_list_p[s];
        if (n >= m_max_bad_blocks) {
            char text[96];
            std::snprintf(text, sizeof text, kTextListFull, static_cast<int>(bbm::SktNum(s)),
                          static_cast<int>(n + 1));
            if (SocketFail(s, text)) result = 1;
            continue;
        }
        // A block inside the socket's last group is listed already.
        if (n > 0 && list[n - 1].block >= block) continue;
        const u32 group = block - block % m_table_blocks;
        for (u32 k = 0; k < GROUP_ENTRIES; ++k) {
            const std::uint64_t entry = static_cast<std::uint64_t>(group) + k;
            if (entry >= m_dev_blocks || n >= m_bad_blk_capacity) break;
            // Groups overlap when T is below four: an entry is listed once.
            if (n > 0 && entry <= list[n - 1].block) continue;
            list[n].block = static_cast<u32>(entry);
            list[n].replacement = 0;
            ++n;
        }
    }
    return result;
}

void BBMgr_4_Blk_Skip::MapBlocks() {
    m_primary_bad_any = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_primary_ok[s] = 1;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 bad = m_primary_blocks ? list.CountIn(0, m_primary_blocks - 1) : 0;
        if (bad + 1 >= m_primary_blocks) {
            m_primary_ok[s] = 0;
            m_primary_bad_any = 1;
        }
    }
}

bool BBMgr_4_Blk_Skip::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    MapBlocks();
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (!m_primary_ok[s]) m_flashapi_p->EventLogWrite(kTextPrimaryBad);
    return false;
}

// ------------------------------------------------------------------ translation and pages

bool BBMgr_4_Blk_Skip::Shifted(u32 logical) const {
    return m_shift_mode == 1 && logical >= m_table_blocks && logical < m_shift_end;
}

void BBMgr_4_Blk_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    const bool shifted = Shifted(logical);
    m_xlat_block = logical;
    m_xlat_shifted = shifted;
    const u32 target = shifted ? logical + (m_primary_blocks - m_table_blocks) : logical;
    bbm::SkipAllSockets(*this, target, phys, bbm::CHECK_ALL_SOCKETS, {kFile, __LINE__});
}

bool BBMgr_4_Blk_Skip::ImageBlockOf(u32 block, bool primaryOk, u32 windowBlocks, u32* image) const {
    const u32 gap = m_primary_blocks - m_table_blocks;
    const bool shifted = block == m_xlat_block ? m_xlat_shifted : Shifted(block);
    // Not shifted itself, the block lands where the shifted block - gap landed: its image
    // block is there already, and a second program of those pages would spoil it.
    if (!shifted && block >= m_primary_blocks && Shifted(block - gap)) return false;
    if (primaryOk) {
        *image = shifted ? block + gap : block;
        return true;
    }
    // The data without the partition table, as long as the window holds it.
    if (m_shift_mode == 1 && windowBlocks > m_primary_blocks &&
        block < windowBlocks - m_primary_blocks) {
        *image = block + m_primary_blocks;
        return true;
    }
    // Past that the socket has nothing left for a shifted block.
    if (shifted) return false;
    *image = block;
    return true;
}

int BBMgr_4_Blk_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                  ImagePageInfo& info) {
    const u32 gap = m_primary_blocks - m_table_blocks;
    m_shift_end = info.num_blocks > gap ? info.num_blocks - gap : 0;
    m_shift_mode = info.shift_mode;
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;

    if (!m_primary_bad_any || m_shift_mode > 1) {
        u32 image = 0;
        if (!ImageBlockOf(block, true, info.num_blocks, &image)) return 0;
        u8* p = ImagePagePtr(image, page, info);
        if (!p) return 1;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
        return 0;
    }

    // One buffer per socket: the page of each kind of socket, asked for once.
    mode = DATA_MODE_SET;
    int result = 0;
    for (int kind = 0; kind < 2; ++kind) {
        const bool ok = kind == 0;
        bool wanted = false;
        for (int s = 0; s < BB_SOCKETS; ++s) wanted = wanted || (m_primary_ok[s] != 0) == ok;
        u32 image = 0;
        if (!wanted || !ImageBlockOf(block, ok, info.num_blocks, &image)) continue;
        u8* p = ImagePagePtr(image, page, info);
        if (!p) result = 1;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if ((m_primary_ok[s] != 0) == ok) bufs[s] = p;
    }
    return result;
}

void BBMgr_4_Blk_Skip::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = nullptr;
    u16 dut = 1;
    LM_Phapi::ActiveReadDUTGet(&dut);
    const int s = dut >= 1 && dut <= 4 ? dut - 1 : 0;
    const bool perSocket = m_primary_bad_any && m_shift_mode <= 1;
    u32 image = 0;
    if (ImageBlockOf(block, !perSocket || m_primary_ok[s], info.num_blocks, &image))
        dst = ImagePagePtr(image, page, info);
}

u32 BBMgr_4_Blk_Skip::ImageBlockCarried(u32 logical) {
    u32 image = logical;
    const u32 window = m_shift_end + (m_primary_blocks - m_table_blocks);
    return ImageBlockOf(logical, true, window, &image) ? image : logical;
}
