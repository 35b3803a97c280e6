/*
 * Maps the blocks of each partition by that partition's own style and can keep a bad-block table
 * in one of them. Initialize reads and checks the settings, then prepares buffers if a table
 * partition exists. Once the bad blocks of a device are known, BadBlocksReadNotify runs the
 * mapping and then builds one table page per socket, which PageDataGet delivers in place of image
 * data. In the other direction the BB_Table methods name the table copies to read, check them and
 * collect their bad blocks for BB_GetBadBlockInfo. m_TablePart switches all table work on or off,
 * and m_Failed keeps a socket from being reported twice.
 */
#include "BBMgr_MixedStyleMPF.h"

#include <cstring>
#include <new>

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_MixedStyleMPF.cpp";

// The lines of this scheme's errors.
enum : u16 {
    kLineSettings = 60,
    kLineStyle = 90,
    kLineMapMemory = 110,
    kLineRecord = 112,
    kLineMap = 130,
    kLinePage = 140,
    kLineMemory = 150,
    kLineInPlace = 200
};

// The first four bytes of a table; CheckTable rejects a page that does not start with them.
const u8 kSignature[4] = {'M', 'S', 'P', 'T'};
// Stands in the replacement field of a listed block that has no block in its place, such as one in
// a skip partition or in a reserve.
const u32 kNoReplacement = 0xFFFFFFFFu;

const bbm::InPlaceTexts kInPlaceTexts = {bbm::kTextPartitionNoRoom, bbm::kTextPartitionNoRoom};
}  // namespace

// No special mark record: the factory-mark scan is the algorithm's own.
const bbm::PartitionMapFormat kMixedStyleMPFFormat = {
    kFile, nullptr, kLineMapMemory, kLineRecord, kLineMap, bbm::MARK_PAGES_ALL};

BB_SCHEME_REGISTRY_ROW("Mixed style Multiple Partition", 0x9c, kFile,
                       BBMgr_MixedStyleMPF::Construct)

BadBlockMgr* BBMgr_MixedStyleMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_MixedStyleMPF>(params);
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF() {
    plat::DebugPrintf("BBMgr_MixedStyleMPF: dtor\n");
    m_TablePage_p.Release();
    m_WorkPage_p.Release();
    m_Bitmap_p.Release();
    // This buffer is a plain pointer from MemAlloc, so it has to go back through the same flash
    // API object by hand.
    if (m_BadBlockInfo_p) m_flashapi_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

void BBMgr_MixedStyleMPF::Initialize() {
    BadBlockMgr::Initialize();
    // Optional settings keep these values when missing.
    for (u32 n = 0; n < PARTITIONS; ++n) m_PartAttribute[n] = m_PartMaxBB[n] = 0;
    m_TablePart = NO_TABLE;
    const bbm::PartitionField extra[] = {{"Attribute", m_PartAttribute, false, 0},
                                         {"Style", m_PartStyle, true, 0},
                                         {"maxBB", m_PartMaxBB, false, 0}};
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, kLineSettings};
    // Every fault names its setting; the used partitions ascend without holes.
    if (bbm::ReadPartitionTable(*this, parts, bbm::kQmpPartitionNames, extra, 3,
                                bbm::kPartitionBlockRead, m_refusal, site))
        bbm::CheckPartitionLayout(*this, parts, bbm::kQmpPartitionNames,
                                  bbm::PARTITIONS_ASCENDING, {nullptr, nullptr}, m_refusal, site);
    if (m_refusal.Refused() || !CheckStyles()) return;
    bbm::SelectPartitionDataRanges(m_flashapi_p, m_dev_blocks, parts);
    TakeMapsAndRecord();
    // Without a table partition the scheme only maps blocks, so none of the buffers below are
    // needed.
    if (m_refusal.Refused() || m_TablePart == NO_TABLE) return;
    // WriteTable fills TABLE_BYTES at the start of a page buffer without looking at the page size,
    // so a smaller page has to be refused here.
    if (m_page_sz_bytes < TABLE_BYTES || m_mainarea_sz_bytes < TABLE_CONTENT) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLinePage},
                              "The bad-block table of 528 bytes does not fit the page");
        return;
    }
    // One bit per device block, rounded up to whole bytes: 1000 blocks take 125 bytes, 1001 take
    // 126.
    const u32 bitmap = (m_dev_blocks + 7) / 8;
    // Buffers that exist already are kept, so a repeated Initialize does not allocate them again.
    if ((!m_TablePage_p.Ready() && !m_TablePage_p.Allocate(m_flashapi_p, m_page_sz_bytes)) ||
        (!m_WorkPage_p.Ready() && !m_WorkPage_p.Allocate(m_flashapi_p, m_page_sz_bytes)) ||
        (!m_Bitmap_p.Ready() && !m_Bitmap_p.Allocate(m_flashapi_p, bitmap, 1, 0)) ||
        (!m_BadBlockInfo_p &&
         !(m_BadBlockInfo_p = static_cast<u8*>(m_flashapi_p->MemAlloc(m_dev_blocks))))) {
        m_TablePage_p.Release();
        m_WorkPage_p.Release();
        m_Bitmap_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, bbm::kTextNoMemory);
    }
}

// Checks the three style settings of the used partitions, stops at the first bad one and names it
// in the error. It also finds the table partition, so m_TablePart is valid only after this has
// returned true.
bool BBMgr_MixedStyleMPF::CheckStyles() {
    const bbm::PartitionArrays parts = Partitions();
    char name[bbm::PART_NAME_MAX + 1], text[bbm::PART_NAME_MAX + 32];
    for (u32 n = 0; n < PARTITIONS; ++n) {
        if (!parts.Used(n)) continue;
        const u32 reserve = m_PartSize[n] - m_PartLength[n];  // the layout check passed
        const char* bad = nullptr;
        // A partition of size 20 and length 16 has a reserve of 4, so its maxBB may be 0 to 4.
        // Under STYLE_NONE no bad block can be absorbed and maxBB must be 0. Attribute 1 needs
        // STYLE_NONE, at least one data block and no earlier table partition.
        if (m_PartStyle[n] > STYLE_MAP_IN_PLACE)
            bad = "Style";
        else if (m_PartStyle[n] == STYLE_NONE ? m_PartMaxBB[n] != 0 : m_PartMaxBB[n] > reserve)
            bad = "maxBB";
        else if (m_PartAttribute[n] > 1 ||
                 (m_PartAttribute[n] == 1 && (m_PartStyle[n] != STYLE_NONE ||
                                              m_PartLength[n] == 0 || m_TablePart != NO_TABLE)))
            bad = "Attribute";
        if (bad) {
            bbm::PartitionSettingName(name, sizeof name, bbm::kQmpPartitionNames.pattern,
                                      n + bbm::kQmpPartitionNames.first_number, bad);
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineStyle},
                                  bbm::InvalidSettingText(text, sizeof text, name));
            return false;
        }
        // Set only after the partition has passed, so a second one with Attribute 1 fails the test
        // above.
        if (m_PartAttribute[n] == 1) m_TablePart = n;
    }
    return true;
}

// Names the partitions that follow the skip rule; the data blocks of the other two styles are
// mapped by MapOwnPartitions.
bool BBMgr_MixedStyleMPF::SkipPartition(int, u32 n) {
    return n < PARTITIONS &&
           (m_PartStyle[n] == STYLE_SKIP || m_PartStyle[n] == STYLE_MAP_SKIP);
}

// Reports partition n as out of room on socket s and marks the socket in m_Failed. A refusal is
// also kept in m_failRefused, so callers may ignore the result and BadBlocksReadNotify still
// returns it.
bool BBMgr_MixedStyleMPF::Fail(int s, u32 n) {
    m_Failed = static_cast<u8>(m_Failed | (1u << s));
    bbm::SocketFailures fail(m_flashapi_p);
    const bool refused = fail.Failf(s, bbm::kTextPartitionNoRoom, static_cast<int>(n),
                                    static_cast<int>(bbm::SktNum(s)));
    if (refused) m_failRefused = true;
    return refused;
}

// Writes socket s's map for STYLE_NONE and in-place partitions, and checks the bad-block budget of
// the skip styles too. The local flag lets only the first failing partition report, while the loop
// goes on so that the later ones still get their counts and maps.
void BBMgr_MixedStyleMPF::MapOwnPartitions(int s) {
    const bbm::PartitionArrays parts = Partitions();
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    u32* map = m_dwBlockMap[s];
    bool failed = false;
    m_Failed = static_cast<u8>(m_Failed & ~(1u << s));
    for (u32 n = 0; n < PARTITIONS && map; ++n) {
        if (!parts.Used(n)) continue;
        const u32 start = m_PartStart[n], end = m_PartEnd[n];
        const u32 data_end = start + m_PartLength[n];  // the layout check keeps it in the device
        // Counts over the whole partition, so a bad block in the reserve uses up budget just like
        // one in the data range.
        const u32 count = list.CountIn(start, end);
        m_PartBadCount[s][n] = count;
        if (m_PartStyle[n] == STYLE_NONE) {
            // Each data block on itself; a bad one gets no block and fails the socket.
            bool bad = false;
            for (u32 k = start; k < data_end; ++k) {
                const bool listed = list.IsListed(k);
                bad = bad || listed;
                map[k] = listed ? bbm::MAP_NO_ROOM : k;
            }
            if (bad && !failed) failed = true, Fail(s, n);
            continue;
        }
        // A maxBB of 0 means the whole reserve. With size 20 and length 16 the budget is 4, so
        // four bad blocks pass and a fifth fails the socket; a maxBB of 2 already fails at the
        // third.
        const u32 budget = m_PartMaxBB[n] ? m_PartMaxBB[n] : m_PartSize[n] - m_PartLength[n];
        const bool over = count > budget;
        if (over && !failed) failed = true, Fail(s, n);
        // A partition in place over its budget gets no block on the socket: its failure is
        // reported once, and no data block is left on a bad block.
        if (m_PartStyle[n] != STYLE_MAP_IN_PLACE || over) continue;
        // The reserve: the partition's blocks after its data range that the job does not
        // program.
        const u32 reserve_count =
            bbm::CollectUnselectedBlocks(m_flashapi_p, data_end, end + 1, nullptr, 0);
        // The first pass, with a null array, only counts. The extra element keeps the array from
        // having zero length when the reserve is empty.
        bbm::FtlReservedEntry* reserve = new (std::nothrow) bbm::FtlReservedEntry[reserve_count + 1];
        if (!reserve) {
            bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineInPlace}, bbm::kTextNoMemory);
            continue;
        }
        const u32 stored = bbm::CollectUnselectedBlocks(m_flashapi_p, data_end, end + 1, reserve,
                                                        reserve_count);
        // Starts at 0 for each partition, because the reserve list is built anew and holds only
        // this partition's blocks.
        u32 next_free = 0;
        // The budget above is the reserve rule: the in-place map reports only a bad data block
        // without a free block (a socket already failed, or one whose failure was refused).
        bbm::MapPartitionInPlace(*this, s, parts, n, 0, reserve,
                                 stored < reserve_count ? stored : reserve_count, next_free,
                                 m_dwBlockMap, kInPlaceTexts, {kFile, kLineInPlace});
        delete[] reserve;
    }
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    // Both are cleared before the mapping starts, since Fail only ever adds to them.
    m_failRefused = false;
    m_Failed = 0;
    const bool refused = PartitionMapScheme::BadBlocksReadNotify();
    if (m_refusal.Refused()) return refused;
    // The tables come after the mapping, because WriteTable takes the replacements from
    // m_dwBlockMap and BuildTablePage looks at m_Failed.
    if (m_TablePart != NO_TABLE)
        for (int s = 0; s < BB_SOCKETS; ++s) BuildTablePage(s);
    return refused || m_failRefused;
}

// Builds socket s's table in out, which must hold TABLE_BYTES. Returns false for bad arguments or
// when there are more bad blocks than TABLE_ENTRIES; in the second case the table is still
// complete in form but lacks the surplus entries.
bool BBMgr_MixedStyleMPF::WriteTable(int s, u8* out) {
    if (!out || s < 0 || s >= BB_SOCKETS) return false;
    // Unused entries stay 0xFF and are covered by the check bytes like the rest.
    std::memset(out, 0xFF, TABLE_BYTES);
    bbm::ByteWriter w(out, TABLE_BYTES);
    for (u32 i = 0; i < 4; ++i) w.Put8(i, kSignature[i]);
    w.PutLE16(4, TABLE_VERSION);
    w.PutLE32(8, m_dev_blocks);
    w.PutLE32(12, 0);
    const bbm::PartitionArrays parts = Partitions();
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    u32 e = 0;
    bool fits = true;
    // Appends one entry, the block in its first four bytes and the replacement in the next four.
    // Past the last slot it writes nothing and only records the overflow.
    auto put = [&](u32 block, u32 replacement) {
        if (e >= TABLE_ENTRIES) {
            fits = false;
            return;
        }
        w.PutLE32(TABLE_HEAD + TABLE_ENTRY * e, block);
        w.PutLE32(TABLE_HEAD + TABLE_ENTRY * e + 4, replacement);
        ++e;
    };
    // The partitions of the map styles, each with its own count.
    for (u32 n = 0; n < PARTITIONS; ++n) {
        // Entries are grouped in partition order, so the counts tell them apart: with counts 2, 0
        // and 3, the third partition owns entries 2 to 4. Blocks outside these partitions follow
        // at the end and appear in no count.
        const bool mapped = parts.Used(n) && (m_PartStyle[n] == STYLE_MAP_SKIP ||
                                              m_PartStyle[n] == STYLE_MAP_IN_PLACE);
        u32 count = 0;
        for (u32 i = 0; mapped && i < list.Listed(); ++i) {
            const u32 b = list.At(i);
            if (b < m_PartStart[n] || b > m_PartEnd[n]) continue;
            u32 replacement = kNoReplacement;
            if (m_PartStyle[n] == STYLE_MAP_IN_PLACE &&
                b < m_PartStart[n] + m_PartLength[n]) {
                const u32 r = m_dwBlockMap.Get(s, b);
                // A map entry that is not a device block means no replacement was found, and the
                // field keeps kNoReplacement.
                if (r < m_dev_blocks) replacement = r;
            }
            put(b, replacement);
            ++count;
        }
        w.PutLE16(16 + 2 * n, static_cast<u16>(count < 0xFFFF ? count : 0xFFFF));
    }
    // Every other listed bad block of the socket.
    for (u32 i = 0; i < list.Listed(); ++i) {
        const u32 b = list.At(i);
        bool entered = false;
        for (u32 n = 0; n < PARTITIONS && !entered; ++n)
            entered = parts.Used(n) &&
                      (m_PartStyle[n] == STYLE_MAP_SKIP || m_PartStyle[n] == STYLE_MAP_IN_PLACE) &&
                      b >= m_PartStart[n] && b <= m_PartEnd[n];
        if (!entered) put(b, kNoReplacement);
    }
    // The total is known only now, and it must be in place before the check bytes are computed
    // over it.
    w.PutLE16(6, static_cast<u16>(e));
    bbm::RsSectorEcc(out, TABLE_DATA, out + TABLE_DATA);
    return fits;
}

// Accepts a table only if its check bytes, signature, version, device size and counts agree, then
// turns its entries into a bitmap. The bitmap is not touched until every test has passed.
bool BBMgr_MixedStyleMPF::CheckTable(const u8* t, u8* bitmap) const {
    if (!t || !bitmap) return false;
    u8 ecc[bbm::RS_ECC_BYTES];
    if (!bbm::RsSectorEcc(t, TABLE_DATA, ecc) || std::memcmp(ecc, t + TABLE_DATA, sizeof ecc) != 0)
        return false;
    if (std::memcmp(t, kSignature, sizeof kSignature) != 0 ||
        bbm::LoadLE16(t + 4) != TABLE_VERSION || bbm::LoadLE32(t + 8) != m_dev_blocks)
        return false;
    const u32 e = bbm::LoadLE16(t + 6);
    u32 counted = 0;
    for (u32 n = 0; n < PARTITIONS; ++n) counted += bbm::LoadLE16(t + 16 + 2 * n);
    // The partition counts may add up to less than e, since blocks outside the mapped partitions
    // are entered without a count, but not to more.
    if (e > TABLE_ENTRIES || counted > e) return false;
    // Has to precede the bitmap loop, where a block number beyond the device would write past the
    // buffer.
    for (u32 i = 0; i < e; ++i)
        if (bbm::LoadLE32(t + TABLE_HEAD + TABLE_ENTRY * i) >= m_dev_blocks) return false;
    const u32 bytes = (m_dev_blocks + 7) / 8;
    std::memset(bitmap, 0, bytes);
    for (u32 i = 0; i < e; ++i) {
        const u32 b = bbm::LoadLE32(t + TABLE_HEAD + TABLE_ENTRY * i);
        // Block 19 sets bit 3 of byte 2.
        bitmap[b / 8] = static_cast<u8>(bitmap[b / 8] | (1u << (b % 8)));
    }
    return true;
}

void BBMgr_MixedStyleMPF::Swap(u8* page) {
    if (m_dev_word_size == 2) BBMgr_SwapEndian(page, m_page_sz_bytes, page, 16);
}

// Prepares the page that PageDataGet delivers for socket s. A socket whose bit is set in
// m_bad_blk_refused keeps a page of 0xFF without a table.
void BBMgr_MixedStyleMPF::BuildTablePage(int s) {
    u8* page = m_TablePage_p.Buffer(static_cast<u32>(s));
    if (!page) return;
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (m_bad_blk_refused & (1u << s)) return;
    // A socket already failed by its partitions is reported once.
    if (!WriteTable(s, page) && !(m_Failed & (1u << s))) Fail(s, m_TablePart);
    // Comes last, because the table and its check bytes are computed in byte order; on a 16-bit
    // device the finished page is then swapped in place.
    Swap(page);
}

int BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                     ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    // Page 0 of each data block in the table partition carries a copy of the table. Other pages,
    // and a failed base call, pass through unchanged.
    if (r != 0 || page != 0 || m_TablePart == NO_TABLE || m_refusal.Refused() ||
        !m_TablePage_p.Ready())
        return r;
    const u32 start = m_PartStart[m_TablePart];
    // The first test keeps the unsigned subtraction from wrapping for blocks below the partition.
    if (block < start || block - start >= m_PartLength[m_TablePart]) return r;
    m_TablePage_p.DeliverPerSocket(mode, bufs);
    return 0;
}

int BBMgr_MixedStyleMPF::BB_QueryStyle() {
    return m_TablePart != NO_TABLE && !m_refusal.Refused() ? BBMARK_TABLE : BBMARK_DEFAULT;
}

// One copy per data block of the table partition, so a length of 8 gives 8 pages to read.
int BBMgr_MixedStyleMPF::BB_TableGetNumPages() {
    return m_TablePart != NO_TABLE && !m_refusal.Refused()
               ? static_cast<int>(m_PartLength[m_TablePart])
               : 0;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    // Forgets the sockets served by an earlier read, which BB_TableAnalyzeResult would otherwise
    // skip.
    m_TableFound = 0;
    if (m_BadBlockInfo_p) m_readback.Begin(m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

// Copy i lies in page 0 of the partition's i-th data block, matching where PageDataGet puts it.
bool BBMgr_MixedStyleMPF::BB_TableQueryPage(int i, int& block, int& page) {
    if (i < 0 || i >= BB_TableGetNumPages()) return false;
    block = static_cast<int>(m_PartStart[m_TablePart] + static_cast<u32>(i));
    page = 0;
    return true;
}

// Checks copy i on each active socket that has no good copy yet, so the first one that passes
// counts and later ones are ignored. A copy that fails is only logged; the result stays true and a
// later copy can still serve that socket.
bool BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int i, u16** bufs) {
    if (i < 0 || i >= BB_TableGetNumPages() || !bufs || !m_BadBlockInfo_p) return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    u8* bitmap = m_Bitmap_p.Buffer(0);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if (!(active & bit) || (m_TableFound & bit)) continue;
        u8* work = m_WorkPage_p.Buffer(static_cast<u32>(s));
        if (!work || !bufs[s] || !bitmap) continue;
        std::memset(work, 0xFF, m_page_sz_bytes);
        bbm::ReadWordsToBytes(bufs[s], work, m_page_sz_bytes, m_dev_word_size);
        if (!CheckTable(work, bitmap)) {
            plat::DebugPrintf("BBMgr_MixedStyleMPF: table copy %d does not check on DUT%d\n", i,
                              s + 1);
            continue;
        }
        // The sockets share one bitmap buffer, so it is handed over before the next socket's table
        // overwrites it.
        m_readback.AddBitmap(s, bitmap, m_Bitmap_p.Bytes());
        m_TableFound |= bit;
    }
    m_readback.CopyRead(i);
    return true;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* table) {
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    // Every active socket needs a good copy. With sockets 0x3 active and only 0x1 found, the
    // message shows 0x2 and no result is delivered.
    if ((m_TableFound & active) != active) {
        plat::DebugPrintf("BBMgr_MixedStyleMPF: no clean table copy on sockets 0x%X\n",
                          static_cast<unsigned>(active & ~m_TableFound));
        return false;
    }
    return m_readback.Deliver(table, BB_TableGetNumPages());
}
