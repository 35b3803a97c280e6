// "Multi-Partition w NFC an BBT": the per-partition skip of "Generic Multiple Partition" (its
// settings, checks and data-range selection) for a NAND controller that keeps a bad-block
// table in flash. After each power-up scan each socket gets its linear bad-block table page
// (LinearBbtPage.h), and page 0 of every block programmed in the table partition, the last
// used partition, is that socket's table page instead of image data. With one used partition
// there is no table partition. Bad blocks are filled with zeros, translations are checked
// (error 40 for a block with no map entry), and the special mark record is the 64-entry one
// of "NFC MPF".
//
// The table page holds 2048 blocks of pages of 512 + 16 bytes: any other device is refused
// in Initialize with error 552 naming what does not fit.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PageBuffers.h"
#include "PartitionMapScheme.h"

// Its file and error lines; the record is the scheme's own.
extern const bbm::PartitionMapFormat kNfcGmpfLinBbtFormat;

class BBMgr_NFC_GMPF_LinBBT
    : public bbm::PartitionMapScheme<BBMgr_Qualcomm, kNfcGmpfLinBbtFormat> {
public:
    // The constructors of the base; the 64-entry record is built with the object.
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The device's fit, the settings with their checks and the data ranges selected, the
    // table partition, the maps, table pages and symbol arrays.
    void Initialize() override;
    // The three-argument form with start 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // phys[s] = entry `logical` of socket s's map; error 40 for each active socket whose
    // entry names no block of the device. The start is not used.
    void BlockNumTranslate(u32 logical, u32* phys, u32 start) override;
    // The image's page; page 0 of a block of the table partition is each socket's table page.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // Its debug line, then the framework's checks, the table pages and the maps.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    bool FillBadBlocksWithZeros() override;
    ~BBMgr_NFC_GMPF_LinBBT() override;
    // PageDataGetRead is the framework's: the page's place in the image, never a table page.

    // ---- Members
    u16* m_NfcBBmark_p = NewRecord();  // 64 entries, owned (run-time heap)
    u32 m_BbtStartBlock = m_dev_blocks;  // first logical block of the table partition;
                                         // m_dev_blocks: none
    u32 m_BbtEndBlock = 0;  // its last block (the table page goes into its blocks only)
    bbm::PageBuffers m_BbtPage_p;     // per socket the table page
    bbm::PageBuffers m_BbtSymbols_p;  // per socket the parity's work array (u32 entries)

protected:
    // Each socket's table page, then the map's debug lines.
    void BeforeMapBlocks() override;

private:
    u16* NewRecord();
    void FitTablePage();
    void ChooseTablePartition();
    void TakeMemory();
};
