// "Skip LinuxFS": the image placed by the skip rule, with logical blocks 56 and 57 reserved for
// a per-socket bad-block table that a file system on the device reads. The table's block is
// the first good block from 56 (delivered as logical 56, one table per socket); the second
// table block is the first good block from 57 after it (logical 57, the image's own block).
// Both are reported into the socket's bad-block list, so the image steps over them: logical L
// below 56 takes the skip rule's target of L, logical L above 57 that of L - 2.
//
// The table block, pages of main area then spare area; one 4-byte entry per physical block
// (E = main bytes / 4):
//
//   page 0          "IBT0" at bytes 0-3, 1 at byte 8, entry b at 12 + 4b for b = 0 .. E - 4
//   page p >= 1     entries of blocks E - 3 + (p - 1)E onward, entry b at 4((b - E + 3) mod E)
//   entry byte 0    0xFF: the block is bad; byte 2 0xFF: the table block; byte 3 0xFF: the
//                   second table block; every other main byte 0x00
//   spare           0xFF but the inverted 256-byte Hamming code of main bytes 0-255 in spare
//                   bytes 0, 1, 2 and of main bytes 256-511 in spare bytes 3, 6, 7
//
// A socket fails (and has no block for any logical block) when a table block would lie at 60
// or above, when its list has no room for the second table block, or when one of its bad
// blocks has no entry in the table block (on this device blocks 4093 to 4095).
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Skip.h"

class BBMgr_Skip_LinuxFS : public BBMgr_Skip {
public:
    enum {
        TABLE_LOGICAL = 56,         // the table block's logical block and its skip start
        SECOND_TABLE_LOGICAL = 57,  // the second table block's
        TABLE_AREA_END = 60         // both table blocks lie below it
    };

    BBMgr_Skip_LinuxFS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                       u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The table buffers (one block per socket, host memory; refused: error 553 and the scheme
    // is refused), then the framework's Initialize.
    void Initialize() override;
    // Logical 56 and 57: the table blocks; below: the skip rule of L; above: of L - 2. A
    // socket without a table has no block.
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The skip rule's count; none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Logical 56: each socket's table page; any other block: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's reset, then every table back to its empty form.
    void NewDevicesNotify() override;
    // The framework's checks, then each socket's table: its bad blocks, its two table blocks,
    // the spare codes. True when the host refused a failure.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_LinuxFS() override;

    bbm::PageBuffers m_tables;  // per socket index, pages per block x page bytes
    u32 m_table_block[BB_SOCKETS];   // physical block of logical 56
    u32 m_table2_block[BB_SOCKETS];  // of logical 57
    u8 m_no_table;  // sockets (bit s) failed for their table: no block for anything
    bbm::SchemeRefusal m_refusal;

private:
    // Byte offset of block b's entry in a table buffer; false when the block has none.
    bool EntryOffset(u32 b, u32* off) const;
    void ResetTable(int s);
    // Reports `block` into socket s's list at its ascending place; false when the list is full.
    bool ReportTableBlock(int s, u32 block);
    // One of the two table blocks of every socket still with a table: entry byte `flag` and
    // the report, or the socket's failure.
    void PlaceTableBlock(u32 logical, u32 flag, u32* blocks, bbm::SocketFailures& fail);
    void RebuildSpare(int s);
};
