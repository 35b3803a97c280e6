// "Pantech Bad Block Management" (unique ID 0x76): the image in three fixed areas from blocks
// 0, 384 and 1024, the used size of each in blocks from a host setting; each area's used
// logical blocks on the good blocks from the area's start, its unused logical blocks unmapped
// and out of the program selection. After every power-up scan each socket gets an OKNFS system
// block (OknfsBlock.h) listing the bad blocks its areas' walks stepped over, delivered as
// pages 0 to 7 of logical block 0.
//
// The system block is made of 2112-byte pages: the scheme serves devices of 2112-byte pages,
// at least 8 pages per block and at least 2048 blocks, and refuses any other.
#pragma once
#include "BlockSelection.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SocketFailures.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kPantechH9Skip;

class BBMgr_PantechH9_Skip : public bbm::TableSkip<kPantechH9Skip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The device's geometry, then the three settings (each fault raises its error; any of
    // them refuses the scheme); the area bounds; the maps and system block buffers (once per
    // object); the selection; then the framework's Initialize.
    void Initialize() override;
    // Entry `logical` of each socket's map; an unused logical block raises error 553 for each
    // socket and gets no block, as does every block of a socket left out.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // NumBlocksProgGet, NumBlocksReadGet: min(m_image_blocks, m_dev_blocks - m_max_bad_blocks);
    // none once refused (TableSkip's).
    // Its own checks (error 40), the framework's delivery, then logical block 0 pages 0 to 7
    // per socket from the page image, with a hex dump of each on the debug port.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then the maps and system blocks (BMPBufferGenerate).
    bool BadBlocksReadNotify() override;
    ~BBMgr_PantechH9_Skip() override;

    // Every socket's map and system block; a socket whose failure by the framework's checks
    // the host refused gets neither.
    void BMPBufferGenerate(bbm::SocketFailures& fail);
    // Socket s's map over the three areas, with the bad blocks each walk steps over recorded
    // in the system block's partition tables. Fails the socket when an area runs out of blocks
    // (*overflow set) or a table cannot hold its entries. True when the tables are whole.
    bool MapBlocks(int socket, bbm::SocketFailures& fail, bool* overflow);

    static const char* const m_sBootDMSSSize;
    static const char* const m_sData1Size;
    static const char* const m_sData2Size;
    static const char* const m_OKNFS_SYS_VER;
    static const char* const m_nand_nfs_id;

    u32 m_area1_start = 0;  // 384
    u32 m_area2_start = 0;  // 1024
    u32 m_area3_end = 0;    // 2047
    u32 m_boot_blocks = 0;
    u32 m_data1_blocks = 0;
    u32 m_data2_blocks = 0;
    bbm::SocketBlockMap m_block_map;  // per socket, m_dev_blocks entries
    bbm::PageBuffers m_content;       // per socket, the system block's content
    bbm::PageBuffers m_page_image;    // per socket, its eight 2112-byte pages
    u8 m_system_ready = 0;            // sockets (bit s) whose page image is built

private:
    void FitDevice();
    void ReadSettings();
    void Select();
};
