// "Broadcom Type": the FlashFX Pro 1.11 layout with the fixed-512 header profile and a boot
// area: logical blocks 0 to 127 are placed per socket by skipping its bad blocks, within blocks
// 0 to 127; the FlashFX area from block 128 is block for block with pool replacements, and a
// bad block of the boot area takes no pool block and no entry (the remap entries stay
// absolute). The page buffers keep their fill of 0x50 + 2s + c where the layout writes nothing;
// the whole spare area is 0xFF.
//
// A socket whose bad boot blocks push a boot block that holds image data past block 127 is
// failed after the power-up scan; boot blocks past 127 without data get no block there.
#pragma once
#include "FfxPro111.h"

class BBBroadcom : public FfxPro111Scheme {
public:
    using FfxPro111Scheme::FfxPro111Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The family's Initialize; the pool sweep starts at block 128.
    void Initialize() override;
    // A boot block by the skip within the boot area; any other as the family does.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    ~BBBroadcom() override;

    // The family's map, then the boot area of every active socket: one that cannot hold its
    // boot image fails with the framework's "To many bad blocks on Skt%d, need:%d blocks".
    bool BMPBufferGenerate() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;

private:
    // Logical blocks of the boot area: the boot blocks below K.
    u32 BootBlocks() const;
};
