// "Vocera Skip with BB Table": the skip rule of the whole device with a settable number of bad
// blocks per device (16 unless the host's "Max Bad Block Allowed in Handle Blocks" says
// otherwise); the last 32 bytes of the main area of page 63 of logical block 0 hold, per
// socket, the first 16 listed bad blocks as 16-bit numbers, most significant byte first, FF FF
// where there is none; the rest of that page is the image's. The format needs 64 pages per
// block: other devices are refused.
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kVoceraSkip;

class BBMgr_VoceraSkip_BBTable : public bbm::TableSkip<kVoceraSkip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the setting, the pages per block, and a page buffer
    // per socket (once per object).
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - bad blocks allowed); none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks, then a socket with more listed bad blocks than allowed fails
    // and its list is cut to the allowed number.
    bool BadBlocksReadNotify() override;
    // Logical block 0 page 63: the image page with socket s's list in it; any other page: the
    // image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_VoceraSkip_BBTable() override;

    // Appended: the skip rule counting only the listed bad blocks at or above `start`; past
    // the device end: error 40 for that socket and no block.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    u32 m_BBAllowed = 16;  // bad blocks allowed per socket
    const char* m_setting_name = "Max Bad Block Allowed in Handle Blocks";
    bbm::PageBuffers m_page;  // per socket: page 63, a whole page and 2 bytes
};
