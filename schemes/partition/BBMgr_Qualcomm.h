// The root of the Qualcomm scheme family: the plain skip rule of BBMgr_Skip under rows of its
// own, and the base class of the family's partition schemes. Four further rows register
// schemes that behave exactly like it.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Does nothing (the family's subclasses inherit it).
    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};

// The same behaviour, its own class on BBMgr_Skip.
class BBMgr_Qualcomm_V2 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm_V2() override;
};

// Aliases of the root: a constructor and a destructor each.
class BBMgr_Qualcomm6280 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Qualcomm6280() override;
};

class BBMgr_Qualcomm6250 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Qualcomm6250() override;
};

// Shares unique ID 0x55 with the earlier-registered BBMgr_Qualcomm6250: listed, never
// selected by ID.
class BBMgr_Qualcomm6550 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Qualcomm6550() override;
};
