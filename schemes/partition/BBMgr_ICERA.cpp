#include "BBMgr_ICERA.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "LM_Phapi.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_ICERA.cpp";

enum : u16 {
    kLineHeaderBB = 311,
    kLineOverlap = 361,
    kLineFsStart = 376,
    kLineImage = 433,
    kLineRba = 442,
    kLineTable = 468,
    kLineBitmap = 300,
    kLineMemory = 400
};

const char* const kStartSettings[BBMgr_ICERA::FS_PARTS] = {
    nullptr, "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const kBlockSettings[BBMgr_ICERA::FS_PARTS] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// Where fragment f's code lies.
u32 EccAt(u32 main_bytes, u32 f) { return main_bytes + 8 + 16 * f; }

}  // namespace

BB_SCHEME_REGISTRY_ROW("BBM ICERA", 0x98, kFile, BBMgr_ICERA::Construct)

BadBlockMgr* BBMgr_ICERA::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_ICERA>(params);
}

BBMgr_ICERA::~BBMgr_ICERA() {
    plat::DebugPrintf("BBMgr_ICERA: dtor\n");
    m_HeaderPage_p.Release();
    m_TablePage_p.Release();
    m_WorkPage_p.Release();
    if (m_BadBlockInfo_p) m_flashapi_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

bool BBMgr_ICERA::Used(u32 i) {
    return i < FS_PARTS && m_dwFSPartStart[i] < NumBlocksProgGet() && m_dwFSPartBlocks[i] != 0;
}

int BBMgr_ICERA::FindFSPartition(int block) {
    if (block < 0) return -1;
    const u32 b = static_cast<u32>(block);
    for (u32 i = 0; i < FS_PARTS; ++i)
        if (Used(i) && b >= m_dwFSPartStart[i] && b - m_dwFSPartStart[i] < m_dwFSPartBlocks[i])
            return static_cast<int>(i);
    return -1;
}

u32 BBMgr_ICERA::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : bbm::SkipReserveCount(*this);
}

u32 BBMgr_ICERA::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ICERA::Initialize() {
    // 1.
    plat::DebugPrintf("BBMgr_ICERA::Initialize ()\n");
    plat::DebugPrintf("m_mainarea_sz_bytes = #%d, m_spare_sz_bytes = #%d, m_page_sz_bytes = #%d\n",
                      static_cast<int>(m_mainarea_sz_bytes), static_cast<int>(m_spare_sz_bytes),
                      static_cast<int>(m_page_sz_bytes));
    BadBlockMgr::Initialize();
    m_dwNumHeaderCpy = 4;
    m_dwMaxBBallowedWithinHeaderArea = 0;
    m_dwBootCodeBlocks = 1;
    m_dwBootCodeCopies = 4;
    m_dwImageFSStartBlock = 16;
    m_flashapi_p->ParamValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_flashapi_p->ParamValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_flashapi_p->ParamValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_flashapi_p->ParamValueGet("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    m_flashapi_p->ParamValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);
    // The bitmap page holds one bit per block in its main area.
    if (m_dev_blocks > 8ull * m_mainarea_sz_bytes) {
        char why[96];
        std::snprintf(why, sizeof why, "Bad-block bitmap of %u blocks does not fit %u main bytes",
                      static_cast<unsigned>(m_dev_blocks),
                      static_cast<unsigned>(m_mainarea_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineBitmap}, why);
        return;
    }
    // 2. (N = 0 counts as too many: no copy would be left.)
    if (static_cast<std::int64_t>(m_dwMaxBBallowedWithinHeaderArea) >=
        static_cast<std::int64_t>(m_dwNumHeaderCpy) - 1) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineHeaderBB},
                              "Too many BB allowed in header area!");
        return;
    }
    // 3.
    const u32 prog = NumBlocksProgGet();
    for (u32 i = 0; i < FS_PARTS; ++i) {
        u32 start = prog, v = 0;
        if (i == 0)
            start = m_dwImageFSStartBlock;
        else if (m_flashapi_p->ParamValueGet(kStartSettings[i], &v) && m_dwFSPartStart[i - 1] < v &&
                 v < prog)
            start = v;
        m_dwFSPartStart[i] = start;
        u32 blocks = start < prog ? prog - start : 0;
        if (m_flashapi_p->ParamValueGet(kBlockSettings[i], &v) && v != 0 && v < blocks) blocks = v;
        m_dwFSPartBlocks[i] = blocks;
    }
    // 4. Each used partition's room reaches to the next used partition's start.
    for (u32 i = 0; i < FS_PARTS; ++i) {
        m_dwFSPartMaxBB[i] = m_max_bad_blocks;
        if (!Used(i)) continue;
        for (u32 j = 0; j < FS_PARTS; ++j) {
            if (!(m_dwFSPartStart[j] < prog && m_dwFSPartStart[j] > m_dwFSPartStart[i])) continue;
            const std::int64_t room =
                static_cast<std::int64_t>(m_dwFSPartStart[j]) -
                (static_cast<std::int64_t>(m_dwFSPartStart[i]) + m_dwFSPartBlocks[i]);
            if (room < 0) {
                plat::DebugPrintf(
                    "ERROR, current FS partition[#%d], start blok = #%d, used data blocks = #%d, "
                    "bb max = #%d\n",
                    static_cast<int>(i), static_cast<int>(m_dwFSPartStart[i]),
                    static_cast<int>(m_dwFSPartBlocks[i]), static_cast<int>(room));
                plat::DebugPrintf("ERROR, next FS partition[#%d], start blok = #%d\n",
                                  static_cast<int>(j), static_cast<int>(m_dwFSPartStart[j]));
                bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineOverlap},
                           "FS partition settings overlapped!");
                m_dwFSPartMaxBB[i] = 0;
            } else {
                m_dwFSPartMaxBB[i] = static_cast<u32>(room);
            }
            break;
        }
    }
    // 5.
    const std::uint64_t boot_end =
        m_dwNumHeaderCpy + static_cast<std::uint64_t>(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < boot_end) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineFsStart},
                              "Filesystem start block error");
        return;
    }
    m_dwBootSpareBlks = m_dwImageFSStartBlock - static_cast<u32>(boot_end);
    // 6.
    if ((!m_HeaderPage_p.Ready() && !m_HeaderPage_p.Allocate(m_flashapi_p, m_page_sz_bytes)) ||
        (!m_TablePage_p.Ready() && !m_TablePage_p.Allocate(m_flashapi_p, m_page_sz_bytes)) ||
        (!m_WorkPage_p.Ready() && !m_WorkPage_p.Allocate(m_flashapi_p, m_page_sz_bytes))) {
        m_HeaderPage_p.Release();
        m_TablePage_p.Release();
        m_WorkPage_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, bbm::kTextNoMemory);
        return;
    }
    // 7. The boot code's spare blocks and the partitions' rooms leave the selection.
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.SetRange(BLOCK_SELECT_PROG, m_dwImageFSStartBlock - m_dwBootSpareBlks, m_dwBootSpareBlks,
                  false);
    for (u32 b = m_dwImageFSStartBlock; b < prog; ++b)
        if (FindFSPartition(static_cast<int>(b)) < 0) edit.Set(BLOCK_SELECT_PROG, b, false);
    // 8. Both checks raise in turn; the scheme stops after them when either failed.
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    bool failed = false;
    if (m_image_blocks > m_dev_blocks) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineImage}, bbm::kTextImageExceedsDevice);
        failed = true;
    }
    if (m_max_bad_blocks >= m_dev_blocks) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineRba}, "UBA start block is in RBA area.");
        failed = true;
    }
    edit.Commit();
    if (failed) {
        m_refusal.Refuse(m_image_blocks > m_dev_blocks ? bbm::kTextImageExceedsDevice
                                                       : "UBA start block is in RBA area.");
        return;
    }
    // 9.
    if (!m_BadBlockInfo_p) {
        m_BadBlockInfo_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks));
        if (!m_BadBlockInfo_p)
            ExcErrorMsg(ERR_INTERNAL, kLineTable, kFile, "assert failed: m_BadBlockInfo_p");
    }
    // 10.
    plat::DebugPrintf("BBMgr_ICERA:\n");
    plat::DebugPrintf("m_dwNumHeaderCpy = #%d, m_dwMaxBBallowedWithinHeaderArea = #%d\n",
                      static_cast<int>(m_dwNumHeaderCpy),
                      static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    plat::DebugPrintf(
        "m_dwBootCodeBlocks = #%d, m_dwBootCodeCopies = #%d, m_dwImageFSStartBlock = #%d\n",
        static_cast<int>(m_dwBootCodeBlocks), static_cast<int>(m_dwBootCodeCopies),
        static_cast<int>(m_dwImageFSStartBlock));
    for (u32 i = 0; i < FS_PARTS; ++i)
        if (Used(i))
            plat::DebugPrintf(
                "FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                static_cast<int>(i), static_cast<int>(m_dwFSPartStart[i]),
                static_cast<int>(m_dwFSPartBlocks[i]), static_cast<int>(m_dwFSPartMaxBB[i]));
}

void BBMgr_ICERA::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = m_refusal.Refused() ? BB_NO_BLOCK : logical;
    if (m_refusal.Refused() || logical < m_dwNumHeaderCpy) return;
    if (logical < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logical, phys, m_dwNumHeaderCpy);
        return;
    }
    const int i = FindFSPartition(static_cast<int>(logical));
    BlockNumTranslate_Skip(logical, phys, i < 0 ? m_dwImageFSStartBlock : m_dwFSPartStart[i]);
}

bool BBMgr_ICERA::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // 1.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // 2. The first failing check of each socket; none once the host refused a failure.
    bbm::SocketFailures fail(m_flashapi_p);
    bool result = false;
    for (int s = 0; s < BB_SOCKETS && !result; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const int skt = static_cast<int>(bbm::SktNum(s));
        const u32 h = m_dwNumHeaderCpy ? list.CountIn(0, m_dwNumHeaderCpy - 1) : 0;
        const u32 k = m_dwImageFSStartBlock > m_dwNumHeaderCpy
                          ? list.CountIn(m_dwNumHeaderCpy, m_dwImageFSStartBlock - 1)
                          : 0;
        if (h > m_dwMaxBBallowedWithinHeaderArea) {
            result = fail.Failf(s,
                                "There are too many bad blocks(%d) within header copy area on "
                                "DUT%d, only #%d BB allowed\n",
                                static_cast<int>(h), skt,
                                static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
            continue;
        }
        if (k > m_dwBootSpareBlks) {
            result = fail.Failf(s,
                                "There are too many bad blocks(%d) within boot code copy area on "
                                "DUT%d, only #%d BB allowed\n",
                                static_cast<int>(k), skt, static_cast<int>(m_dwBootSpareBlks));
            continue;
        }
        for (u32 i = 0; i < FS_PARTS && !result; ++i) {
            if (!Used(i)) continue;
            const std::uint64_t end = static_cast<std::uint64_t>(m_dwFSPartStart[i]) +
                                      m_dwFSPartBlocks[i] + m_dwFSPartMaxBB[i];
            const u32 last = end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(end - 1);
            const u32 cnt = list.CountIn(m_dwFSPartStart[i], last);
            if (cnt > m_dwFSPartMaxBB[i]) {
                result = fail.Failf(s,
                                    "There are too many bad blocks(%d) within FS partition(%d) "
                                    "on DUT%d, only #%d BB allowed\n",
                                    static_cast<int>(cnt), static_cast<int>(i), skt,
                                    static_cast<int>(m_dwFSPartMaxBB[i]));
                break;
            }
        }
    }
    return result;
}

u32 BBMgr_ICERA::CalculateChecksumI4(const u8* data, int len) {
    u32 sum = 0;
    for (int i = 0; data && i + 4 <= len; i += 4)
        sum += static_cast<u32>(data[i]) << 8 | static_cast<u32>(data[i + 1]) << 16 | data[i + 2];
    while (sum >= 0x10000u) sum = (sum & 0xFFFFu) | (sum >> 16);
    return ~sum;
}

void BBMgr_ICERA::Swap(u8* page) {
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_sz_bytes, page, 16);
}

void BBMgr_ICERA::FinishPage(int s, const u8* logical) {
    u8* work = m_WorkPage_p.Buffer(static_cast<u32>(s));
    if (!work || !logical) return;
    std::memcpy(work, logical, m_page_sz_bytes);
    for (u32 f = 0; f < m_page_sz_bytes / FRAGMENT_BYTES; ++f) {
        const u32 at = EccAt(m_mainarea_sz_bytes, f);
        if (at + 2 > m_page_sz_bytes) break;
        work[at] = work[at + 1] = 0;
        bbm::StoreLE16(work + at, static_cast<u16>(mphalnand_ECCCalculate(work + FRAGMENT_BYTES * f,
                                                                          FRAGMENT_BYTES)));
    }
    Swap(work);
}

void BBMgr_ICERA::BuildHeaderPage(int s, u32 block, const u8* image) {
    u8* page = m_HeaderPage_p.Buffer(static_cast<u32>(s));
    if (!page || !image || m_page_sz_bytes < 40) return;
    std::memcpy(page, image, m_page_sz_bytes);
    Swap(page);
    u32 first[BB_SOCKETS][BOOT_COPIES_NAMED];
    for (u32 k = 0; k < BOOT_COPIES_NAMED; ++k) {
        u32 phys[BB_SOCKETS];
        BlockNumTranslate_Skip(m_dwNumHeaderCpy + k * m_dwBootCodeBlocks, phys, m_dwNumHeaderCpy);
        for (int t = 0; t < BB_SOCKETS; ++t) first[t][k] = phys[t];
    }
    bbm::ByteWriter w(page, m_page_sz_bytes);
    w.PutLE32(16, m_dev_blocks);
    w.PutLE32(20, block);
    for (u32 k = 0; k < BOOT_COPIES_NAMED; ++k) w.PutLE32(24 + 4 * k, first[s][k]);
    w.PutLE32(0, CalculateChecksumI4(page + 4, 56));
    FinishPage(s, page);
}

void BBMgr_ICERA::BuildBitmapPage(int s) {
    u8* page = m_TablePage_p.Buffer(static_cast<u32>(s));
    if (!page) return;
    std::memset(page, 0, m_mainarea_sz_bytes);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    for (u32 i = 0; i < list.Listed(); ++i) {
        const u32 b = list.At(i);
        if (b < m_dev_blocks && b / 8 < m_mainarea_sz_bytes)
            page[b / 8] = static_cast<u8>(page[b / 8] | (1u << (b % 8)));
    }
    FinishPage(s, page);
}

int BBMgr_ICERA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                             ImagePageInfo& info) {
    // 1.
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0 || block >= m_dwNumHeaderCpy || m_refusal.Refused()) return r;
    u8* image = bufs[0];
    u8* out[BB_SOCKETS] = {image, image, image, image};
    // 2. to 5.
    if (page == 0 || page == 1) {
        for (int s = 0; s < BB_SOCKETS; ++s) {
            if (page == 0)
                BuildHeaderPage(s, block, image);
            else
                BuildBitmapPage(s);
            out[s] = m_WorkPage_p.Buffer(static_cast<u32>(s));
        }
        mode = DATA_MODE_SET;
    }
    // 6. A header copy on a socket's bad block is not programmed there.
    if (m_dwMaxBBallowedWithinHeaderArea != 0) {
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (bbm::GoodBlockWalk::Of(*this, s).IsListed(block)) out[s] = nullptr;
        mode = DATA_MODE_SET;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = out[s];
    return 0;
}

int BBMgr_ICERA::BB_InitialHandleBBMark() {
    m_readback.Begin(m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

bool BBMgr_ICERA::BB_TableQueryPage(int i, int& block, int& page) {
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy) return false;
    block = i;
    page = 1;
    return true;
}

bool BBMgr_ICERA::BB_TableAnalyzeResult(int i, u16** bufs) {
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy || !bufs || m_refusal.Refused())
        return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(active & (1u << s))) continue;
        u8* work = m_WorkPage_p.Buffer(static_cast<u32>(s));
        if (!work || !bufs[s]) return false;
        std::memset(work, 0xFF, m_page_sz_bytes);
        bbm::ReadWordsToBytes(bufs[s], work, m_page_sz_bytes, m_dev_word_size);
        for (u32 f = 0; f < m_page_sz_bytes / FRAGMENT_BYTES; ++f) {
            const u32 at = EccAt(m_mainarea_sz_bytes, f);
            if (at + 2 > m_page_sz_bytes) break;
            const u16 stored = bbm::LoadLE16(work + at);
            work[at] = work[at + 1] = 0;
            const u16 real =
                static_cast<u16>(mphalnand_ECCCalculate(work + FRAGMENT_BYTES * f, FRAGMENT_BYTES));
            if (real != stored) {
                plat::DebugPrintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", i);
                plat::DebugPrintf(
                    "dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n",
                    s + 1, static_cast<unsigned>(f), static_cast<int>(at),
                    static_cast<int>(FRAGMENT_BYTES * f));
                plat::DebugPrintf("ecc = 0x%X, realecc = 0x%X\n", static_cast<unsigned>(stored),
                                  static_cast<unsigned>(real));
                m_flashapi_p->EventLogWrite("BB_TableAnalyzeResult ECC mismatch!\n");
                return false;
            }
            bbm::StoreLE16(work + at, stored);
        }
        m_readback.AddBitmap(s, work, m_mainarea_sz_bytes);
    }
    m_readback.CopyRead(i);
    return true;
}

bool BBMgr_ICERA::BB_GetBadBlockInfo(u8* table) {
    return m_readback.Deliver(table, static_cast<int>(m_dwNumHeaderCpy));
}
