// "Samsung RBA style": the device is a user block area (UBA), which takes the image block for
// block, and a reserved block area (RBA). Every listed bad block of a socket gets a replacement
// from the RBA, handed out upward from its fourth block, and translation sends a logical block
// that lands on a bad block to that replacement. The socket's list of bad blocks with their
// replacements goes into the first page of the RBA's first two blocks (the map blocks), two
// identical copies of the RBA map page:
//
//   0      FD FE
//   2      n, the number of entries, 16-bit big-endian
//   4 + 4j entry j: bad block, replacement, 16-bit big-endian each (every listed bad block)
//   then   0xFF, up to the last three bytes of the page: EccGen3 (not inverted) of bytes 0-511
//
// The RBA's third block is neither map nor replacement block. The bytes go to the device as
// they are, also on a 16-bit bus.
//
// The base of the family: the schemes on it keep the settings, checks, replacement rule and
// translation and build their own map page after PlaceSocket.
#pragma once
#include "BadBlockMgr.h"
#include "ListPage.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "UbaRbaLayout.h"

class BBMgrRBA : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit (RBA size - 3) before the framework's Initialize, the buffers, the three
    // settings with their lines, the four checks, then the image size against the UBA. A bad
    // setting, a page the map does not fit, or host memory refused, refuses the scheme.
    void Initialize() override;
    // User blocks to the UBA (stepped over the RBA), U and U + 1 to the map blocks, then each
    // socket's listed block to its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U + 2 (the map blocks included); none once refused.
    u32 NumBlocksProgGet() override;
    // U (the map blocks are not read back); none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages; page 0 of each map block per socket, its other pages blank.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then the maps (BMPBufferGenerate); once refused, every active
    // socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgrRBA() override;

    // Appended: per socket the replacements and both map pages; true when the host refused a
    // socket failure.
    virtual bool BMPBufferGenerate();

    // What a scheme on this base states of its Initialize and of its map page: the file its
    // errors name, whether "UBA area: Start block" is read (otherwise the UBA starts at block 0,
    // without its line), the series of layout checks, the pages its map blocks serve, and the
    // map page with its ECC.
    struct MapForm {
        const char* file;
        bool read_uba;
        const bbm::UbaRbaChecks* checks;
        const bbm::PageServeTable* pages;
        bbm::ListPageFormat page;
        bbm::SpareEcc ecc;
    };

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;         // m_dev_word_size x (m_page_size + m_spare_size)
    bbm::PageBuffers m_bmp_buf_p;    // map page of socket s, copy c: buffer 4c + s (heap)
    bbm::PageBuffers m_blank_page_p;  // one page of 0xFF (heap)
    bbm::SchemeRefusal m_refusal;
    bbm::SpecialBlocks m_map_blk;  // the map blocks of each socket (RBA start, + 1)
    u8 m_map_built = 0;            // sockets whose map pages are built
    u8 m_no_block = 0xF;           // sockets that get no block (none laid out)

protected:
    // Initialize by the form: the limit, the lists, the buffers (when the map page, its ECC and
    // the served pages fit the page), the settings with their lines, the checks, U, then the
    // image size against the user blocks.
    void InitializeMaps(const MapForm& form);
    // BMPBufferGenerate by the form: per socket PlaceSocket, then both copies of the map page.
    bool GenerateMaps(const MapForm& form);

    // Socket s after a scan, the family's common part: the map-block check ("Both blocks for
    // map table are bad on DUT%d", data 0), the replacements from RBA start + 3 upward, the
    // reserve check ("Reserved block array too small, need:%d blocks on DUT%d \n") and the
    // page check ("Map table is too small for %d blocks on DUT%d \n"). True when the socket's
    // map pages are to be built: not after either of the last two failures.
    bool PlaceSocket(int s, bbm::SocketFailures& fail);
    // The sources of the map blocks' pages.
    bbm::PageServeSources MapSources() const;
};
