#include "BBMgr_Skip_BBM1.h"

#include <cstdio>
#include <utility>

#include "BBBlocks.h"
#include "BadBlockTablePage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBM1.cpp";
const char* const kTextNoTable = "Allocation of invlid block table Failed.";

// The zones: first block and first padding block (the data blocks lie between); zone 5 runs
// from its first block to the device end, all data.
const u32 kZoneFirst[5] = {0, 16, 144, 8168, BBMgr_Skip_BBM1::TABLE_BLOCK};
const u32 kPaddingFirst[4] = {15, 133, 8118, 8183};
const u32 kTableZone = 4;

const u32 kTrailerAt = 130;
// Spare bytes of the two codes.
const u32 kEccHighHalf = 8;   // code of page bytes 256 to 511
const u32 kEccLowHalf = 13;   // code of page bytes 0 to 255
const u32 kHalf = 256;
}  // namespace

BB_SCHEME_REGISTRY_ROW("Skip with BB Table", 0x20, kFile, BBMgr_Skip_BBM1::Construct)

BadBlockMgr* BBMgr_Skip_BBM1::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_BBM1>(params);
}

BBMgr_Skip_BBM1::~BBMgr_Skip_BBM1() { plat::DebugPrintf("BBMgr_Skip_BBM1: dtor\n"); }

void BBMgr_Skip_BBM1::Initialize() {
    // The lists are sized by the limit: it is set first.
    if (m_max_bad_blocks > MAX_LISTED) m_max_bad_blocks = MAX_LISTED;
    BadBlockMgr::Initialize();
    if (!RequireBlocks(TABLE_BLOCK + 1, {kFile, __LINE__})) return;
    if (m_mainarea_sz_bytes < ECC_BYTES || m_spare_sz_bytes < SPARE_BYTES) {
        char text[96];
        std::snprintf(text, sizeof text, "Table page needs %u + %u bytes, device has %u + %u",
                      static_cast<unsigned>(ECC_BYTES), static_cast<unsigned>(SPARE_BYTES),
                      static_cast<unsigned>(m_mainarea_sz_bytes),
                      static_cast<unsigned>(m_spare_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return;
    }
    m_zones.Clear();
    for (u32 z = 0; z < kTableZone; ++z)
        m_zones.Add(kZoneFirst[z], kZoneFirst[z + 1] - 1, kPaddingFirst[z] - kZoneFirst[z]);
    m_zones.Add(TABLE_BLOCK, m_dev_blocks - 1, m_dev_blocks - TABLE_BLOCK);

    if (!m_table_page.Ready() && !m_table_page.Allocate(m_flashapi_p, m_page_sz_bytes)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextNoTable);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    if (m_image_blocks > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
}

void BBMgr_Skip_BBM1::ScanLayout() {
    for (u32 z = 0; z < kTableZone; ++z) m_zone_limit[z] = m_zones.PaddingStart(z);
    SetSetcotFlag();
}

void BBMgr_Skip_BBM1::SetSetcotFlag() {
    bbm::BlockSelectEdit select(m_flashapi_p);
    m_zones.DeselectPadding(select);
    select.Set(BLOCK_SELECT_PROG, TABLE_BLOCK, true);
    select.Set(BLOCK_SELECT_ERASE, TABLE_BLOCK, true);
    select.Commit();
}

bool BBMgr_Skip_BBM1::BadBlocksReadNotify() {
    m_no_table = 0;
    m_table_ready = 0;
    const bool refused = ZonedSkip::BadBlocksReadNotify();
    // A socket whose failure the host refused gets no table; the others get theirs, also
    // when the framework's check refused one (no table of an earlier scan is delivered).
    m_no_table = static_cast<u8>(m_no_table | m_bad_blk_refused);
    if (!m_refusal.Refused()) BadBlkTableGen();
    return refused;
}

bool BBMgr_Skip_BBM1::CheckSockets() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_bad_blk_listed[s] > m_max_bad_blocks) bbm::FailTooManyBad(fail, s, m_bad_blk_listed[s]);
    m_no_table = fail.RefusedMask();
    return fail.AnyRefused();
}

void BBMgr_Skip_BBM1::BlockNumTranslate(u32 logical, u32* phys) {
    const u32 z = m_zones.IsData(logical) ? m_zones.ZoneOf(logical) : kTableZone;
    if (z == kTableZone && logical < TABLE_BLOCK) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = logical;
        return;
    }
    const u8 missing = m_zones.Skip(*this, z, logical, phys);
    bbm::RaiseUnplaced(*this, missing, {kFile, __LINE__}, bbm::kTextTooManyBadBlock);
}

int BBMgr_Skip_BBM1::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0 || block != TABLE_BLOCK || page != 0) return r;
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s)
        bufs[s] = (m_table_ready & (1u << s)) ? m_table_page.Buffer(static_cast<u32>(s)) : nullptr;
    return 0;
}

void BBMgr_Skip_BBM1::BadBlkTableGen() {
    const bbm::ListPageFormat f =
        bbm::BadBlockTablePage(kTrailerAt, m_mainarea_sz_bytes, MAX_LISTED);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_no_table & (1u << s)) continue;
        bbm::ByteWriter w = m_table_page.Writer(static_cast<u32>(s));
        if (!bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s))) continue;
        SetSpareAreaValues(w.data(), w.data() + (m_page_sz_bytes - m_spare_sz_bytes));
        m_table_ready = static_cast<u8>(m_table_ready | (1u << s));
    }
}

void BBMgr_Skip_BBM1::SetSpareAreaValues(unsigned char* page, unsigned char* spare) {
    if (!page || !spare) return;
    bbm::ByteWriter w(spare, m_spare_sz_bytes);
    w.Fill(0, m_spare_sz_bytes, 0xFF);
    u8 ecc[3];
    fnCalECCFor256Byte(page + kHalf, ecc);
    w.Copy(kEccHighHalf, ecc, sizeof ecc);
    fnCalECCFor256Byte(page, ecc);
    w.Copy(kEccLowHalf, ecc, sizeof ecc);
}

void BBMgr_Skip_BBM1::fnCalECCFor256Byte(const unsigned char* data, unsigned char* ecc) {
    if (ecc) fnTransResult(hamming_256(data), ecc);
}

void BBMgr_Skip_BBM1::fnTransResult(const Hamming256& h, unsigned char* ecc) {
    if (!ecc) return;
    // The inverted bytes of the block manage table's code, its two line bytes exchanged.
    hamming_256_inverted(h, ecc);
    std::swap(ecc[0], ecc[1]);
}
