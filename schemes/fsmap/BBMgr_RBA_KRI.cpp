#include "BBMgr_RBA_KRI.h"

#include <cstdio>

#include "BBBlocks.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA_KRI.cpp";
const char* const kTextDeviceSize = "Device Size does not 32MB";
const char* const kTextUba = "UBA_num_blocks = %d, Max user data size = %d bytes";
const char* const kTextInReserve = "Bad block is in Replace area in socket %d \n";
const char* const kTextInBoot = "Bad block is in Boot Strap or Boot Loader area in socket %d \n";
const char* const kTextFixedBad = "Blocks in Fixed Area is bad on DUT%d";
const char* const kTextOverflow = "Too Many bad blocks before block %d on DUT%d";
const char* const kTextBadBlockError = "bad block error";

const u32 kBlocks = 2048;
const u32 kPages = 32;
const u32 kMainBytes = 512;
const u32 kSpareBytes = 16;
const u32 kMarkPage = 24;
const u32 kEntriesPerPage = 256;
const u8 kMarkSpare[4] = {0x00, 0x07, 0x0F, 0x0F};
const u32 kMarkSpareOffset = 8;

}  // namespace

BB_SCHEME_REGISTRY_ROW("RBA with BBT in LB", 0x4a, kFile, BBMgr_RBA_KRI::Construct)

BadBlockMgr* BBMgr_RBA_KRI::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_RBA_KRI>(params);
}

BBMgr_RBA_KRI::~BBMgr_RBA_KRI() {
    m_map_buf_p.Release();
    m_page_buf_p.Release();
}

u32 BBMgr_RBA_KRI::CheckArea(u32 b) const {
    if (b == m_fixed_block || (b >= m_boot_start && b < m_boot_start + m_boot_blocks) ||
        b == m_bbt_block)
        return 0;
    if (b >= m_replace_start && b < m_skip_start) return 2;
    if (b >= m_skip_start && b < m_usRBAStartNo) return 1;
    return 3;
}

void BBMgr_RBA_KRI::Initialize() {
    BadBlockMgr::Initialize();
    // The layout is that of one device: nothing is built or programmed on any other.
    if (m_dev_blocks != kBlocks || m_pages_per_block != kPages ||
        m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes != kMainBytes + kSpareBytes) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextDeviceSize);
        return;
    }
    m_usRBAStartNo = m_rba_start;
    m_usRBABlkAmount = m_rba_blocks;
    m_map_size = 2 * m_dev_blocks;
    if (!bbm::AllocateFsMapBuffers({{&m_map_buf_p, m_map_size}, {&m_page_buf_p, m_page_sz_bytes}},
                                   m_refusal, m_flashapi_p, {kFile, __LINE__}))
        return;
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    if (m_image_blocks > m_dev_blocks) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
        return;
    }
    bbm::EventLogf(m_flashapi_p, kTextUba, static_cast<int>(m_usRBAStartNo),
                   static_cast<int>(m_page_sz_bytes * m_usRBAStartNo * m_pages_per_block));
}

bool BBMgr_RBA_KRI::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (!refused) {
        bbm::SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
            if (list.Listed() > m_usRBABlkAmount) {
                fail.Failf(s, bbm::kTextTooManyBadInSocket, static_cast<int>(list.Listed()),
                           static_cast<int>(bbm::SktNum(s)));
                continue;
            }
            for (u32 j = 0; j < list.Listed(); ++j) {
                const u32 b = list.At(j);
                if (b >= m_usRBAStartNo && b < m_bbt_block)
                    fail.FailSkt(s, kTextInReserve);
                else if (CheckArea(b) == 0)
                    fail.FailSkt(s, kTextInBoot);
            }
        }
        refused = fail.AnyRefused();
    }
    // The table blocks in; the padding, the reserve and the blocks between the image's end and
    // the table block out (they hold nothing of the image).
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.Set(BLOCK_SELECT_PROG, m_fixed_block, true);
    edit.Set(BLOCK_SELECT_PROG, m_bbt_block, true);
    edit.SetRange(BLOCK_SELECT_PROG, 1, 3, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_boot_start + m_boot_blocks,
                  m_replace_start - (m_boot_start + m_boot_blocks), false);
    edit.SetRange(BLOCK_SELECT_PROG, m_usRBAStartNo, m_usRBABlkAmount, false);
    const u32 past = m_image_blocks > 1 ? m_image_blocks : 1;
    if (past < m_usRBAStartNo) edit.SetRange(BLOCK_SELECT_PROG, past, m_usRBAStartNo - past, false);
    edit.Commit();
    if (refused) return true;
    return BMPBufferGenerate();
}

bool BBMgr_RBA_KRI::BMPBufferGenerate() {
    const u32 n_dev = m_dev_blocks;
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter bbt = m_map_buf_p.Writer(static_cast<u32>(s));
        bbt.Fill(0, m_map_size, 0xFF);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        if (list.IsListed(m_bbt_block)) fail.FailDut(s, bbm::kTextFsMapBlockBad, 0);
        // Replacements from the reserve's top down, past the reserve's own bad blocks (a socket
        // with one is failed already), never below the reserve.
        bbm::ReserveArea reserve(list, m_usRBAStartNo, m_bbt_block);
        bool short_reported = list.Listed() > m_usRBABlkAmount;  // failed already
        for (u32 b = 0; b < n_dev; ++b) {
            u32 entry = b;
            u32 j = 0;
            if (list.Find(b, &j)) {
                const u32 area = CheckArea(b);
                if (area == 2) {
                    BAD_BLK_ENTRY& e = m_bad_blk_list_p[s][j];
                    if (!reserve.TakeDown(&e.replacement) && !short_reported) {
                        fail.Failf(s, bbm::kTextFsMapReserveShort, static_cast<int>(list.Listed()),
                                   static_cast<int>(bbm::DutNum(s)));
                        short_reported = true;
                    }
                    entry = e.replacement;
                } else if (area == 0) {
                    fail.FailDut(s, kTextFixedBad, 0);
                }
            }
            if (CheckArea(b) == 1 && !list.Skip(b, m_skip_start, m_usRBAStartNo, &entry)) {
                entry = 0xFFFF;
                if (m_flashapi_p->BlockSelectGet(BLOCK_SELECT_PROG, b)) {
                    char text[96];
                    std::snprintf(text, sizeof text, kTextOverflow, static_cast<int>(b),
                                  static_cast<int>(bbm::DutNum(s)));
                    fail.Fail(s, text, 0, 0);
                }
            }
            bbt.PutLE16(2 * b, static_cast<u16>(entry < n_dev ? entry : 0xFFFF));
        }
    }
    return fail.AnyRefused();
}

void BBMgr_RBA_KRI::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    if (m_refusal.Refused()) return;
    if (logical == m_bbt_block) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = m_bbt_block;
        return;
    }
    if (logical >= m_usRBAStartNo) {
        bbm::EventLogf(m_flashapi_p, bbm::kTextPaddingTranslated, static_cast<int>(logical));
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, kTextBadBlockError);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8* bbt = m_map_buf_p.Buffer(static_cast<u32>(s));
        const u32 b = bbt ? bbm::LoadLE16(bbt + 2 * logical) : 0xFFFF;
        phys[s] = b < m_dev_blocks ? b : BB_NO_BLOCK;
    }
}

u32 BBMgr_RBA_KRI::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

u32 BBMgr_RBA_KRI::NumBlocksReadGet() {
    return m_refusal.Refused() ? 0 : m_dev_blocks - m_usRBABlkAmount - 1;
}

bool BBMgr_RBA_KRI::GeneratedPage(u32 block, u32 page) const {
    return (block == m_fixed_block && page == kMarkPage) ||
           (block == m_bbt_block && kEntriesPerPage * page < m_dev_blocks);
}

int BBMgr_RBA_KRI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    if (m_refusal.Refused() || block >= m_dev_blocks || page >= m_pages_per_block)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bool generated = GeneratedPage(block, page);
    if (!generated && block < m_image_blocks)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bufs[s] = nullptr;
        if (!generated) continue;  // past the image: left out
        bbm::ByteWriter w = m_page_buf_p.Writer(static_cast<u32>(s));
        w.Fill(0, m_page_sz_bytes, 0xFF);
        if (block == m_fixed_block) {
            w.Copy(kMainBytes + kMarkSpareOffset, kMarkSpare, sizeof kMarkSpare);
        } else {
            const u8* bbt = m_map_buf_p.Buffer(static_cast<u32>(s));
            if (bbt) w.Copy(0, bbt + 2 * kEntriesPerPage * page, 2 * kEntriesPerPage);
        }
        bufs[s] = w.data();
    }
    return 0;
}
