// The skip schemes with a fixed special mark record: the plain skip rule of the whole device,
// with the power-up scan testing spare units through a record of fixed codes per bus width
// instead of the factory mark.
//
// The schemes differ only in data: the class name their destructor prints, the file their
// errors name and the record. Each states that format and is a class of its own, made from
// one class template that derives from BadBlockMgr and appends the skip rule from a start
// block after the destructor.
#pragma once
#include "BBBlocks.h"
#include "BadBlockMgr.h"
#include "plat.h"

namespace bbm {

struct FixedMarkSkipFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    const char* file;        // the scheme's errors
    FixedMarkRecord record;
};

template <const FixedMarkSkipFormat& F>
class FixedMarkSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<FixedMarkSkip>(params);
    }

    // The framework's Initialize, then the record (once per object).
    void Initialize() override {
        BadBlockMgr::Initialize();
        InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, F.record, m_dev_word_size,
                            {F.file, __LINE__});
    }
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override { BlockNumTranslate(logical, phys, 0); }
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override { return m_refusal.Refused() ? 0 : SkipReserveCount(*this); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The framework's checks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        return BadBlockMgr::BadBlocksReadNotify();
    }
    // The record, once built.
    bool HasSpecialBBmark() override { return m_SpecialBBmark.Has(); }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark.Codes(); }
    ~FixedMarkSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    // Appended: the skip rule from a start block on every socket; past the device end:
    // error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start) {
        SkipAllSockets(*this, logical, start, m_dev_blocks, phys, CHECK_ALL_SOCKETS,
                       {F.file, __LINE__});
    }

    SpecialMarkRecord m_SpecialBBmark;
    SchemeRefusal m_refusal;
};

}  // namespace bbm
