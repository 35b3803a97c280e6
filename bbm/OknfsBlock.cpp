#include "OknfsBlock.h"

#include <cstring>

#include "RsSectorCode.h"

namespace bbm {

const char kOknfsSysVer[] = "OKNFS_SYS_FAT_100S";
const char kOknfsNfsId[] = "OKNFS1S0";

namespace {

// The version string with its terminating 0x00.
const u32 kSysVerBytes = sizeof kOknfsSysVer;
const u32 kSysVerTailAt = 0x3E00;
const u32 kTablesAt = 0x0A00;
// Count and first entry of a list, after its identifier.
const u32 kListCountAt = OKNFS_ID_BYTES;
const u32 kListEntriesAt = OKNFS_ID_BYTES + 4;
const u32 kListFrame = kListEntriesAt + OKNFS_ID_BYTES;

// The fixed LE32 fields of the content.
struct FixedField {
    u32 offset;
    u32 value;
};
const FixedField kFixed[] = {
    {0x0200, 3},          {0x0204, 13},   {0x0208, 11},
    {0x0210, 0x00010001}, {0x0214, 16},   {0x0218, 6128},
    {0x02B4, 0x00010001}, {0x02B8, 6144}, {0x02BC, 10240},
    {0x0358, 0x00010001}, {0x035C, 0x4000}, {0x0360, 0x4000},
};

// Pages 0 and 1 move content page bytes 2000 to 2003 from sector 3 to the end of sector 0.
const u32 kMovedPages = 2;
const u32 kMovedAt = 2000;
const u32 kMovedBytes = 4;

const u8* NfsId() { return reinterpret_cast<const u8*>(kOknfsNfsId); }

}  // namespace

void OknfsSectorWrite(const u8* input, u8* sector) {
    ReverseUnits(input, sector, OKNFS_SECTOR_INPUT, 4);
    RsSectorEcc(sector, OKNFS_SECTOR_INPUT, sector + OKNFS_SECTOR_INPUT);
}

ListPageFormat OknfsListFormat(const u8* id, ByteOrder order, u32 room) {
    ListPageFormat f;
    f.fill_page = false;
    f.header = id;
    f.header_len = OKNFS_ID_BYTES;
    f.count = {kListCountAt, 4, order};
    f.entry = {kListEntriesAt, 4, order};
    f.cap = room >= kListFrame ? (room - kListFrame) / 4 : 0;
    f.trailer = id;
    f.trailer_len = OKNFS_ID_BYTES;
    f.trailer_at = room >= OKNFS_ID_BYTES ? room - OKNFS_ID_BYTES : 0;
    f.room = room;
    return f;
}

bool OknfsContentInit(ByteWriter& content) {
    if (!content.data() || content.size() < OKNFS_CONTENT_BYTES) return false;
    content.Fill(0, OKNFS_CONTENT_BYTES, 0xFF);
    content.Copy(0, kOknfsSysVer, kSysVerBytes);
    for (const FixedField& f : kFixed) content.PutLE32(f.offset, f.value);
    const ValueEntries none(nullptr, 0);
    for (u32 p = 0; p < OKNFS_PARTITIONS; ++p) OknfsTableWrite(content, p, none);
    content.Copy(kSysVerTailAt, kOknfsSysVer, kSysVerBytes);
    return content.ok();
}

bool OknfsTableWrite(ByteWriter& content, u32 p, const ListEntries& e) {
    if (p >= OKNFS_PARTITIONS || e.Count() > OKNFS_TABLE_ENTRIES) return false;
    const u32 at = kTablesAt + OKNFS_TABLE_BYTES * p;
    if (!content.data() || !content.Fits(at, OKNFS_TABLE_BYTES)) return false;
    ByteWriter table(content.data() + at, OKNFS_TABLE_BYTES);
    return RenderListPage(table, OknfsListFormat(NfsId(), ORDER_LE, OKNFS_TABLE_BYTES), e);
}

bool OknfsImageBuild(const u8* content, u32 content_bytes, u8* image, u32 image_bytes) {
    if (!content || !image || content_bytes < OKNFS_CONTENT_BYTES ||
        image_bytes < OKNFS_IMAGE_BYTES)
        return false;
    const u32 sectors = OKNFS_IMAGE_PAGE / OKNFS_SECTOR_BYTES;
    for (u32 i = 0; i < OKNFS_PAGES; ++i) {
        const u8* page = content + OKNFS_CONTENT_PAGE * i;
        for (u32 k = 0; k < sectors; ++k) {
            u8 input[OKNFS_SECTOR_INPUT];
            std::memcpy(input, page + OKNFS_SECTOR_DATA * k, OKNFS_SECTOR_DATA);
            std::memset(input + OKNFS_SECTOR_DATA, 0xFF, OKNFS_SECTOR_INPUT - OKNFS_SECTOR_DATA);
            if (i < kMovedPages && k == 0)
                std::memcpy(input + OKNFS_SECTOR_DATA, page + kMovedAt, kMovedBytes);
            if (i < kMovedPages && k == sectors - 1)
                std::memset(input + (kMovedAt - OKNFS_SECTOR_DATA * k), 0xFF, kMovedBytes);
            OknfsSectorWrite(input, image + OKNFS_IMAGE_PAGE * i + OKNFS_SECTOR_BYTES * k);
        }
    }
    return true;
}

}  // namespace bbm
