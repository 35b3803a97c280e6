// "CMCS Skip Bad Blocks": the plain skip rule of the whole device; blocks 0 to 11 must be good
// on every socket.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_CMCS_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The skip rule from block 0 on every socket; past the device end: error 40 for that
    // socket and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks, then SetRegions; the framework's result.
    bool BadBlocksReadNotify() override;
    ~BBMgr_CMCS_Skip() override;

    // Appended: a socket whose lowest bad block lies below 12 fails; when the host refuses
    // a failure, error 553 "Failing device" once all sockets are handled.
    virtual void SetRegions();
};
