#include "Voicemate2.h"
#include "plat.h"

using namespace bbm;

namespace {
const char* const kFile = "..\\BBMgr_Voicemate2_1_27.cpp";
const char* const kSetLanguages = "Voicemate2 - language cnt";
const char* const kTextMissing = "Missing parameter: Voicemate2 - language cnt";
const char* const kTextOutOfRange = "Parameter out of range: Voicemate2 - language cnt ";

// A single block searched from block 65, seven pairs, then two quads, all below block 128.
const u32 kDynSizes[] = {1, 2, 2, 2, 2, 2, 2, 2, 4, 4};

// Logical block to physical block; D = N - 398 x m_lang_cnt, the first block of the static
// regions, which reach the device end.
const Vm2Row kRows[] = {
    Vm2Skip(Vm2At(0), Vm2At(0), Vm2At(0), Vm2At(0)),
    Vm2Skip(Vm2At(1), Vm2At(64), Vm2At(1), Vm2At(64)),
    // The single block.
    Vm2Regions(Vm2At(65), Vm2At(65), 0),
    // Pair (L - 64) div 2: its first block for even L, its second for odd L.
    Vm2Regions(Vm2At(66), Vm2At(79), 1),
    // The quads: block L - 80 of the first, L - 84 of the second.
    Vm2Regions(Vm2At(80), Vm2At(87), 8),
    // Blocks 88 to 127 are the room the regions grow into; block 128 is logical 128's.
    Vm2None(Vm2At(88), Vm2At(127)),
    Vm2Skip(Vm2At(128), Vm2At(128), Vm2At(128), Vm2At(128)),
    Vm2Skip(Vm2At(129), Vm2At(384), Vm2At(129), Vm2At(384)),
    Vm2Skip(Vm2At(385), Vm2At(448), Vm2At(385), Vm2At(448)),
    Vm2Skip(Vm2At(449), Vm2FromD(-1), Vm2At(449), Vm2FromD(-1)),
    Vm2Static(Vm2FromD(0), Vm2FromN(-1)),
};

// Management-page entries 0 to 26.
const Vm2Entry kEntries[] = {
    Vm2GoodEntry(0, Vm2At(1)),
    Vm2BlockEntry(1, Vm2At(65)),
    Vm2RegionEntry(2, 0, 0),
    // Pair i: its first block and the block after it.
    Vm2RegionEntry(3, 1, 0),
    Vm2RegionEntry(4, 1, 2),
    Vm2RegionEntry(5, 2, 0),
    Vm2RegionEntry(6, 2, 2),
    Vm2RegionEntry(7, 3, 0),
    Vm2RegionEntry(8, 3, 2),
    Vm2RegionEntry(9, 4, 0),
    Vm2RegionEntry(10, 4, 2),
    Vm2RegionEntry(11, 5, 0),
    Vm2RegionEntry(12, 5, 2),
    Vm2RegionEntry(13, 6, 0),
    Vm2RegionEntry(14, 6, 2),
    Vm2RegionEntry(15, 7, 0),
    Vm2RegionEntry(16, 7, 2),
    // The quads: first block and the block after them (the second quad's twice).
    Vm2RegionEntry(17, 8, 0),
    Vm2RegionEntry(18, 8, 4),
    Vm2RegionEntry(19, 9, 0),
    Vm2RegionEntry(20, 9, 4),
    Vm2RegionEntry(21, 9, 4),
    Vm2BlockEntry(22, Vm2At(129)),
    Vm2GoodEntry(23, Vm2At(129)),
    Vm2BlockEntry(24, Vm2At(385)),
    Vm2GoodEntry(25, Vm2At(385)),
    Vm2BlockEntry(26, Vm2At(449)),
};

// Table blocks: addresses in block 80 pointing into logical block 82, their ECC words in block
// 81, in slots 0 to 9; addresses in block 84 pointing into 86, ECC words in 85, in slots 10 to
// 19; the static regions' from slot 20 (30 per region).
const Vm2Group kGroups[] = {
    {0, {Vm2At(80), Vm2At(81)}, 2, {{0, 1}}, 1, VM2_MOVE_TARGET, Vm2At(82)},
    {10, {Vm2At(84), Vm2At(85)}, 2, {{0, 1}}, 1, VM2_MOVE_TARGET, Vm2At(86)},
};

// Regions in 65..127; the area from 449 ends below D; nothing after the static regions.
const Voicemate2Format kFormat =
    Vm2FormatOf(kFile, kRows, kEntries, kDynSizes, 65, 127, 449, 0, kGroups, 20);
}  // namespace

BB_SCHEME_REGISTRY_ROW("Voicemate2", 0x41, kFile, BBMgr_Voicemate2_1::Construct)

BadBlockMgr* BBMgr_Voicemate2_1::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Voicemate2_1>(params);
}

const Voicemate2Format& BBMgr_Voicemate2_1::Format() const { return kFormat; }

BBMgr_Voicemate2_1::~BBMgr_Voicemate2_1() { plat::DebugPrintf("BBMgr_Voicemate2_1: dtor\n"); }

bool BBMgr_Voicemate2_1::StaticRegionsGet(u32* count) {
    FlashProgAPI* api = m_flashapi_p;
    // Asked once without an error first, so that the refusal is recorded before the missing
    // setting's error is raised (a host may end Initialize inside it).
    if (!api->ParamValueGet(kSetLanguages, &m_lang_cnt)) {
        m_refusal.Refuse(kTextMissing);
        SFValueGetPrivate(kSetLanguages, &m_lang_cnt, 343, kFile);
        return false;
    }
    if (m_lang_cnt != 4 && m_lang_cnt != 5) {
        m_refusal.RefuseRaise(api, ERR_SETTING, {kFile, 345}, kTextOutOfRange);
        return false;
    }
    *count = m_lang_cnt;
    return true;
}
