// The MTK file-transfer layout, shared by the schemes that lay an image out for it: up to 16
// host partitions ("MTK Partition n Start", "Size", "CodeFlag" and a flag setting); the
// leading partitions are code partitions, the first one with CodeFlag 0 is the file-system
// (FS) partition. With K code partitions, the FS partition starting at block F, R regions of
// 256 device blocks and L FS blocks (the FS partition's count setting), the image holds
//
//   image blocks 0 .. F-1           the code area: the skip rule from block 0, below F
//   image blocks F .. F+L-1         the FS blocks, packed into the regions as the region
//                                   table says (at most 244 per region)
//   image blocks F+L .. F+L+R-1     one pattern block per region: its first good block
//   image block  F+L+R              the region table: one little-endian 32-bit value per FS
//                                   block (not programmed)
//
// and region j covers device blocks F + 256 j .. F + 256 j + 255. Every socket gets a few
// pages of its own: the block-number slots of block 0, a record page with the code
// partitions' start blocks, block tables at the start of marked code partitions and the
// first page of each pattern block, each with a new spare area (a 4-byte bit-address parity
// per 512 main bytes and, on ordinary pages, a 16-bit spare checksum).
//
// A scheme built on the core states its file and the lines of its errors (MtkFormat) and
// overrides what its layout does otherwise: the partition settings it reads and any further
// ones, the markers its flags ask for, the code area's placement and the blocks it leaves
// unplaced, the pages it generates and their spare area.
// The core prints no constructor or destructor line of its own. Its operations are defined
// in BBMgr_MTK.cpp, the source file of the first scheme built on it.
//
// Where the layout has no room on a socket (a code block pushed to F or beyond or out of its
// room, a region fuller than its good blocks, a region table value past the last region),
// the block gets no block there (MAP_NO_ROOM) and the socket fails at power-up, a code block
// only when it holds image data.
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Qualcomm.h"
#include "PartitionBlocks.h"

// The layout's setting names: "MTK Partition %d <field>", partition index 0 = number 1.
extern const bbm::PartitionNames kMtkPartitionNames;

// What a scheme built on the core states about itself.
struct MtkFormat {
    const char* file;       // file name of the scheme's errors
    u16 setting_lines[4];   // missing "Start", "Size", "CodeFlag" and flag settings
    u16 address_line;       // "Partition Address exceeds device size."
    u16 layout_line;        // settings the layout cannot hold
    u16 memory_line;        // no memory for a map, the page buffers or the region counts
    u16 table_line;         // the region table not wholly in the image
    u8 record_count_bytes;  // width of K - 1 at byte 88 of the record page
};

class MtkCore : public BBMgr_Qualcomm {
public:
    enum {
        PARTITIONS = 16,
        REGION_BLOCKS = 256,     // device blocks per region
        REGION_FS_BLOCKS = 244,  // FS blocks a region holds at most
        PATTERN_BIAS = 12,       // added to a region's bad-block count on its pattern page
        RECORDS = 10             // records of the record page
    };

    MtkCore(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
            u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
            u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
            u32 max_avail_bytes, u32 bb_mark_offset, const MtkFormat& format);
    ~MtkCore() override;

    // The 64 settings, the layout checks, the maps, page buffers and region counts, and the
    // program selection (the code partitions' first blocks and the pattern blocks in, the
    // gap before F and everything from the region table on out, one commit).
    void Initialize() override;
    // Entry `logical` of each socket's map; an entry the layout never wrote gives the
    // device's last block with a debug line, one without room no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks - m_max_bad_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks, the FS area's bad-block limit per socket, then the maps. True
    // when the host refused a socket failure (that socket gets no block, the others their
    // maps) or the region table could not be read.
    bool BadBlocksReadNotify() override;
    // The generated pages in set mode (one buffer per socket); every other page as the image
    // holds it.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;

    // The four maps and the region counts; the sockets in `noBlocks` (whose failure the host
    // refused) get no block for anything. True when a socket failure was refused or the
    // region table could not be read (then no socket has a block for anything).
    bool MapBlocks(u8 noBlocks = 0);

    // The spare area of a generated page, written over the image's spare bytes (`spare`
    // holds m_spare_sz_bytes bytes): the 4-byte code of each 512-byte unit and, on an
    // ordinary page, the 16-bit spare checksum; on a pattern page the value instead.
    virtual void SetSpareAreaValues(const unsigned char* main, unsigned char* spare, bool pattern,
                                    int value);

    // ---- Members
    u32 m_PartStart[PARTITIONS] = {};         // first block; 0xFFFFFFFF = unused partition
    u32 m_PartSize[PARTITIONS] = {};          // blocks
    u32 m_PartCodeFlag[PARTITIONS] = {};      // 1 code partition, 0 FS partition
    u32 m_PartMFlag[PARTITIONS] = {};         // code partition: 1 = marker and block table;
                                              // FS partition: its FS blocks
    bbm::SocketBlockMap m_dwBlockMap;         // per socket, m_dev_blocks entries
    bbm::PageBuffers m_PageBuf;               // per socket, one whole page
    u32 m_Codepart_num = 0;                   // K
    u32 m_FS_Start = 0;                       // F
    u32 m_region_num = 0;                     // R
    u32 m_logical_blk_num = 0;                // L
    u32* m_BadBlksInRegion[BB_SOCKETS] = {};  // per socket, R listed bad-block counts
    bool m_bFSPartition = false;
    bbm::SchemeRefusal m_refusal;

protected:
    // What a generated page is, the first matching row of the layout's table.
    enum PageKind {
        IMAGE_PAGE,        // not generated: the image's page for all sockets
        SLOT_PAGE,         // block 0 page 0: six block numbers in each of 8 slots
        RECORD_PAGE,       // last page of block m_PartStart[1]: the code partitions' records
        BLOCK_TABLE_PAGE,  // a page of a marked code partition's block table (index: i)
        PATTERN_PAGE,      // page 0 of a pattern block (index: region j)
        HEADER_PAGE        // a page of a layout's own header (index: its page); the core
                           // renders none
    };
    struct PageRow {
        PageKind kind;
        u32 index;
    };
    virtual PageRow FindPageRow(u32 block, u32 page) const;
    // The layout's own page at page `page` of code-area block `block`, ahead of the block
    // tables: the record page (the last page of block m_PartStart[1]).
    virtual PageRow CodeAreaPageRow(u32 block, u32 page) const;
    // Writes the fields of `row` into socket s's copy of the image page (main area `main`,
    // main bytes first, m_page_sz_bytes bytes), then its spare area.
    virtual void RenderPage(const PageRow& row, int s, u32 page, u8* buf);
    // The spare area of a generated page: SetSpareAreaValues.
    virtual void UpdateSpare(const u8* main, u8* spare, bool pattern, int value) {
        SetSpareAreaValues(main, spare, pattern, value);
    }

    // Reads the settings of partition i (index; setting number i + 1) in the layout's order;
    // true when all were there.
    virtual bool ReadPartitionSettings(u32 i);
    // The layout's settings after the partitions' (none); true when all were there.
    virtual bool ReadFormatSettings() { return true; }
    // The FS blocks (L) of FS partition i.
    virtual u32 FsBlockCount(u32 i) const { return m_PartMFlag[i]; }
    // The name of that setting ("MFlag").
    virtual const char* FsBlockCountField() const { return "MFlag"; }
    // The 4 marker bytes that flag value `flag` puts after a record's start block; false:
    // the image's bytes stay.
    virtual bool RecordMarker(u32 flag, u8* marker) const;
    // Partition i carries a block table.
    virtual bool HasBlockTable(u32 i) const {
        return m_PartMFlag[i] == 1 && m_PartCodeFlag[i] == 1;
    }
    // Places the code area of socket s (image blocks below F): the blocks it cannot place
    // hold MAP_NO_ROOM, those it leaves out by design keep BB_NO_BLOCK. Returns the first
    // code block holding MAP_NO_ROOM (F when there is none).
    virtual u32 MapCodeArea(int s, const bbm::GoodBlockWalk& list);
    // Takes the code-area blocks that the placement leaves out by design out of the program
    // selection: the gap between the last code partition and F (none without an FS
    // partition).
    virtual void DeselectCodeGaps(bbm::BlockSelectEdit& edit);

    // Socket s's map entry for the tables: the physical block, 0xFFFFFFFF for none.
    u32 MapEntry(int s, u32 logical) const;
    // Bytes of one image block, spare areas included.
    std::uint64_t ImageBlockBytes() const;

    const MtkFormat& m_format;

private:
    bool ReadSettings();
    void CheckLayout();
    void RefuseSetting(u32 n, const char* field);
    bool TakeBuffers();
    void SelectBlocks();
    // No socket has a block for anything (after an unreadable region table).
    void NoPlacement();
    // The FS area of socket s; false when the region table could not be read.
    bool MapFsArea(int s, const bbm::GoodBlockWalk& list, bbm::SocketFailures& fail, u8& failed);
    // m_dev_blocks - m_max_bad_blocks (0 when the limit is the whole device).
    u32 ProgCount() const;
    // Socket s fails (once: `failed` holds the sockets not to fail again) with the partition
    // family's no-room text for partition n.
    void FailNoRoom(int s, u32 n, bbm::SocketFailures& fail, u8& failed);
    void ReleaseRegionCounts();

    u32* m_RegionFill = nullptr;  // FS blocks packed into each region so far
    u32 m_RegionCountsHeld = 0;   // regions the count arrays were taken for
};
