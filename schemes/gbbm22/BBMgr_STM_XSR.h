// "ST8815 STM+XSR File System": a whole-device image for a target that boots from four loader
// blocks (XLoader, blocks 0 to 3) and keeps an XSR file system whose control blocks lie in a
// reserved block area (RBA). The host describes the device as up to 16 partitions, "ST770
// Partition %d ID", "... Attribute", "... Start", "... Length" from 0, the list ended by a Start
// of 0xFFFFFFFF: the partition whose Attribute is 0x30000000 is the RBA (S its Start), the last
// one whose Attribute has 0x22 in its low 24 bits ends where the unlocked area starts (its
// Start + Length + 1).
//
// Per socket a map from logical to physical block (m_log2phy_p):
//   0 .. 3                 themselves (the loader blocks; a bad one fails the socket)
//   4 .. Length[0]         the next good block upward from 4 (the skip of partition 0; running
//                          into partition 1 fails the socket, and no entry reaches it)
//   Start[1] .. S - 1      themselves, a listed one replaced from the RBA: below the unlocked
//                          start from the top down, above it from the bottom up
//   S .. S + 3             the four lowest good blocks of the RBA
//   S + 4, S + 5           the highest and the second highest good block of the device
//   all others             no block (and out of the program selection)
// Logical blocks S + 2, S + 4 and S + 5 serve the control pages (StXsrPages.h); S, S + 1,
// S + 3 are blank. Page 1 of each loader block is served with its image pointers rewritten to
// the socket's physical blocks, with the loader's own ECC.
//
// The loader pages fix the geometry: 2048-byte main areas, 64-byte spare areas and 128 KiB
// blocks. On any other device, and for settings the layout cannot hold, the scheme refuses in
// Initialize (it programs nothing and fails every active socket after each power-up).
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "StXsrPages.h"
#include "Types.h"
#include "XsrPartitionPage.h"

class BBMgr_STM_XSR : public BadBlockMgr {
public:
    BBMgr_STM_XSR(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                  u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                  u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                  u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Socket s: entry L of its map (no block where the entry names none).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks); S + 6.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_STM_XSR() override;

    // ---- Members (unsigned 32-bit unless stated)
    u32 m_usRBAStartNo = 0;    // S
    u32 m_usRBABlkAmount = 0;  // the RBA partition's Length
    u32 m_usUBAStartNo = 0;
    u32 m_usUBABlkAmount = 0;  // U
    u32 m_UnlockedAreaStartBlk = 0;
    u32 m_ctrl_blk[6] = {};    // S, S + 1, S + 4, S + 5, S + 2, S + 3
    u32 m_page_buf_size = 0;
    bbm::PageBuffers m_pcb_buf_p;    // buffer 4b + s: control page b of socket s (528 bytes)
    bbm::PageBuffers m_bms_blank_p;  // the BMS blank page (528 bytes)
    bbm::PageBuffers m_blank_page_p; // a page of 0xFF
    bbm::PageBuffers m_page_buf_p;   // socket s's loader page and composed pages
    enum { PARTITIONS = 16 };
    u32 m_ID[PARTITIONS] = {};
    u32 m_Attribute[PARTITIONS] = {};
    u32 m_Start[PARTITIONS] = {};
    u32 m_Length[PARTITIONS] = {};
    u32 m_End[PARTITIONS] = {};
    u8 m_partition_num = 0;
    bbm::SocketBlockMap m_log2phy_p;
    bbm::XsrPartitionEntry m_part_table_p[PARTITIONS] = {};   // with the flags
    bbm::XsrPartitionEntry m_part_table2_p[PARTITIONS] = {};  // with the Attributes
    bbm::SchemeRefusal m_refusal;
    u8 m_built = 0;  // sockets whose map and pages are built from the last scan

    // The partition settings, their checks, S, the RBA and the unlocked start.
    void InitializePartInfo();
    // Every socket's map; true when the host refused a socket failure.
    bool BMPBufferGenerate();
    // Every socket's control pages; true when the host refused a socket failure.
    bool PCBBufferGenerate();
    // The BMS blank page of `kind` into m_bms_blank_p (the pointer is not used).
    void BMSBlankBuffGen(unsigned char* unused, int kind);
    // The spare bytes of a control page of kind k (page: its 528 bytes; spare: page + 512).
    void SetSAMSpareAreaValues(u8* page, u8* spare, u32 k);
    // The large-page spare bytes, with GetSAMECC of the page's 512 main bytes.
    void SetSAMSpareAreaValuesLargeDW(u8* page, u8* spare);
    void GetSAMECC(const u8* data, u8* out) const;
    // The loader's spare area of a 2048-byte main area, and its code of one 512-byte sector.
    int MakeSTMEcc(u8* data, u8* spare);
    void GenSTEcc512(u8* data, u8* out);
    // Width 2: the bytes of every 16-bit word exchanged; 4: of every 32-bit word reversed;
    // other widths: nothing.
    void SwapEndianBuff(u8* buffer, u32 length, u32 width);
    static u32 SwapEndian(u32 value);

private:
    bool GeometryFits();
    void CheckPartitions(u32 end_index);
    bool TakeBuffers();
    void SelectBlocks();
    // Page 1 of loader block L for each socket with a map.
    int LoaderPage(u32 block, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info);
    // One pointer rewritten through socket s's map; false (unchanged) when its block is not
    // mapped.
    bool RewritePointer(int s, u32 block, u32* address) const;
};
