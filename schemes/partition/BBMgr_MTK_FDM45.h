// "MTK NAND FDM 4.5": the MTK file-transfer layout of MtkCore for the FDM 4.5 flash driver.
// Per partition five settings, "MTK Partition n Start", "Size", "CodeFlag", "MRFlag" and
// "Max blocks" (n = 1 to 16), then "Version" and "Feature set":
//   - MRFlag of a code partition: 1 the "ENFB" marker and a block table, 2 the "RESB" marker.
//   - Max blocks: of a code partition the device blocks reserved for it (0: none); of the FS
//     partition its number of FS blocks.
//   - Feature set bit 0 = 1: the code area on the skip rule and the record page of MtkCore
//     (with K - 1 in 32 bits). Bit 0 = 0: the code partitions from index f on each placed in
//     the room the one before reserves, and a super-block header in pages 0 to 2 of block
//     m_PartStart[1] in place of the record page.
//   - Version 2: generated pages carry two 3-byte codes per 512 main bytes (and pattern
//     pages a 2-byte code of the 8 spare bytes before them) and no checksum; any other
//     version the spare area of MtkCore.
#pragma once
#include "MtkCore.h"

class BBMgr_MTK_FDM45 : public MtkCore {
public:
    BBMgr_MTK_FDM45(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                    u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_MTK_FDM45() override;

    // The spare area of version 2 over the image's spare bytes (`spare` holds
    // m_spare_sz_bytes bytes): per 512-byte unit u the codes of its two halves at spare
    // 16u + 8 and 16u + 11 (one unit on a small page, four on a 2048-word page, two of them
    // on its pattern page) and, on a pattern page, the code of spare 16u .. 16u + 7 at
    // 16u + 14. `value` is not stored.
    void SetSpareAreaValues_Ver2(const unsigned char* main, unsigned char* spare, bool pattern,
                                 int value);

    // ---- Members besides the core's
    u32 (&m_PartMRFlag)[PARTITIONS];       // the core's flag array: 1 "ENFB", 2 "RESB"
    u32 m_PartMaxBlocks[PARTITIONS] = {};  // reserved blocks; FS partition: its FS blocks
    u32 m_Version = 0;                     // 2: the spare area of version 2
    u32 m_FeatureSet = 0;                  // bit 0 = 0: reserved placement and header

protected:
    bool ReadPartitionSettings(u32 i) override;
    bool ReadFormatSettings() override;
    u32 FsBlockCount(u32 i) const override { return m_PartMaxBlocks[i]; }
    const char* FsBlockCountField() const override { return "Max blocks"; }
    bool RecordMarker(u32 flag, u8* marker) const override;
    u32 MapCodeArea(int s, const bbm::GoodBlockWalk& list) override;
    void DeselectCodeGaps(bbm::BlockSelectEdit& edit) override;
    PageRow CodeAreaPageRow(u32 block, u32 page) const override;
    void RenderPage(const PageRow& row, int s, u32 page, u8* buf) override;
    void UpdateSpare(const u8* main, u8* spare, bool pattern, int value) override;

private:
    // The code partitions the reserved placement places on their own: index f to e - 1.
    struct Reserved {
        u32 e;  // the first partition from index 2 that is not a code partition (at most K)
        u32 f;  // the first in 2 .. e - 1 with a Max blocks value; e when there is none
    };
    bool ReservedPlacement() const { return (m_FeatureSet & 1u) == 0; }
    Reserved ReservedPartitions() const;
    // Socket s's entries first .. first + count - 1 on the unlisted blocks from `from` on,
    // MAP_NO_ROOM at or past F; `unplaced` lowered to the first MAP_NO_ROOM entry.
    void PlaceRun(int s, const bbm::GoodBlockWalk& list, u32 first, u32 count, std::uint64_t from,
                  u32& unplaced);
    // Entries first .. first + count - 1 of socket s that lie at or past `end` to MAP_NO_ROOM.
    void CutAt(int s, u32 first, u32 count, std::uint64_t end, u32& unplaced);
    // The first block past the room of partition i on socket s: its first block + Max blocks
    // when it has a Max blocks value, else the block after its last; F when that entry has
    // no block.
    std::uint64_t RoomEnd(int s, u32 i) const;
    void RenderHeaderPage(u32 page, int s, u8* buf);
};
