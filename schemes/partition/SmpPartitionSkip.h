// The SMP partition skip schemes: the per-partition skip map of "Generic Multiple Partition"
// over the first N partitions the host names ("SMP Partition Number"; every one of them holds
// data, there is no unused marker), on BBMgr_Skip. The host gives the bounds in pages: Start
// and End are the blocks holding the first and the last page (rounded down), Length the data
// pages in blocks (rounded up). The same setting names mean blocks in "Skip Partitions with
// FixStartBlk"; each family keeps its own meaning.
//
// The three members differ only in data: the class name their destructor prints, their file,
// the partitions they name (28 or 16), which partitions' tails leave the program selection,
// whether the blocks before, between and after the partitions leave it too, the 64-entry
// special mark record of the three mark settings, and a boot partition: partition 1, whose
// every programmed block but a last spare one receives a copy of the image's first block.
// Each states that format and is a class of its own, made from one class template on
// PartitionMapScheme (the map, the translation, the counts, the notification and the reserve
// rule).
//
// Layouts the selection cannot serve are refused with error 553 naming the setting: a count
// above the partitions named, a partition outside the device, data past its End (a negative
// tail), partitions that are not in ascending order or share a block. The members that leave
// blocks outside the partitions in the host's selection have no block for them: such a block
// raises error 40 and is skipped.
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Skip.h"
#include "PartitionMapScheme.h"
#include "plat.h"

namespace bbm {

// Lines of the family's errors, the same in each scheme's file.
enum : u16 {
    SMP_LINE_COUNT = 52,       // "SMP Partition Number"
    SMP_LINE_SETTINGS = 60,    // the partition settings and the layout
    SMP_LINE_MAP_MEMORY = 84,  // no host memory for a map
    SMP_LINE_RECORD = 88,      // the special mark record
    SMP_LINE_BOOT = 97,        // the boot partition's copy of the image's first block
    SMP_LINE_MAP = 112         // the map's internal checks, the translation's error 40
};

struct SmpPartitionFormat : PartitionMapFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    u32 first_tail;          // index of the first partition whose tail leaves the selection
    bool remove_outside;     // the blocks before, between and after the partitions leave it
    bool mark_settings;      // the 64-entry record of the three mark settings
    bool boot_partition;     // partition 1 holds copies of the image's first block
};

// A member's format: its file and class name; the reference by default (every tail, the
// blocks outside the partitions, the record), or a member with partition 1 on its own.
inline SmpPartitionFormat SmpFormat(const char* file, const char* class_name,
                                    bool reference = true, bool boot_partition = false) {
    PartitionMapFormat base = {file,          nullptr,         SMP_LINE_MAP_MEMORY,
                               SMP_LINE_RECORD, SMP_LINE_MAP, MARK_PAGES_ALL};
    // Without the reference's removal, blocks outside the partitions have no block.
    base.unmapped = reference ? UNMAPPED_NO_ROOM_40 : UNMAPPED_RAISE_40;
    base.unused_marker = false;
    return {base, class_name, reference ? 0u : 1u, reference, reference, boot_partition};
}

template <const SmpPartitionFormat& F, u32 N>
class SmpPartitionSkip : public PartitionMapScheme<BBMgr_Skip, F, FixedPartitions<N>> {
public:
    using PartitionMapScheme<BBMgr_Skip, F, FixedPartitions<N>>::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<SmpPartitionSkip>(params);
    }

    // The count and the N partitions in pages with the End check, the boot partition, the
    // layout, the selection with one commit, the maps (once per object), the record (once per
    // object) and the boot partition's copy of the image's first block.
    void Initialize() override {
        BadBlockMgr::Initialize();
        SchemeRefusal& refusal = this->m_refusal;
        FlashProgAPI* api = this->m_flashapi_p;
        const ErrorSite countSite = {F.file, SMP_LINE_COUNT};
        if (!ReadRequiredSetting(*this, "SMP Partition Number", &this->m_PartCount, refusal,
                                 countSite))
            return;
        if (this->m_PartCount > N) {
            char text[64];
            refusal.RefuseRaise(api, ERR_SETTING, countSite,
                                InvalidSettingText(text, sizeof text, "SMP Partition Number"));
            return;
        }
        const PartitionArrays parts = this->Partitions();
        const ErrorSite site = {F.file, SMP_LINE_SETTINGS};
        if (!ReadPartitionTable(*this, parts, kNames, nullptr, 0, kPagesRead, refusal, site))
            return;
        // The boot partition keeps a last spare block: a second bad block fails the socket.
        if (F.boot_partition && parts.count > 0) parts.length[0] = parts.size[0] - 1;
        CheckPartitionLayout(*this, parts, kNames, PARTITIONS_ASCENDING, {nullptr, nullptr},
                             refusal, site);
        if (refusal.Refused()) return;

        BlockSelectEdit edit(api);
        if (F.boot_partition && parts.count > 0) {
            edit.SetRange(BLOCK_SELECT_PROG, parts.start[0], parts.end[0] - parts.start[0], true);
            edit.Set(BLOCK_SELECT_PROG, parts.end[0], false);
        }
        DeselectPartitionTails(api, this->m_dev_blocks, parts, F.first_tail, m_PartTail);
        if (F.remove_outside)
            DeselectOutsidePartitions(api, this->m_dev_blocks, parts, KEEP_PARTITION);
        edit.Commit();

        this->TakeMapsAndRecord();
        if (F.mark_settings && !refusal.Refused())
            InitSettingsMarkRecord(*this, this->m_SpecialBBmark_p, refusal,
                                   {F.file, F.record_line});
        if (F.boot_partition && !refusal.Refused()) ReadBootBlock();
    }

    // The boot partition's blocks (logical blocks up to End of partition 1): every socket's
    // pointer into the copy of the image's first block (DATA_MODE_SET); error 40 and null
    // pointers for a page outside the block or without the copy. Every later block: the
    // framework's answer.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        if (!F.boot_partition || this->PartitionsHeld() == 0 || block > this->m_PartEnd[0])
            return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        mode = DATA_MODE_SET;
        u8* at = m_BootBlockRead && page < this->m_pages_per_block
                     ? m_ScratchBuf_p + static_cast<std::size_t>(page) * this->m_page_sz_bytes
                     : nullptr;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = at;
        if (at) return 0;
        Raise(this->m_flashapi_p, ERR_BB_MAPPING, {F.file, SMP_LINE_BOOT}, nullptr);
        return 1;
    }

    ~SmpPartitionSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    // ---- Members
    u32 m_PartTail[N] = {};         // blocks from Start + Length to End, per partition
    u8* m_ScratchBuf_p = nullptr;   // the host's work buffer: the image's first block
    bool m_BootBlockRead = false;   // the work buffer holds the whole first block

private:
    // Image block 0, every page with its spare area, into the host's work buffer. A block
    // larger than the buffer, no buffer or a short read refuses the scheme: no boot copy is
    // ever made of what the buffer held before.
    void ReadBootBlock() {
        FlashProgAPI* api = this->m_flashapi_p;
        const ErrorSite site = {F.file, SMP_LINE_BOOT};
        m_BootBlockRead = false;
        const std::uint64_t bytes =
            std::uint64_t{this->m_pages_per_block} * this->m_page_sz_bytes;
        if (bytes > SCRATCH_BUF_SIZE) {
            this->m_refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, site,
                                        "Boot block does not fit the work buffer");
            return;
        }
        m_ScratchBuf_p = nullptr;
        api->ScratchBufGet(&m_ScratchBuf_p);
        if (!m_ScratchBuf_p) {
            this->m_refusal.RefuseRaise(api, ERR_SETTING, site, kTextNoMemory);
            return;
        }
        u8* dest = m_ScratchBuf_p;
        if (api->ImageRead(0, &dest, static_cast<u32>(bytes)) < bytes) {
            this->m_refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, site, "ImageBufGet Failed");
            return;
        }
        m_BootBlockRead = true;
    }

    static constexpr PartitionNames kNames = {"SMP Partition %d", 1};
    static constexpr PartitionReadRules kPagesRead = {
        "Partition End Address exceeds device size.", true};
};

}  // namespace bbm
