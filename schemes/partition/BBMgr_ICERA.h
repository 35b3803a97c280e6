// "BBM ICERA": the modem layout of a few header copies, the boot code's copies with spare
// blocks behind them, and up to five file-system (FS) partitions, each placed by the skip rule
// inside its own room (N header copies, B blocks per boot-code copy, Q copies, FS from F):
//
//   image blocks 0 .. N - 1            header copies (their own blocks)
//   N .. N + B x Q - 1                 boot-code copy k at N + k x B (skip from N)
//   F - spare .. F - 1                 spare blocks of the boot code (out of the selection)
//   FS partition i                     its used data blocks (skip from its start)
//   other blocks from F on             room for the partitions' bad blocks (out of the selection)
//
// Page 0 of each header block is the image's page with the device size, the copy's index, the
// physical first block of each boot-code copy and a checksum; page 1 a bitmap of the socket's
// bad blocks; both carry a 16-bit code per 528-byte fragment. At power-up the bitmaps are read
// back from the header copies (the table style) instead of scanning the factory marks.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "SchemeRefusal.h"
#include "TableReadBack.h"

class BBMgr_ICERA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_ICERA() override;

    enum { FS_PARTS = 5, BOOT_COPIES_NAMED = 4, FRAGMENT_BYTES = 528 };

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* phys) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    bool BB_TableQueryPage(int i, int& block, int& page) override;
    bool BB_TableAnalyzeResult(int i, u16** bufs) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_dwNumHeaderCpy); }
    bool BB_GetBadBlockInfo(u8* table) override;

    // The used FS partition holding `block` in its data blocks, or -1.
    int FindFSPartition(int block);
    // The header's checksum over the whole groups of four bytes of `len` bytes.
    static u32 CalculateChecksumI4(const u8* data, int len);

    // ---- Members
    bbm::TableReadBack m_readback;   // the bitmaps read back; LastRead() is the last clean copy
    u8* m_BadBlockInfo_p = nullptr;  // the table of the read-back (host memory)
    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_dwFSPartStart[FS_PARTS] = {};
    u32 m_dwFSPartBlocks[FS_PARTS] = {};
    u32 m_dwFSPartMaxBB[FS_PARTS] = {};
    u32 m_dwBootSpareBlks = 0;
    bbm::PageBuffers m_HeaderPage_p;  // per socket
    bbm::PageBuffers m_TablePage_p;
    bbm::PageBuffers m_WorkPage_p;
    bbm::SchemeRefusal m_refusal;

private:
    bool Used(u32 i);
    // Socket s's header page (page 0) or bitmap page (page 1) of header copy `block`, in its
    // logical byte order, into the socket's work page with the fragment codes; then in the
    // device's byte order.
    void BuildHeaderPage(int s, u32 block, const u8* image);
    void BuildBitmapPage(int s);
    void FinishPage(int s, const u8* logical);
    // The 16-bit exchange of a 16-bit device (nothing on an 8-bit one).
    void Swap(u8* page);
};
