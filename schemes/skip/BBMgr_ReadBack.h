// "BBM_ReadBack": for jobs that read a device into the image (a master device, a read job). A
// window of consecutive device blocks is read, at the same block positions of the image or
// moved to image block 0; pages outside the window and pages of blocks listed bad on any
// socket are answered with null pointers (nothing is stored, compared or programmed there)
// unless bad blocks are to be read too. No socket fails for its bad blocks. A one-position
// special mark record can replace the factory-mark test.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The operator notes, the framework's Initialize, the settings, the window, the record.
    void Initialize() override;
    // Device block L (L + m_from when moved) on every socket; unless bad blocks are read, a
    // socket whose list holds that block gets block 0 (its pages are all null).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_total when moved, else min(m_dev_blocks, m_image_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The read pointer of the page for all four sockets, in DATA_MODE_GANG.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The page's place in the host's window; null outside the window, outside the host's
    // window (after error 40) and, unless bad blocks are read, for a block any socket lists.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // No socket fails for its bad blocks; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_ReadBack() override;

    bool m_read_bad = false;      // bad blocks are read and delivered like good ones
    bool m_move = false;          // the window is moved to image block 0
    u32 m_from = 0;               // first device block of the window
    u32 m_total = 0;              // blocks of the window
    bool m_default_mark = true;   // the algorithm's own factory-mark test
    bbm::SpecialMarkRecord m_SpecialBBmark_p;
    bbm::SchemeRefusal m_refusal;

private:
    // The device block that image block `block` stands for.
    u32 DeviceBlock(u32 block) const { return m_move ? block + m_from : block; }
    // The first socket index whose list holds device block `dev`, or -1.
    int ListedOn(u32 dev) const;
    void BuildRecord(u32 style, u32 location);
    void LogSummary();
};
