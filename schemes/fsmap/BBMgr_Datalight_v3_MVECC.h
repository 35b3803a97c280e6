// "FlashFX Pro 3.0 with MarvelECC": the FlashFX Pro 3.0 scheme (FfxPro30.h) whose map pages also
// carry the 6-byte sector ECC in their spare area: once a page is complete (on a 16-bit device
// after the exchange of its main area's bytes), sector k of the main area (bytes 512k .. 512k +
// 511) gets ECC_Monahans_6BYTE with the device's word size at spare offset 40 + 6k, ecc[0] to
// ecc[5] on an 8-bit device, ecc[1] ecc[0] ecc[3] ecc[2] ecc[5] ecc[4] on a 16-bit one; spare
// bytes 0 to 39 stay 0xFF. For a 2048-byte page that is spare bytes 40 to 63.
//
// The ECC needs a spare area of 40 + 6 x (main bytes / 512) bytes: a device with less (this
// build's 16-byte spare among them) is refused with error 552.
#pragma once
#include "FfxPro30.h"

class BBMgrDatalight_v3MVECC : public FfxPro30Scheme {
public:
    using FfxPro30Scheme::FfxPro30Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrDatalight_v3MVECC() override;

    // The 6-byte code of the 512 bytes at data (EccGen.h).
    void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char word_size);

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    bool FfxPro30Fits() override;
    void FfxPageFinish(int s, u32 copy, bbm::ByteWriter& page) override;
};
