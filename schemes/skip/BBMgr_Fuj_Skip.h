// "Fuj_Skip": a 2048-block device split into two fixed halves, the drivers, each with a
// bad-block management table (BMT) block at its top:
//
//   driver 0   data blocks 0 .. 1022      BMT block 1023 (logical block 991)
//   driver 1   data blocks 1024 .. 2046   BMT block 2047 (logical block 1983)
//
// Logical blocks 0 .. 990 are placed with the skip rule from block 0, logical blocks 992 ..
// 1982 from block 1024 (logical + half the bad-block limit), each inside its driver. Page 0 of
// each BMT block is generated per socket: the driver's listed bad blocks as an OKNFS list
// ("OKNFS010", the count and the blocks most significant byte first, "OKNFS010" at 504),
// written as one OKNFS sector (groups of four bytes reversed, 8 bytes 0xFF, the Reed-Solomon
// code in bytes 520 to 527); the BMT blocks' other pages are blank.
//
// The layout holds only for 2048 blocks with a bad-block limit of 64 (half 32, the spare
// blocks of driver 0) and pages of at least 528 bytes: any other device or limit is refused
// (552). A socket stores at most the limit, and at most half in each driver: the next bad
// block fails it. Its texts go to the debug port only.
#pragma once
#include "BBMgr_Skip.h"
#include "PageBuffers.h"
#include "SchemeRefusal.h"

class BBMgr_Fuj_Skip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Fuj_Skip() override;

    // The framework's Initialize, the layout check, the driver bounds, the eight BMT pages and
    // the blank page from the module heap.
    void Initialize() override;
    // 991 and 1983 to the BMT blocks on every socket; otherwise the skip rule inside the
    // logical block's driver (a target past the driver's data area: no block, error 40).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // Page 0 of a BMT block per socket, its other pages blank; every other page the base's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The per-driver limits, the bad BMT block and the block outside both drivers.
    int ReportBadBlock(u16 socketMask, u32 block) override;
    void NewDevicesNotify() override;
    // The framework's checks; then the BMT pages.
    bool BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;

    virtual int BMTBufferGenerate();
    // Turns the first 528 bytes of the page into one OKNFS sector (bytes 512 to 519 0xFF).
    virtual void FujMakeECC512(u8* page);

    enum { DRIVERS = 2, LAYOUT_BLOCKS = 2048, LAYOUT_LIMIT = 64 };

    // ---- Members
    u32 m_drv_start[DRIVERS] = {};            // first data block of each driver
    u32 m_drv_end[DRIVERS] = {};              // the driver's BMT block, first after its data area
    u32 m_drv_bad[BB_SOCKETS][DRIVERS] = {};  // listed bad blocks in each driver's data area
    u32 m_page_bytes = 0;                     // one whole page
    bbm::PageBuffers m_bmt_buf;               // buffer 4 x driver + socket: the BMT pages
    bbm::PageBuffers m_blank_buf;             // one page of 0xFF
    bbm::SchemeRefusal m_refusal;

private:
    // The driver whose data area holds `block`, or -1.
    int DriverOf(u32 block) const;
};
