// "Symbian File System": a platform that boots from four loader blocks (0 to 3) and keeps its
// code and file system in four host-defined partitions. Per socket the scheme places
// partitions 2 and 3 as one skip run, partition 4 right after them with its bad blocks
// replaced by the blocks that follow it, a replacement-table block after those and a
// partition-information block on the highest good block. It rewrites the loader blocks'
// pointers, the table page and the information page to where each socket's bad blocks put
// them, and gives each page it changes a new spare-area ECC.
//
// The layout counts blocks in 2^17-byte units on pages of 2048 + 64 bytes, 64 pages per
// block; other devices are refused in Initialize.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"

class BBMgr_Symbian : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The device's geometry, the eight partition settings and their layout, the image size;
    // then the maps, page buffers and records. Any failing check refuses the scheme.
    void Initialize() override;
    // Loader blocks, partitions 2 to 4 with the table block, and the information block: the
    // socket's map entry. Any other block: "invalid block: %d\n" and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    // The end block of partition 4 (its table block is not read back); none once refused.
    u32 NumBlocksReadGet() override;
    // Image pages as the framework serves them; the loader-pointer pages, the table page and
    // the information page built per socket.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the loader blocks, the layout of every socket whose failure the
    // host did not refuse, the selection.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Symbian() override;

    // Every socket's map, table record and information record; the sockets of `leaveOut`
    // (bit s) get no block instead. True when the host refused a socket failure.
    bool BMPBufferGenerate(u8 leaveOut = 0);
    // Exchanges the two bytes of every 16-bit unit of a whole page, whatever the bus width.
    void SwapData(u8* page);
    // The spare area (m_spare_size words) of the 2048-byte main area at data: 0xFF, and each
    // 512-byte sector's GenEcc512 at spare bytes 16i + 2 to 16i + 4. -1 for a null pointer.
    int MakeSwEcc(u8* data, u8* spare);
    // The inverted 3-byte Hamming code of 512 bytes.
    void GenEcc512(u8* data, u8* out);

    // Values of a partition-information record.
    enum { I0, I1, I2, I3, I4, I5, I6, I7, I8, I9, INFO_VALUES };

    // ---- Members
    u32 m_table_blk = 0;              // logical block of the replacement table: E4
    u32 m_info_blk = 0;               // logical block of the information page: N - 1
    bbm::SocketBlockMap m_blk_map_p;  // per socket, logical -> physical, m_dev_blocks entries
    bbm::PageBuffers m_repl_tbl_p;    // per socket, the replacement-table record
    bbm::SocketBlockMap m_part_info_p;  // per socket, the information record I0 .. I9
    bbm::PageBuffers m_page_buf_p;    // per socket, one whole page
    u32 m_part_start[5] = {};         // starts of partitions 1 to 4, then E4 + 1
    u32 m_part_end[4] = {};           // ends of partitions 1 to 4, inclusive
    const char* m_param_name_p[8] = {};  // the setting names: the four Starts, the four Ends
    bbm::SchemeRefusal m_refusal;

private:
    bool GeometryFits();
    void ReadSettings();
    void CheckLayout();
    bool TakeBuffers();
    // Socket s's layout; a socket whose bad blocks leave no room, or more table entries than
    // the record holds, fails and gets no block at all.
    void MapSocket(int s, bbm::SocketFailures& fail);
    void SelectLayoutBlocks();
    // The patches of the three generated pages, on the working copy (little-endian fields).
    void PatchLoaderPage(int s, u32 block, u8* page);
    void PatchTablePage(int s, u8* page);
    void PatchInfoPage(int s, u8* page);
};
