#include "BBMgr_Skip_PalmOne.h"

#include "Crc.h"
#include "ListPage.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_PalmOne.cpp";
const char* const kTextEarly = "Too many early bad blocks on Skt%d";
// The socket's list does not fit its page (the text of the family's reserve that runs out).
const char* const kTextNoRoom = "Reserved block array too small, need:%d blocks on DUT%d \n";
const u32 kTablePage = 15;
// Bad blocks below kEarlyBlocks: the third one fails the device.
const u32 kEarlyBlocks = 4;
const u32 kEarlyAllowed = 2;
const u32 kEntryBytes = 4;

// A socket's stored list: entries of 4 bytes, least significant byte first.
class StoredList final : public bbm::ListEntries {
public:
    StoredList(const u8* list, u32 count) : list_(list), count_(list ? count : 0) {}
    u32 Count() const override { return count_; }
    u32 At(u32 i) const override { return bbm::LoadLE32(list_ + i * kEntryBytes); }

private:
    const u8* list_;
    u32 count_;
};
u32 PageCrc(const u8* data, u32 len) { return bbm::Crc32ShiftIn(data, len); }

// The page of a scheme as data: its tags most significant byte first, the count and the
// entries least significant byte first, the CRC-32 of the main area in the spare area.
class PageLayout {
public:
    explicit PageLayout(const BBMgr_Skip_PalmOne& m) {
        bbm::StoreBE32(head_, m.m_HeadTag);
        bbm::StoreBE32(tail_, m.m_TailTag);
        f.fill_page = true;
        f.header = head_;
        f.header_len = sizeof head_;
        f.count = {4, 4, bbm::ORDER_LE};
        f.entry = {8, static_cast<u8>(kEntryBytes), bbm::ORDER_LE};
        f.trailer = tail_;
        f.trailer_len = sizeof tail_;
        f.room = m.m_mainarea_sz_bytes;
        f.check_code = PageCrc;
        f.check_len = m.m_mainarea_sz_bytes;
        f.check = {m.m_mainarea_sz_bytes + (m.m_page_size == 2048 ? 1u : 0u), 4, bbm::ORDER_LE};
    }
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    bbm::ListPageFormat f;

private:
    u8 head_[4];
    u8 tail_[4];
};
}  // namespace

const bbm::TableSkipFormat kSkipPalmOne = {kFile, 342};

BB_SCHEME_REGISTRY_ROW("Skip PalmOne", 0x27, kFile, BBMgr_Skip_PalmOne::Construct)

BadBlockMgr* BBMgr_Skip_PalmOne::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_PalmOne>(params);
}

BBMgr_Skip_PalmOne::~BBMgr_Skip_PalmOne() { plat::DebugPrintf("BBMgr_Skip_PalmOne: dtor\n"); }

// The framework's lists first (a refused scheme fails the sockets through them).
void BBMgr_Skip_PalmOne::Initialize() {
    m_bb_mark_offset = m_page_size == 2048 ? 0 : 5;
    BadBlockMgr::Initialize();
    m_HeadTag = 0xCEFAADBAu;
    m_TailTag = 0xAFDEFECAu;
    for (u32& n : m_ListCount) n = 0;
    if (NeedsPage(kTablePage, __LINE__) && TakeBuffers(m_BBHigh, m_dev_blocks, __LINE__) &&
        TakeBuffers(m_BBLow, m_dev_blocks, __LINE__) &&
        TakeBuffers(m_BBList, 2 * m_dev_blocks, __LINE__) &&
        TakeBuffers(m_Page, m_page_sz_bytes, __LINE__)) {
        m_Page.FillAll(0xFF);
        m_BBList.FillAll(0xFF);
    }
}

bool BBMgr_Skip_PalmOne::BadBlocksReadNotify() {
    // The early-block reports leave the result as it is; a list without room does not.
    return ChecksThenBuild([this] { return MapBlocks(); });
}

bool BBMgr_Skip_PalmOne::MapBlocks() {
    bbm::SocketFailures early(m_flashapi_p);
    bbm::SocketFailures room(m_flashapi_p);
    const u32 capacity = m_BBList.Bytes() / kEntryBytes;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 i = static_cast<u32>(s);
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        u8* high = m_BBHigh.Buffer(i);
        u8* low = m_BBLow.Buffer(i);
        u8* list = m_BBList.Buffer(i);
        u32 earlyCount = 0;
        for (u32 j = 0; j < walk.Listed(); ++j) {
            const u32 b = walk.At(j);
            if (j < m_BBHigh.Bytes()) high[j] = static_cast<u8>(b >> 8);
            if (j < m_BBLow.Bytes()) low[j] = static_cast<u8>(b);
            if (j < capacity) bbm::StoreLE32(list + j * kEntryBytes, b);
            if (b >= kEarlyBlocks) continue;
            if (earlyCount >= kEarlyAllowed) early.Failf(s, kTextEarly, s);
            ++earlyCount;
        }
        m_ListCount[s] = walk.Listed();
        // The whole list must go into the page, its tail tag in the main area.
        const PageLayout page(*this);
        if (m_ListCount[s] > capacity ||
            !bbm::ListPageLayoutOf(m_page_sz_bytes, page.f, StoredList(list, m_ListCount[s])).fits)
            room.Failf(s, kTextNoRoom, static_cast<int>(m_ListCount[s]),
                       static_cast<int>(SocketNumChange(i + 1)));
    }
    return room.AnyRefused();
}

// A socket whose list does not fit (failed at power-up) gets no page 15.
int BBMgr_Skip_PalmOne::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    if (block != 0 || page != kTablePage)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const PageLayout layout(*this);
    const u32 capacity = m_BBList.Bytes() / kEntryBytes;
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 i = static_cast<u32>(s);
        bbm::ByteWriter w = m_Page.Writer(i);
        bufs[s] = m_ListCount[s] <= capacity &&
                          bbm::RenderListPage(w, layout.f,
                                              StoredList(m_BBList.Buffer(i), m_ListCount[s]))
                      ? w.data()
                      : nullptr;
    }
    return m_Page.Ready() ? 0 : 1;
}
