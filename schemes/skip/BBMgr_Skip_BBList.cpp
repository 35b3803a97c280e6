#include "BBMgr_Skip_BBList.h"

#include <cstdint>

#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBList.cpp";
const char* const kTextTooMany = "Too many Bad Block Number locations needed!!";
const char* const kTextNoListPage = "Allocation of Bad Block Number page Failed.";
const char* const kTextNoHeaderPage = "Allocation of Bad struct page Failed.";
// Byte of page 0 holding the count.
const u32 kCountByte = 41;
}  // namespace

const bbm::TableSkipFormat kSkipBBL = {kFile, 409};

BB_SCHEME_REGISTRY_ROW("Skip with BB list", 0x65, kFile, BBMgr_Skip_BBL::Construct)

BBMgr_Skip_BBL::BBMgr_Skip_BBL(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                               u32 max_bad_blocks, u32 page_size, u32 spare_size,
                               FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                               u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                               u32 max_avail_bytes, u32 bb_mark_offset)
    : TableSkip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_Skip_BBL: ctor\n");
}

BadBlockMgr* BBMgr_Skip_BBL::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_BBL>(params);
}

BBMgr_Skip_BBL::~BBMgr_Skip_BBL() { plat::DebugPrintf("BBMgr_Skip_BBL: dtor\n"); }

void BBMgr_Skip_BBL::Initialize() {
    BadBlockMgr::Initialize();
    if (static_cast<std::uint64_t>(m_max_bad_blocks) * 2 > m_page_size) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, 174}, kTextTooMany);
        return;
    }
    if (!NeedsPage(1, __LINE__)) return;
    TakeBuffers(m_list, m_page_sz_bytes, 184, kTextNoListPage);
}

void BBMgr_Skip_BBL::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Skip_BBL::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    SkipFrom(logical, phys, start);
}

int BBMgr_Skip_BBL::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    // Once refused (page 0 got no memory in the middle of a job), nothing more is delivered.
    if (m_refusal.Refused()) return 1;
    // The page must lie in the image and in the window (offsets wide: no wrap).
    const std::uint64_t o =
        (static_cast<std::uint64_t>(block) * m_pages_per_block + page) * m_page_sz_bytes;
    const std::uint64_t image =
        static_cast<std::uint64_t>(m_image_blocks) * m_pages_per_block * m_page_sz_bytes;
    if (o >= image || block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, 224}, nullptr);
        return 1;
    }
    const bool inWindow = info.data_p && info.data_last_p && info.data_last_p >= info.data_p &&
                          o >= info.data_offset &&
                          o - info.data_offset + m_page_sz_bytes - 1 <=
                              static_cast<std::uint64_t>(info.data_last_p - info.data_p);
    if (!inWindow) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, 233}, nullptr);
        return 1;
    }
    u8* a = info.data_p + (o - info.data_offset);

    if (block == 0 && page == 0) {
        // The image page is copied at every request, so that a changed image is never
        // programmed from an old copy; only the count differs from it.
        if (!m_header.Ready() && !m_header.Allocate(m_flashapi_p, m_page_sz_bytes, BB_SOCKETS)) {
            // No socket may pass without its page 0: they fail now, before the error (which a
            // host may end the operation with).
            m_refusal.Refuse(kTextNoHeaderPage);
            m_refusal.FailSockets(m_flashapi_p);
            bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, 249}, kTextNoHeaderPage);
            return 1;
        }
        bbm::ListPageFormat f;
        f.count = {kCountByte, 1, bbm::ORDER_LE};
        for (int s = 0; s < BB_SOCKETS; ++s) {
            bbm::ByteWriter w = m_header.Writer(static_cast<u32>(s));
            if (w.Copy(0, a, m_page_sz_bytes) &&
                bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s)))
                bufs[s] = w.data();
        }
        mode = DATA_MODE_SET;
        return 0;
    }
    if (block == 0 && page == 1) {
        bbm::ListPageFormat f;
        f.fill_page = true;
        f.entry = {0, 2, bbm::ORDER_BE};
        f.room = m_mainarea_sz_bytes;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            bbm::ByteWriter w = m_list.Writer(static_cast<u32>(s));
            if (bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s))) bufs[s] = w.data();
        }
        mode = DATA_MODE_SET;
        return m_list.Ready() ? 0 : 1;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = a;
    return 0;
}
