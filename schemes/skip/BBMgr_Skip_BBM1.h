// "Skip with BB Table": five fixed zones of a device of more than 8184 blocks, logical block
// numbers equal to physical ones, each data block pushed past the socket's bad blocks inside
// its zone; the top of each of the first four zones is padding, out of the host's program
// selection:
//
//   zone  blocks         data           padding       spares
//   1     0 - 15         0 - 14         15            1
//   2     16 - 143       16 - 132       133 - 143     11
//   3     144 - 8167     144 - 8117     8118 - 8167   50
//   4     8168 - 8183    8168 - 8182    8183          1
//   5     8184 - N - 1   8184 and up    none
//
// Page 0 of logical block 8184 holds each socket's bad-block table (little-endian fields on
// every bus width):
//
//   offset  0     1     2 - 3   4 - 129                          130   131   132 - main end
//   value   CD    00    count   63 slots: the listed blocks      AA    00    FF
//                               in list order, then FF FF
//
// and in its spare area the 256-byte Hamming code of each half of the first 512 bytes, the
// line parities of the low index bits first:
//
//   spare   0 - 7   8 - 10                11 - 12   13 - 15             16 on
//   value   FF      code of bytes 256-511  FF        code of bytes 0-255  FF
//
// The limit of listed bad blocks is at most 63.
#pragma once
#include "EccGen.h"
#include "PageBuffers.h"
#include "ZonedSkip.h"

class BBMgr_Skip_BBM1 : public bbm::ZonedSkip {
public:
    enum : u32 {
        TABLE_BLOCK = 8184,     // zone 5's first block: the table
        MAX_LISTED = 63,        // limit of listed bad blocks, slots of the table
        ECC_BYTES = 512,        // the page bytes the two codes cover
        SPARE_BYTES = 16        // the spare bytes the codes need
    };

    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit to at most 63, the framework's Initialize, the zones, a table page per socket
    // (once per object). Refused: a device of 8184 blocks or fewer (552), a page of fewer
    // than 512 main or 16 spare bytes (552), no memory for the table pages (553 "Allocation of
    // invlid block table Failed."), an image larger than the device (553).
    void Initialize() override;
    // A data block: the skip inside its zone; where that reaches the zone's end the socket
    // gets no block, and error 40 "too many bad block" when the host still has it active. Any
    // other block below 8184 (padding) stays where it is.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The framework's page; block 8184 page 0: each socket's table page (null for a socket
    // without a table of this scan).
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The zoned notification (zone limits and selection, the framework's checks, the check of
    // the listed count), then the table pages of every socket whose failure the host did not
    // refuse.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBM1() override;

    // The padding out of the program selection (ascending), block 8184 into the program and the
    // erase selection, one commit.
    void SetSetcotFlag();
    // The table pages of this scan.
    void BadBlkTableGen();
    // The spare area of a table page (`spare`: the page's spare bytes) from its first 512 bytes.
    void SetSpareAreaValues(unsigned char* page, unsigned char* spare);
    // The 256-byte code of `data` into ecc[0..2].
    static void fnCalECCFor256Byte(const unsigned char* data, unsigned char* ecc);
    // The code's packing: ecc[0] = NOT (LP07 .. LP00), ecc[1] = NOT (LP15 .. LP08), bit 7
    // first; ecc[2] = the inverted column parities CP5 .. CP0 in bits 7 to 2, bits 1 and 0 set.
    static void fnTransResult(const Hamming256& h, unsigned char* ecc);

    // First padding blocks of zones 1 to 4, set at each scan: 15, 133, 8118, 8183.
    u32 m_zone_limit[4] = {};
    bbm::PageBuffers m_table_page;  // one whole page per socket

protected:
    // The zone limits, then SetSetcotFlag.
    void ScanLayout() override;
    bool DeselectsAtScan() const override { return false; }
    // A socket with more listed bad blocks than the limit fails ("too many bad block, %d bad
    // block in socket %d \n", data 1). The framework's check has cut every list to the limit
    // already, so this never fires; it is kept as the format has it.
    bool CheckSockets() override;

private:
    u8 m_no_table = 0;     // sockets whose failure the host refused at this scan
    u8 m_table_ready = 0;  // sockets whose table page this scan built
};
