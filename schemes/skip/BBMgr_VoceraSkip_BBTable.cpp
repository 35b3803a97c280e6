#include "BBMgr_VoceraSkip_BBTable.h"

#include "ListPage.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_VoceraSkip_BBTable.cpp";
const char* const kTextTooMany = "Found too many bad blocks, on skt %d, max allowed is %d \n";
const u32 kTablePage = 63;
// The list: 16 entries of 2 bytes in the last 32 bytes of the main area.
const u32 kEntries = 16;
const u32 kTableBytes = 32;
}  // namespace

const bbm::TableSkipFormat kVoceraSkip = {kFile, 244};

BB_SCHEME_REGISTRY_ROW("Vocera Skip with BB Table", 0x5a, kFile,
                       BBMgr_VoceraSkip_BBTable::Construct)

BadBlockMgr* BBMgr_VoceraSkip_BBTable::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_VoceraSkip_BBTable>(params);
}

BBMgr_VoceraSkip_BBTable::~BBMgr_VoceraSkip_BBTable() {
    plat::DebugPrintf("BBMgr_VoceraSkip_BBTable: dtor\n");
}

void BBMgr_VoceraSkip_BBTable::Initialize() {
    BadBlockMgr::Initialize();
    // A missing setting keeps the value.
    m_flashapi_p->ParamValueGet(m_setting_name, &m_BBAllowed);
    // More than the device's blocks would wrap the count of blocks programmed.
    if (m_BBAllowed > m_dev_blocks) {
        char text[96];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, m_setting_name));
        return;
    }
    if (!NeedsPage(kTablePage, __LINE__)) return;
    TakeBuffers(m_page, m_page_sz_bytes + 2, __LINE__);
}

void BBMgr_VoceraSkip_BBTable::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_VoceraSkip_BBTable::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    SkipFrom(logical, phys, start);
}

u32 BBMgr_VoceraSkip_BBTable::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    const u32 n = m_dev_blocks - m_BBAllowed;
    return m_image_blocks < n ? m_image_blocks : n;
}

bool BBMgr_VoceraSkip_BBTable::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_bad_blk_listed[s] <= m_BBAllowed) continue;
        m_bad_blk_listed[s] = m_BBAllowed;
        fail.Failf(s, kTextTooMany, static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                   static_cast<int>(m_BBAllowed));
    }
    return fail.AnyRefused();
}

// The image page is taken through the framework's delivery, so that a page outside the image
// or its window raises error 40 and nothing is read; each socket's copy then gets its list.
int BBMgr_VoceraSkip_BBTable::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                          ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0 || block != 0 || page != kTablePage) return r;
    const u8* image = bufs[0];
    bbm::ListPageFormat f;
    f.entry = {m_mainarea_sz_bytes - kTableBytes, 2, bbm::ORDER_BE};
    f.cap = kEntries;
    f.slots = true;
    f.unused = 0xFFFF;
    f.room = m_mainarea_sz_bytes;
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter w(m_page.Buffer(static_cast<u32>(s)), m_page_sz_bytes);
        const bool built = w.Copy(0, image, m_page_sz_bytes) &&
                           bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s));
        bufs[s] = built ? w.data() : nullptr;
    }
    return m_page.Ready() ? 0 : 1;
}
