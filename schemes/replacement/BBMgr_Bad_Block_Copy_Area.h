// "Bad Block Copy Area style": the host names a reserved block area (RBA, the copy area); the
// image is programmed block for block into the blocks below it, and every listed bad block of
// a socket gets, in that socket, a replacement from the RBA, handed out upward from its first
// block (the reserve's upward front). Nothing is written to the device beyond the image: the
// replacement exists only in translation.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeRefusal.h"
#include "UbaRbaLayout.h"

class BBMgr_Bad_Block_Copy_Area : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit (RBA size - 1) before the framework's Initialize, the settings with their line,
    // the two checks, then the image size against the blocks below the RBA. A missing setting,
    // an RBA of no blocks or a failed check refuses the scheme.
    void Initialize() override;
    // Logical block L to block L, then each socket's listed block to its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The blocks below the RBA (none once refused).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image page unchanged.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then CreateMappings; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgr_Bad_Block_Copy_Area() override;

    // Appended: per socket the replacements; true when the host refused a socket failure.
    virtual bool CreateMappings();

    // ---- Members: the layout's m_usRBAStartNo and m_usRBABlkAmount (its UBA from block 0,
    // m_usUBABlkAmount the blocks below the RBA), then
    bbm::SchemeRefusal m_refusal;
    u8 m_no_block = 0xF;  // sockets that get no block (none laid out)
};
