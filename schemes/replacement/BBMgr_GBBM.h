// "Samsung GBBM style": the device holds, from block 0 upward, a locked area (the OS partition,
// up to "OS: Start block" + "OS: Number of blocks"), an unlocked area and a reserved block area
// (RBA) that ends at the device's last block. The image goes to the user block area (UBA) block
// for block from "UBA area: Start block", stepping over the RBA; bad blocks of the locked area
// are replaced from the top of the RBA downward, those of the unlocked area from its bottom
// upward, and a bad block of the RBA is its own replacement (the GBBM core, bbm::GbbmCore).
//
// Five special blocks per socket, logical blocks U to U + 4: the two lowest good blocks from the
// RBA start (the third good one is passed over, so six RBA blocks are held: the bad-block limit
// is the RBA size - 6), then the three highest good blocks of the device, ascending. Their
// pages:
//   U      page 0: the socket's UBMP page          U + 1  blank
//   U + 2  page 0: the socket's LBMP page          U + 3  blank
//   U + 4  page 0: the partition info page, the same for every socket
// every other page 0xFF.
//
// The map pages (UBMP: the listed bad blocks at or above the unlocked area's start, the RBA's
// own included; LBMP: those below it): FE FD 01 00, then {bad block, replacement} pairs, 16-bit
// little-endian, no count, 0xFF after; at most 127 entries (a socket with more listed bad
// blocks fails and gets no pages). The partition info page: the two signature halves
// most significant byte first, then little-endian 32-bit fields: version, unlocked start, 2,
// {OS start, OS blocks, 0, version 0}, {unlocked start, blocks up to the RBA, 1, version 1};
// 0xFF after byte 51. The spare bytes of the three pages: FF x 6, the EccGen3 of bytes 0 to
// 511 (not inverted), 00 00, FF x 5. Nothing is byte-swapped on a 16-bit bus.
//
// Every setting is required (a missing one refuses the scheme, as does any failed check of the
// series, an RBA of fewer than six blocks, a page of fewer than 512 + 16 bytes or no memory).
#pragma once
#include "BadBlockMgr.h"
#include "ControlPages.h"
#include "GbbmScheme.h"
#include "ListPage.h"

namespace gbbm {

// Page kinds of a socket's set (buffer 4k + s of m_pcb_buf_p).
enum : u8 { UBMP, LBMP };
// The special blocks, by logical block less U.
enum : u8 { SPECIAL_UBMP, SPECIAL_1, SPECIAL_LBMP, SPECIAL_3, SPECIAL_PARTINFO };

// The two map page kinds: written by the scheme, with the GBBM spare bytes, never swapped.
extern const bbm::ControlPageSpec kMapKinds[2];
// The GBBM spare bytes.
extern const bbm::ControlSpare kSpare;
// "OS: Start block" and "OS: Number of blocks": their sum is the unlocked area's start.
extern const char* const kOsSettings[];

// The pages of the five special blocks: each map page on pages 0 to MapLast of its block, the
// partition info page on pages 0 to InfoLast of its block, every other page blank.
template <u32 MapLast, u32 InfoLast>
struct SpecialPages {
    static constexpr bbm::PageServeRow rows[] = {
        {SPECIAL_UBMP, 0, MapLast, bbm::PAGE_SOCKET, 0, UBMP, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_UBMP, MapLast + 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_1, 0, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_LBMP, 0, MapLast, bbm::PAGE_SOCKET, 0, LBMP, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_LBMP, MapLast + 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_3, 0, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_PARTINFO, 0, InfoLast, bbm::PAGE_SHARED, 1, 0, {bbm::SpareEcc::NONE, 0, false}},
        {SPECIAL_PARTINFO, InfoLast + 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, {bbm::SpareEcc::NONE, 0, false}},
    };
    static constexpr bbm::PageServeTable table = {rows, sizeof rows / sizeof rows[0]};
};

// A layout of the family: its file, the pages of its special blocks, the most entries of a map
// page, and whether it reads "Unlocked area: Start block" (the unlocked area itself starts at
// "OS: Start block" + "OS: Number of blocks").
bbm::GbbmFormat Format(const char* file, const bbm::PageServeTable& pages, u32 map_entries,
                       bool read_unlocked_setting);

}  // namespace gbbm

extern const bbm::GbbmFormat kGbbmFormat;

class BBMgr_GBBM : public BadBlockMgr,
                   public bbm::GbbmCore,
                   private bbm::ControlPageWriter,
                   private bbm::GbbmSettings {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member set.
    BBMgr_GBBM(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
               u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
               u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
               u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit, the buffers, the settings with their lines, the partition info page
    // (PartInfoBlkGenerate, through the table), the seven checks, U, then the five special
    // blocks into the job (program, then erase, per block; one commit).
    void Initialize() override;
    // User blocks through the UBA (over the RBA) to their replacement, U .. U + 4 to the
    // socket's special blocks.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U + 5; none once refused.
    u32 NumBlocksProgGet() override;
    // U (the special blocks are not read back); none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages, then the special blocks' pages.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then BMPBufferGenerate; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgr_GBBM() override;

    // ---- Appended
    // The partition info page (once, at Initialize).
    virtual void PartInfoBlkGenerate();
    // CalculateReplacementBlks, then every placed socket's two map pages (a socket with more
    // listed bad blocks than a page holds fails); true when the host refused a socket failure.
    virtual bool BMPBufferGenerate();
    // Per socket the special blocks and every listed block's replacement; a socket whose RBA
    // runs out fails and "RBA table overflow" follows once. True when the host refused a
    // socket failure.
    virtual bool CalculateReplacementBlks();

    // Special block k (0 to 4) of socket s; the map pages of socket s; the partition info page.
    u32 SpecialBlk(u32 k, int s) const { return m_pcb_blk.At(k, s); }
    u8* UBMPBuf(int s) const { return m_pcb_buf_p.Buffer(4u * gbbm::UBMP + static_cast<u32>(s)); }
    u8* LBMPBuf(int s) const { return m_pcb_buf_p.Buffer(4u * gbbm::LBMP + static_cast<u32>(s)); }
    u8* PartInfoBuf() const { return m_shared_buf_p.Buffer(0); }

    // The names of the partition info page's settings and of the locked partition's.
    static constexpr const char* m_partinfo_sig_a_str = "Partition Info Signature (first half)";
    static constexpr const char* m_partinfo_sig_b_str = "Partition Info Signature (second half)";
    static constexpr const char* m_partinfo_ver_str = "Partition Info version";
    static constexpr const char* m_OS_startblk_str = "OS: Start block";
    static constexpr const char* m_OS_numblks_str = "OS: Number of blocks";
    static constexpr const char* m_vers_part0_str = "Version Partition 0";
    static constexpr const char* m_vers_part1_str = "Version Partition 1";

protected:
    // A layout of this family with its own pages: `format` states them.
    BBMgr_GBBM(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
               u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
               u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
               u32 max_avail_bytes, u32 bb_mark_offset, const bbm::GbbmFormat& format);

    // The partition info page's writer over its whole buffer, filled with 0xFF (over nothing
    // when there is no buffer).
    bbm::ByteWriter PartInfoPage();
    // Bytes 36 to 51 of a partition info page: the unlocked partition's record {its start,
    // its blocks up to the RBA, 1, `version`}; then the GBBM spare bytes.
    void PutUnlockedRecord(bbm::ByteWriter& page, u32 version) const;
    // Reads "OS: Start block" and "OS: Number of blocks" (required) again.
    void ReadOsSettings(u32* start, u32* blocks);

    const bbm::GbbmFormat& m_format;

private:
    // The map pages: kind UBMP or LBMP of socket s.
    void WritePage(u32 k, int s, bbm::ByteWriter& main) override;
    // After the unlocked area's start: the page size, then the partition info page.
    void ReadSettings(BadBlockMgr& m, bbm::SchemeRefusal& refusal, const bbm::ErrorSite& site) override;
};
