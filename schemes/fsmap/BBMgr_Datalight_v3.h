// "Datalight FlashFX Pro 3.0": the template of the FlashFX Pro 3.0 schemes (FfxPro30.h). Its
// working entry list comes from the host's memory for each build of the pages and goes back
// after it. When the host gives none, error 553 "Malloc is not successful." is raised and no
// page is built: no socket goes without its map, so every active socket fails ("Malloc is not
// successful. on Skt%d") and gets no block.
#pragma once
#include "FfxPro30.h"

class BBMgrDatalight_v3 : public FfxPro30Scheme {
public:
    using FfxPro30Scheme::FfxPro30Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrDatalight_v3() override;

    // The entry list from the host, the walks and pages of every socket, the list given back.
    bool BMPBufferGenerate() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    bool FfxEntryListPerBuild() const override { return true; }
};
