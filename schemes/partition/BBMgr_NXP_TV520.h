// "NXP TV520": the image in up to eight host-defined partitions, each with its own skip map, and
// in partitions 1 to 3 up to 16 files each whose header block lists the byte address of every
// block of the file. Where a socket's bad blocks move a block of such a file, the socket's own
// copy of the header block gets the block's new address and its pages' spare code is built
// again, so that every socket's header matches its own placement.
//
// The host's work buffer holds, per partition p = 0..2, 80 block slots: slot 80p + f the
// image's header block of file f, slot 80p + 16(s + 1) + f socket s's copy of it.
//
// A header record: the 8-byte record (k - Start) mod 62 of sector (k - Start) / 62 of the header
// block, sectors being 528-byte units from byte 544; bytes 4-5 (LE16) + the file's Start name
// block k + 1, bytes 0-3 (LE32) hold the block's byte address (block x main bytes per block).
#pragma once
#include "BBMgr_Skip.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"

class BBMgr_NXP_TV520 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_NXP_TV520() override;

    enum { PARTS = 8, FILE_PARTS = 3, FILES = 16, SLOTS_PER_PART = 80, RECORDS = 62 };

    // The sizes, the framework's Initialize, the partition and file settings with their
    // checks, the selection, the maps, the work buffer and the image's header blocks.
    void Initialize() override;
    // Entry L of each socket's map. A block of a used partition that it cannot hold has no
    // block; any other logical block without one raises error 40.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks - m_max_bad_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // A file's header block: each socket's copy; every other page the base's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The lists, then every socket's header copies from the image's.
    void NewDevicesNotify() override;
    // The framework's checks, the maps, the sockets that lose image data, the header patching
    // and the spare codes. True (1) when a record did not name its block or the host refused a
    // failure.
    bool BadBlocksReadNotify() override;

    // ---- Members
    u32 m_main_bytes = 0;        // per page
    u32 m_spare_bytes = 0;       // per page
    u32 m_page_bytes = 0;        // main and spare
    u32 m_block_bytes = 0;       // pages per block x page bytes
    u32 m_block_main_bytes = 0;  // pages per block x main bytes
    u32 m_PartStart[PARTS] = {};
    u32 m_PartEnd[PARTS] = {};
    u32 m_PartType[PARTS] = {};
    u32 m_PartSize[PARTS] = {};
    u32 m_FileStart[FILE_PARTS][FILES] = {};
    u32 m_FileEnd[FILE_PARTS][FILES] = {};
    u32 m_FileHeader[FILE_PARTS][FILES] = {};
    u32 m_PartBadCount[BB_SOCKETS][PARTS] = {};
    bbm::SocketBlockMap m_map;
    u8* m_work = nullptr;  // the host's work buffer
    bbm::SchemeRefusal m_refusal;

private:
    bool Used(u32 n) const { return n < PARTS && m_PartType[n] != 0xFFFFFFFFu; }
    u8* Slot(u32 p, u32 f, int copy) const;  // copy -1: the image's header
    bool ReadSettings();
    void Select();
    // Socket s's partitions that cannot hold their data: a selected block in use among those
    // without a block fails the socket. True when the host refused the failure.
    bool FailLostData(int s, bbm::SocketFailures& fail);
    // 0 patched nothing, 1 patched, -1 a record that does not name its block.
    int PatchHeader(u32 p, u32 f, int s);
    void RebuildSpare(u8* page);
};
