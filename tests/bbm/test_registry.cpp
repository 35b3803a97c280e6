// The scheme registry: the listing against the registry's reference rows, selection by unique
// ID with its errors and texts, the registry's capacity, and pool placement of schemes.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BBMgr_None.h"
#include "BBMgr_Skip.h"
#include "BbmTestUtil.h"
#include "LM_Phapi.h"
#include "RegistryRows.h"

using namespace bbmtest;

namespace {

typedef std::tuple<std::uint32_t, std::string, std::string> Row;

std::vector<Row> RegisteredRows() {
    std::vector<Row> out;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BB_SCHEME_ROW r{};
        EXPECT_TRUE(BadBlockMgr::BBSchemeRowGet(i, &r)) << "row " << i;
        out.emplace_back(r.id, r.name ? r.name : "", r.file ? r.file : "");
    }
    return out;
}

// Stand-in rows for tests that add to the registry.
int g_constructed = 0;
BadBlockMgr* CountingCtr(BB_SCHEME_PARAMS*) {
    ++g_constructed;
    return nullptr;
}
int g_constructed_b = 0;
BadBlockMgr* CountingCtrB(BB_SCHEME_PARAMS*) {
    ++g_constructed_b;
    return nullptr;
}

template <std::uint32_t Id, BB_SCHEME_CTR_FN Ctr = CountingCtr>
bool StandIn(BB_SUPPORT_QUERY_E q, void** out) {
    switch (q) {
        case BB_SCHEME_NAME: *out = const_cast<char*>("Stand-in"); return true;
        case BB_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(Id)); return true;
        case BB_FILE_NAME: *out = const_cast<char*>("..\\StandIn.cpp"); return true;
        case BB_SCHEME_CTR: *out = reinterpret_cast<void*>(Ctr); return true;
    }
    return false;
}

// Rows whose queries fail in various ways (IDs no reference row holds).
bool NoName(BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BB_SCHEME_NAME) return false;
    return StandIn<0x39>(q, out);
}
bool NullName(BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BB_SCHEME_NAME) {
        *out = nullptr;
        return true;
    }
    return StandIn<0x3a>(q, out);
}
bool NoCtr(BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BB_SCHEME_CTR) return false;
    return StandIn<0x57>(q, out);
}
bool NullCtr(BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BB_SCHEME_CTR) {
        *out = nullptr;
        return true;
    }
    return StandIn<0x59>(q, out);
}
bool NoFile(BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BB_FILE_NAME) return false;
    return StandIn<0x66>(q, out);
}

class RegistryTest : public ::testing::Test {
protected:
    harness::SchemeHarness h;
    sim::SimHost& host = h.host();
};

}  // namespace

// The registry lists the reference rows of every scheme source that is built, in their order
// and with their IDs, names and files: a scheme added later takes its own place.
TEST(Registry, ListingIsTheReferenceRowsOfTheBuiltSchemes) {
    std::vector<Row> got = RegisteredRows();
    std::set<std::string> files;
    for (const Row& r : got) files.insert(std::get<2>(r));
    std::vector<Row> want;
    for (const RegistryRow& r : kRegistryRows)
        if (files.count(r.file)) want.emplace_back(r.id, r.name, r.file);
    EXPECT_EQ(got, want);
    // Every registered file is one of the reference rows', each once.
    EXPECT_EQ(files.size(), got.size());
    EXPECT_EQ(want.size(), got.size());
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], Row(0x0, "None", "..\\BBMgr_None.cpp"));
    EXPECT_EQ(got[1], Row(0x1, "Skip Bad Blocks", "..\\BBMgr_Skip.cpp"));
    EXPECT_EQ(kRegistryRowCount, 152u);
}

TEST_F(RegistryTest, ListingOnTheDebugPort) {
    h.plat().clear_debug();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    const std::string& text = h.plat().text();
    const std::string head = "Registered Bad Blocking schemes are:\n";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    // "%-30s", a tab, "ID=0x%2X", two blanks, "FileName=%-20s".
    const std::string first =
        "    None                          \tID=0x 0  FileName=..\\BBMgr_None.cpp   \n"
        "    Skip Bad Blocks               \tID=0x 1  FileName=..\\BBMgr_Skip.cpp   \n";
    EXPECT_EQ(text.substr(head.size(), first.size()), first);
    EXPECT_EQ(static_cast<int>(h.plat().lines().size()), 1 + BadBlockMgr::iNumBBQEntries);
    EXPECT_TRUE(host.errors().empty());
}

// A listing past 1024 characters comes out whole; an empty slot raises the assertion and is
// skipped; a row whose query fails gets the error line.
TEST_F(RegistryTest, LongListingEmptySlotAndFailingRow) {
    RegistrySnapshot snap;
    std::vector<std::string> expected;
    expected.push_back("Registered Bad Blocking schemes are:");
    for (const Row& r : RegisteredRows()) {
        char line[256];
        std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s",
                      std::get<1>(r).c_str(), static_cast<unsigned>(std::get<0>(r)),
                      std::get<2>(r).c_str());
        expected.push_back(line);
    }
    for (int i = 0; i < 40; ++i) {
        BadBlockMgr::AddBBScheme(StandIn<0x7a>);
        expected.push_back("    Stand-in                      \tID=0x7A  FileName=..\\StandIn.cpp      ");
    }
    BadBlockMgr::AddBBScheme(nullptr);
    BadBlockMgr::AddBBScheme(NoFile);
    expected.push_back("Error querying BadBlocking Scheme");
    BadBlockMgr::AddBBScheme(StandIn<0x7b>);
    expected.push_back("    Stand-in                      \tID=0x7B  FileName=..\\StandIn.cpp      ");

    h.plat().clear_debug();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), snap.count() + 43);
    EXPECT_EQ(h.plat().lines(), expected);
    EXPECT_GT(h.plat().text().size(), 2048u);
    ExpectOneError(host, 32, 177, kFrameworkFile, "assert failed: fpQuery!=NULL");
}

TEST_F(RegistryTest, SelectsByUniqueId) {
    struct Case {
        std::uint32_t id;
        const char* name;
    } cases[] = {{0x0, "None"}, {0x1, "Skip Bad Blocks"}};
    for (const Case& c : cases) {
        host.clear_event_log();
        BadBlockMgr* s = h.construct_by_id(c.id);
        ASSERT_NE(s, nullptr) << c.name;
        if (c.id == 0)
            EXPECT_NE(dynamic_cast<BBMgr_None*>(s), nullptr);
        else
            EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        EXPECT_EQ(host.event_log(), std::vector<std::string>{std::string("Bad blocking scheme = ") + c.name});
        EXPECT_TRUE(host.errors().empty());
        EXPECT_EQ(s->m_bb_mark_offset, 0u);
        EXPECT_EQ(s->m_initialized, 0);
        h.destroy();
    }
}

// The earliest registered row with the ID is chosen; later rows with it never are.
TEST_F(RegistryTest, FirstRowWinsForADuplicateId) {
    RegistrySnapshot snap;
    BadBlockMgr::AddBBScheme(StandIn<0x1>);  // a later row with the ID of "Skip Bad Blocks"
    BadBlockMgr* s = h.construct_by_id(0x1);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    h.destroy();

    g_constructed = g_constructed_b = 0;
    BadBlockMgr::AddBBScheme(StandIn<0x7a, CountingCtr>);
    BadBlockMgr::AddBBScheme(StandIn<0x7a, CountingCtrB>);
    host.clear_errors();
    EXPECT_EQ(h.construct_by_id(0x7a), nullptr);
    EXPECT_EQ(g_constructed, 1);
    EXPECT_EQ(g_constructed_b, 0);
    EXPECT_TRUE(host.errors().empty());

    BB_QUERY_FN q = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x7a, &q));
    EXPECT_EQ(q, (StandIn<0x7a, CountingCtr>));
}

TEST_F(RegistryTest, MissingSetting) {
    BB_SCHEME_PARAMS p = h.params();
    EXPECT_EQ(BadBlockMgr::Construct(&p, nullptr), nullptr);
    ExpectOneError(host, 553, 392, kFrameworkFile, "Missing parameter: Bad block handling type");
    EXPECT_TRUE(host.event_log().empty());
}

TEST_F(RegistryTest, UnregisteredIdTexts) {
    struct Case {
        std::uint32_t id;
        const char* text;
    } cases[] = {
        {0x32, "Unsupported Bad block handling type ID=0x32"},
        {0x9a, "Unsupported Bad block handling type ID=0x9A"},
        {0x123, "Unsupported Bad block handling type ID=0x123"},
        {0xFFFFFFFFu, "Unsupported Bad block handling type ID=0xFFFFFFFF"},
    };
    for (const Case& c : cases) {
        host.clear_errors();
        host.clear_event_log();
        EXPECT_EQ(h.construct_by_id(c.id), nullptr);
        ExpectOneError(host, 553, 401, kFrameworkFile, c.text);
        EXPECT_TRUE(host.event_log().empty());
    }
    // An ID below 0x10 prints as a blank and one digit (every such ID is registered in the
    // full library, so the registry is emptied for this case).
    RegistrySnapshot snap;
    BadBlockMgr::iNumBBQEntries = 0;
    host.clear_errors();
    EXPECT_EQ(h.construct_by_id(0x5), nullptr);
    ExpectOneError(host, 553, 401, kFrameworkFile, "Unsupported Bad block handling type ID=0x 5");
}

// A custom setting name replaces the default in the look-up and in both texts.
TEST_F(RegistryTest, CustomSettingName) {
    const char* name = "NAND BBM selection";
    BadBlockMgr* s = h.construct_by_id(0x1, name);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    EXPECT_FALSE(host.param_asked("Bad block handling type"));
    h.destroy();

    host.clear_errors();
    host.set_param("Bad block handling type", 0x1);
    host.remove_param(name);
    BB_SCHEME_PARAMS p = h.params();
    EXPECT_EQ(BadBlockMgr::Construct(&p, name), nullptr);
    ExpectOneError(host, 553, 392, kFrameworkFile, "Missing parameter: NAND BBM selection");

    host.clear_errors();
    EXPECT_EQ(h.construct_by_id(0x32, name), nullptr);
    ExpectOneError(host, 553, 401, kFrameworkFile, "Unsupported NAND BBM selection ID=0x32");

    // A name of 100 characters or more is cut to the 99 that the name text holds.
    std::string longName(150, 'x');
    host.clear_errors();
    host.set_param(longName.substr(0, 99), 0x1);
    p = h.params();
    BadBlockMgr* t = host.call([&] { return BadBlockMgr::Construct(&p, longName.c_str()); },
                               static_cast<BadBlockMgr*>(nullptr));
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(t), nullptr);
    if (t) t->DeleteObj();
}

TEST_F(RegistryTest, QueryAndConstructionFailures) {
    RegistrySnapshot snap;
    BadBlockMgr::AddBBScheme(NoName);
    BadBlockMgr::AddBBScheme(NullName);
    BadBlockMgr::AddBBScheme(NoCtr);
    BadBlockMgr::AddBBScheme(NullCtr);
    struct Case {
        std::uint32_t id;
        std::uint16_t line;
        const char* text;
        bool logged;
    } cases[] = {
        {0x39, 406, "Error querying BadBlocking Scheme", false},
        {0x3a, 406, "Error querying BadBlocking Scheme", false},
        {0x57, 414, "Error constructing BadBlocking Scheme", true},
        {0x59, 414, "Error constructing BadBlocking Scheme", true},
    };
    for (const Case& c : cases) {
        host.clear_errors();
        host.clear_event_log();
        EXPECT_EQ(h.construct_by_id(c.id), nullptr) << c.id;
        ExpectOneError(host, 553, c.line, kFrameworkFile, c.text);
        if (c.logged)
            EXPECT_EQ(host.event_log(), std::vector<std::string>{"Bad blocking scheme = Stand-in"});
        else
            EXPECT_TRUE(host.event_log().empty());
    }
}

TEST_F(RegistryTest, TheHelpers) {
    RegistrySnapshot snap;
    BadBlockMgr::AddBBScheme(NullName);
    BadBlockMgr::AddBBScheme(NullCtr);

    BB_QUERY_FN q = StandIn<0x7a>;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x1, &q));
    const char* name = "x";
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
    BB_SCHEME_PARAMS p = h.params();
    BadBlockMgr* s = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &s));
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    if (s) s->DeleteObj();

    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x32, &q));
    EXPECT_EQ(q, nullptr);
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x3a, &q));
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x59, &q));
    s = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(q, &p, &s));
    EXPECT_EQ(s, reinterpret_cast<BadBlockMgr*>(&p));  // untouched

    BB_SCHEME_ROW row{};
    EXPECT_FALSE(BadBlockMgr::BBSchemeRowGet(-1, &row));
    EXPECT_FALSE(BadBlockMgr::BBSchemeRowGet(BadBlockMgr::iNumBBQEntries, &row));
    EXPECT_TRUE(host.errors().empty());
}

// The 257th registration is refused with the debug line and changes nothing.
TEST_F(RegistryTest, RegistryHoldsAtMost256Rows) {
    RegistrySnapshot snap;
    for (int n = BadBlockMgr::iNumBBQEntries; n < 256; ++n)
        EXPECT_EQ(BadBlockMgr::AddBBScheme(StandIn<0x7a>), n + 1);
    BB_QUERY_FN slots[BB_REGISTRY_SLOTS];
    std::copy(BadBlockMgr::BBQ_Ptrs, BadBlockMgr::BBQ_Ptrs + BB_REGISTRY_SLOTS, slots);
    h.plat().clear_debug();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(StandIn<0x7b>), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_TRUE(std::equal(slots, slots + BB_REGISTRY_SLOTS, BadBlockMgr::BBQ_Ptrs));
    EXPECT_EQ(h.plat().lines(), std::vector<std::string>{
                                    "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256"});
    BB_QUERY_FN q = nullptr;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7b, &q));
}

// A scheme object lives in one block of the aligned pool; DeleteObj runs the destructor chain
// and returns the block. A constructor that ends by the host's exception returns it too.
TEST_F(RegistryTest, PoolPlacementAndRelease) {
    const u32 before = LM_Phapi::AlignedBufCount();
    BadBlockMgr* s = h.construct_by_id(0x1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before + 1);
    void* block = LM_Phapi::AlignedBufGet(16);  // the next block lies after the object
    EXPECT_GE(static_cast<u8*>(block), reinterpret_cast<u8*>(s) + sizeof(BBMgr_Skip));
    LM_Phapi::AlignedBufFree(block);
    h.plat().clear_debug();
    h.destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);
    EXPECT_EQ(h.plat().lines(), (std::vector<std::string>{"BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));

    // Pool exhausted: no object.
    std::vector<void*> held;
    while (LM_Phapi::AlignedBufCount() < LM_Phapi::POOL_MAX_BLOCKS) held.push_back(LM_Phapi::AlignedBufGet(16));
    host.clear_errors();
    EXPECT_EQ(h.construct_by_id(0x1), nullptr);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.errors()[0].code, 31u);
    for (size_t i = 0; i < held.size(); ++i) LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);

    // The host ends the construction inside the constructor's error.
    host.clear_errors();
    host.set_param("Bad Block Marker Offset", 1);
    host.set_error_mode(sim::SimHost::ErrorMode::Throw);
    EXPECT_EQ(h.construct_by_id(0x0), nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);
    ASSERT_EQ(host.errors().size(), 1u);
    EXPECT_EQ(host.errors()[0].line, 108);
}
