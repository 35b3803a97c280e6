// The skip schemes with a fixed special mark record: the plain skip rule of the whole device,
// with the power-up scan testing spare units through a record of fixed codes per bus width
// instead of the factory mark.
//
// The schemes differ only in data: the class name their destructor prints, the file their
// errors name and the record. Each states that format and is a class of its own, made from
// one class template on the plain skip skeleton (PlainSkipScheme.h), which derives from
// BadBlockMgr and appends the skip rule from a start block after the destructor.
#pragma once
#include "BBBlocks.h"
#include "BadBlockMgr.h"
#include "PlainSkipScheme.h"
#include "plat.h"

namespace bbm {

struct FixedMarkSkipFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    const char* file;        // the scheme's errors
    FixedMarkRecord record;
};

template <const FixedMarkSkipFormat& F>
class FixedMarkSkip : public PlainSkipScheme<F> {
public:
    using PlainSkipScheme<F>::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<FixedMarkSkip>(params);
    }

    // The framework's Initialize, then the record (once per object).
    void Initialize() override {
        BadBlockMgr::Initialize();
        InitFixedMarkRecord(m_SpecialBBmark, this->m_refusal, this->m_flashapi_p, F.record,
                            this->m_dev_word_size, {F.file, __LINE__});
    }
    // The record, once built.
    bool HasSpecialBBmark() override { return m_SpecialBBmark.Has(); }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark.Codes(); }
    ~FixedMarkSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    SpecialMarkRecord m_SpecialBBmark;
};

}  // namespace bbm
