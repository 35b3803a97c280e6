#include "BBMgr_NXP_TV520.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_NXP_TV520.cpp";

enum : u16 {
    kLineSettings = 380,
    kLineEnd = 406,
    kLineLayout = 410,
    kLineFile = 420,
    kLineMemory = 470,
    kLineBuffer = 480,
    kLineWalkEnd = 830,
    kLineWalkStart = 831,
    kLineTranslate = 900,
    kLineServe = 910
};

const char* const kTextEnd = "Partition End Address exceeds device size.";
const bbm::PartitionNames kPartNames = {"NXP Partition %d", 1};
const char* const kFilePatterns[BBMgr_NXP_TV520::FILE_PARTS] = {
    "NXP Partition 1 File %d", "NXP Partition 2 File %d", "NXP Partition 3 File %d"};

const u32 kRecordBase = 544;  // first sector of the records: one 528-byte unit and 16 bytes in
const u32 kSector = 528;
const u32 kRecordBytes = 8;
const u32 kHalfMax = 256;  // the header pages' code covers at most 256 bytes

// Byte of block k's record in a file from `start`.
u32 RecordAt(u32 start, u32 k) {
    const u32 i = k - start;
    return kRecordBase + kSector * (i / BBMgr_NXP_TV520::RECORDS) +
           kRecordBytes * (i % BBMgr_NXP_TV520::RECORDS);
}

}  // namespace

BB_SCHEME_REGISTRY_ROW("NXP TV520", 0x68, kFile, BBMgr_NXP_TV520::Construct)

BadBlockMgr* BBMgr_NXP_TV520::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_NXP_TV520>(params);
}

BBMgr_NXP_TV520::~BBMgr_NXP_TV520() {
    plat::DebugPrintf("BBMgr_NXP_TV520: dtor\n");
    m_map.Release();
}

u32 BBMgr_NXP_TV520::NumBlocksProgGet() {
    if (m_refusal.Refused() || m_max_bad_blocks >= m_dev_blocks) return 0;
    return m_dev_blocks - m_max_bad_blocks;
}

u32 BBMgr_NXP_TV520::NumBlocksReadGet() { return NumBlocksProgGet(); }

u8* BBMgr_NXP_TV520::Slot(u32 p, u32 f, int copy) const {
    if (!m_work) return nullptr;
    const u32 slot = SLOTS_PER_PART * p + (copy < 0 ? 0 : FILES * (static_cast<u32>(copy) + 1)) + f;
    return m_work + static_cast<std::size_t>(slot) * m_block_bytes;
}

bool BBMgr_NXP_TV520::ReadSettings() {
    // Partitions 1 to 8: Start, End, Type, all required; an End beyond the device raises its
    // error and the reading goes on.
    bool end_fault = false;
    for (u32 n = 0; n < PARTS; ++n) {
        const bbm::PartitionField fields[] = {{"Start", m_PartStart, true, kLineSettings},
                                              {"End", m_PartEnd, true, kLineSettings},
                                              {"Type", m_PartType, true, kLineSettings}};
        if (!bbm::ReadPartitionFields(*this, kPartNames, n, fields, 3, m_refusal,
                                      {kFile, kLineSettings}))
            return false;
        m_PartSize[n] = m_PartEnd[n] - m_PartStart[n] + 1;
        // The partition's last block must lie on the device (End = m_dev_blocks included).
        if (Used(n) && m_PartEnd[n] >= m_dev_blocks) {
            bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineEnd}, kTextEnd);
            end_fault = true;
        }
    }
    // Files 1 to 16 of partitions 1 to 3: Start, End, Header.
    for (u32 p = 0; p < FILE_PARTS; ++p)
        for (u32 f = 0; f < FILES; ++f) {
            const bbm::PartitionField fields[] = {{"Start", m_FileStart[p], true, kLineSettings},
                                                  {"End", m_FileEnd[p], true, kLineSettings},
                                                  {"Header", m_FileHeader[p], true, kLineSettings}};
            if (!bbm::ReadPartitionFields(*this, {kFilePatterns[p], 1}, f, fields, 3, m_refusal,
                                          {kFile, kLineSettings}))
                return false;
        }
    if (end_fault) {
        m_refusal.Refuse(kTextEnd);
        return false;
    }
    // Two used partitions sharing a block, or an End below its Start, would put two logical
    // blocks on one block.
    u32 start[PARTS], length[PARTS];
    for (u32 n = 0; n < PARTS; ++n) {
        start[n] = Used(n) ? m_PartStart[n] : bbm::PART_UNUSED;
        length[n] = m_PartSize[n];
    }
    const bbm::PartitionArrays parts = {start, m_PartEnd, length, m_PartSize, PARTS, true};
    if (!bbm::CheckPartitionLayout(*this, parts, kPartNames, bbm::PARTITIONS_ANY_ORDER,
                                   {nullptr, kTextEnd}, m_refusal, {kFile, kLineLayout}))
        return false;
    // A header on the device, and a file whose records all lie in its header block.
    for (u32 p = 0; p < FILE_PARTS; ++p)
        for (u32 f = 0; f < FILES; ++f) {
            if (m_FileHeader[p][f] == 0) continue;
            char name[bbm::PART_NAME_MAX + 1];
            const char* bad = nullptr;
            if (m_FileHeader[p][f] >= m_dev_blocks)
                bad = "Header";
            else if (m_FileEnd[p][f] >= m_FileStart[p][f] &&
                     (m_FileEnd[p][f] - m_FileStart[p][f] >= 0x10000000u ||
                      RecordAt(m_FileStart[p][f], m_FileEnd[p][f]) + kRecordBytes > m_block_bytes))
                bad = "End";
            if (!bad) continue;
            bbm::PartitionSettingName(name, sizeof name, kFilePatterns[p], f + 1, bad);
            char text[bbm::PART_NAME_MAX + 32];
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineFile}, text);
            return false;
        }
    return true;
}

void BBMgr_NXP_TV520::Select() {
    bbm::BlockSelectEdit edit(m_flashapi_p);
    // After each used partition, every block up to the next used partition's Start (in block
    // order), or to the device end after the last.
    for (u32 n = 0; n < PARTS; ++n) {
        if (!Used(n)) continue;
        u32 next = m_dev_blocks;
        for (u32 j = 0; j < PARTS; ++j)
            if (Used(j) && m_PartStart[j] > m_PartEnd[n] && m_PartStart[j] < next)
                next = m_PartStart[j];
        if (next > m_PartEnd[n] + 1)
            edit.SetRange(BLOCK_SELECT_PROG, m_PartEnd[n] + 1, next - m_PartEnd[n] - 1, false);
    }
    // Inside partitions 1 to 3, every block from Start to End - 1 that is no file's block and
    // no file's header.
    for (u32 p = 0; p < FILE_PARTS; ++p) {
        if (!Used(p)) continue;
        for (u32 b = m_PartStart[p]; b < m_PartEnd[p]; ++b) {
            bool in_file = false;
            for (u32 f = 0; f < FILES && !in_file; ++f)
                in_file = (b >= m_FileStart[p][f] && b <= m_FileEnd[p][f]) ||
                          (m_FileHeader[p][f] != 0 && b == m_FileHeader[p][f]);
            if (!in_file) edit.Set(BLOCK_SELECT_PROG, b, false);
        }
    }
}

void BBMgr_NXP_TV520::Initialize() {
    m_main_bytes = m_page_size * m_dev_word_size;
    m_spare_bytes = m_spare_size * m_dev_word_size;
    m_page_bytes = m_main_bytes + m_spare_bytes;
    m_block_bytes = m_page_bytes * m_pages_per_block;
    m_block_main_bytes = m_main_bytes * m_pages_per_block;
    // 1.
    BadBlockMgr::Initialize();
    // The header pages' code covers half a main area of at most 256 bytes, and the work
    // buffer holds 240 block slots.
    const std::uint64_t slots = static_cast<std::uint64_t>(SLOTS_PER_PART) * FILE_PARTS;
    if (m_main_bytes / 2 > kHalfMax || m_main_bytes % 8 != 0 || m_spare_bytes < 16 ||
        slots * m_block_bytes > SCRATCH_BUF_SIZE) {
        char why[128];
        std::snprintf(why, sizeof why,
                      "Header pages need main areas of 512 bytes at most with 16 spare bytes, "
                      "240 blocks of %u bytes in the work buffer",
                      static_cast<unsigned>(m_block_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineBuffer}, why);
        return;
    }
    // 2., 3.
    if (!ReadSettings()) return;
    // 4.
    Select();
    // 5.
    if (!m_map.Allocate(m_flashapi_p, m_dev_blocks)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, bbm::kTextNoMemory);
        return;
    }
    m_flashapi_p->ScratchBufGet(&m_work);
    if (!m_work) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, bbm::kTextNoMemory);
        return;
    }
    // 6. The image's header blocks (0xFF past the image's end).
    for (u32 p = 0; p < FILE_PARTS; ++p)
        for (u32 f = 0; f < FILES; ++f) {
            if (m_FileHeader[p][f] == 0) continue;
            u8* slot = Slot(p, f, -1);
            std::memset(slot, 0xFF, m_block_bytes);
            u8* dest = slot;
            m_flashapi_p->ImageRead(m_FileHeader[p][f] * m_block_bytes, &dest, m_block_bytes);
        }
}

void BBMgr_NXP_TV520::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!m_work || m_refusal.Refused()) return;
    for (u32 p = 0; p < FILE_PARTS; ++p)
        for (u32 f = 0; f < FILES; ++f)
            for (int s = 0; s < BB_SOCKETS; ++s)
                std::memcpy(Slot(p, f, s), Slot(p, f, -1), m_block_bytes);
}

void BBMgr_NXP_TV520::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused()) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    // A block of a used partition that the partition cannot hold is left out on that socket
    // (the power-up failed the socket when it holds data); any other block without a block
    // raises error 40.
    bool in_part = logical == 0;
    for (u32 n = 0; n < PARTS && !in_part; ++n)
        in_part = Used(n) && logical >= m_PartStart[n] && logical <= m_PartEnd[n];
    m_map.Translate(*this, logical, phys, in_part ? bbm::UNMAPPED_AS_IS : bbm::UNMAPPED_RAISE_40,
                    {kFile, kLineTranslate});
}

bool BBMgr_NXP_TV520::FailLostData(int s, bbm::SocketFailures& fail) {
    for (u32 n = 0; n < PARTS; ++n) {
        if (!Used(n)) continue;
        for (u32 k = m_PartStart[n]; k <= m_PartEnd[n] && k < m_dev_blocks; ++k) {
            if (m_map.Get(s, k) != BB_NO_BLOCK) continue;
            if (!bbm::ImageBlockInUse(m_flashapi_p, k, m_block_bytes)) continue;
            return fail.Failf(s, bbm::kTextPartitionNoRoom, static_cast<int>(n),
                              static_cast<int>(bbm::SktNum(s)));
        }
    }
    return false;
}

int BBMgr_NXP_TV520::PatchHeader(u32 p, u32 f, int s) {
    u8* copy = Slot(p, f, s);
    const u32 start = m_FileStart[p][f];
    int patched = 0;
    for (u32 k = start; k <= m_FileEnd[p][f] && k < m_dev_blocks; ++k) {
        const u32 to = m_map.Get(s, k);
        // Blocks on their own place need no change; one without a block is not on the device.
        if (to == k || to == BB_NO_BLOCK) continue;
        const u32 at = RecordAt(start, k);
        if (static_cast<u32>(bbm::LoadLE16(copy + at + 4)) + start != k + 1) return -1;
        bbm::StoreLE32(copy + at, to * m_block_main_bytes);
        patched = 1;
    }
    return patched;
}

void BBMgr_NXP_TV520::RebuildSpare(u8* page) {
    const u32 half = m_main_bytes / 2;
    u8* spare = page + m_main_bytes;
    u8 e1[3], e2[3], e3[3];
    GenerateEcc(page, half, e1);
    GenerateEcc(page + half, half, e2);
    spare[2] = e1[0];
    spare[3] = e1[1];
    spare[0] = static_cast<u8>((spare[0] & 0x03) | (e1[2] & 0xFC));
    spare[14] = e2[0];
    spare[15] = e2[1];
    spare[1] = static_cast<u8>((spare[1] & 0x03) | (e2[2] & 0xFC));
    GenerateEcc(spare + 4, 8, e3);
    spare[0] = static_cast<u8>((spare[0] & 0xFC) | (e3[0] & 0x03));
    spare[1] = static_cast<u8>((spare[1] & 0xFC) | ((e3[0] >> 2) & 0x03));
    spare[7] = static_cast<u8>((e3[2] & 0xFC) | ((e3[0] >> 4) & 0x03));
}

bool BBMgr_NXP_TV520::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // 1.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // 2. The maps: per used partition the skip walk inside Start .. End.
    bbm::SocketFailures fail(m_flashapi_p);
    bool result = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_map.Clear(s);
        m_map.Set(s, 0, 0);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 n = 0; n < PARTS; ++n) {
            m_PartBadCount[s][n] = 0;
            if (!Used(n)) continue;
            if (m_PartEnd[n] >= m_dev_blocks) {
                ExcErrorMsg(ERR_INTERNAL, kLineWalkEnd, kFile,
                            "assert failed: endPart<m_dev_blocks");
                continue;
            }
            if (static_cast<std::int32_t>(m_PartStart[n]) < 0) {
                ExcErrorMsg(ERR_INTERNAL, kLineWalkStart, kFile, "assert failed: logBlock>=0");
                continue;
            }
            m_PartBadCount[s][n] = list.CountIn(m_PartStart[n], m_PartEnd[n]);
            bbm::PartitionSkipWalk(list, m_PartStart[n], m_PartEnd[n], 0, m_map[s],
                                   m_map.Entries());
        }
        if (!(m_flashapi_p && (LM_Phapi::ActiveDUTMaskGet() & (1u << s)))) continue;
        if (FailLostData(s, fail)) result = true;
    }
    if (result) return true;
    // 3., 4.
    for (u32 p = 0; p < FILE_PARTS; ++p)
        for (u32 f = 0; f < FILES; ++f) {
            if (m_FileHeader[p][f] == 0) continue;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                const int r = PatchHeader(p, f, s);
                if (r < 0) return true;
                if (r == 0) continue;
                u8* copy = Slot(p, f, s);
                for (u32 pg = 0; pg < m_pages_per_block; ++pg)
                    RebuildSpare(copy + static_cast<std::size_t>(pg) * m_page_bytes);
            }
        }
    return false;
}

int BBMgr_NXP_TV520::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    if (block != 0 && m_work && !m_refusal.Refused() && page < m_pages_per_block) {
        for (u32 p = 0; p < FILE_PARTS; ++p)
            for (u32 f = 0; f < FILES; ++f) {
                if (m_FileHeader[p][f] != block) continue;
                mode = DATA_MODE_SET;
                for (int s = 0; s < BB_SOCKETS; ++s)
                    bufs[s] = Slot(p, f, s) + static_cast<std::size_t>(page) * m_page_bytes;
                return 0;
            }
    }
    return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
}
