// The QMP partition skip schemes: the per-partition skip map of "Generic Multiple Partition"
// (16 host partitions, the t-th data block of a partition on the t-th good block from its
// Start, the reserve rule failing a socket), with the QMP gap deselection in place of the
// data-range selection: walking from slot 16 down to slot 1, only the blocks outside the data
// ranges leave the host's program selection, with a commit after each slot.
//
// The schemes differ only in data: the class name their destructor prints, the file their
// errors name, the names of the partition settings, the rules of the gap deselection, the
// special mark record (a fixed one, or the 64-entry record of the host's three mark settings)
// and the pages the scan uses it on. Each states that format and is a class of its own, made
// from one class template on PartitionMapScheme (which gives the map, the translation, the
// counts, the notification and the reserve rule); a scheme that adds pages it leaves out or a
// partition it maps itself derives from its own instance of the template.
//
// The gap deselection counts on the used partitions being the first slots, in ascending order,
// each inside the device with its data inside it: other layouts are refused with error 553
// naming the setting, before the selection changes.
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Qualcomm.h"
#include "PartitionMapScheme.h"
#include "plat.h"

namespace bbm {

// Lines of the family's errors, the same in each scheme's file.
enum : u16 {
    QMP_LINE_BLANK_PAGE = 41,  // no memory for a scheme's blank page
    QMP_LINE_SETTINGS = 58,    // the partition settings and the layout
    QMP_LINE_MAP_MEMORY = 66,  // no host memory for a map
    QMP_LINE_RECORD = 71,      // the special mark record
    QMP_LINE_MAP = 94          // the map's internal checks, the translation's error 40
};

struct QmpPartitionFormat : PartitionMapFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    PartitionNames names;    // "QMP Partition %d", "M30 Partition %d", "IMP Partition %d"
    GapDeselectRules gaps;   // the slot-16 tail and the commits
};

// A member's format: its file and class name, its fixed record (null: the 64-entry record of
// the three mark settings), the names of its partition settings, the pages its record serves
// and its gap deselection; by default those of the reference member.
inline QmpPartitionFormat QmpFormat(const char* file, const char* class_name,
                                    const FixedMarkRecord* record = nullptr,
                                    const char* names = "QMP Partition %d",
                                    MarkRecordPages pages = MARK_PAGES_ALL,
                                    GapDeselectRules gaps = {true, true}) {
    return {{file, record, QMP_LINE_MAP_MEMORY, QMP_LINE_RECORD, QMP_LINE_MAP, pages},
            class_name,
            {names, 1},
            gaps};
}

template <const QmpPartitionFormat& F>
class QmpPartitionSkip : public PartitionMapScheme<BBMgr_Qualcomm, F> {
public:
    using PartitionMapScheme<BBMgr_Qualcomm, F>::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<QmpPartitionSkip>(params);
    }

    // The 48 partition settings with the End check, the layout, the gap deselection, the
    // maps (once per object) and the record (once per object).
    void Initialize() override {
        BadBlockMgr::Initialize();
        SchemeRefusal& refusal = this->m_refusal;
        const PartitionArrays parts = this->Partitions();
        const ErrorSite site = {F.file, QMP_LINE_SETTINGS};
        if (ReadPartitionTable(*this, parts, F.names, nullptr, 0, kPartitionBlockRead, refusal,
                               site))
            CheckPartitionLayout(*this, parts, F.names, PARTITIONS_ASCENDING, {nullptr, nullptr},
                                 refusal, site);
        if (refusal.Refused()) return;

        DeselectPartitionGaps(this->m_flashapi_p, this->m_dev_blocks, parts, m_PartGap, F.gaps);
        this->TakeMapsAndRecord();
        if (!F.record && !refusal.Refused())
            InitSettingsMarkRecord(*this, this->m_SpecialBBmark_p, refusal,
                                   {F.file, F.record_line});
    }
    ~QmpPartitionSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    // ---- Members
    // Blocks the gap deselection took out for each slot.
    u32 m_PartGap[PartitionMapScheme<BBMgr_Qualcomm, F>::PARTITIONS] = {};
};

}  // namespace bbm
