// The algorithm object base classes: construction, host API, default bodies, paging query and
// destruction by type.
#include <functional>
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "TestAlgorithm.h"

namespace {

using namespace frametest;

class Algorithm : public FrameFixture {};

TEST_F(Algorithm, ConstructorsStoreTheTypesAndSayso) {
    Lifetime life;
    TestBaseAlg base(&life);
    TestFlashAlg flash(&life);
    TestPagedAlg paged(&life);
    EXPECT_EQ(plat.count_line("ZVAlgorithm Constructed"), 3u);
    EXPECT_EQ(base.AlgoTypeGet(), 1u);
    EXPECT_EQ(base.APITypeGet(), 1);
    EXPECT_EQ(flash.AlgoTypeGet(), 2u);
    EXPECT_EQ(flash.APITypeGet(), 2);
    EXPECT_EQ(paged.AlgoTypeGet(), 5u);
    EXPECT_EQ(paged.APITypeGet(), 2);
    EXPECT_EQ(paged.GetDevParms(), TestDevParms());
    EXPECT_EQ(paged.GetDevSectors(), TestDevSectors());
    EXPECT_EQ(paged.GetNumSectors(), 4096u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(base.host_ports()[i], 0u);
}

TEST_F(Algorithm, HostApiIsRegisteredOnlyForApiType2) {
    Lifetime life;
    TestBaseAlg base(&life);  // API type 1
    base.ProgApiPtrSet(&host);
    EXPECT_EQ(base.prog_api(), &host);
    EXPECT_EQ(LM_Phapi::RegisteredAPI(), nullptr);

    TestPagedAlg paged(&life);
    paged.ProgApiPtrSet(&host);
    EXPECT_EQ(paged.prog_api(), &host);
    EXPECT_EQ(paged.flash_api(), &host);
    EXPECT_EQ(LM_Phapi::RegisteredAPI(), &host);
}

TEST_F(Algorithm, InitializeReadsTheFourHostPortsInOrder) {
    Lifetime life;
    TestBaseAlg alg(&life, 2, PROG_API_FLASH);
    alg.Initialize();  // no API yet: nothing
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(plat.has_line("ZVAlgorithm Initialized"));

    alg.ProgApiPtrSet(&host);
    alg.Initialize();
    const std::vector<std::string> order = {"AlgBase", "Gang", "Compare", "Aux"};
    EXPECT_EQ(host.calls, order);
    const u32 expect[8] = {sim::FPGA_ALG_BASE, sim::FPGA_GANG_PORT,    sim::FPGA_ALG_BASE,
                           sim::FPGA_GANG_PORT, sim::FPGA_ALG_BASE,    sim::FPGA_GANG_PORT,
                           sim::FPGA_COMPARE_PORT, sim::FPGA_COMPARE_MASK_PORT};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(alg.host_ports()[i], expect[i]) << i;
    EXPECT_TRUE(plat.has_line("ZVAlgorithm Initialized"));
}

TEST_F(Algorithm, BasePowerUpAndDownSwitchTheThreeSupplies) {
    Lifetime life;
    TestBaseAlg alg(&life);
    alg.ProgApiPtrSet(&host);
    alg.PowerUp();
    alg.PowerDown();
    ASSERT_EQ(host.supplies.size(), 6u);
    const u16 levels[6] = {180, 800, 170, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(host.supplies[i].which, i % 3 + 1);
        EXPECT_EQ(host.supplies[i].level, levels[i]);
        EXPECT_TRUE(host.supplies[i].settle);
    }
}

TEST_F(Algorithm, PagingQuery) {
    Lifetime life;
    TestPagedAlg alg(&life);
    AlgImagePaging& paging = alg;
    EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, nullptr));
    void* p = &p;
    EXPECT_FALSE(paging.IsSupported(static_cast<AlgorithmTypes::ALG_SUPPORT_QUERY_E>(1), &p));
    EXPECT_EQ(p, nullptr);
    p = &p;
    EXPECT_TRUE(paging.IsSupported(AlgorithmTypes::ALG_SUPPORT_PAGING, &p));
    EXPECT_EQ(p, nullptr);
}

// --- default bodies ------------------------------------------------------------------------

struct DefaultCase {
    const char* op;
    u16 line;
    int result;
    std::function<int(FlashAlg&)> call;
};

void ExpectDefaults(FlashAlg& alg, RecordingHost& host, const char* file,
                    const std::vector<DefaultCase>& cases) {
    for (const DefaultCase& c : cases) {
        host.errors.clear();
        EXPECT_EQ(c.call(alg), c.result) << c.op;
        ASSERT_EQ(host.errors.size(), 1u) << c.op;
        EXPECT_EQ(host.errors[0].code, 33u) << c.op;
        EXPECT_EQ(host.errors[0].line, c.line) << c.op;
        EXPECT_EQ(host.errors[0].file, file) << c.op;
        EXPECT_FALSE(host.errors[0].has_text) << c.op;
    }
}

int Void(std::function<void()> f) {
    f();
    return -1;
}

TEST_F(Algorithm, FlashAlgDefaultsRaise33WithTheirLines) {
    Lifetime life;
    TestFlashAlg alg(&life);
    alg.ProgApiPtrSet(&host);
    ExpectDefaults(
        alg, host, "include/FlashAlg",
        {
            {"PowerUp", 28, -1, [](FlashAlg& a) { return Void([&] { a.PowerUp(); }); }},
            {"PowerDown", 34, -1, [](FlashAlg& a) { return Void([&] { a.PowerDown(); }); }},
            {"IDCheck", 40, 0, [](FlashAlg& a) { return static_cast<int>(a.IDCheck()); }},
            {"BlankCheck", 47, 2, [](FlashAlg& a) { return a.BlankCheck(); }},
            {"Erase", 54, 2, [](FlashAlg& a) { return a.Erase(); }},
            {"Program", 61, 2, [](FlashAlg& a) { return a.Program(); }},
            {"Protect", 68, 2, [](FlashAlg& a) { return a.Protect(); }},
            {"Verify", 75, 2, [](FlashAlg& a) { return a.Verify(); }},
            {"Read", 82, 2, [](FlashAlg& a) { return a.Read(); }},
            {"EraseBlock", 90, 0, [](FlashAlg& a) { return a.EraseBlock(1); }},
            {"ProgramBlock", 98, 0, [](FlashAlg& a) { return a.ProgramBlock(1); }},
            {"ProtectBlock", 106, 0, [](FlashAlg& a) { return a.ProtectBlock(1); }},
            {"Function1", 115, 0, [](FlashAlg& a) { return a.Function1(nullptr, 0); }},
            {"Function2", 124, 0, [](FlashAlg& a) { return a.Function2(nullptr, 0); }},
            {"Function3", 133, 0, [](FlashAlg& a) { return a.Function3(nullptr, 0); }},
            {"Op1", 142, 0, [](FlashAlg& a) { return a.Op1(nullptr, 0); }},
            {"Op2", 151, 0, [](FlashAlg& a) { return a.Op2(nullptr, 0); }},
            {"Op3", 160, 0, [](FlashAlg& a) { return a.Op3(nullptr, 0); }},
        });
}

TEST_F(Algorithm, FlashAlgPDefaultsReplaceThoseOfFlashAlg) {
    Lifetime life;
    TestPagedAlg alg(&life);
    FlashAlg& host_part = alg;
    host_part.ProgApiPtrSet(&host);
    static ImagePageInfo info{};
    auto paged = [](FlashAlg& a) -> FlashAlgP& { return static_cast<FlashAlgP&>(a); };
    ExpectDefaults(
        host_part, host, "include/FlashAlgP",
        {
            {"PowerUp", 27, -1, [](FlashAlg& a) { return Void([&] { a.PowerUp(); }); }},
            {"PowerDown", 33, -1, [](FlashAlg& a) { return Void([&] { a.PowerDown(); }); }},
            {"IDCheck", 39, 0, [](FlashAlg& a) { return static_cast<int>(a.IDCheck()); }},
            {"BlankCheck", 46, 2, [](FlashAlg& a) { return a.BlankCheck(); }},
            {"Erase", 53, 2, [](FlashAlg& a) { return a.Erase(); }},
            {"Program(info)", 60, 2, [&](FlashAlg& a) { return paged(a).Program(info); }},
            {"Protect", 67, 2, [](FlashAlg& a) { return a.Protect(); }},
            {"Verify(info)", 74, 2, [&](FlashAlg& a) { return paged(a).Verify(info); }},
            {"Read(info)", 81, 2, [&](FlashAlg& a) { return paged(a).Read(info); }},
            {"VerifySecProt", 90, 2, [&](FlashAlg& a) { return paged(a).VerifySecProt(); }},
            {"ReadSecProt", 96, 2, [&](FlashAlg& a) { return paged(a).ReadSecProt(); }},
            {"EraseBlock", 108, 0, [](FlashAlg& a) { return a.EraseBlock(1); }},
            {"ProgramBlock", 116, 0, [](FlashAlg& a) { return a.ProgramBlock(1); }},
            {"ProtectBlock", 124, 0, [](FlashAlg& a) { return a.ProtectBlock(1); }},
        });
    // The forms without a window and the spare functions stay FlashAlg's.
    ExpectDefaults(host_part, host, "include/FlashAlg",
                   {
                       {"Program", 61, 2, [](FlashAlg& a) { return a.Program(); }},
                       {"Verify", 75, 2, [](FlashAlg& a) { return a.Verify(); }},
                       {"Read", 82, 2, [](FlashAlg& a) { return a.Read(); }},
                       {"Function2", 124, 0, [](FlashAlg& a) { return a.Function2(nullptr, 0); }},
                       {"Op3", 160, 0, [](FlashAlg& a) { return a.Op3(nullptr, 0); }},
                   });
}

TEST_F(Algorithm, DefaultsBeforeAnyHostPrintAndReturnTheirValue) {
    Lifetime life;
    TestPagedAlg alg(&life);
    FlashAlg& f = alg;
    EXPECT_FALSE(f.IDCheck());
    EXPECT_EQ(f.Program(), 2);
    EXPECT_EQ(alg.ReadSecProt(), 2);
    EXPECT_EQ(f.ProtectBlock(3), 0);
    const std::vector<std::string> expect = {
        "ZVAlgorithm Constructed", "Error at include/FlashAlgP line 39",
        "Error at include/FlashAlg line 61", "Error at include/FlashAlgP line 96",
        "Error at include/FlashAlgP line 124"};
    EXPECT_EQ(plat.lines(), expect);
    EXPECT_TRUE(host.errors.empty());
}

// --- destruction by type -------------------------------------------------------------------

TEST_F(Algorithm, DestructOfAPooledPagedObjectReleasesItsBlock) {
    Lifetime life;
    void* earlier = LM_Phapi::AlignedBufGet(64);  // a block made before the object
    ASSERT_NE(earlier, nullptr);
    TestPagedAlg* obj = TestPagedAlg::CreateInPool(&life);
    ASSERT_NE(obj, nullptr);
    ZVAlgorithm* held = static_cast<FlashAlg*>(obj);  // the part the host holds
    void* start = static_cast<AlgImagePaging*>(obj);
    ASSERT_NE(static_cast<void*>(held), start);  // the paging part starts the object
    // The stored word carries the pool bit and the base's AlgoTypeGet returns it whole.
    EXPECT_EQ(obj->stored_type(), 0x80000005u);
    EXPECT_EQ(static_cast<u32>(held->AlgoTypeGet()), 0x80000005u);

    ZVAlgorithm::AlgorithmDestruct(held);
    EXPECT_EQ(life.destroyed, 1);
    EXPECT_TRUE(plat.has_line("ZVAlg Destruct: manual delete from LM_Phapi buffer"));
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    // The block released was the object's: the next block starts where the object did.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(8), start);
}

TEST_F(Algorithm, DestructOfHeapObjectsByType) {
    {
        Lifetime life;
        FlashAlgP* obj = new TestPagedAlg(&life);  // type 5, not in the pool
        ZVAlgorithm::AlgorithmDestruct(static_cast<FlashAlg*>(obj));
        EXPECT_EQ(life.destroyed, 1);
        EXPECT_FALSE(plat.has_line("ZVAlg Destruct: manual delete from LM_Phapi buffer"));
    }
    for (u32 type : {3u, 4u}) {  // families taken down by their deleting destructor
        Lifetime life;
        ZVAlgorithm::AlgorithmDestruct(new TestBaseAlg(&life, type, PROG_API_FLASH));
        EXPECT_EQ(life.destroyed, 1) << type;
    }
    for (u32 type : {1u, 2u, 7u, 0x80000002u}) {  // any other type: left alone
        Lifetime life;
        TestBaseAlg* obj = new TestBaseAlg(&life, type, PROG_API_FLASH);
        ZVAlgorithm::AlgorithmDestruct(obj);
        EXPECT_EQ(life.destroyed, 0) << type;
        delete obj;
    }
    ZVAlgorithm::AlgorithmDestruct(nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

}  // namespace
