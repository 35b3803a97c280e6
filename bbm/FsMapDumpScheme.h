// The file-system map schemes with a dump area: the reserve, the replacement rule and the FS map
// table of FsMapScheme, but logical block 0 alone stays at block 0 (it carries the table) and
// logical block L >= 1 goes to block L + D - 1, D the host's "Dump Area Start Block" (required),
// so that blocks 1 to D - 1 receive no image data. Formats differ only in the byte order of an
// entry and the table's offset in page 0; page 1 of block 0 is built in its own buffers, with
// its line "data_offset = %d \n" each time it is served (the format says so); the reserve stays
// in the host's selection.
//
//   blocks 0             logical 0; page 0 carries the table
//   blocks 1 .. D - 1    no image data
//   blocks D .. S - 1    logical 1 onward, bad ones replaced (S = N - R, the reserve's start)
//   blocks S .. N - 1    the reserve
//
// Initialize: the reserve and the framework's Initialize; "Dump Area Start Block" (missing: the
// framework's "Missing parameter: %s"; 0, which would put logical block 1 on the table's block,
// or S and above, which leave no block for logical block 1: "Invalid setting for "Dump Area
// Start Block"", both refusing the scheme with error 553 and stopping there); the tables and
// the page buffers; block 0 required good; the reserve's lines; the area checks; the size line
// over the S - D + 1 blocks the image can fill, an image larger than that refused (error 41 by
// the framework's check) so that no logical block is cut off or sent past the device.
//
//   NumBlocksProgGet   n = min(image blocks, N); when n + D - 1 > N, n = N - (D - 1) - R
//   BlockNumTranslate  P = 0 for L = 0, else L + D - 1; then FsMapScheme's translation of P
#pragma once
#include <cstdint>

#include "FsMapScheme.h"
#include "PartitionBlocks.h"
#include "SchemeErrors.h"

namespace bbm {

// "Dump Area Start Block"
extern const char* const kSetDumpAreaStart;

template <const auto& F>
class FsMapDumpScheme : public FsMapScheme<F> {
    using Base = FsMapScheme<F>;

public:
    using Base::Base;

    void Initialize() override {
        // 1.
        this->m_usRBABlkAmount = this->m_rba_blocks;
        BadBlockMgr::Initialize();
        this->m_map_size = 4 * this->m_usRBABlkAmount;
        // 2. Checked as it is read: a refusal stops here.
        if (!ReadDumpStart()) return;
        // 3.
        this->TakeTables();
        // 4.
        this->RequireMapBlockGood();
        this->m_usRBAStartNo = this->m_dev_blocks - this->m_usRBABlkAmount;
        this->LogReserve();
        // 5.
        if (!this->CheckAreas() || this->m_refusal.Refused()) return;
        // 6. The blocks logical 1 onward can fill, and block 0.
        this->CheckUserDataSize(this->m_usRBAStartNo - m_dump_offset, true);
    }
    void BlockNumTranslate(u32 logical, u32* phys) override {
        const std::uint64_t p =
            logical == 0 ? 0 : static_cast<std::uint64_t>(logical) + m_dump_offset;
        if (p >= this->m_dev_blocks) {
            for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
            return;
        }
        this->TranslateBlock(static_cast<u32>(p), phys);
    }
    u32 NumBlocksProgGet() override {
        if (this->m_refusal.Refused()) return 0;
        const u32 n = this->m_image_blocks < this->m_dev_blocks ? this->m_image_blocks
                                                                : this->m_dev_blocks;
        if (static_cast<std::uint64_t>(n) + m_dump_offset > this->m_dev_blocks)
            return this->m_dev_blocks - m_dump_offset - this->m_usRBABlkAmount;
        return n;
    }

    u32 m_dump_offset = 0;  // "Dump Area Start Block" - 1

private:
    bool ReadDumpStart() {
        const ErrorSite site = {F.file, F.check_line};
        u32 d = 0;
        if (!ReadRequiredSetting(*this, kSetDumpAreaStart, &d, this->m_refusal, site)) return false;
        if (d == 0 || d >= this->m_dev_blocks - this->m_usRBABlkAmount) {
            char text[96];
            this->m_refusal.RefuseRaise(this->m_flashapi_p, ERR_SETTING, site,
                                        InvalidSettingText(text, sizeof text, kSetDumpAreaStart));
            return false;
        }
        m_dump_offset = d - 1;
        return true;
    }
};

}  // namespace bbm
