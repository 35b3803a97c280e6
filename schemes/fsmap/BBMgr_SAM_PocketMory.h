// "Samsung PocketMory Filesystem": prepares a device for the PocketMory file system, whose
// virtual flash layer (VFL) keeps a context page listing the device's initial bad blocks and
// their replacements. The device is one, two or four banks; each bank holds the same seven
// host-defined partitions ("PocketMory n Start", "End", "Length", "Option"), numbered inside
// the bank:
//   1  the blocks before partition 2; its first S1 blocks are not programmed, except the
//      bank's first block
//   2  the table of contents: its first logical block on the first good block from S2
//   3  taken in pairs of consecutive good blocks
//   4  VFL area: a bad block is replaced by a block of partition 6
//   5  VFL context units (at most four of a blocks each); the context page is page 0 of the
//      first good unit
//   6  VFS reserved area: the replacement blocks of partitions 4 and 7
//   7  user area: a bad block is replaced by a block of partition 6
// Option 1 configures the device: two banks when bits 24-27 are not all 0, twice as many when
// bits 28-31 are not all 0; two-plane units (a = 2) when bits 16-19 are not all 0.
//
// Bank b starts at physical block b x (N / banks) and logical block b x (E7 + 1): the image
// holds one full layout per bank. Per bank the scheme writes a unit-state page (page 126 of
// the bank's first block) and the context page, both with the spare area and BCH code of
// PocketMorySpare.h. A replacement is the reserve block whose index is the bad block's place
// in the context list, so a bad reserve block, or a bad block with no place, fails the socket.
//
// The format needs a 2048- or 4096-byte main area and at least 128 pages per block; other
// devices are refused in Initialize.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    enum {
        PARTITIONS = 7,
        SETTINGS = 4 * PARTITIONS,
        MAX_BANKS = 4,
        MAX_UNITS = 4,
        CXT_BYTES = 2012,     // the VFL context record
        CXT_LIST = 800,       // entries of its bad-block list
        UNIT_STATE_PAGE = 126
    };
    // Offsets of the context record's fields (little-endian).
    enum {
        CXT_BANK = 0,
        CXT_UNITS_TABLE = 4,  // 65 16-bit entries
        CXT_ZERO_134 = 134,
        CXT_ALL_ONES = 136,
        CXT_UNIT_IN_USE = 140,
        CXT_BAD_COUNT = 144,
        CXT_ZERO_146 = 146,
        CXT_ZERO_148 = 148,
        CXT_BAD_UNITS = 150,
        CXT_BAD_LIST = 152,
        CXT_BITMAP = 1752,  // 256 bytes
        CXT_UNIT_STATES = 2008
    };

    BBMgr_SAMSUNG_Pocketmory(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                             u32 max_bad_blocks, u32 page_size, u32 spare_size,
                             FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                             u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                             u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The geometry, the 28 settings and their checks, banks and units, the pads out of the
    // program selection (one commit), then the maps, page buffers and context records. Any
    // failing check refuses the scheme.
    void Initialize() override;
    // phys[s] = socket s's map entry (no block where the map has none).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_image_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The image page (a page of all 0xFF with a null first pointer); per bank the unit-state
    // page and the context page per socket.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, each bank's first block, then MapBlocks.
    bool BadBlocksReadNotify() override;
    ~BBMgr_SAMSUNG_Pocketmory() override;

    // Every context record, then every socket's map.
    void MapBlocks();
    // The context records of every socket and bank.
    void MakeVFLCxtLs();
    // True when `block` is not in socket s's list (an empty list gives true).
    bool CheckInitialBad(u32 block, int s) const;
    // The spare area of a generated page (kind 0 unit-state page, 1 context page).
    void MakeSpareData(const u8* main, u8* spare, u32 kind) const;
    static void enc_reg(u32 length, const u8* data, u8* out);
    static void enc_mult(u8 t, u8* out);

    // Context record of socket s, bank b (null when not held).
    u8* Context(int s, u32 b) const;
    // Units of partition 5 and the unit width a.
    u32 Units() const { return m_units; }
    u32 UnitWidth() const { return m_unit_width; }

    // ---- Members
    u32 m_dwPad[PARTITIONS];
    bbm::SocketBlockMap m_blk_map_p;  // per socket, logical -> physical, N entries
    bbm::PageBuffers m_page_buf_p;    // per socket, one page
    bbm::PageBuffers m_blank_page_p;  // one page of 0xFF
    u32 m_part_start[PARTITIONS];
    u32 m_part_end[PARTITIONS];
    u32 m_part_len[PARTITIONS];
    u32 m_part_option[PARTITIONS];
    bbm::PageBuffers m_vfl_cxt_p;  // record of socket s, bank b: buffer 4b + s
    u32 m_bank_phys_start[MAX_BANKS];
    u32 m_bank_lgc_start[MAX_BANKS];
    u32 m_dwTotBankNum;
    const char* m_param_name_p[SETTINGS];

private:
    bbm::PartitionArrays Partitions();
    // The geometry and the layout checks; false once refused.
    bool CheckGeometry();
    bool ReadSettings();
    bool CheckLayout();
    void SelectPads();
    bool AllocateBuffers();
    // The blocks of socket s, bank b: S_n of the bank, physical and logical.
    u32 S(u32 n) const { return m_part_start[n - 1]; }
    u32 E(u32 n) const { return m_part_end[n - 1]; }
    u32 L(u32 n) const { return m_part_len[n - 1]; }
    bool Bad(int s, u32 b, u32 block) const {
        return !CheckInitialBad(m_bank_phys_start[b] + block, s);
    }
    void MakeVFLCxt(int s, u32 b);
    // Socket s's map, bank by bank; failures go through `fail` (sockets of `failed` are not
    // reported again by the checks this scheme adds).
    void MapSocket(int s, bbm::SocketFailures& fail, u8& failed);
    // Partition n's blocks x of bank b taken by the replacement rule, from `first` in pairs
    // while x <= first + length, never past the partition's End.
    void MapReplaced(int s, u32 b, u32 n, u8* placed, bbm::SocketFailures& fail, u8& failed);
    // The entries that would put image data on a listed block or share a block with another
    // get no block; a selected one holding data fails the socket.
    void CheckMap(int s, const u8* placed, bbm::SocketFailures& fail, u8& failed);
    bool FailOnce(bbm::SocketFailures& fail, u8& failed, int s, const char* fmt, u32 arg);

    u32 m_part_size[PARTITIONS];
    u32 m_unit_width;  // a
    u32 m_units;       // context units of partition 5
    u32 m_list_count[BB_SOCKETS][MAX_BANKS];  // entries of the bad-block list (step 2)
    u8 m_list_full;                           // sockets whose list overflowed
    u8 m_cxt_placed[MAX_BANKS];               // sockets whose context page has its unit
    bbm::PageServeRow m_rows[2 * MAX_BANKS];
    bbm::SchemeRefusal m_refusal;
};
