#include "BBMgr_Skip_BBM.h"

#include "BBBlocks.h"
#include "BadBlockTablePage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBM.cpp";
const char* const kTextNoTable = "Allocation of invlid block table Failed.";
const u32 kAreaEnd[BBMgr_Skip_BBM::AREAS] = {16, 144, 8168, BBMgr_Skip_BBM::TABLE_BLOCK};
const char* const kTextAreaOverflow[BBMgr_Skip_BBM::AREAS] = {
    "Device Block in block map exceeds device APP start.",
    "Device Block in block map exceeds device Data start.",
    "Device Block in block map exceeds device Loader start.",
    "Device Block in block map exceeds device Invalid start."};

const u32 kTrailerAt = 128;
}  // namespace

const bbm::TableSkipFormat kSkipBBM = {kFile, 0};

BB_SCHEME_REGISTRY_ROW("Skip BBM", 0x18, kFile, BBMgr_Skip_BBM::Construct)

BadBlockMgr* BBMgr_Skip_BBM::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_BBM>(params);
}

BBMgr_Skip_BBM::~BBMgr_Skip_BBM() { plat::DebugPrintf("BBMgr_Skip_BBM: dtor\n"); }

void BBMgr_Skip_BBM::Initialize() {
    for (u32 a = 0; a < AREAS; ++a) m_area_end[a] = kAreaEnd[a];
    BadBlockMgr::Initialize();
    // The areas and the table block lie below block 8195: a smaller device cannot hold them.
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Area layout", TABLE_BLOCK + 1,
                                  m_dev_blocks, {kFile, __LINE__}))
        return;
    if (!TakeBuffers(m_table_page, m_page_sz_bytes, __LINE__, kTextNoTable)) return;
    if (!TakeMaps(m_block_map, m_dev_blocks, __LINE__)) return;
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    if (m_image_blocks > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
}

void BBMgr_Skip_BBM::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, 0});
}

bool BBMgr_Skip_BBM::BadBlocksReadNotify() {
    return ChecksThenBuild([this] {
        bbm::SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (m_bad_blk_listed[s] > m_max_bad_blocks)
                bbm::FailTooManyBad(fail, s, m_bad_blk_listed[s]);
        // The walk may reach logical blocks past the table block, which no socket places.
        bbm::FailImageBeyondLayout(*this, TABLE_BLOCK + 1, NumBlocksProgGet(), fail);
        m_no_map = static_cast<u8>(m_bad_blk_refused | fail.RefusedMask());
        const bool refused = MapBlocks();
        return fail.AnyRefused() || refused;
    });
}

bool BBMgr_Skip_BBM::MapBlocks() {
    // The table stays in the main area: past it lie the spare bytes with the block's mark.
    const bbm::ListPageFormat f = bbm::BadBlockTablePage(kTrailerAt, m_mainarea_sz_bytes);

    bbm::SocketFailures fail(m_flashapi_p);
    bool overflowed[AREAS] = {};
    m_table_ready = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_block_map.Clear(s);
        u32* map = m_block_map[s];
        if (!map || (m_no_map & (1u << s))) continue;
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        bool failed = false;
        // Each area from its own first block; a logical block pushed past the area's end gets
        // no block (never one of the next area).
        u32 first = 0;
        for (u32 a = 0; a < AREAS; ++a) {
            bbm::PartitionSkipWalk(walk, first, m_area_end[a] - 1, 0, map, m_block_map.Entries());
            if (map[m_area_end[a] - 1] == BB_NO_BLOCK) overflowed[a] = failed = true;
            first = m_area_end[a];
        }
        u32 table = BB_NO_BLOCK;
        if (walk.Forward(TABLE_BLOCK, 0, m_dev_blocks, &table))
            map[TABLE_BLOCK] = table;
        else
            failed = true;
        bbm::ByteWriter w = m_table_page.Writer(static_cast<u32>(s));
        if (bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s)))
            m_table_ready = static_cast<u8>(m_table_ready | (1u << s));
        else
            failed = true;
        if (failed) bbm::FailTooManyBad(fail, s, walk.Listed());
    }
    // Nothing lands on a socket whose failure the host refused.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(fail.RefusedMask() & (1u << s))) continue;
        m_block_map.Clear(s);
        m_table_ready = static_cast<u8>(m_table_ready & ~(1u << s));
    }
    // The errors after every socket has been handled: a host that ends the operation in
    // ErrorRaise has seen every failure.
    for (u32 a = 0; a < AREAS; ++a)
        if (overflowed[a]) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextAreaOverflow[a]);
    return fail.AnyRefused();
}

int BBMgr_Skip_BBM::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (block >= NumBlocksProgGet()) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return 1;
    }
    u8* a = ImagePagePtr(block, page, info);
    if (!a) return 1;
    if (block == TABLE_BLOCK && page == 0) {
        mode = DATA_MODE_SET;
        for (int s = 0; s < BB_SOCKETS; ++s)
            bufs[s] = (m_table_ready & (1u << s)) ? m_table_page.Buffer(static_cast<u32>(s))
                                                  : nullptr;
        return 0;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = a;
    return 0;
}
