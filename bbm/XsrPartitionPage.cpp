#include "XsrPartitionPage.h"

#include <cstdio>
#include <cstring>

#include "PartitionBlocks.h"
#include "plat.h"

namespace bbm {

const char* const kXsrSignature = "XSRPARTI";
const char* const kXsrStartSizeSetting = "Partition Table Format start size";

bool PutXsrPartitionPage(ByteWriter& main, u32 version, const XsrPartitionEntry* entries, u32 n,
                         ByteOrder order) {
    if (main.size() < XSR_HEADER_BYTES || (n && !entries) ||
        n > (main.size() - XSR_HEADER_BYTES) / XSR_ENTRY_BYTES)
        return false;
    main.Copy(0, kXsrSignature, 8);
    main.PutUnit(8, 4, order, version);
    main.PutUnit(12, 4, order, n);
    for (u32 i = 0; i < n; ++i) {
        const u32 at = XSR_HEADER_BYTES + i * XSR_ENTRY_BYTES;
        const u32 words[4] = {entries[i].id, entries[i].attribute, entries[i].first_block,
                              entries[i].blocks};
        for (u32 w = 0; w < 4; ++w) main.PutUnit(at + 4 * w, 4, order, words[w]);
    }
    const u32 end = XSR_HEADER_BYTES + n * XSR_ENTRY_BYTES;
    main.Fill(end, main.size() - end, 0xFF);
    return main.ok();
}

// ------------------------------------------------------------------ the partition list

void XsrPartitionInfo::InitializePartInfo(BadBlockMgr& m, SchemeRefusal& refusal,
                                          const ErrorSite& site) {
    const PartitionNames names = {"Partition %d", 1};
    const PartitionField fields[] = {{"ID", m_ID, true, 0, MISSING_ENDS_LIST},
                                     {"Attribute", m_Attribute, true, 0, MISSING_ENDS_LIST},
                                     {"Start", m_Start, true, 0, MISSING_ENDS_LIST},
                                     {"Length", m_Length, true, 0, MISSING_ENDS_LIST}};
    const u32 r = ReadPartitionList(m, names, XSR_MAX_PARTITIONS, fields, 4, refusal, site);

    if (r < XSR_MAX_PARTITIONS) {
        char line[160];
        std::snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(r));
        m.m_flashapi_p->EventLogWrite(line);
        // With no partition read there are no values to show.
        if (r > 0) {
            const u32 i = r - 1;
            std::snprintf(line, sizeof line,
                          "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, "
                          "m_Length = %4X, \n",
                          static_cast<int>(r), static_cast<unsigned>(m_ID[i]),
                          static_cast<unsigned>(m_Attribute[i]), static_cast<unsigned>(m_Start[i]),
                          static_cast<unsigned>(m_Length[i]));
            m.m_flashapi_p->EventLogWrite(line);
        }
    }

    // Partition 1 counts by itself, every other one with a non-zero Start; a non-zero Start of
    // partition 1 would count it twice, so the count is held to the partitions read (it then
    // lists partitions 1 to r and never one that was not read).
    u32 num = 1;
    for (u32 j = 0; j < r; ++j)
        if (m_Start[j] != 0) ++num;
    if (num > r) num = r;
    m_partition_num = static_cast<u8>(num);
    plat::DebugPrintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}

void XsrPartitionInfo::InitializePartCount(BadBlockMgr& m, const char* count_setting,
                                           SchemeRefusal& refusal, const ErrorSite& site) {
    m_partition_num = 0;
    try {
        u32 count = 0;
        if (!ReadRequiredSetting(m, count_setting, &count, refusal, site)) return;
        if (count > XSR_MAX_PARTITIONS) {
            char text[PART_NAME_MAX + 40];
            refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site,
                                InvalidSettingText(text, sizeof text, count_setting));
            return;
        }
        const PartitionNames names = {"Partition %d", 1};
        const PartitionField fields[] = {{"ID", m_ID, true, 0},
                                         {"Attribute", m_Attribute, true, 0},
                                         {"Start", m_Start, true, 0},
                                         {"Length", m_Length, true, 0}};
        for (u32 n = 0; n < count; ++n)
            if (!ReadPartitionFields(m, names, n, fields, 4, refusal, site)) return;
        m_partition_num = static_cast<u8>(count);
    } catch (...) {
        // The host ended the error; the scheme is refused already.
    }
}

bool XsrPartitionInfo::TakePartTable() {
    return m_part_table_p.Ready() || m_part_table_p.AllocateFromHeap(XSR_TABLE_BYTES, 1);
}

namespace {

// The table holds native 32-bit words; they are moved byte for byte, whatever the alignment.
void StoreWord(u8* table, u32 i, u32 w, u32 v) {
    std::memcpy(table + i * XSR_ENTRY_BYTES + 4 * w, &v, 4);
}

u32 LoadWord(const u8* table, u32 i, u32 w) {
    u32 v;
    std::memcpy(&v, table + i * XSR_ENTRY_BYTES + 4 * w, 4);
    return v;
}

}  // namespace

void XsrPartitionInfo::BuildPartTable(BadBlockMgr& m, const ErrorSite& site, bool start_size_setting) {
    u8* table = m_part_table_p.Buffer(0);
    if (!table) return;
    const u32 block_bytes = m.m_pages_per_block * m.m_page_size * m.m_dev_word_size;
    const u32 n = m_partition_num < XSR_MAX_PARTITIONS ? m_partition_num : XSR_MAX_PARTITIONS;
    for (u32 i = 0; i < n; ++i) {
        StoreWord(table, i, 0, m_ID[i]);
        StoreWord(table, i, 1, m_Attribute[i]);
        u32 start_size = 0;
        if (start_size_setting)
            m.SFValueGetPrivate(kXsrStartSizeSetting, &start_size, site.line, site.file);
        const bool bytes = start_size != 0 && block_bytes != 0;
        StoreWord(table, i, 2, bytes ? m_Start[i] / block_bytes : m_Start[i]);
        StoreWord(table, i, 3, bytes ? m_Length[i] / block_bytes : m_Length[i]);
    }
}

XsrPartitionEntry XsrPartitionInfo::PartEntry(u32 i) const {
    const u8* table = m_part_table_p.Buffer(0);
    if (!table || i >= XSR_MAX_PARTITIONS) return {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    return {LoadWord(table, i, 0), LoadWord(table, i, 1), LoadWord(table, i, 2), LoadWord(table, i, 3)};
}

bool XsrPartitionInfo::PutPartitionPage(ByteWriter& main, u32 version, ByteOrder order) const {
    XsrPartitionEntry entries[XSR_MAX_PARTITIONS];
    const u32 n = m_partition_num < XSR_MAX_PARTITIONS ? m_partition_num : XSR_MAX_PARTITIONS;
    for (u32 i = 0; i < n; ++i) entries[i] = PartEntry(i);
    return PutXsrPartitionPage(main, version, entries, n, order);
}

}  // namespace bbm
