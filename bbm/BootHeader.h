// The boot page that the skip schemes writing a boot header or boot block on the device's last
// good blocks patch per socket: a page of 2048 + 64 bytes read as four sectors of 528 bytes
// (512 data bytes, then 16 spare bytes), whose fields are little-endian 32-bit numbers:
//
//   52..55       a block number
//   68..71       a count (of the socket's listed bad blocks)
//   o + 4        type of boot record i (255: the record is not used)
//   o + 8        block number of boot record i
//
// with boot record i (0..15) at o = 96 + 48 i, moved on by 16 bytes when that lies past the
// first sector's data (records 9 and up), so that no record field falls into its spare area.
// Each sector then carries fresh codes in its spare area: a 3-byte code of its data at sector
// bytes 518..520 and, where the format has one, a 2-byte code of the spare bytes before it
// (512..517) at 521 and 522.
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"

namespace bbm {

const u32 kBootMainBytes = 2048;
const u32 kBootSpareBytes = 64;
const u32 kBootPageBytes = kBootMainBytes + kBootSpareBytes;
const u32 kBootSectorBytes = 528;
const u32 kBootSectorData = 512;
// The fields of page 0.
const u32 kBootBlockField = 52;
const u32 kBootCountField = 68;
const u32 kBootRecords = 16;
const u32 kBootRecordType = 4;   // from the record's start
const u32 kBootRecordBlock = 8;  // from the record's start
const u32 kBootRecordUnused = 255;
// The blocks at the top of the device that take the boot page.
const u32 kBootBlocks = 4;

// Byte offset of boot record i in page 0.
inline u32 BootRecordOffset(u32 i) {
    const u32 o = 96 + 48 * i;
    return o > kBootSectorData ? o + 16 : o;
}

// In Initialize: the layout is written for pages of 2048 + 64 bytes and for a layout of
// `blocks` logical blocks at least kBootBlocks long. Each check that fails refuses the scheme
// and raises 552 at `site` with a text naming what does not fit (the device's page, the
// image's blocks). True when both hold.
bool BootLayoutFits(const BadBlockMgr& m, u32 blocks, SchemeRefusal& refusal,
                    const ErrorSite& site);

// The sector codes of a boot page or boot block as data.
struct SectorEccFormat {
    u32 sectors;  // sectors 0 .. sectors - 1 of the buffer get codes
    // The 3-byte code of the sector's 512 data bytes, put at sector bytes 518..520.
    void (*data_code)(const unsigned char* data, unsigned char* out);
    // make_ecc_3byte of sector bytes 512..517, put at 521 and 522.
    bool spare_code;
};

// Writes the codes into the writer's buffer; false, writing nothing, when the sectors do not
// lie inside it.
bool WriteSectorEcc(ByteWriter& w, const SectorEccFormat& f);

}  // namespace bbm
