// "Samsung GBBM2.2 For PIA DWSwap": the GBBM 2.2 partition-table layout of "Samsung GBBM2.2 For
// PIA File" (its placement, serving tables and debug lines) for a target that reads the
// control-block fields in the other byte order.
// Six control blocks per socket: the first four good blocks from the RBA start (logical blocks
// U, U + 1 blank; U + 2 the UPCB pages; U + 3 blank) and the device's two highest good blocks
// (U + 4, the highest, the LPCB pages and the partition table; U + 5, the next below, blank).
// Every 16- and 32-bit field is written most significant byte first:
//
//   PCB header       the signature, nAge 00 01, nAltPCB (the "ULOCKPCH" page names U + 3, the
//                    "LOCKPCHD" page its own block U + 4), eight bytes 0x00
//   replacement table  FC FE 00 01, then per listed block of the area {block, replacement -
//                    RBA start}, 16 bits each
//   partition table  "XSRPARTI", 00 01 10 00, the count, 16 bytes per entry
//
// The pages of the six blocks lie as in "Samsung GBBM2.2 For PIA File" (U + 2 the UPCB header
// and the unlocked table, U + 4 the LPCB header, the partition table and the locked table, the
// others blank; doubled on 16-bit 512-word pages, composed on 2048-byte main areas).
//
// The spare bytes: the 512-byte control spare bytes (page addresses little-endian) on 8-bit
// 512-word pages, 0xFE at spare bytes 4 and 20 on 16-bit 512-word pages, the large-page bytes
// with the four-byte ECC (GetECC) at spare bytes 8 to 11 on large pages. On a 16-bit device the
// host's OPT_HW_BYTE_SWAP decides, once per generated page: 0 exchanges the bytes of every
// 16-bit word of the whole page, non-zero those of the spare area alone.
//
// Image pages are served through a copy in socket 0's page buffer with spare bytes 4 and 5 of
// each 16-byte spare group exchanged (the groups the spare area holds, at most four): the first
// pointer of the gang names the copy. The framework's read-back is not exchanged, so an image
// read back differs from its source there.
//
// The settings are those of "Samsung GBBM2 PIA For File", with an RBA of at least six blocks
// (the limit is the RBA size - 6); the job selection takes the six control blocks, U to U + 5.
#pragma once
#include "../gbbm2/BBMgr_GBBM2_PIA_RFS121.h"
#include "EccGen.h"
#include "XsrGbbmScheme.h"

// Its file, layout and pages.
extern const bbm::GbbmFormat kGbbm22DwSwapFormat;

class GBBM2_RFS121_DWSwap
    : public bbm::XsrGbbmScheme<kGbbm22DwSwapFormat, bbm::XSR_VERSION, bbm::ORDER_BE>,
      private bbm::PagePatch {
public:
    GBBM2_RFS121_DWSwap(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                        u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                        u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                        u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~GBBM2_RFS121_DWSwap() override;

    // Image pages through the copy with the exchanged spare bytes; the control blocks' pages.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The control blocks and replacements, then per socket the debug line
    // " m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n".
    bool CalculateReplacementBlks() override;

    // The two bytes of a 16-bit value exchanged (no operation calls it).
    static u16 SwapWord(u16 v) { return static_cast<u16>((v >> 8) | (v << 8)); }
    // The four-byte spare ECC of the 512 bytes at data into out[0..3].
    static void GetECC(const u8* data, u8* out) { ::GetECC(data, out); }

    // The control blocks of socket s, by their members' names.
    u32 Reserved1Blk(int s) const { return m_pcb_blk.At(0, s); }
    u32 Reserved2Blk(int s) const { return m_pcb_blk.At(1, s); }
    u32 FirstUpcbBlk(int s) const { return m_pcb_blk.At(2, s); }
    u32 SecondUpcbBlk(int s) const { return m_pcb_blk.At(3, s); }
    u32 FirstLpcbBlk(int s) const { return m_pcb_blk.At(4, s); }
    u32 SecondLpcbBlk(int s) const { return m_pcb_blk.At(5, s); }

private:
    // A composed page: the UPCB header page of a 1024-word device composed for socket 0 writes
    // "nAge = %2X%2X, nAltPCB = %2X%2X\n" with its bytes 8 to 11.
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override;
    // The image page at bufs[0] copied into socket 0's page buffer with the spare exchange;
    // bufs[0] then names the copy. Nothing without the buffer.
    void ExchangeImageSpare(u8** bufs);
};
