// "Block Map Format": a complete remap table of the user area, the state of
// every reserve block and two checksums, laid as one stream over the main areas
// of the first pages of block 0, each of those pages with its own spare-area
// code. The reserve sits at the top of the device, its size fixed by the device
// size; bad user blocks are replaced by the file-system map family's rule, and
// the image is programmed through the same remap table.
//
//   device blocks   user blocks U   reserve R   table pages of block 0
//   2048            1978            70          0 .. 7
//   8192            7912            280         0 .. 31
//
// Pages of 512 + 16 bytes only; any other device is refused (552).
//
// The stream of a socket, laid over the 512-byte main areas of its table pages
// in turn:
//   0 .. 2U - 1         remap entry L (the block logical block L is on), 16-bit
//   little-endian 2U .. 2U + R - 1    reserve block i's state: 0 bad, 1 a
//   replacement in use, 2 free (2048 blocks only)  FF FF, so that the checksums
//   start at a multiple of 4 4 + 4 bytes         the sum and the XOR check,
//   each 32-bit little-endian the last page's rest  00
// Each table page's spare: FF FF FF FF, Make4BYTEECC of its main bytes, FF FF
// FF F0, Make2BYTEECC of spare bytes 4..7, FF FC. Every other page is the
// image's.
#pragma once
#include "EccGen.h"
#include "FsMapScheme.h"

// Its file, error lines and the family's settings it takes (no pairs table,
// block 0 selected).
extern const bbm::FsMapFormat kFormatTableFormat;

// The counts, the notification's socket checks, the replacement rule and the
// socket failures are those of bbm::FsMapScheme; the table is this scheme's
// own.
class BBMgr_Format_Table : public bbm::FsMapScheme<kFormatTableFormat> {
public:
    using FsMapScheme::FsMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The layout by device size (another size or page refuses the scheme, 552,
    // before any buffer), the framework's Initialize, the buffers, block 0
    // required good, the event-log line, and the image against the U blocks it
    // may fill (41).
    void Initialize() override;
    // Entry L of the socket's remap table for L < U; above, "invalid block: %d\n"
    // and no block on any socket.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The table pages of block 0 per socket, built from the stream on every call;
    // every other page the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Format_Table() override;

    void CalculateSpareData(const u8* page, u8* spare) { ::CalculateSpareData(page, spare); }
    void Make4BYTEECC(const u8* data, u8* ecc) { ::Make4BYTEECC(data, ecc); }
    void Make2BYTEECC(const u8* data, u8* ecc) { ::Make2BYTEECC(data, ecc); }
    // Socket s's sum and XOR check over its remap entries and then its state
    // bytes.
    void GenerateRemapTableChecksum(int s);

    // ---- Members (after those of the family: m_usRBAStartNo = U,
    // m_usRBABlkAmount = R, m_map_size = 2U, m_map_buf_p the four remap tables as
    // their little-endian bytes, m_rba_blocks = R, m_page_buf_p the four table
    // pages)
    bbm::PageBuffers m_wRBAMps;  // per socket, R state bytes
    u32 m_checksum_sum[BB_SOCKETS] = {};
    u32 m_checksum_xor[BB_SOCKETS] = {};
    u32 m_uba_blocks = 0;  // U

protected:
    // States, remap table and checksums of socket s from its replacements.
    bool BuildTable(int s) override;

private:
    u32 TablePages() const;
    // Socket s's table page `page` into its page buffer: zeros, its part of the
    // stream, the spare bytes.
    void BuildTablePage(int s, u32 page);
};
