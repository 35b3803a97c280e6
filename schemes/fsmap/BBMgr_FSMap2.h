// "File System Map ver2": a reserve of 20 blocks per whole 1024 device blocks at the top of the
// device replaces every bad block of the user area below it, and the socket's FS map table of
// {bad block, replacement} pairs (16-bit little-endian each, on every bus) is laid over the
// image's page 0 of block 0 from byte 12, its rest (when the table is longer than that page
// holds) in page 1 of block 0. Block 0 must be good; the reserve leaves the program selection.
//
//   blocks 0 .. S - 1   the image at its own block numbers, bad blocks replaced (S = N - R)
//   blocks S .. N - 1   the reserve: replacements only, never image blocks
#pragma once
#include "FsMapScheme.h"

// Its file, error lines, reserve, table offset and entry order.
extern const bbm::FsMapFormat kFSMap2Format;

// The translation, the counts, the patched pages, the notification and the tables are those of
// bbm::FsMapScheme.
class BBMgr_FSMap2 : public bbm::FsMapScheme<kFSMap2Format> {
public:
    using FsMapScheme::FsMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The reserve, the framework's Initialize, the buffers, block 0 required good, the event-log
    // lines, the area checks (any failure stops it there, the scheme refused), the size check.
    void Initialize() override;
    ~BBMgr_FSMap2() override;
};
