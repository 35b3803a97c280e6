#include "BBMgr_WINCE_BMT.h"

#include <cstdint>

#include "BBBlocks.h"
#include "EccGen.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_WINCE_BMT.cpp";
const char* const kTextUba = "UBA_num_blocks = %d, Max user data size = %d bytes";
const char* const kTextBlock0Bad = "blocks for map table or OS are bad on DUT%d";
const char* const kTextImageTooLong = "Image blks exceed blocks below the reserve";

const u32 kReserve = 127;
const u32 kPages = 64;
const u32 kMainBytes = 2048;
const u32 kSpareBytes = 64;
const u32 kTablePage = 63;

}  // namespace

BB_SCHEME_REGISTRY_ROW("WinCE of Calcifer", 0x4e, kFile, BBMgr_WINCE_BMT::Construct)

BadBlockMgr* BBMgr_WINCE_BMT::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_WINCE_BMT>(params);
}

BBMgr_WINCE_BMT::~BBMgr_WINCE_BMT() {
    plat::DebugPrintf("BBMgr_WINCE_BMT: dtor\n");
    m_map_buf_p.Release();
    m_page_buf_p.Release();
    m_SpecialBBmark.Release();
}

void BBMgr_WINCE_BMT::EccFor2048Byte(const u8* main, u8* spare40) {
    for (u32 k = 0; k < kMainBytes / bbm::NR_ECC_SECTOR_BYTES; ++k)
        ECC_Monahans_6BYTE(main + bbm::NR_ECC_SECTOR_BYTES * k, spare40 + bbm::NR_ECC_BYTES * k, 1);
}

void BBMgr_WINCE_BMT::Initialize() {
    plat::DebugPrintf("Initialize \n");
    m_built = 0;
    m_usRBABlkAmount = kReserve;
    BadBlockMgr::Initialize();
    m_usRBAStartNo = m_dev_blocks > kReserve ? m_dev_blocks - kReserve : 0;
    // The table page and its ECC need 64 pages of 2048 + 64 bytes, and block 0 below the reserve.
    if (m_pages_per_block != kPages || m_mainarea_sz_bytes != kMainBytes ||
        m_page_sz_bytes != kMainBytes + kSpareBytes) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__},
                              bbm::kTextLargePageOnly);
        return;
    }
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "WinCE BMT", kReserve + 1, m_dev_blocks,
                                  {kFile, __LINE__}))
        return;
    m_map_size = m_page_size * m_dev_word_size;
    if (!bbm::AllocateFsMapBuffers({{&m_map_buf_p, m_map_size}, {&m_page_buf_p, m_page_sz_bytes}},
                                   m_refusal, m_flashapi_p, {kFile, __LINE__}))
        return;
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    if (m_image_blocks > m_dev_blocks) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
        return;
    }
    const u32 user = m_usRBAStartNo - 1;
    bbm::EventLogf(m_flashapi_p, kTextUba, static_cast<int>(user),
                   static_cast<int>(m_page_sz_bytes * user * m_pages_per_block));
    // The image may not reach into the reserve: programming it short would lose its end. The
    // image's own length counts: m_image_blocks is the host's image area (the whole device on
    // every programmer), which always reaches into the reserve.
    const std::uint64_t below =
        static_cast<std::uint64_t>(m_page_sz_bytes) * m_pages_per_block * m_usRBAStartNo;
    if (bbm::HostImageSize(m_flashapi_p) > below) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_IMAGE_SIZE, {kFile, __LINE__}, kTextImageTooLong);
        return;
    }
    bbm::InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, bbm::kPartitionMarkRecord,
                             m_dev_word_size, {kFile, __LINE__});
    if (m_refusal.Refused()) return;
    m_rows = bbm::NrServeRows(bbm::NR_MAIN_AREA, kTablePage);
}

bool BBMgr_WINCE_BMT::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    m_built = 0;
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    bbm::SocketFailures fail(m_flashapi_p);
    if (!refused) {
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u32 n = bbm::GoodBlockWalk::Of(*this, s).Listed();
            if (n > kReserve)
                fail.Failf(s, bbm::kTextTooManyBadInSocket, static_cast<int>(n),
                           static_cast<int>(bbm::SktNum(s)));
        }
        refused = fail.AnyRefused();
    }
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.Set(BLOCK_SELECT_PROG, 0, true);
    edit.SetRange(BLOCK_SELECT_PROG, m_usRBAStartNo, m_usRBABlkAmount, false);
    edit.Commit();
    if (refused) return true;
    return BMPBufferGenerate();
}

bool BBMgr_WINCE_BMT::BMPBufferGenerate() {
    const u32 n_dev = m_dev_blocks;
    const u32 start = m_usRBAStartNo;
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter table = m_map_buf_p.Writer(static_cast<u32>(s));
        table.Fill(0, m_map_size, 0xFF);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        if (n > m_max_bad_blocks) {
            fail.Failf(s, bbm::kTextFsMapReserveShort, static_cast<int>(n),
                       static_cast<int>(bbm::DutNum(s)));
            continue;
        }
        bool ok = n <= kReserve;  // more than the reserve: failed in the notification
        if (list.IsListed(0)) {
            fail.FailDut(s, kTextBlock0Bad, 0);
            ok = false;
        }
        // The blocks below the reserve, in list order, each get the highest good reserve block
        // still free; the reserve's own bad blocks are passed over. The loop is bounded by the
        // reserve's start, so every block the image uses gets its block or fails the socket.
        bbm::ReserveArea reserve(list, start, n_dev);
        u32 pairs = 0;
        table.PutLE16(0, 0x524E);
        table.PutLE16(2, static_cast<u16>(n));
        for (u32 e = 0; e < n && list.At(e) < start; ++e) {
            BAD_BLK_ENTRY& entry = m_bad_blk_list_p[s][e];
            if (!reserve.TakeDown(&entry.replacement)) {
                if (ok)
                    fail.Failf(s, bbm::kTextFsMapReserveShort, static_cast<int>(list.Listed()),
                               static_cast<int>(bbm::DutNum(s)));
                ok = false;
                break;
            }
            table.PutLE16(4 + 4 * pairs, static_cast<u16>(entry.block));
            table.PutLE16(6 + 4 * pairs, static_cast<u16>(entry.replacement));
            ++pairs;
        }
        if (ok) m_built = static_cast<u8>(m_built | (1u << s));
    }
    return fail.AnyRefused();
}

void BBMgr_WINCE_BMT::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        phys[s] = BB_NO_BLOCK;
        if (m_refusal.Refused()) continue;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        u32 b = logical;
        // A listed block of a socket without a table (failed) gets no block there.
        if (list.Replacement(logical, &b) && !(m_built & (1u << s))) b = BB_NO_BLOCK;
        phys[s] = b < m_dev_blocks ? b : BB_NO_BLOCK;
    }
}

u32 BBMgr_WINCE_BMT::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usRBAStartNo; }

u32 BBMgr_WINCE_BMT::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_WINCE_BMT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    const bbm::PageServeTable t = m_rows.Table();
    if (m_refusal.Refused() || block != 0 || !bbm::FindPageRow(t, 0, page, m_pages_per_block))
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_page_buf_p}, nullptr, m_built, &m_patch};
    return bbm::ServePage(*this, t, 0, block, page, src, mode, bufs, info, {kFile, __LINE__});
}

void BBMgr_WINCE_BMT::TablePatch::Patch(u32, u32, int s, bbm::ByteWriter& w) {
    const u8* table = m_.m_map_buf_p.Buffer(static_cast<u32>(s));
    if (!table || !w.Fits(0, kMainBytes + kSpareBytes)) return;
    w.Copy(0, table, kMainBytes);
    EccFor2048Byte(w.data(), w.data() + kMainBytes + bbm::NR_ECC_SPARE_OFFSET);
}
