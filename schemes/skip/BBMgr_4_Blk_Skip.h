// "Logical Block Bad Block Management": the device is read in groups of blocks; a bad block
// makes its whole group bad, the group starting at the block rounded down to a multiple of T
// and listed as four entries. Logical blocks are placed with the skip rule from block 0 over
// that list.
//
// The image starts with a primary partition area of 20 blocks, of which only the first T (the
// partition table, a host setting of 1 to 4) carry data. With the host's table shift
// (ImagePageInfo::shift_mode = 1) logical block L >= T carries image block L + 20 - T and is
// placed as that block: image blocks T to 19 are not written and every block written lies
// where the skip rule puts its image block. A socket whose primary area has at most one good
// block gets its data without the partition table: logical block L carries image block L + 20.
//
// The first four image bytes must hold the magic number of a host setting. The scheme sets up
// its own lists (room for four entries past the bad-block limit) and runs none of the
// framework's power-up checks.
#pragma once
#include "BadBlockMgr.h"
#include "PlainSkipScheme.h"

class BBMgr_4_Blk_Skip : public bbm::SkipCountsScheme {
public:
    // Blocks of the primary area; entries a bad block adds to a list.
    enum : u32 { PRIMARY_BLOCKS = 20, GROUP_ENTRIES = 4 };

    using SkipCountsScheme::SkipCountsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // In place of the framework's: the magic check, T (0, missing or above 4 refuses the
    // scheme: a bad block would lie outside its group), the required-good area, the spare
    // area in use, the lists of m_max_bad_blocks + 3 entries.
    void Initialize() override;
    // The skip rule from block 0 for L, or for L + 20 - T while the table shift applies to L;
    // past the device end, error 40 for that socket (any socket) and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The window's shift end and mode, then the page of the image block the logical block
    // carries: one buffer, or one per socket while a socket's primary area is unusable. A
    // logical block whose translation lands on the block of an earlier, shifted one gets null
    // pages: that block holds its image block already.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // Where the read socket's page goes: the image block the program pass gave it (null for a
    // block that carried nothing).
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // The image block of a socket whose primary area is usable, by the shift of the last
    // window (the block itself for one that carries none).
    u32 ImageBlockCarried(u32 logical) override;
    // The block's group on each socket of the mask (entries above the socket's last one, none
    // past the device end); a socket whose list is full fails. 1 when the host refused that.
    int ReportBadBlock(u16 socketMask, u32 block) override;
    // MapBlocks and its line per unusable primary area; once refused, every active socket
    // fails.
    bool BadBlocksReadNotify() override;
    ~BBMgr_4_Blk_Skip() override;

    // A socket whose primary area holds at most one good block has it unusable.
    void MapBlocks();

    static const char* m_Table_Magic;
    static const char* m_Logical_Block;

    u8 m_primary_ok[BB_SOCKETS] = {};  // 1: the socket's primary area is usable
    u8 m_primary_bad_any = 0;          // 1: some socket's primary area is unusable
    u32 m_shift_end = 0;               // the shift applies below this logical block
    u32 m_shift_mode = 0;              // ImagePageInfo::shift_mode of the last PageDataGet
    u32 m_table_blocks = 0;            // T
    u32 m_primary_blocks = 0;          // 20

private:
    // The table shift applies to logical block L.
    bool Shifted(u32 logical) const;
    // The image block logical block `block` carries on a socket whose primary area is usable
    // (or not), in a window of windowBlocks blocks; false when it carries none.
    bool ImageBlockOf(u32 block, bool primaryOk, u32 windowBlocks, u32* image) const;
    void CheckMagic();

    // The last translation: its block and whether the shift applied (the page data follows
    // the translation of its block).
    u32 m_xlat_block = BB_NO_BLOCK;
    bool m_xlat_shifted = false;
};
