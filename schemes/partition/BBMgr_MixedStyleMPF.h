// "Mixed style Multiple Partition": up to 16 host partitions ("QMP Partition n Start", "End",
// "Length", "Attribute", "Style", "maxBB"), each placed by its own style, and a bad-block
// table that is written into the device and read back at power-up in place of the
// factory-mark scan.
//
// Design
//
// Partitions. Start, End (inclusive) and Length are those of the generic multiple-partition
// schemes: data blocks Start .. Start + Length - 1 (image numbering), reserve Start + Length ..
// End. The used partitions must be in ascending slots without unused slots between them and
// must not overlap; only their data ranges stay in the host's program selection. Start, End,
// Length and Style are required settings; Attribute and maxBB are optional (missing: 0).
//
// Styles (the map of each socket, logical block -> physical block):
//   0 none                 every data block on its own block; no reserve is used. A listed bad
//                          block in the data range fails the socket, and its entry names no
//                          block, so image data is never written onto it.
//   1 skip bad blocks      the per-partition skip map: the t-th data block on the t-th good
//                          block counted from Start.
//   2 map with skip        the same map; the partition's bad blocks are recorded in its part
//                          of the table (its count and entries).
//   3 map without skip     every good block in its own place; a bad data block is replaced by
//                          the next good reserve block (the in-place replacement), recorded in
//                          the table with its replacement.
// Budget: a socket fails ("Not enough blocks in partition %d on DUT%d \n") when a partition of
// style 1 to 3 holds more listed bad blocks in Start .. End than maxBB, maxBB 0 standing for
// the whole reserve (End - Start + 1 - Length). A maxBB above the reserve cannot be honoured
// and a style-0 partition with a maxBB other than 0 has no room for one: both refuse the
// scheme, as does a style above 3.
//
// Attribute: 0 = a plain partition, 1 = the table partition; any other value refuses the
// scheme. At most one partition has it; it is of style 0 with Length >= 1. Without one the
// scheme writes no table and the power-up uses the factory-mark scan.
//
// The table. Page 0 of every data block of the table partition carries the socket's table
// instead of image data: copy i on block Start + i, Length copies. Its first 528 bytes (the
// rest of the page 0xFF; the page must hold them, with at least 512 main-area bytes), little
// endian:
//     0  4  signature "MSPT"
//     4  2  version 1
//     6  2  entries E (at most 58)
//     8  4  device blocks
//    12  4  0
//    16 32  per partition n (16 x 2 bytes): its entries, for used partitions of style 2 and
//           3 (0 for the others)
//    48 464 E entries of 8 bytes, block then replacement (0xFFFFFFFF: none), the rest 0xFF:
//           first the partitions' entries in partition order, each ascending by block, then
//           every other listed bad block of the socket ascending (so the table holds all of
//           the socket's bad blocks, which the read-back needs)
//   512  8  0xFF (the spare bytes that hold the factory mark on 512-byte pages stay erased)
//   520  8  the Reed-Solomon sector code over GF(2^10) of bytes 0 .. 519
// A socket whose bad blocks need more than 58 entries fails with the text above naming the
// table partition. On a 16-bit device the page is stored with the bytes of each 16-bit unit
// exchanged, as read back.
//
// Read-back (table style). The copies are read in order; on each active socket the first copy
// whose code, signature, version, device size and entries check gives that socket's bad blocks;
// a copy that does not check is passed over (a debug line). The table counts when every active
// socket found a clean copy; otherwise the algorithm's answer for a failed read-back holds:
// with "bad block detection" 1 the scan fails, with 2 it falls back to the factory-mark scan
// (a blank device, before its first programming, needs 2).
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PartitionMapScheme.h"
#include "TableReadBack.h"

extern const bbm::PartitionMapFormat kMixedStyleMPFFormat;

class BBMgr_MixedStyleMPF
    : public bbm::PartitionMapScheme<BadBlockMgr, kMixedStyleMPFFormat> {
public:
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MixedStyleMPF() override;

    enum Style : u32 { STYLE_NONE = 0, STYLE_SKIP = 1, STYLE_MAP_SKIP = 2, STYLE_MAP_IN_PLACE = 3 };
    enum {
        TABLE_BYTES = 528,    // the coded table at the start of the page
        TABLE_DATA = 520,     // bytes the code covers
        TABLE_HEAD = 48,      // header and per-partition counts
        TABLE_CONTENT = 512,  // header, counts and entries
        TABLE_ENTRY = 8,
        TABLE_ENTRIES = (TABLE_CONTENT - TABLE_HEAD) / TABLE_ENTRY,  // 58
        TABLE_VERSION = 1
    };
    static const u32 NO_TABLE = 0xFFFFFFFFu;

    // The settings and their checks, the data ranges selected, the maps and the table's
    // buffers.
    void Initialize() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The maps (the framework's checks first), each socket's budget, then the table pages.
    // True when the host refused a socket failure.
    bool BadBlocksReadNotify() override;
    // The image's page; page 0 of a data block of the table partition is each socket's table.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;

    // The table read-back, with a table partition and not refused.
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    bool BB_TableQueryPage(int i, int& block, int& page) override;
    bool BB_TableAnalyzeResult(int i, u16** bufs) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(u8* table) override;

    // Socket s's table (TABLE_BYTES bytes, logical byte order) into `out`; false when its
    // entries do not fit (nothing beyond `out` is written either way).
    bool WriteTable(int s, u8* out);
    // A table as read (TABLE_BYTES bytes, logical order): true when it checks; its bad blocks
    // then go to `bitmap` (bit k of byte j = block 8j + k, (m_dev_blocks + 7) / 8 bytes).
    bool CheckTable(const u8* table, u8* bitmap) const;

    // ---- Members
    u32 m_PartAttribute[PARTITIONS] = {};
    u32 m_PartStyle[PARTITIONS] = {};
    u32 m_PartMaxBB[PARTITIONS] = {};
    u32 m_TablePart = NO_TABLE;  // index of the table partition
    bool m_failRefused = false;  // a socket failure of this power-up the host refused
    u8 m_Failed = 0;             // sockets failed by this scheme at this power-up
    u8 m_TableFound = 0;         // sockets whose read-back found a clean copy
    bbm::TableReadBack m_readback;
    bbm::PageBuffers m_TablePage_p;  // per socket the table page as programmed
    bbm::PageBuffers m_WorkPage_p;   // per socket a page read back
    bbm::PageBuffers m_Bitmap_p;     // one bitmap of the device's blocks
    u8* m_BadBlockInfo_p = nullptr;  // the table of the read-back (host memory)

protected:
    // Styles 0 and 3 are mapped here, every style's budget checked.
    bool SkipPartition(int s, u32 n) override;
    void MapOwnPartitions(int s) override;
    // The budget is this scheme's own (MapOwnPartitions): the skip map counts nothing.
    bool CountBadBlock(int s, u32 n, u32 b) override { return false; }

private:
    bool CheckStyles();
    bool Fail(int s, u32 n);
    void BuildTablePage(int s);
    void Swap(u8* page);
};
