// "File System Map style": the reserve is where the image's own header puts it (bytes 36 and 37
// of the image: its start block, 38 and 39: its size, each 16-bit little-endian), read once in
// Initialize; the image steps over it. Every listed bad block of a socket is replaced by the
// reserve's good blocks in turn, and the socket's table (a copy of the header's four bytes, then
// one {bad block, replacement} pair per listed block, 16-bit little-endian each, FF after them)
// is laid over bytes 36 onward of page 0 of blocks 0 and 1, which must both be good. The lists
// hold at most 117 blocks (the table then ends at byte 508).
//
//   blocks 0 .. start - 1                the image's first logical blocks
//   blocks start .. start + size - 1     the reserve (it ends below the last block)
//   blocks start + size .. N - 1         the image's logical blocks from start on
#pragma once
#include "FsMapListScheme.h"

// Its file, error lines, map blocks, table placement, text and checks.
extern const bbm::FsMapListFormat kFSMapFormat;

// Translation, counts, patched pages, notification and tables: bbm::FsMapListScheme.
class BBMgrFSMap : public bbm::FsMapListScheme<kFSMapFormat> {
public:
    using FsMapListScheme::FsMapListScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The header through the image window of block 0 (a window that does not start at image
    // byte 0 or holds fewer than 2 x pages per block or 40 bytes: 553 "can't get image buffer",
    // the scheme refused); the limit from it before the framework's Initialize; the tables with
    // the header's bytes; blocks 0 and 1 required good; the event-log lines; the area checks
    // (the reserve must end below the last block and may not start at block 0; any failure
    // stops it there, the scheme refused); the size check.
    void Initialize() override;
    ~BBMgrFSMap() override;

private:
    bool ReadHeader(u8* head);
};
