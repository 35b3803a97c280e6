// "P10 RBA style": the UBA and RBA of the RBA scheme with a single map block. The RBA's first
// block is the map block (logical block U), its second and third are reserved (nothing is
// written to them, but a socket where one of the three is bad fails), and every listed bad
// block of a socket gets a replacement handed out upward from the RBA's fourth block. Page 0
// of the map block holds the socket's P10 map page:
//
//   0      FE FD
//   2      n + 1 (n listed bad blocks), 16-bit little-endian
//   4 + 4j entry j: bad block, replacement, 16-bit little-endian each (every listed bad block)
//   then   0xFF to the end of the main area
//   spare  0xFF; on a main area of more than 512 words, spare bytes 8 + 3k to 10 + 3k hold
//          EccGen3 (inverted) of main bytes 512k to 512k + 511, k = 0 to 3, for the chunks that
//          lie in the main area
//
// The map block joins the host's program selection (with no commit). The scheme hands the
// power-up scan a special mark record: spare units 0 and 5 tested together.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "SpecialMarkRecord.h"
#include "UbaRbaLayout.h"

class BBMgr_RBA_BMI : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the buffers, the three settings with their lines, the four
    // checks and U, the map block into the program selection, the mark record, the image size
    // against the UBA. A bad setting or no heap refuses the scheme.
    void Initialize() override;
    // As the RBA scheme: user blocks to the UBA (stepped over the RBA), U, U + 1 and U + 2 to
    // the RBA's first three blocks, then each socket's listed block to its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U + 1 (the map block included); none once refused.
    u32 NumBlocksProgGet() override;
    // U; none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages; page 0 of the map block per socket, its other pages blank.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then the maps (BMPBufferGenerate); once refused, every active
    // socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    // True while the scheme holds its record (none without host memory, none once refused).
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_RBA_BMI() override;

    // Appended: per socket the checks of the RBA's first blocks, the replacements, the checks
    // of the reserve and of the page, the map page; true when the host refused a socket
    // failure.
    virtual bool BMPBufferGenerate();

    // The P10 spare ECC on a page of a main area above 512 words: the spare area 0xFF, then
    // Make3ByteECC of each 512-byte chunk k of the main area (k = 0 to 3, those inside it) at
    // spare bytes 8 + 3k to 10 + 3k (those inside the spare area).
    void SetSpareAreaValues(u8* page) const;
    // EccGen3 with its invert flag true over the 512 bytes at data, into out[0..2].
    static void Make3ByteECC(const u8* data, u8* out);

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;          // m_dev_word_size x (m_page_size + m_spare_size)
    bbm::PageBuffers m_bmp_buf_p;     // map page of socket s: buffer s (heap)
    bbm::PageBuffers m_blank_page_p;  // one page of 0xFF (heap)
    bbm::SpecialMarkRecord m_special_mark_p;  // 18 bytes of host memory
    bbm::SchemeRefusal m_refusal;
    bbm::SpecialBlocks m_map_blk;  // the RBA's first three blocks of each socket
    u8 m_map_built = 0;            // sockets whose map page is built
    u8 m_no_block = 0xF;           // sockets that get no block (none laid out)
};
