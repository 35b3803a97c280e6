// "WinCE of Calcifer": for large-page devices (64 pages of 2048 + 64 bytes per block). The top
// 127 blocks are a reserve that takes no image data of its own; the image goes block for block
// from block 0, and a block that is bad in a socket is replaced by a good reserve block counted
// down from the top of the device (the lowest bad block gets the highest good block). Each
// socket's pairs go into page 63 of block 0 as an NR relocation table in its main-area form,
// always in the 8-bit byte order, with every listed bad block in the count field (those of the
// reserve included) but pairs only for the blocks below the reserve; spare bytes 40 to 63 carry
// the 6-byte sector ECC (word size 1) of the page as programmed.
//
// Block 0 must be good. A socket whose bad blocks the reserve cannot serve is failed and its
// table page is not programmed. Any other geometry, and an image longer than the blocks below
// the reserve, refuse the scheme.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "RelocationTable.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_WINCE_BMT : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The reserve, the framework's Initialize, the geometry, the buffers, the image checks, the
    // special mark record; any refusal stops it there.
    void Initialize() override;
    // A listed block to its replacement, any other to itself.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // N - 127 (the blocks below the reserve); 0 once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Block 0 page 63 per socket: the image page with the table over the main area and the ECC.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the per-socket count check, the selection, then the tables.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_SpecialBBmark.Has(); }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark.Codes(); }
    ~BBMgr_WINCE_BMT() override;

    // Every socket's replacements and table; true when the host refused a socket failure.
    bool BMPBufferGenerate();
    // The ECC of the four 512-byte sectors of main into spare40[0 .. 23].
    static void EccFor2048Byte(const u8* main, u8* spare40);

    // ---- Members
    bbm::SpecialMarkRecord m_SpecialBBmark;
    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 127;
    u32 m_map_size = 0;
    bbm::PageBuffers m_map_buf_p;   // per socket: the table, main-area bytes
    bbm::PageBuffers m_page_buf_p;  // per socket: the table page
    bbm::SchemeRefusal m_refusal;
    u8 m_built = 0;  // sockets whose table this scan built

private:
    class TablePatch final : public bbm::PagePatch {
    public:
        explicit TablePatch(const BBMgr_WINCE_BMT& m) : m_(m) {}
        void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override;

    private:
        const BBMgr_WINCE_BMT& m_;
    };
    TablePatch m_patch{*this};
    bbm::NrPageRows m_rows = {};
};
