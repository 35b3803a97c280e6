#include "Voicemate2.h"
#include "plat.h"

using namespace bbm;

namespace {
const char* const kFile = "..\\BBMgr_Voicemate2.cpp";

// Seven pairs searched from block 65, then a triple, all below block 192.
const u32 kDynSizes[] = {2, 2, 2, 2, 2, 2, 2, 3};

// Logical block to physical block; D = N - 1524, the first block of the three static regions.
const Vm2Row kRows[] = {
    Vm2Skip(Vm2At(0), Vm2At(0), Vm2At(0), Vm2At(0)),
    Vm2Skip(Vm2At(1), Vm2At(64), Vm2At(1), Vm2At(64)),
    // Pair (L - 65) div 2: its first block for odd L, its second for even L.
    Vm2Regions(Vm2At(65), Vm2At(78), 0),
    // The triple: its block L - 79.
    Vm2Regions(Vm2At(79), Vm2At(81), 7),
    // Blocks 82 to 191 are the room the regions grow into; block 192 is logical 192's.
    Vm2None(Vm2At(82), Vm2At(191)),
    Vm2Skip(Vm2At(192), Vm2At(192), Vm2At(192), Vm2At(192)),
    Vm2Skip(Vm2At(193), Vm2At(448), Vm2At(193), Vm2At(448)),
    Vm2Skip(Vm2At(449), Vm2At(512), Vm2At(449), Vm2At(512)),
    Vm2Skip(Vm2At(513), Vm2FromD(-1), Vm2At(513), Vm2FromD(-1)),
    Vm2Static(Vm2FromD(0), Vm2FromN(-331)),
    Vm2Skip(Vm2FromN(-330), Vm2FromN(-1), Vm2FromN(-330), Vm2FromN(-1)),
};

// Management-page entries 0 to 25.
const Vm2Entry kEntries[] = {
    Vm2GoodEntry(0, Vm2At(1)),
    Vm2BlockEntry(1, Vm2At(65)),
    // Pair i: its first block and the block after it.
    Vm2RegionEntry(2, 0, 0),
    Vm2RegionEntry(3, 0, 2),
    Vm2RegionEntry(4, 1, 0),
    Vm2RegionEntry(5, 1, 2),
    Vm2RegionEntry(6, 2, 0),
    Vm2RegionEntry(7, 2, 2),
    Vm2RegionEntry(8, 3, 0),
    Vm2RegionEntry(9, 3, 2),
    Vm2RegionEntry(10, 4, 0),
    Vm2RegionEntry(11, 4, 2),
    Vm2RegionEntry(12, 5, 0),
    Vm2RegionEntry(13, 5, 2),
    Vm2RegionEntry(14, 6, 0),
    Vm2RegionEntry(15, 6, 2),
    // The triple: its first block and the block after it, twice.
    Vm2RegionEntry(16, 7, 0),
    Vm2RegionEntry(17, 7, 3),
    Vm2RegionEntry(18, 7, 3),
    Vm2BlockEntry(19, Vm2At(193)),
    Vm2GoodEntry(20, Vm2At(193)),
    Vm2BlockEntry(21, Vm2At(449)),
    Vm2GoodEntry(22, Vm2At(449)),
    Vm2BlockEntry(23, Vm2At(513)),
    Vm2BlockEntry(24, Vm2FromN(-330)),
    Vm2BlockEntry(25, Vm2FromN(0)),
};

// Table blocks: the static regions' in slots 0 to 89 (30 per region); addresses in block 79
// pointing into logical block 81, their ECC words in block 80, in slots 90 to 99.
const Vm2Group kGroups[] = {
    {90, {Vm2At(79), Vm2At(80)}, 2, {{0, 1}}, 1, VM2_MOVE_TARGET, Vm2At(81)},
};

// Regions in 65..191; the area from 513 ends below D; N - 330 to N - 1 after the static
// regions.
const Voicemate2Format kFormat =
    Vm2FormatOf(kFile, kRows, kEntries, kDynSizes, 65, 191, 513, 330, kGroups, 0);

const u32 kStaticRegions = 3;
}  // namespace

BB_SCHEME_REGISTRY_ROW("Voicemate2", 0x33, kFile, BBMgr_Voicemate2::Construct)

BadBlockMgr* BBMgr_Voicemate2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Voicemate2>(params);
}

const Voicemate2Format& BBMgr_Voicemate2::Format() const { return kFormat; }

BBMgr_Voicemate2::~BBMgr_Voicemate2() { plat::DebugPrintf("BBMgr_Voicemate2: dtor\n"); }

bool BBMgr_Voicemate2::StaticRegionsGet(u32* count) {
    *count = kStaticRegions;
    return true;
}
