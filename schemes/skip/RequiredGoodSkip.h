// The skip schemes for large-page devices that keep a range of blocks good on every socket:
// the plain skip rule of the whole device, and each bad block judged the moment the power-up
// scan reports it. A bad block inside the range fails its socket at once (reported at the
// block's address, data 0, with a line on the debug port) and is not listed; one outside it is
// listed as the framework lists it. The framework's own checks after the scan still run for
// the listed blocks.
//
// The schemes differ only in data: the class name (destructor line and report text), the file
// their errors name and where the range comes from (the two required-good settings, or a
// fixed range). Each states that format and is a class of its own, made from one class
// template on the plain skip skeleton (PlainSkipScheme.h).
//
// Their formats fit pages of 64 spare words only: any other geometry is refused in
// Initialize (the job goes on as if there were no scheme).
#pragma once
#include "BBBlocks.h"
#include "BadBlockMgr.h"
#include "PlainSkipScheme.h"
#include "plat.h"

namespace bbm {

struct RequiredGoodSkipFormat {
    const char* class_name;  // "<class_name>: dtor", "<class_name>::ReportBadBlock() ERROR: ..."
    const char* file;        // the scheme's errors
    bool from_settings;      // the range from the required-good settings, else the fixed one
    u32 start, count;        // the fixed range [start, start + count)
};

// The texts when a setting of the range is missing.
inline constexpr const char* kTextMissedRgbStart =
    "Missed Special Feature 'Required good block area: Start block'";
inline constexpr const char* kTextMissedRgbCount =
    "Missed Special Feature 'Required good block area: Number of blocks'";

template <const RequiredGoodSkipFormat& F>
class RequiredGoodSkip : public PlainSkipScheme<F> {
public:
    using PlainSkipScheme<F>::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<RequiredGoodSkip>(params);
    }

    void Initialize() override {
        plat::DebugPrintf("BBMgr_PalmMP::Initialize ()\n");
        BadBlockMgr::Initialize();
        FlashProgAPI* api = this->m_flashapi_p;
        if (this->m_spare_size != kLargePageSpare)
            this->m_refusal.RefuseRaise(api, ERR_SETTING, {F.file, __LINE__}, kTextLargePageOnly);
        if (F.from_settings) {
            m_rgb_start = 0;
            m_rgb_count = 0;
            if (!api->ParamValueGet(BadBlockMgr::m_spec_func_needed_good_blk_start, &m_rgb_start))
                Raise(api, ERR_SETTING, {F.file, __LINE__}, kTextMissedRgbStart);
            if (!api->ParamValueGet(BadBlockMgr::m_spec_func_needed_good_blk_size, &m_rgb_count))
                Raise(api, ERR_SETTING, {F.file, __LINE__}, kTextMissedRgbCount);
            plat::DebugPrintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                              static_cast<int>(m_rgb_start), static_cast<int>(m_rgb_count));
        } else {
            m_rgb_start = F.start;
            m_rgb_count = F.count;
        }
    }

    // Returns 1 when the host refused a socket failure (the algorithm then reports no further
    // bad block of this scan), else 0. Once refused, the scheme lists as the framework does.
    int ReportBadBlock(u16 socketMask, u32 block) override {
        if (!this->m_initialized) {
            Raise(this->m_flashapi_p, ERR_INTERNAL, {F.file, __LINE__}, kTextNotInitialized);
            return 0;
        }
        if (this->m_refusal.Refused() || !InRange(block))
            return BadBlockMgr::ReportBadBlock(socketMask, block);
        SocketFailures failures(this->m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            if (!(socketMask & (1u << s))) continue;
            plat::DebugPrintf(
                "%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not "
                "allowed\n",
                F.class_name, static_cast<int>(block), static_cast<int>(m_rgb_start),
                static_cast<int>(m_rgb_start + m_rgb_count - 1));
            // The failure address is the block's: block << 12, page 0.
            failures.Fail(s, nullptr, block << 12, 0);
        }
        return failures.AnyRefused() ? 1 : 0;
    }

    ~RequiredGoodSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    // [m_rgb_start, m_rgb_start + m_rgb_count), tested without letting the end wrap.
    bool InRange(u32 block) const { return block >= m_rgb_start && block - m_rgb_start < m_rgb_count; }

    u32 m_rgb_start = 0;
    u32 m_rgb_count = 0;

private:
    // Spare words per page of the devices the formats serve.
    static const u32 kLargePageSpare = 64;
};

}  // namespace bbm
