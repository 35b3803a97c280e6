// "Skip_MX31": the skip rule of BBMgr_Skip for the image, a reserve of m_max_bad_blocks blocks
// held back below the device's last four blocks, and a boot block on the last four good blocks
// of each socket: the first eight pages of the image's block N - 4 (N = device blocks), checked
// for its signature B1 B1 0D 40, with the block numbers in its boot page fields (BootHeader.h)
// rewritten for the socket's placement and fresh codes in its first twelve sectors. The same
// boot block goes to each of the four blocks; their pages from 8 on are the image's. The layout
// is written for pages of 2048 + 64 bytes.
//
// Per socket, in page 0 of its copy:
//   52..55   the physical block of logical block N - m_max_bad_blocks - 4 (the reserve's first)
//   68..71   the socket's number of listed bad blocks
//   records  each used record's block number: the physical block of the logical block it names
//   sectors  make_ecc_512byte of the data at bytes 518..520 and make_ecc_3byte of the spare
//            bytes before it at 521 and 522, in sectors 0..11 (pages 0 to 2)
//
// The boot block and the four copies live in the host's work buffer: the image's at offset 0,
// socket s's at 16896 x (s + 1).
#pragma once
#include "BBMgr_Skip.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"

class BBMgr_Skip_MX31 : public BBMgr_Skip {
public:
    // Reads "Bad Block Marker Offset": 1 moves the factory mark to spare byte 48 on a device of
    // 2048 main words per page; on any other device that value raises 553 and refuses the scheme.
    BBMgr_Skip_MX31(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                    u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; the checks of the layout against the device, the image and
    // the work buffer (each refuses the scheme); the four maps; the host's program selection
    // (the reserve out, everything else in, one commit); the image's boot block into the work
    // buffer, its signature and records. A wrong signature refuses the scheme; a used record
    // naming a block outside the device raises error 40 and keeps its number.
    void Initialize() override;
    // The framework's, then the image's boot block into the four copies.
    void NewDevicesNotify() override;
    // The framework's checks; the maps and the copies' fields and codes. A socket whose
    // failure the host refused gets an empty map. The framework's result.
    bool BadBlocksReadNotify() override;
    using BBMgr_Skip::BlockNumTranslate;
    // Entry `logical` of each socket's map; no block where it has none.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    // Pages 0..7 of logical blocks N - 4 .. N - 1 from each socket's copy; every other page
    // the framework's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Skip_MX31() override;

    struct BootRecord {
        u32 type;
        u32 block;
        bool kept;  // a block outside the device: left as the image has it
    };

    u32 m_main_bytes;
    u32 m_spare_bytes;
    u32 m_page_bytes;
    u32 m_block_bytes;
    bbm::SocketBlockMap m_map;  // per socket, m_dev_blocks entries
    u8* m_work_p = nullptr;     // the host's work buffer
    BootRecord m_records[16] = {};
    bbm::SchemeRefusal m_refusal;

private:
    bool LayoutFits();
    bool ReadBootBlock();
    u8* Copy(int s) const;
    void PatchCopy(int s);
};
