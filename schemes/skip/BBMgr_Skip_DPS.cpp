#include "BBMgr_Skip_DPS.h"

#include "BootHeader.h"
#include "EccGen.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_DPS.cpp";
const char* const kTextNoPage = "Allocation of DPS Failed.";

// Spare bytes 0 and 53 tested (low byte, AND) on an 8-bit device; none on a 16-bit device.
const bbm::MarkCode kRecordCodes[] = {
    {0, BBMARK_CODE_LOW_AND}, {53, BBMARK_CODE_LOW_AND}, {54, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {112, {kRecordCodes, 3}, {nullptr, 0}};

// The leading records of the header whose block numbers move with the skip rule.
const u32 kRisingRecordsMost = 14;
// The block number counted from the top of the device.
const u32 kTopField = 840;
const bbm::SectorEccFormat kSectorCodes = {4, make_ecc_256word, false};

// v moved by the skip rule from block 0 over the socket's listed bad blocks; unchanged where
// the rule has no answer in 32 bits.
u32 SkipValue(const bbm::GoodBlockWalk& w, u32 v) {
    u32 out = v;
    return w.Skip(v, 0, BB_NO_BLOCK, &out) ? out : v;
}

// v lowered by one for each listed bad block at or above it, taken from the last down: the
// good block as far from the device's top as v (the walk's backward form); unchanged for a v
// outside the device or where no good block is left below.
u32 TopValue(const bbm::GoodBlockWalk& w, u32 v, u32 dev_blocks) {
    u32 out = v;
    if (v >= dev_blocks || !w.Backward(dev_blocks - 1, dev_blocks - 1 - v, 0, &out)) return v;
    return out;
}
}  // namespace

const bbm::TableSkipFormat kSkipDps = {kFile, 297};

BB_SCHEME_REGISTRY_ROW("Skip with DPS", 0x54, kFile, BBMgr_Skip_DPS::Construct)

BBMgr_Skip_DPS::BBMgr_Skip_DPS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                               u32 max_bad_blocks, u32 page_size, u32 spare_size,
                               FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                               u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                               u32 max_avail_bytes, u32 bb_mark_offset)
    : TableSkip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {}

BadBlockMgr* BBMgr_Skip_DPS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_DPS>(params);
}

BBMgr_Skip_DPS::~BBMgr_Skip_DPS() { plat::DebugPrintf("BBMgr_Skip_DPS: dtor\n"); }

void BBMgr_Skip_DPS::Initialize() {
    BadBlockMgr::Initialize();
    bbm::InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, kRecord, m_dev_word_size,
                             {kFile, 173});
    if (!bbm::BootLayoutFits(*this, bbm::SkipReserveCount(*this), m_refusal, {kFile, __LINE__}) ||
        m_refusal.Refused())
        return;
    TakeBuffers(m_pages, m_page_sz_bytes, 184, kTextNoPage);
}

bool BBMgr_Skip_DPS::HasSpecialBBmark() { return !m_refusal.Refused() && m_SpecialBBmark.Has(); }

u16* BBMgr_Skip_DPS::GetSpecialBBmark() {
    return m_refusal.Refused() ? nullptr : m_SpecialBBmark.Codes();
}

u32 BBMgr_Skip_DPS::NumBlocksReadGet() {
    const u32 p = NumBlocksProgGet();
    return p > bbm::kBootBlocks ? p - bbm::kBootBlocks : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    const u32 p = NumBlocksProgGet();
    if (p < bbm::kBootBlocks || logical < p - bbm::kBootBlocks) {
        SkipFrom(logical, phys, start);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        phys[s] = BB_NO_BLOCK;
        if (logical < p && m_dev_blocks > 0)
            bbm::GoodBlockWalk::Of(*this, s).Backward(m_dev_blocks - 1, p - 1 - logical, 0,
                                                      &phys[s]);
    }
}

int BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 p = NumBlocksProgGet();
    if (page != 0 || p < bbm::kBootBlocks || block < p - bbm::kBootBlocks || block >= p) return r;
    const u8* image = bufs[0];
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (!image) return r;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (BuildHeaderPage(s, image)) bufs[s] = m_pages.Buffer(static_cast<u32>(s));
    return m_pages.Ready() ? r : 1;
}

bool BBMgr_Skip_DPS::BuildHeaderPage(int s, const u8* image) {
    bbm::ByteWriter w = m_pages.Writer(static_cast<u32>(s));
    if (!w.Copy(0, image, m_page_sz_bytes)) return false;
    const bbm::ByteReader r(image, m_page_sz_bytes);
    const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
    u32 v = 0;
    if (r.GetLE32(bbm::kBootBlockField, &v)) w.PutLE32(bbm::kBootBlockField, SkipValue(walk, v));
    w.PutLE32(bbm::kBootCountField, walk.Listed());
    // The records' block numbers while they rise strictly, compared as the image has them.
    u32 previous = 0;
    for (u32 j = 0; j < kRisingRecordsMost; ++j) {
        const u32 at = bbm::BootRecordOffset(j) + bbm::kBootRecordBlock;
        if (!r.GetLE32(at, &v) || (j > 0 && v <= previous)) break;
        w.PutLE32(at, SkipValue(walk, v));
        previous = v;
    }
    if (r.GetLE32(kTopField, &v)) w.PutLE32(kTopField, TopValue(walk, v, m_dev_blocks));
    return bbm::WriteSectorEcc(w, kSectorCodes) && w.ok();
}
