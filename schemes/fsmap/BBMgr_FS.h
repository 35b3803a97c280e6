// "File System style": the top "BB: max allowed" blocks of the device are the reserve; every
// listed bad block of a socket is replaced by the reserve's good blocks in turn, and the
// socket's table of {bad block, replacement} pairs, one per listed block, is laid over page 0 of
// block 0 from byte 8 to the end of the page, spare area included (bytes 0 to 7 stay the
// image's; FF after the last pair). Each number is 16-bit: high byte first on a 16-bit bus when
// the host's byte-swap option (8) answers 0, low byte first otherwise. Block 0 must be good.
//
//   blocks 0 .. S - 1    the image at its own block numbers, bad blocks replaced (S = N - limit)
//   blocks S .. N - 1    the reserve
#pragma once
#include "FsMapListScheme.h"

// Its file, error lines, map block, table placement, entry order, text and checks.
extern const bbm::FsMapListFormat kFSFormat;

// Translation, counts, patched page, notification and tables: bbm::FsMapListScheme.
class BBMgrFS : public bbm::FsMapListScheme<kFSFormat> {
public:
    using FsMapListScheme::FsMapListScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // "No image page get.\n"; the reserve from the framework's limit and the framework's
    // Initialize; a limit the page cannot hold (more than (page bytes - 8) / 4 pairs) refuses
    // the scheme (553 "Invalid setting for "BB: max allowed""); the tables; block 0 required
    // good; the event-log lines; the area checks (any failure stops it there, the scheme
    // refused); the size check.
    void Initialize() override;
    ~BBMgrFS() override;
};
