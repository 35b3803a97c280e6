// "Qualcomm MSM6100 EFS style": a boot/code partition placed with the skip rule from block 0,
// a gap of image blocks that is not programmed, and a file-system partition placed with the
// skip rule from a device block of its own (EfsLayout.h). A socket fails at power-up when the
// device file-system start block is bad or when more bad blocks lie at or below it than the
// padding allows.
//
// Three schemes derive from it and differ only in the power-up checks.
#pragma once
#include "EfsLayout.h"

// Its file and error lines.
extern const bbm::EfsFormat kQualcommEFSFormat;

// Settings, translation and count are those of bbm::EfsScheme.
class BBMgr_QualcommEFS : public bbm::EfsScheme<kQualcommEFSFormat> {
public:
    using EfsScheme::EfsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's checks, the file-system start block and the padding per socket, then
    // the maps.
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommEFS() override;

    // The boot walk, the gap and the file-system walk of every socket.
    void MapBlocks();
};

// The same layout, with more bad blocks anywhere on the device than the padding failing the
// socket ("Reserved block array too small").
class BBMgr_Qualcomm6250EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool BadBlocksReadNotify() override;
    ~BBMgr_Qualcomm6250EFS() override;
};

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool BadBlocksReadNotify() override;
    ~BBMgr_Qualcomm6280EFS() override;
};

// The same layout with the padding check only (a bad file-system start block shifts the
// file-system walk). Its unique ID 0x3b is held by an earlier-registered row, so it is
// listed but never selected by ID.
class BBMgr_Qualcomm6550EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    bool BadBlocksReadNotify() override;
    ~BBMgr_Qualcomm6550EFS() override;
};
