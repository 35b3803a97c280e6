// "GBBM v2.2 for SMD Image Format" and its twin "AMAX GBBM v2.2": the GBBM2 control-block layout
// (bbm::GbbmScheme) with six control blocks per socket, the XSR partition table page and an
// information page of the host's EPIA settings. The control blocks lie on good RBA blocks:
//
//   U      reserved 1     the lowest good block from the RBA start
//   U + 1  reserved 2     the next good block above it
//   U + 2  first UPCB     the next good block above it
//   U + 3  second UPCB    the next good block above it
//   U + 4  first LPCB     the device's highest good block
//   U + 5  second LPCB    the next good block below it
//
// They are written but not read back (NumBlocksReadGet is U). Their pages, seven kinds per
// socket:
//   0 "ULOCKPCH" naming the second UPCB     4 the locked area's replacement table
//   1 the XSR partition table page          5 "ULOCKPCH" naming the first UPCB
//   2 "LOCKPCHD" naming the second LPCB     6 the EPIA information page
//   3 the unlocked area's replacement table
// Both tables read FE FC 01 00 and are four sectors of 512 bytes, each with its own header and
// the next 127 entries. The information page: "EPIAID" and "EPIASize", 32-bit little-endian
// at bytes 0 and 4, then 252 bytes of the text "EPIAInf1" and 252 of "EPIAInf2" (bytes 8 and
// 260), 0xFF from byte 512. Each text is read bounded into a buffer cleared to 0x00 before the
// read: a shorter text ends in zero bytes, a longer one is cut.
//
// How they are served, per geometry:
//   8-bit bus, 512-byte pages: U, U + 1 blank; U + 2 pages 0, 1 kind 0, 2, 3 blank, 4 to the
//     last kind 3; U + 4 pages 0, 1 kind 2, 2, 3 kind 1, 4 to the last kind 4; U + 3, U + 5
//     blank (the information page and kind 5 are never served)
//   16-bit bus, 512-word pages: each 512-byte page doubled in the 1024-byte main area; U + 2
//     page 0 kind 0, 2, 3 kind 3; U + 4 page 0 kind 2, 1 kind 1, 2, 3 kind 4
//   1024-word pages of a 16-bit bus and 2048-byte pages of an 8-bit bus: pages composed of
//     512-byte sectors, Q(X, Z) = sectors 0 and 1 from X, 2 and 3 from Z, spare groups 0 and 1
//     and 2 and 3 the generated spare bytes with, at byte 8 of each group, EccGen3 (inverted)
//     of its sector; groups 2 and 3 stay 0xFF when Z is blank.
//       1024 words: U + 2 page 0 Q(0, blank), 1 Q(3 sector 0, 3 sector 1); U + 4 page 0
//       Q(2, 1), 1 Q(4 sector 0, 4 sector 1)
//       2048 words: U + 2 page 0 Q(0, 6), U + 3 page 0 Q(5, 6), each then page 1 Q(3 sector 0,
//       3 sector 1); U + 4 as on 1024 words. Page 2 would carry sectors 2 and 3 of the tables
//       for a socket with more than 254 listed bad blocks, which fails: it is blank.
//   An 8-bit bus with 1024-word pages (a 1024-byte main area) and a 16-bit bus with 2048-word
//   pages (4096 bytes) have no room for these compositions' spare groups: the scheme refuses
//   them with error 552 in Initialize.
//
// The spare bytes: the 512-byte control spare bytes with their ECC on 8-bit 512-word pages
// (none on the partition table page; kinds 5 and 6 as the locked table), 0xFE at spare bytes 5
// and 21 on 16-bit 512-word pages, the large-page bytes FF FF FF FF FF FE FF FF on the others;
// on a 16-bit device without the host's byte swap every generated page has the bytes of its
// 16-bit words exchanged, before the compositions take their ECC.
//
// A socket fails ("Map table is too small for %d blocks on DUT%d \n", its listed count) and
// gets no pages when it lists more than 254 bad blocks or when one of its tables holds more
// entries than the served pages carry (127 on 512-word pages, 254 on the composed ones).
//
// The settings, all required: "NumOfPartEntry" (at most 31) and the ID, Attribute, Start and
// Length of partitions 1 to that count, first; "Unlocked area: Start block" (preset 13), "RBA
// area: Number of blocks" (the limit is the RBA size - 6), "RBA area: Start block", "UBA area:
// Start block", "EPIAID", "EPIASize"; the texts "EPIAInf1" and "EPIAInf2". The 28 page buffers
// are slices of the host work buffer; the job selection takes the logical blocks U to U + 5.
//
// The twin rebuilds every page when logical block 0, page 0 is asked for, before serving it,
// and does not look at the rebuild's result.
#pragma once
#include <cstring>

#include "XsrGbbmScheme.h"
#include "plat.h"

namespace gbbm22 {

// Control blocks, in the order of the generated logical blocks.
enum : u8 { RESERVED1, RESERVED2, FIRST_UPCB, SECOND_UPCB, FIRST_LPCB, SECOND_LPCB };
// Page kinds of a socket's set.
enum : u8 {
    UPCB_HEADER,
    PARTITION_TABLE,
    LPCB_HEADER,
    UNLOCKED_TABLE,
    LOCKED_TABLE,
    FIRST_UPCB_HEADER,
    EPIA_PAGE
};

// Bytes of each EPIA text on the page, and of the information.
const u32 EPIA_TEXT_BYTES = 252;
const u32 EPIA_INFO_BYTES = 512;

// The layout and pages both schemes share, with the file named in their errors.
bbm::GbbmFormat SmdFormat(const char* file);

// "EPIAInf1" and "EPIAInf2" into info (EPIA_INFO_BYTES): 0xFF, then the first 252 bytes of
// each text at bytes 0 and 252, each read into a buffer cleared to 0x00.
void ReadEpiaInfo(FlashProgAPI* api, u8* info);
// The information page's main area: id, size, bytes 0 to 503 of info; 0xFF after.
void PutEpiaPage(bbm::ByteWriter& main, u32 id, u32 size, const u8* info);

template <const bbm::GbbmFormat& F>
class SmdScheme : public bbm::GbbmScheme<F>,
                  public bbm::XsrPartitionInfo,
                  private bbm::ControlPageWriter,
                  private bbm::GbbmSettings {
public:
    SmdScheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
              u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
              u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
              u32 max_avail_bytes, u32 bb_mark_offset)
        : bbm::GbbmScheme<F>(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                             spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                             die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {
        std::memset(m_EPIAInfo, 0xFF, sizeof m_EPIAInfo);
        this->m_page_writer = this;
        this->m_more_settings = this;
    }

    // ---- Members (after the core's)
    u32 m_EPIAID = 0;
    u32 m_EPIASize = 0;
    u8 m_EPIAInfo[EPIA_INFO_BYTES];

    // The partition list first, then the core's settings, buffers and checks (the EPIA
    // settings after the unlocked area's line), the entry table from the heap, the job
    // selection.
    void Initialize() override {
        const bbm::ErrorSite site = {F.file, __LINE__};
        InitializePartCount(*this, "NumOfPartEntry", this->m_refusal, site);
        this->InitializeLayout(*this, F);
        if (!this->m_refusal.Refused() && !TakePartTable())
            this->m_refusal.RefuseRaise(this->m_flashapi_p, ERR_SETTING, site, bbm::kTextNoMemory);
        this->SelectControlBlocks(*this, F);
    }

    // The entry table copied from the partitions (no conversion), then the core's replacements
    // and pages. A host that ends the generation in an error leaves no socket with blocks or
    // pages of an earlier scan.
    bool PCBBufferGenerate() override {
        this->ForgetPlacement();
        BuildPartTable(*this, {F.file, __LINE__}, false);
        return bbm::GbbmScheme<F>::PCBBufferGenerate();
    }

    // The control blocks and replacements of the core, then per socket the debug line of its
    // first UPCB and first LPCB.
    bool CalculateReplacementBlks() override {
        const bool refused = bbm::GbbmScheme<F>::CalculateReplacementBlks();
        this->TraceControlBlocks(FIRST_UPCB, FIRST_LPCB);
        return refused;
    }

    u32 Reserved1Blk(int s) const { return this->m_pcb_blk.At(RESERVED1, s); }
    u32 Reserved2Blk(int s) const { return this->m_pcb_blk.At(RESERVED2, s); }
    u32 FirstUpcbBlk(int s) const { return this->m_pcb_blk.At(FIRST_UPCB, s); }
    u32 SecondUpcbBlk(int s) const { return this->m_pcb_blk.At(SECOND_UPCB, s); }
    u32 FirstLpcbBlk(int s) const { return this->m_pcb_blk.At(FIRST_LPCB, s); }
    u32 SecondLpcbBlk(int s) const { return this->m_pcb_blk.At(SECOND_LPCB, s); }

private:
    void ReadSettings(BadBlockMgr& m, bbm::SchemeRefusal& refusal, const bbm::ErrorSite& site) override {
        bbm::ReadSetting(m, "EPIAID", &m_EPIAID, bbm::SETTING_REQUIRED, refusal, site);
        bbm::ReadSetting(m, "EPIASize", &m_EPIASize, bbm::SETTING_REQUIRED, refusal, site);
        ReadEpiaInfo(m.m_flashapi_p, m_EPIAInfo);
    }
    void WritePage(u32 k, int, bbm::ByteWriter& main) override {
        if (k == PARTITION_TABLE) PutPartitionPage(main, bbm::XSR_VERSION, bbm::ORDER_LE);
        if (k == EPIA_PAGE) PutEpiaPage(main, m_EPIAID, m_EPIASize, m_EPIAInfo);
    }
};

}  // namespace gbbm22

extern const bbm::GbbmFormat kGbbm22SmdFormat;
extern const bbm::GbbmFormat kGbbm22AmaxFormat;

class BBMgr_GBBM22_SMDImageFormat : public gbbm22::SmdScheme<kGbbm22SmdFormat> {
public:
    BBMgr_GBBM22_SMDImageFormat(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_SMDImageFormat() override;
};

class BBMgr_GBBM22_AMAX : public gbbm22::SmdScheme<kGbbm22AmaxFormat> {
public:
    BBMgr_GBBM22_AMAX(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                      u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                      u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                      u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_GBBM22_AMAX() override;

    // Logical block 0, page 0 rebuilds the control pages first (the result is not used).
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) override;
};
