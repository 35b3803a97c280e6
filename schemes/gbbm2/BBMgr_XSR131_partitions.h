// "Samsung GBBM2 with 3 partition": the GBBM2 control-block arrangement three times, once per
// partition of a fixed division of the device, with the image laid out like the device, block
// for block.
//
// Partition 0 begins at byte 0x20000, partition 1 at 0x2000000, partition 2 at 0x4000000 (in
// blocks of B = main-area bytes per block, divisions dropping the remainder); each ends where
// the next begins, the last at the device end. Partition j of n blocks ends in its reserved
// block area (RBA) of R = (5n + 128) / 256 + 3 blocks (5n/256 rounded, halves up, plus 3). Its
// user blocks (below the RBA) are image blocks replaced from the RBA when bad; in the RBA, per
// socket, UPCB#1 and UPCB#2 are the two lowest unlisted blocks from the RBA start, the LPCB the
// highest unlisted block of the partition, and the replacements are handed out upward from
// above UPCB#2. The blocks below partition 0 take the image by skipping bad blocks, up to
// partition 0's start.
//
// Logical block L is image block L: below partition 0 the skip, in a user area the block or its
// replacement, and RBA start + 0, 1, 2 of partition j are its UPCB#1, UPCB#2 and LPCB on each
// socket. The other RBA blocks are taken out of the host's program selection (one commit per
// partition); their translation is the block itself, so an erase through the scheme still
// reaches them.
//
// Page kinds (this scheme's own numbering):
//   0  PCB header "LOCKPCHD", nAltPCB the socket's LPCB of the partition
//   1  XSR partition table page, one entry {ID 8, Attribute 1, partition start, user blocks}
//   2  PCB header "ULOCKPCH", nAltPCB the socket's UPCB#2 of the partition
//   3  the partition's unlocked-area replacement table: FE FC 01 00, then {bad block,
//      replacement - RBA start} of the partition's user-area bad blocks, 16-bit little-endian
//   4  the locked-area table: FE FC 01 00 alone (the locked area is empty)
// Spare bytes: on 512-word pages (either bus) a 24-bit page address by kind (0: RBA start x
// ppb; 2: (partition's last block - 1) x ppb; 3: RBA start x ppb + 2; 4 and 1: none), then the
// 13-byte marker group with EccGen3 of bytes 0 to 511 (none on kind 1); on 1024- and 2048-word
// pages FF FF FF FF FF FE FF FF and the first three bytes of GetECC of bytes 0 to 511. Then, on
// a 16-bit device without the host's byte swap, every 16-bit word of the page exchanged.
//
// The control pages are built at each request, for the four sockets, from the lists and
// control blocks of the last power-up scan, and served:
//   512 words   UPCB#1 pages 0, 1 kind 0, 2, 3 blank, 4 on kind 3; UPCB#2 blank; LPCB pages
//               0, 1 kind 2, 2, 3 kind 1, 4 on kind 4
//   1024/2048   UPCB#1 page 0 kind 2 composed as a header, page 1 kind 3 as a table; LPCB page
//               0 kind 0 in sectors 0, 1 with kind 1 in sectors 2, 3, page 1 kind 4 as a
//               table; every other page blank
//
// Refused in Initialize (bbm::SchemeRefusal: no block counted, nothing programmed, every active
// socket failed after each power-up with "<reason> on Skt%d"): composed pages that do not fit
// (1024-word pages on an 8-bit bus, 2048-word pages on a 16-bit bus), a partition that ends past
// the device or cannot hold its RBA and a user block (a main area of 0x4000000 bytes or less,
// this build's device among them, leaves partition 2 empty), an image larger than the device,
// and no memory.
//
// At each power-up a socket fails (and gets no block) when its block 0 is bad ("Block 0 is bad
// on Skt%d"), when the skip area below partition 0 cannot hold the image blocks in use there,
// when a partition's RBA runs out (the replacements would reach its LPCB; then error 552 "RBA
// table overflow" once), or when a partition's table would need more than 127 entries.
#pragma once
#include "BadBlockMgr.h"
#include "ControlPages.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeRefusal.h"
#include "XsrPartitionPage.h"

class BBMgrXSR131 : public BadBlockMgr {
public:
    enum { PARTITIONS = 3, KINDS = 5 };

    BBMgrXSR131(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* phys) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) override;
    // Lists the block (never block 0, which is only remembered for the power-up's check) on
    // every socket of the mask while the list holds at most m_max_bad_blocks entries and has
    // room; m_bad_blk_found is not counted. Before Initialize: error 32 "not intialized", nothing
    // listed.
    int ReportBadBlock(u16 socketMask, u32 block) override;
    // A fresh scan: the framework's clearing, and no block 0 known bad.
    void NewDevicesNotify() override;
    // The framework's checks (their verdict is not this result; a socket whose failure the host
    // refused gets no block), the sockets with a bad block 0 or without room below partition 0,
    // then CalculateReplacementBlks. True only when the host refused one of this scheme's own
    // socket failures.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~BBMgrXSR131() override;

    // ---- Appended
    // Per socket and partition the control blocks and the replacements of the partition's
    // listed user blocks (the RBA's own bad blocks replace themselves). True when the host
    // refused one of the socket failures.
    virtual bool CalculateReplacementBlks();

    // Page `kind` (0 to 4) of socket s and partition j into buf (m_page_buf_size bytes).
    void PCBBufferGenerate(unsigned char* buf, int socket, int partition, int kind);
    // The spare bytes of 512-word pages: spare lies inside the page buffer at `page`.
    void SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char kind, int partition);
    // The spare bytes of 1024- and 2048-word pages (the kind is not used).
    void SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char kind);
    // The first three bytes of the GBBM 2.2 spare code of the 512 bytes at data: out[0..2].
    void GetECC(const unsigned char* data, unsigned char* out) const;

    // ---- Members
    u32 m_part_rba_start[PARTITIONS] = {};
    u32 m_part_rba_size[PARTITIONS] = {};
    u32 m_part_start[PARTITIONS] = {};
    u32 m_part_last[PARTITIONS] = {};
    u32 m_part_user_blocks[PARTITIONS] = {};
    u32 m_part_unlocked_start[PARTITIONS] = {};
    u32 m_LPCB_blk[BB_SOCKETS][PARTITIONS] = {};
    u32 m_UPCB1_blk[BB_SOCKETS][PARTITIONS] = {};
    u32 m_UPCB2_blk[BB_SOCKETS][PARTITIONS] = {};
    u32 m_page_buf_size = 0;
    bbm::PageBuffers m_pcb_buf_p;    // buffer b of socket s: 4b + s (the module heap)
    bbm::PageBuffers m_blank_page_p; // one all-0xFF page
    bbm::PageBuffers m_page_buf_p;   // socket s's composed pages: buffer s
    bbm::XsrPartitionEntry m_part_entry = {};  // the partition table page's one entry
    u32 m_locked_blocks = 0;
    bbm::SchemeRefusal m_refusal;
    u8 m_no_block = 0xF;   // sockets that get no block (none laid out since the last scan)
    u8 m_block0_bad = 0;   // sockets whose block 0 was reported bad at this scan

private:
    bool TakeBuffers();
    bool CheckPartitions();
    // Partition j whose user area (user) or RBA (rba) holds block b; -1 for none.
    int PartitionOfUser(u32 b) const;
    int PartitionOfRba(u32 b) const;
    const bbm::PageServeTable* ServeTable() const;
};
