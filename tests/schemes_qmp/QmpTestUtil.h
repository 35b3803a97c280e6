// Helpers of the QMP family's tests: the seven members as the registry names them, with what
// each is expected to differ in, and the construction of one of them on a harness.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes_partition/PartitionTestUtil.h"

namespace qmptest {

using parttest::Part;

struct Member {
    u32 id;
    const char* name;      // display name
    const char* cls;       // class name of the destructor line
    const char* file;      // file name of the errors
    const char* prefix;    // of the partition settings: "<prefix> Partition n Start"
    bool commits;          // a commit after each slot of the gap deselection
    bool mark_settings;    // the 64-entry record of the three mark settings
};

const Member kMembers[] = {
    {0x1a, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF", "..\\BBMgr_QualcommMPF.cpp",
     "QMP", true, true},
    {0x9f, "Multiple Partition Skip style", "BBMgr_AtmelMPF", "..\\BBMgr_AtmelMPF.cpp", "QMP",
     true, true},
    {0x99, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC", "..\\BBMgr_SkipMPF_MLC.cpp",
     "QMP", true, true},
    {0x69, "Marvell File System", "BBMgr_Marvell", "..\\BBMgr_Marvell.cpp", "QMP", false, false},
    {0x83, "M30 Multiple Partition style", "BBMgr_M30MPF", "..\\BBMgr_M30MPF.cpp", "M30", true,
     false},
    {0x88, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF",
     "..\\BBMgr_InfinionMPF.cpp", "IMP", true, false},
    {0x93, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF_MonamiFTL",
     "..\\BBMgr_QualcommMPF_Monami.cpp", "QMP", true, true},
};

inline const Member& MemberOf(u32 id) {
    for (const Member& m : kMembers)
        if (m.id == id) return m;
    ADD_FAILURE() << "no member " << id;
    return kMembers[0];
}

// Sets the member's 48 partition settings, constructs it by its ID and initializes it.
inline BadBlockMgr* Make(harness::SchemeHarness& h, const Member& m,
                         const std::vector<Part>& parts) {
    parttest::SetPartitions(h.host(), m.prefix, parts);
    BadBlockMgr* s = h.construct_by_id(m.id);
    EXPECT_NE(s, nullptr) << m.name;
    h.initialize();
    return s;
}

// The same on a host of its own (a tracing host), through the registry.
inline BadBlockMgr* MakeOn(harness::SchemeHarness& h, sim::SimHost& host, const Member& m,
                           const std::vector<Part>& parts) {
    parttest::SetPartitions(host, m.prefix, parts);
    return parttest::ConstructOn(h, host, m.id);
}

}  // namespace qmptest
