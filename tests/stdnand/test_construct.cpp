// StdNand construction, the adapter rules, the object handed to the host through the
// handshake, the destructor and the small host-facing operations.
#include <gtest/gtest.h>

#include "Rig.h"
#include "STM_NAND512R3A_BGA.h"
#include "lm_alg.h"

using namespace sntest;

namespace {

const char* const kCtorInit = "StdNand CtorInit";
const char* const kDtor = "StdNand dtor";

}  // namespace

// The build's AlgoCreate object goes to the host through signal 3, works through the part
// the host holds, and signal 4 takes it down with every pool block and host block returned.
TEST(StdNandConstruct, HandshakeHandsTheObjectOverAndSignal4TakesItDown) {
    RigOptions o;
    o.blocks = 0;  // no object from the rig: the module process makes it
    sim::ProgrammerConfig c;
    c.geometry = sim::NandGeometry::this_build();
    sim::Programmer p(c);
    LM_Phapi::ResetForTest();
    p.host().set_param("Bad block handling type", 1);

    ZVAlgorithm* got = nullptr;
    int step = 0;
    ALGO_TYPE_E type = ALGO_BASE;
    std::size_t poolAfterInit = 0;
    p.os().set_idle_hook([&]() -> bool {
        sim::SimOS::Reply r;
        if (step == 0) {
            EXPECT_TRUE(p.os().host_take_reply(&r));
            EXPECT_EQ(r.sig_no, 3u);
            got = static_cast<ZVAlgorithm*>(r.ptr);
            if (!got) return false;
            type = got->AlgoTypeGet();
            p.host().call([&] { got->Initialize(); });
            poolAfterInit = LM_Phapi::AlignedBufCount();
            p.os().host_send_signal(LM_SIG_DESTRUCT);
            step = 1;
            return true;
        }
        if (step == 1) {
            EXPECT_TRUE(p.os().host_take_reply(&r));
            EXPECT_EQ(r.sig_no, 4u);
            step = 2;
        }
        return false;
    });
    p.os().host_send_ptr(LM_SIG_PROGAPI, static_cast<ProgAPI*>(&p.host()));
    EXPECT_TRUE(p.os().run_module_process([] { LmAlgInit(); }));

    ASSERT_NE(got, nullptr);
    EXPECT_EQ(step, 2);
    // The type the host sees has no pool bit.
    EXPECT_EQ(type, ALGO_FLASH_PAGED);
    // The object, the FPGA driver and the scheme.
    EXPECT_EQ(poolAfterInit, 3u);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_EQ(p.host().live_blocks(), 0u) << p.host().leak_report();
    EXPECT_TRUE(p.host().errors().empty());
    EXPECT_TRUE(p.plat().has_line(kCtorInit));
    EXPECT_TRUE(p.plat().has_line(kDtor));
    EXPECT_TRUE(p.plat().has_line("BBMgr_Skip: dtor"));
    EXPECT_EQ(p.os().live_heap_blocks(), 0u);
    LM_Phapi::ResetForTest();
}

// The build's tables: host-visible bytes at their offsets, big-endian on every build.
TEST(StdNandConstruct, BuildTablesHaveTheHostLayout) {
    const u8* b = reinterpret_cast<const u8*>(&stm_nand512r3a_bga::DevParms);
    struct Field {
        unsigned offset, size;
        u32 value;
    } fields[] = {
        {0, 4, 1},        {8, 2, 0x6400}, {10, 2, 0x20},   {12, 2, 0x36},    {14, 1, 8},
        {15, 1, 0},       {16, 4, 69206016}, {20, 4, 4096}, {24, 2, 0x3F},   {26, 2, 180},
        {28, 2, 800},     {30, 2, 170},   {32, 4, 0},      {36, 4, 5000},    {40, 4, 500},
        {44, 4, 3},       {48, 4, 0},     {52, 4, 0},      {56, 4, 0},       {60, 4, 0},
        {64, 4, 0},       {80, 4, 0},
    };
    for (const Field& f : fields) {
        u32 v = 0;
        for (unsigned i = 0; i < f.size; ++i) v = (v << 8) | b[f.offset + i];
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
    }
    // The adapter is one of the legacy adapters and none of the two special ones.
    const u32 adapter = (u32(b[4]) << 24) | (u32(b[5]) << 16) | (u32(b[6]) << 8) | b[7];
    EXPECT_TRUE(StdNand::IsLegacyAdapter(adapter));
    EXPECT_NE(adapter, StdNand::ADAPTER_K388);
    EXPECT_NE(adapter, StdNand::ADAPTER_KEEP_PIN179);

    // Pin rows: the used ones, every other row {0x1F, 0}.
    const u8* pins = reinterpret_cast<const u8*>(stm_nand512r3a_bga::DevPins);
    auto word = [](const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3]; };
    struct Pin {
        unsigned row;
        u32 name, kind;
    } used[] = {{0, 12, 1},  {1, 165, 1},  {3, 0x100A0, 1}, {4, 166, 4},  {5, 15, 1},
                {7, 167, 4}, {8, 164, 1},  {31, 32, 4},     {35, 1, 10},  {37, 33, 4},
                {39, 1, 10}, {40, 37, 4},  {41, 39, 4},     {42, 3, 11},  {43, 34, 4},
                {44, 35, 4}, {45, 36, 4},  {46, 38, 4},     {47, 3, 11}};
    for (unsigned r = 0; r < DEVPINS_ROWS; ++r) {
        u32 name = 0x1F, kind = 0;
        for (const Pin& u : used)
            if (u.row == r) name = u.name, kind = u.kind;
        EXPECT_EQ(word(pins + 8 * r), name) << "row " << r;
        EXPECT_EQ(word(pins + 8 * r + 4), kind) << "row " << r;
    }

    // Sector rows: block i covers bytes i x 16896 .. i x 16896 + 16895.
    const u8* sec = reinterpret_cast<const u8*>(stm_nand512r3a_bga::DevSectors);
    for (u32 i : {0u, 1u, 2047u, 4095u}) {
        EXPECT_EQ(word(sec + 8 * i), i * 16896u);
        EXPECT_EQ(word(sec + 8 * i + 4), i * 16896u + 16895u);
    }
    const StdNandParamsPins& p = stm_nand512r3a_bga::Params;
    EXPECT_EQ(p.DevBlocks, 4096u);
    EXPECT_EQ(p.UserBlocks, 4096u);
    EXPECT_EQ(p.PagesPerBlock, 32u);
    EXPECT_EQ(p.BlkBadMax, 80u);
    EXPECT_EQ(p.MainWords, 512u);
    EXPECT_EQ(p.SpareWords, 16u);
    EXPECT_EQ(p.AleStyle, 1u);
    EXPECT_EQ(p.ReadTimeout, 50u);
    EXPECT_EQ(p.ResetTimeout, 800u);
    EXPECT_EQ(p.PinWE, 166u);
    EXPECT_EQ(p.PinOE, 167u);
    EXPECT_EQ(p.PinALE, 165u);
    EXPECT_EQ(p.PinCLE, 164u);
    EXPECT_EQ(p.PinCE, 8u);
    EXPECT_EQ(p.PinSE, 169u);
    EXPECT_EQ(p.BBSchemeParamName, nullptr);
    EXPECT_EQ(p.BlkSelOffset, 0u);
    EXPECT_EQ(p.WaitStates, 0u);
}

// Mark position and compare mask chosen at construction, by bus width and BBMarkConfig.
TEST(StdNandConstruct, MarkPositionByBusWidthAndConfig) {
    struct Case {
        u8 width;
        u32 markConfig;
        bool atWord2;
        u8 offset;
        u16 mask;
    } cases[] = {
        {8, 0, false, 5, 0xFF00},      {8, 0, true, 5, 0xFF00},   {16, 0, false, 0, 0},
        {16, 0, true, 2, 0},           {8, 0x8003, false, 3, 0xFF00}, {16, 0x8007, true, 7, 0},
        {8, 0x0003, false, 5, 0xFF00},
    };
    sim::Programmer p;
    for (const Case& c : cases) {
        LM_Phapi::ResetForTest();
        TestDevice d = ThisBuildDevice(64);
        d.parms.DataWidth = c.width;
        d.parms.BBMarkConfig = c.markConfig;
        StdNand* a = StdNand::CreateObj(&d.parms, d.pins, d.sectors.data(), &d.params, 0, 0, 0,
                                        0, 0, c.atWord2);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_BadBlkmarkOffset, c.offset) << int(c.width) << " " << c.markConfig;
        EXPECT_EQ(a->m_DataCompMask, c.mask) << int(c.width) << " " << c.markConfig;
        EXPECT_EQ(a->m_PageBytes, 528u * (c.width / 8));
        ZVAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(a));
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    }
    LM_Phapi::ResetForTest();
}

// Construction errors have no host yet: they are raised when the host calls Initialize.
TEST(StdNandConstruct, AdapterK388NeedsSeOnA9) {
    struct Case {
        int form;
        u16 line;
    } cases[] = {{2, 769}, {3, 844}, {4, 920}};
    for (const Case& c : cases) {
        Rig rig;
        TestDevice d = ThisBuildDevice(64);
        d.parms.AdapterNum = StdNand::ADAPTER_K388;
        d.params.PinSE = 170;
        d.dies[0] = NandDieInfo{0x36, 8, 0, 63, {0, 0, 0, 0}};
        rig.Destroy();  // the rig's own object
        StdNand* a = nullptr;
        if (c.form == 2)
            a = StdNand::CreateObj(&d.parms, d.pins, d.sectors.data(), &d.params, 0, 0, 0, 0, 0,
                                   false);
        else if (c.form == 3)
            a = StdNand::CreateObj(&d.parms, d.pins, d.sectors.data(), &d.params, &d.otp, 0, 0,
                                   0, 0, 0, false);
        else
            a = StdNand::CreateObj(&d.parms, d.pins, d.sectors.data(), &d.params, &d.otp, d.dies,
                                   0, 0, 0, 0, 0, false);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(rig.host().errors().empty());
        FlashAlg* h = a;
        h->ProgApiPtrSet(&rig.host());
        rig.host().call([&] { h->Initialize(); });
        ASSERT_FALSE(rig.host().errors().empty());
        const sim::RaisedError& e = rig.host().errors()[0];
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.file, "stdnand");
        EXPECT_EQ(e.text, "m_pinSE must be A9 on adapter K388");
        ZVAlgorithm::AlgorithmDestruct(h);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    }
}

// The obsolete form: legacy adapters get the fixed legacy pins, others an error.
TEST(StdNandConstruct, ObsoleteFormUsesLegacyPinsOrRefuses) {
    for (bool legacy : {true, false}) {
        Rig rig;
        rig.Destroy();
        TestDevice d = ThisBuildDevice(64);
        d.parms.AdapterNum = legacy ? StdNand::LEGACY_ADAPTERS[0] : 1234;
        StdNandParams old = d.params;
        StdNand* a = StdNand::CreateObj(&d.parms, d.pins, d.sectors.data(), &old, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_bLegacyAdapter, legacy);
        if (legacy) {
            EXPECT_EQ(a->m_pinALE, 165u);
            EXPECT_EQ(a->m_pinCLE, 164u);
            EXPECT_EQ(a->m_pinSE, 169u);
            EXPECT_EQ(a->m_pinWE, 166u);
            EXPECT_EQ(a->m_pinOE, 167u);
        }
        EXPECT_EQ(a->m_pinCE, 8u);
        FlashAlg* h = a;
        h->ProgApiPtrSet(&rig.host());
        rig.host().call([&] { h->Initialize(); });
        if (legacy) {
            EXPECT_TRUE(rig.host().errors().empty()) << rig.Errors()[0];
            EXPECT_TRUE(a->m_bInitDone);
        } else {
            ASSERT_FALSE(rig.host().errors().empty());
            const sim::RaisedError& e = rig.host().errors()[0];
            EXPECT_EQ(e.code, 552u);
            EXPECT_EQ(e.line, 694u);
            EXPECT_EQ(e.text, "Obsolete ctor used; please use Parameterset with Pins");
        }
        ZVAlgorithm::AlgorithmDestruct(h);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    }
}

// No pool block: no object.
TEST(StdNandConstruct, CreateObjWithoutPoolBlockGivesNull) {
    sim::Programmer p;
    LM_Phapi::ResetForTest();
    TestDevice d = ThisBuildDevice(64);
    // Fill the pool (13 blocks) so that the object gets none.
    for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(4), nullptr);
    EXPECT_EQ(d.Create(), nullptr);
    for (int i = 0; i < 13; ++i) LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::ResetForTest();
}

// Protect and the two security operations succeed without touching the device.
TEST(StdNandConstruct, ProtectAndSecurityOperationsReturnZero) {
    Rig rig;
    rig.Init();
    rig.prog().bus().reset_counters();
    FlashAlg* h = static_cast<FlashAlg*>(rig.host_part());
    EXPECT_EQ(h->Protect(), 0);
    EXPECT_EQ(rig.alg().VerifySecProt(), 0);
    EXPECT_EQ(rig.alg().ReadSecProt(), 0);
    EXPECT_TRUE(rig.Debug("StdNand::Protect()"));
    // Single die: selecting die 0 makes no bus access.
    EXPECT_EQ(rig.prog().bus().reads() + rig.prog().bus().writes(), 0u);
    EXPECT_EQ(h->AlgoTypeGet(), ALGO_FLASH_PAGED);
    // The stored word carries the pool bit.
    EXPECT_NE(static_cast<u32>(rig.alg().ZVAlgorithm::AlgoTypeGet()) & ZVAlgorithm::ALGO_IN_POOL, 0u);
}
