// "ORNAND TrueFFS 6.5.2": prepares a device for the TrueFFS 6.5.2 flash file system. Up to 16
// host partitions ("QMP Partition n Start", "End", "Length", "Attribute"): partitions 1 and 2
// at their Start, the TrueFFS partitions 3 to P - 1 packed one behind the other from Start 3,
// the last partition P at the device top holding two table blocks. The image carries the
// templates of the two table pages (pages 0 and 1 of logical blocks N - 1 and N - 2); per
// socket the scheme writes into them the bad-block bitmap ("BBTABLE", block N - 1) and the
// unit table of every TrueFFS partition ("CNAND" partition table, block N - 2). Block N - 1 is
// pre-programmed.
//
// The Attribute of a partition packs its unit counts: byte 0 transfer units, byte 1 spare
// units, byte 2 quick-mount units (byte 3 is kept, not used).
//
// Each socket's map places only what the walks and the table placement name: a logical block
// no walk covers has no block on that socket (it is left out there, and out of the program
// selection when no active socket places it), and a map that would put two logical blocks on
// one block fails the socket, the later of the two getting no block.
#pragma once
#include "../partition/BBMgr_Qualcomm.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

// Partitions in use: one more than the index of the last partition whose Start is not
// 0xFFFFFFFF (set by Initialize).
extern u32 max_partitions;
// "Debug Messages in Eventlog", read again at each use (0 when missing).
extern u32 alg_debug;

class BBMgr_ORNAND_TrueFFS : public BBMgr_Qualcomm {
public:
    enum { PARTITIONS = 16, MARK_ENTRIES = 64, SETTINGS = 4 * PARTITIONS, TABLE_PAGES = 16 };

    BBMgr_ORNAND_TrueFFS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                         u32 max_bad_blocks, u32 page_size, u32 spare_size,
                         FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                         u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                         u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // phys[s] = entry `logical` of socket s's map (no block where it has none); a logical
    // block above N - 1 raises error 552 "Wrong Block # Passed In".
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // N; none once the scheme refused its settings or device.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image page; pages 0 and 1 of blocks N - 2 and N - 1 patched per socket.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    // Block N - 1 (none once refused).
    int GetNumBlocksPreProg() override;
    s32 GetPreProgBlock(u32 index, u32* phys) override;

    // The table style: page 0 of the 16 top physical blocks is read back at power-up; a page
    // that carries "BBTABLE" at byte m_page_size adds its bitmap's 0 bits (bad blocks) to the
    // socket's column of the bad table, the table's own block excepted.
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    bool BB_TableQueryPage(int i, int& block, int& page) override;
    bool BB_TableAnalyzeResult(int i, u16** bufs) override;
    int BB_TableGetNumPages() override { return static_cast<int>(TABLE_PAGES); }
    // False when no socket's device carried a table; otherwise every active socket without one
    // fails (address 0x4242, data 1) and the table is copied out.
    bool BB_GetBadBlockInfo(u8* table) override;
    ~BBMgr_ORNAND_TrueFFS() override;

    // The program selection, the transfer units and the four maps.
    void MapBlocks();
    void UpdateTransferUnits(int s);
    void UpdatePartitionTables(int s, u32 p, u32 last);
    void PrintPartitionTable();
    void PrintMappedBlocks();
    // Exchanges the bytes of every 16-bit unit of buf (len bytes).
    void SwapEndianBuff(u8* buf, u32 len);
    // n read words (0: a whole page and spare) into dst: width 16 copies 2n bytes, width 8 the
    // low byte of each word, width 0 the bus width; another width raises error 553.
    void Flexmemcpy(u8* dst, u8* src, u32 n, u8 width);

    // ---- Members
    u32 m_part_start[PARTITIONS];
    u32 m_part_end[PARTITIONS];
    u32 m_part_len[PARTITIONS];
    u32 m_part_attr[PARTITIONS];
    u32 m_part_size[PARTITIONS];
    u32 m_part_bad_cnt[BB_SOCKETS][PARTITIONS];
    u8 m_attr_trans[PARTITIONS];
    u8 m_attr_spare[PARTITIONS];
    u8 m_attr_qmu[PARTITIONS];
    u8 m_attr_b3[PARTITIONS];
    u32 m_TotalGU[BB_SOCKETS][PARTITIONS];
    u32 m_VirtualU[BB_SOCKETS][PARTITIONS];
    u32 m_TransU[BB_SOCKETS][PARTITIONS];
    u32 m_SparU[BB_SOCKETS][PARTITIONS];
    u32 m_QuickMUs[BB_SOCKETS][PARTITIONS];
    u32 m_FirstU[BB_SOCKETS][PARTITIONS];
    u32 m_LastU[BB_SOCKETS][PARTITIONS];
    u32 m_FirstQMU[BB_SOCKETS][PARTITIONS];
    bbm::SpecialMarkRecord m_special_mark_p;  // host memory, 64 entries
    bbm::SocketBlockMap m_blk_map_p;          // per socket, N entries
    const char* m_param_name_p[SETTINGS];     // the settings' names
    bbm::PageBuffers m_page_buf_p;            // per socket, m_page_sz_bytes
    s32 m_bbt_page_index;                     // -1: no table found on the devices
    u8* m_bbt_bad_tbl_p;                      // N bytes, host memory
    u32 m_bbt_found_blk[BB_SOCKETS];
    bbm::SchemeRefusal m_refusal;

private:
    bbm::PartitionArrays Partitions();
    // The settings' checks of Initialize; false when one failed.
    bool CheckSettings();
    // Socket s's unit table as the settings give it (each mapping starts from it).
    void ResetUnits(int s);
    // Socket s's map, its unit table and its failures.
    void MapSocket(int s);
    // Logical blocks with no block on any active socket out of the program selection.
    void DeselectUnplaced();
    // Each socket's copy of a table page patched; false when the image's page has no
    // signature (the error is raised).
    bool PatchBbTable(u32 page);
    bool PatchPartitionTable(u32 page);
    // The table's own block among socket s's read-back zero bits: the selection change of
    // logical N - 1 that "Debug Messages in Eventlog" asks for.
    void OwnTableBlockMarked(int s, u32 block, int i);
};
