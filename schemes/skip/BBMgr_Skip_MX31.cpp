#include "BBMgr_Skip_MX31.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BlockSelection.h"
#include "BootHeader.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_MX31.cpp";
const char* const kSettingMarkOffset = "Bad Block Marker Offset";
const char* const kMarkOffsetName = "BB Marker Offset";
const char* const kTextNoSignature = "Boot block signature B1 B1 0D 40 not found in the image";

// The boot block: the first eight pages of a block.
const u32 kBootPages = 8;
const u32 kBootBytes = kBootPages * bbm::kBootPageBytes;
const u8 kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
// The factory mark with "Bad Block Marker Offset" 1, on 2048 main words per page.
const u32 kMarkOffsetMain = 2048;
const u32 kMarkOffsetMoved = 48;
const bbm::SectorEccFormat kSectorCodes = {12, make_ecc_512byte, true};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Skip_MX31", 0x86, kFile, BBMgr_Skip_MX31::Construct)

BBMgr_Skip_MX31::BBMgr_Skip_MX31(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                 u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                 FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                 u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                 u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                 flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                 die_image_end, max_avail_bytes, bb_mark_offset),
      m_main_bytes(m_mainarea_sz_bytes),
      m_spare_bytes(m_spare_sz_bytes),
      m_page_bytes(m_page_sz_bytes),
      m_block_bytes(m_page_sz_bytes * pages_per_block) {
    u32 v = 0;
    if (!m_flashapi_p || !m_flashapi_p->ParamValueGet(kSettingMarkOffset, &v) || v != 1) return;
    if (m_page_size == kMarkOffsetMain) {
        m_bb_mark_offset = kMarkOffsetMoved;
        return;
    }
    char text[64];
    m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, 176},
                          bbm::InvalidSettingText(text, sizeof text, kMarkOffsetName));
}

BadBlockMgr* BBMgr_Skip_MX31::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_MX31>(params);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { plat::DebugPrintf("BBMgr_Skip_MX31: dtor\n"); }

u32 BBMgr_Skip_MX31::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

u8* BBMgr_Skip_MX31::Copy(int s) const {
    return m_work_p ? m_work_p + kBootBytes * static_cast<u32>(s + 1) : nullptr;
}

void BBMgr_Skip_MX31::Initialize() {
    BadBlockMgr::Initialize();
    if (m_refusal.Refused() || !LayoutFits()) return;
    if (!m_map.Allocate(m_flashapi_p, m_dev_blocks)) {
        m_map.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    // The image and the boot blocks in, the reserve between them out.
    const u32 image = m_dev_blocks - m_max_bad_blocks - bbm::kBootBlocks;
    bbm::BlockSelectEdit select(m_flashapi_p);
    select.SetRange(BLOCK_SELECT_PROG, 0, image, true);
    select.SetRange(BLOCK_SELECT_PROG, image, m_max_bad_blocks, false);
    select.SetRange(BLOCK_SELECT_PROG, m_dev_blocks - bbm::kBootBlocks, bbm::kBootBlocks, true);
    select.Commit();
    ReadBootBlock();
}

// Each check that fails refuses the scheme with its own error.
bool BBMgr_Skip_MX31::LayoutFits() {
    const u32 blocks = m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
    bool fits = bbm::BootLayoutFits(*this, blocks, m_refusal, {kFile, __LINE__});
    char text[112];
    if (static_cast<std::uint64_t>(m_max_bad_blocks) + bbm::kBootBlocks > m_dev_blocks) {
        std::snprintf(text, sizeof text, "Reserve of %u blocks and %u boot blocks exceed %u blocks",
                      static_cast<unsigned>(m_max_bad_blocks),
                      static_cast<unsigned>(bbm::kBootBlocks), static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        fits = false;
    }
    // The image's boot block and the four copies in the host's work buffer.
    if (static_cast<std::uint64_t>(kBootBytes) * (BB_SOCKETS + 1) > SCRATCH_BUF_SIZE) {
        std::snprintf(text, sizeof text, "Work buffer of %u bytes cannot hold %u boot blocks",
                      static_cast<unsigned>(SCRATCH_BUF_SIZE), static_cast<unsigned>(BB_SOCKETS + 1));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        fits = false;
    }
    // The host reads the image at 32-bit byte offsets.
    if (m_dev_blocks >= bbm::kBootBlocks &&
        static_cast<std::uint64_t>(m_dev_blocks - bbm::kBootBlocks) * m_block_bytes + kBootBytes >
            0xFFFFFFFFull) {
        std::snprintf(text, sizeof text, "Boot block of image block %u lies past 4 GB of image",
                      static_cast<unsigned>(m_dev_blocks - bbm::kBootBlocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        fits = false;
    }
    return fits;
}

bool BBMgr_Skip_MX31::ReadBootBlock() {
    m_flashapi_p->ScratchBufGet(&m_work_p);
    if (!m_work_p) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return false;
    }
    // Bytes the host does not hold are the erased value.
    std::memset(m_work_p, 0xFF, kBootBytes);
    u8* dest = m_work_p;
    m_flashapi_p->ImageRead((m_dev_blocks - bbm::kBootBlocks) * m_block_bytes, &dest, kBootBytes);

    // The records, before any error: a host that ends Initialize inside ErrorRaise leaves the
    // scheme with all of them.
    const bbm::ByteReader r(m_work_p, kBootBytes);
    for (u32 i = 0; i < bbm::kBootRecords; ++i) {
        BootRecord& rec = m_records[i];
        const u32 o = bbm::BootRecordOffset(i);
        r.GetLE32(o + bbm::kBootRecordType, &rec.type);
        r.GetLE32(o + bbm::kBootRecordBlock, &rec.block);
        rec.kept = rec.type != bbm::kBootRecordUnused && rec.block >= m_dev_blocks;
    }

    // A block that is not a boot block is never patched and programmed as one.
    bool signature = true;
    for (u32 k = 0; k < sizeof kSignature; ++k) signature = signature && m_work_p[k] == kSignature[k];
    if (!signature) m_refusal.Refuse(kTextNoSignature);
    for (u32 k = 0; k < sizeof kSignature; ++k)
        if (m_work_p[k] != kSignature[k]) bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, 436}, nullptr);
    if (!signature) return false;

    for (const BootRecord& rec : m_records)
        if (rec.kept) bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
    return true;
}

void BBMgr_Skip_MX31::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_refusal.Refused() || !m_work_p) return;
    for (int s = 0; s < BB_SOCKETS; ++s) std::memcpy(Copy(s), m_work_p, kBootBytes);
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool result = BadBlockMgr::BadBlocksReadNotify();
    if (!m_map.Ready()) return result;

    // The image and the reserve with the skip rule from block 0.
    m_map.ClearAll();
    const u32 area = m_dev_blocks - m_max_bad_blocks;
    for (u32 j = 0; j < area; ++j) {
        u32 phys[BB_SOCKETS];
        BBMgr_Skip::BlockNumTranslate(j, phys, 0);
        for (int s = 0; s < BB_SOCKETS; ++s) m_map.Set(s, j, phys[s]);
    }
    // The boot blocks on the last four good blocks, logical N - 1 on the last.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 k = 0; k < bbm::kBootBlocks; ++k) {
            u32 b = BB_NO_BLOCK;
            walk.Backward(m_dev_blocks - 1, k, 0, &b);
            m_map.Set(s, m_dev_blocks - 1 - k, b);
        }
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_bad_blk_refused & (1u << s))
            m_map.Clear(s);
        else
            PatchCopy(s);
    }
    return result;
}

void BBMgr_Skip_MX31::PatchCopy(int s) {
    bbm::ByteWriter w(Copy(s), kBootBytes);
    if (!w.data()) return;
    w.PutLE32(bbm::kBootBlockField,
              m_map.Get(s, m_dev_blocks - m_max_bad_blocks - bbm::kBootBlocks));
    w.PutLE32(bbm::kBootCountField, m_bad_blk_listed[s]);
    for (u32 i = 0; i < bbm::kBootRecords; ++i) {
        const BootRecord& rec = m_records[i];
        if (rec.type == bbm::kBootRecordUnused || rec.kept) continue;
        w.PutLE32(bbm::BootRecordOffset(i) + bbm::kBootRecordBlock, m_map.Get(s, rec.block));
    }
    bbm::WriteSectorEcc(w, kSectorCodes);
}

void BBMgr_Skip_MX31::BlockNumTranslate(u32 logical, u32* phys) {
    m_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, 0});
}

int BBMgr_Skip_MX31::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    if (m_dev_blocks < bbm::kBootBlocks || block >= m_dev_blocks ||
        block < m_dev_blocks - bbm::kBootBlocks || page >= kBootPages)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* copy = Copy(s);
        bufs[s] = copy && m_map.Get(s, block) < m_dev_blocks ? copy + page * m_page_bytes : nullptr;
    }
    return m_work_p ? 0 : 1;
}
