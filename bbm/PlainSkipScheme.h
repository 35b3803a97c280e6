// The skeleton of the schemes that place the image with the plain skip rule of the whole
// device in a class of their own deriving from BadBlockMgr:
//
//   BlockNumTranslate (2 arguments)  the appended form from block 0
//   NumBlocksProgGet, NumBlocksReadGet  min(m_image_blocks, m_dev_blocks - m_max_bad_blocks);
//                                    none once the scheme refused its device or settings
//   BadBlocksReadNotify              the framework's checks; once refused, every active
//                                    socket fails with the reason
//   BlockNumTranslate (3 arguments)  appended after the destructor: the skip rule from a
//                                    start block on every socket; past the device end,
//                                    error 40 for that socket and no block
//
// F is the scheme's format: any object of static storage with a member `file`, the file name
// the scheme's errors carry. The constructors are BadBlockMgr's 14 arguments, passed up
// unchanged. The class prints no destructor line of its own: the chain is the scheme's line,
// then BadBlockMgr's.
#pragma once
#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "SchemeRefusal.h"

namespace bbm {

// The format of a scheme that states nothing but its file.
struct PlainSkipFormat {
    const char* file;  // the scheme's errors
};

// The part every whole-device skip scheme shares, adding no virtual operation: the counts and
// the notification, both aware of a refusal. Once the scheme refused its device or settings
// it counts no block and every active socket fails after each power-up with the reason.
class SkipCountsScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    u32 NumBlocksProgGet() override { return m_refusal.Refused() ? 0 : SkipReserveCount(*this); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        return BadBlockMgr::BadBlocksReadNotify();
    }

    SchemeRefusal m_refusal;
};

template <const auto& F>
class PlainSkipScheme : public SkipCountsScheme {
public:
    using SkipCountsScheme::SkipCountsScheme;

    void BlockNumTranslate(u32 logical, u32* phys) override { BlockNumTranslate(logical, phys, 0); }

    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start) {
        SkipAllSockets(*this, logical, start, m_dev_blocks, phys, CHECK_ALL_SOCKETS,
                       {F.file, __LINE__});
    }
};

}  // namespace bbm
