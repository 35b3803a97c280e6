// "TI partiton + FFX Style": five host partitions ("TI Partition N Start", "End", "Length", N =
// 1 to 5, all required). Partitions 1 to 4 are boot or code partitions, each on the good blocks
// of its own block range (the per-partition skip map, PartitionBlocks.h); partition 5 is the
// FlashFX file system from fs = Start(5), written block for block, its bad blocks replaced from
// a pool of (D - fs) x 24 / 1024 blocks at the device top and described by two copies of the
// older FlashFX block-map page (FfxBlockMap.h) whose header and entries count from fs:
//   V32 = D - fs - P, V16 = the low 16 bits of page words x pages per block, page-size word
//   512, R16 = P (each with its odd-parity bit), remap entries (bad block - fs) OR 0x80000000;
//   the spare bytes after byte 512 are 0xFF but byte 515, 0x1E.
// Only listed blocks at or above fs take pool blocks and entries.
//
// The pool is the bad-block limit: it is set from the settings before the lists are sized.
// The partitions must follow each other upwards with partitions 1 to 4 below fs; a layout that
// does not, a pool below two blocks (a file system below 86 blocks) or a file system that
// reaches the copies refuses the scheme (553 naming the setting). A logical block outside the
// partitions' data ranges takes the block of fs - 1 (those blocks are out of the program
// selection); a data block that its partition has no room for gets no block.
#pragma once
#include "FfxBlockMap.h"
#include "PartitionBlocks.h"

class BBTIAndFFX : public bbm::FfxBlockMap {
public:
    using bbm::FfxBlockMap::FfxBlockMap;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBTIAndFFX() override;

    // The settings and their checks, the pool as the bad-block limit, BadBlockMgr::Initialize,
    // the gaps out of the selection (a commit after each partition), the maps, the block map's
    // buffers and set-up, "Max user data size = %d bytes".
    void Initialize() override;
    // Below fs: the socket's map; the copies; the file system block for block with its pool
    // replacements.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The framework's checks, MapBlocks, then BMPBufferGenerate (through the table).
    bool BadBlocksReadNotify() override;

    // Per socket the skip maps of partitions 1 to 4.
    void MapBlocks();

    enum { PARTS = 5, BOOT_PARTS = 4 };
    u32 m_fs_start_blk = 0;
    u16 m_usDevBlocks = 0;
    bbm::SocketBlockMap m_blk_map_p;  // per socket, fs entries: logical -> physical below fs
    u32 m_part_start[PARTS] = {};
    u32 m_part_end[PARTS] = {};
    u32 m_part_len[PARTS] = {};
    u32 m_part_size[PARTS] = {};
    u32 m_part_bad_cnt[BB_SOCKETS][PARTS] = {};

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    // Spare byte 515 = 0x1E.
    void FfxPageFinish(int s, u32 copy, bbm::ByteWriter& page) override;

private:
    bbm::PartitionArrays Parts(u32 count) const;
};
