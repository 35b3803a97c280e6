// The skip schemes of devices that carry an EMP-style file system, whose first blocks are the
// file system's control blocks: block 0 (IFBS) and block 1 (MBBS) must be good on every
// socket. Each socket's logical block L goes to the skip rule's target from L + start, every
// listed bad block counting (a bad block among the first blocks moves the whole image one
// block up); the power-up scan tests spare units 0, 1 and 5 through a fixed record instead of
// the factory mark.
//
// The twins differ only in data: the class name their destructor prints, their file, their
// record, the start, whether a translation past the device end raises error 40, and whether
// the image's own spare ECC is checked while programming. Each is a class of its own made
// from this template, which derives from BadBlockMgr through the refusal-aware skip counts
// (min(m_image_blocks, m_dev_blocks - m_max_bad_blocks)) and adds no virtual operation.
//
// The counts ignore the start: with more than m_max_bad_blocks - start blocks listed, a
// socket's last logical blocks fall past the device end and get no block there. That loses
// nothing while such a block is out of the host's selection or all 0xFF; when one holds data,
// the socket fails at power-up, before anything is written.
//
// The image check reads four 512-byte sectors of the main area and their codes in spare bytes
// 11 to 22: a scheme that checks it serves 2048-byte main areas only and refuses any other
// page size in Initialize.
#pragma once
#include <cstdint>
#include <cstdio>

#include "BBBlocks.h"
#include "BadBlockMgr.h"
#include "EccGen.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace bbm {

struct EmpSkipFormat {
    const char* class_name;  // "<class_name>:\tdtor" on destruction
    const char* file;        // the scheme's errors
    FixedMarkRecord record;
    u32 start;               // logical block L's first candidate is L + start
    SocketCheck past_end;    // sockets whose translation past the device end raises error 40
    bool check_image_ecc;    // the image's sector codes checked while programming
};

// The image's sector codes: sector k (512 bytes at 512k of the main area) has the inverted
// 3-byte code of EccGen3 in spare bytes 11 + 3k to 13 + 3k.
enum {
    EMP_SECTORS = 4,
    EMP_SECTOR_BYTES = 512,
    EMP_MAIN_BYTES = EMP_SECTORS * EMP_SECTOR_BYTES,
    EMP_ECC_SPARE = 11,
    EMP_ECC_SPARE_END = EMP_ECC_SPARE + 3 * EMP_SECTORS  // one past the last spare byte read
};

template <const EmpSkipFormat& F>
class EmpSkip : public SkipCountsScheme {
public:
    using SkipCountsScheme::SkipCountsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<EmpSkip>(params);
    }

    // The framework's Initialize, the record (once per object; a bus width other than 8 or 16
    // bits refuses the scheme), then the page size the image check needs.
    void Initialize() override {
        BadBlockMgr::Initialize();
        InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, F.record, m_dev_word_size,
                            {F.file, 216});
        if (F.check_image_ecc &&
            (m_mainarea_sz_bytes != EMP_MAIN_BYTES || m_spare_sz_bytes < EMP_ECC_SPARE_END)) {
            char text[96];
            std::snprintf(text, sizeof text, "Image ECC check needs %u-byte pages, device has %u",
                          static_cast<unsigned>(EMP_MAIN_BYTES),
                          static_cast<unsigned>(m_mainarea_sz_bytes));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {F.file, __LINE__}, text);
        }
    }
    // The record, once built, while the scheme is not refused.
    bool HasSpecialBBmark() override { return !m_refusal.Refused() && m_SpecialBBmark.Has(); }
    u16* GetSpecialBBmark() override { return HasSpecialBBmark() ? m_SpecialBBmark.Codes() : nullptr; }

    void BlockNumTranslate(u32 logical, u32* phys) override {
        const std::uint64_t first = static_cast<std::uint64_t>(logical) + F.start;
        const u32 target = first < m_dev_blocks ? static_cast<u32>(first) : m_dev_blocks;
        SkipAllSockets(*this, target, 0, m_dev_blocks, phys, F.past_end, {F.file, 367});
    }

    // The framework's checks; then on every socket each listed block 0 and 1 fails it (data 0);
    // then a socket whose last image blocks in use would fall past the device end fails.
    // True when the host refused a failure.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const GoodBlockWalk walk = GoodBlockWalk::Of(*this, s);
            for (u32 i = 0; i < walk.Listed(); ++i) {
                if (walk.At(i) == 0) fail.FailDut(s, "\tIFBS block of DUT%d\tis bad\n", 0);
                if (walk.At(i) == 1) fail.FailDut(s, "\tMBBS block of DUT%d\tis bad\n", 0);
            }
        }
        FailSocketsWithoutRoom(*this, {0, 0, F.start}, NumBlocksProgGet(),
                               static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF), fail);
        return refused || fail.AnyRefused();
    }

    // The framework's page. While programming (host operation 3), a scheme that checks the
    // image compares each sector's code with the image's spare bytes; the first mismatch
    // raises error 553 with the block and page, and the page is still delivered.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        const u32* op = m_flashapi_p->CurrentOpGet();
        if (!F.check_image_ecc || r != 0 || !op || *op != 3 || !bufs[0]) return r;
        if (m_mainarea_sz_bytes < EMP_MAIN_BYTES ||
            m_spare_sz_bytes < EMP_ECC_SPARE_END)
            return r;
        const u8* data = bufs[0];
        const u8* spare = data + m_mainarea_sz_bytes;
        for (u32 k = 0; k < EMP_SECTORS; ++k) {
            EccGen3(data + k * EMP_SECTOR_BYTES, true);
            const u8* stored = spare + EMP_ECC_SPARE + 3 * k;
            if (ecc_gen[0] == stored[0] && ecc_gen[1] == stored[1] && ecc_gen[2] == stored[2])
                continue;
            char text[96];
            std::snprintf(text, sizeof text,
                          "\tECC\tvalue does not match with data file\ton blk:%d, page:%d\n",
                          static_cast<int>(block), static_cast<int>(page));
            bbm::Raise(m_flashapi_p, ERR_SETTING, {F.file, 423}, text);
            break;
        }
        return r;
    }

    ~EmpSkip() override { plat::DebugPrintf("%s:\tdtor\n", F.class_name); }

    SpecialMarkRecord m_SpecialBBmark;
};

}  // namespace bbm
