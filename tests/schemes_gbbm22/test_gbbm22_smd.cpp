// "GBBM v2.2 for SMD Image Format" (0x5f) and "AMAX GBBM v2.2" (0x70) through the scheme harness:
// every control page per geometry against the pages computed here, the tables at the edges of
// what a page carries, the information page with texts shorter than, as long as and longer
// than its field, the set-ups that refuse the scheme in both error modes, the job selection,
// lines and destruction, and the twin's rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "BBMgr_GBBM22_SMDImageFormat.h"
#include "SchemeTestUtil.h"
#include "SmdRef.h"

namespace {

using gbbm2ref::Areas;
using gbbm2ref::BadSet;
using gbbm2ref::Bytes;
using harness::Geometry;
using harness::SchemeHarness;
using piaref::Partition;
using smdref::Form;
using Mode = sim::SimHost::ErrorMode;

const std::vector<Partition> kParts = {{1, 0, 0, 100}, {2, 7, 100, 50}, {3, 9, 150, 86}};
const smdref::Info kInfo = {0x12345678, 0x9ABC, "first text", std::string(252, 'B')};

Geometry Small8(std::uint32_t blocks = 256) { return harness::SmallDevice(blocks, 80, 8); }
Geometry Small16() {
    Geometry g = Small8();
    g.data_width = 16;
    return g;
}
Geometry Q1024() {
    Geometry g = Geometry::Wide16(64);
    g.pages_per_block = 4;
    return g;
}
Geometry Q2048(std::uint32_t blocks = 64) {
    Geometry g = Geometry::LargePage(blocks);
    g.pages_per_block = 4;
    return g;
}

Form FormOf(const Geometry& g) {
    if (g.page_words == 512) return g.data_width == 16 ? Form::Small16 : Form::Small8;
    return g.page_words == 1024 ? Form::Q1024 : Form::Q2048;
}

struct Config {
    std::uint32_t id = 0x5f;
    int option = 0;
    Mode mode = Mode::Return;
    std::vector<Partition> parts = kParts;
    long count = 3;  // "NumOfPartEntry"; -1: missing
    smdref::Info info = kInfo;
    std::vector<std::string> missing;  // settings left out
};

struct Rig {
    Rig(const Geometry& g, const Areas& a, const std::vector<BadSet>& bad, const Config& c = Config())
        : h(g), areas(a), bad(bad), setup(c) {
        sim::SimHost& host = h.host();
        std::map<std::string, std::uint32_t> v = {{"Unlocked area: Start block", a.unlocked},
                                                  {"RBA area: Number of blocks", a.rba_blocks},
                                                  {"RBA area: Start block", a.rba},
                                                  {"UBA area: Start block", a.uba},
                                                  {"EPIAID", c.info.id},
                                                  {"EPIASize", c.info.size}};
        if (c.count >= 0) v["NumOfPartEntry"] = static_cast<std::uint32_t>(c.count);
        for (unsigned n = 1; n <= c.parts.size(); ++n) {
            const Partition& p = c.parts[n - 1];
            v[piaref::Setting(n, "ID")] = p.id;
            v[piaref::Setting(n, "Attribute")] = p.attribute;
            v[piaref::Setting(n, "Start")] = p.start;
            v[piaref::Setting(n, "Length")] = p.length;
        }
        for (const std::string& name : c.missing) v.erase(name);
        for (const auto& s : v) host.set_param(s.first, s.second);
        host.set_param_string("EPIAInf1", c.info.t1);
        host.set_param_string("EPIAInf2", c.info.t2);
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(31, g.image_blocks);
        host.set_option(OPT_HW_BYTE_SWAP, c.option);
        host.set_error_mode(c.mode);
        m = h.construct_by_id(c.id);
        EXPECT_NE(m, nullptr);
        h.initialize();
        init_errors = host.errors();
        host.clear_event_log();
        refused = h.power_up();
        u = gbbm2ref::UserBlocks(a, g.image_blocks);
    }
    smdref::Layout Layout(unsigned s) const {
        return smdref::Place(areas, h.geometry().dev_blocks, s < bad.size() ? bad[s] : BadSet{});
    }
    std::vector<Bytes> Pages(unsigned s) const {
        const Geometry& g = h.geometry();
        std::vector<Partition> listed(setup.parts.begin(), setup.parts.begin() + std::max(0L, setup.count));
        return smdref::Generate(FormOf(g), areas, g.dev_blocks, g.pages_per_block,
                                s < bad.size() ? bad[s] : BadSet{}, Layout(s), piaref::XsrMain(listed, 1, 512),
                                setup.info, setup.option != 0);
    }
    Bytes Expected(unsigned s, std::uint32_t k, std::uint32_t page) const {
        return smdref::Served(FormOf(h.geometry()), Pages(s), k, page);
    }
    SchemeHarness h;
    Areas areas;
    std::vector<BadSet> bad;
    Config setup;
    BadBlockMgr* m = nullptr;
    std::vector<sim::RaisedError> init_errors;
    bool refused = false;
    std::uint32_t u = 0;
};

bool HasError(const std::vector<sim::RaisedError>& errors, std::uint32_t code, const std::string& text) {
    return std::any_of(errors.begin(), errors.end(),
                       [&](const sim::RaisedError& e) { return e.code == code && e.text == text; });
}

// A program pass: every logical block of every socket on the block the layout gives, the user
// blocks with the image's data, every control page as computed here.
void ExpectJob(Rig& r, std::uint8_t passing = 0xF) {
    const Geometry& g = r.h.geometry();
    ASSERT_TRUE(r.h.program());
    ASSERT_EQ(r.h.translation().size(), r.u + 6);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(passing & (1u << s))) continue;
        SCOPED_TRACE("socket " + std::to_string(s));
        const BadSet bad = s < r.bad.size() ? r.bad[s] : BadSet{};
        const smdref::Layout l = r.Layout(s);
        const std::vector<Bytes> pages = r.Pages(s);
        for (std::uint32_t lb = 0; lb < r.u + 6; ++lb) {
            const std::uint32_t want = smdref::Block(r.areas, r.u, bad, l, lb);
            ASSERT_EQ(r.h.translation()[lb][s], want) << "logical " << lb;
            if (lb < r.u) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(r.h, s, want, lb));
                continue;
            }
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
                ASSERT_EQ(harness::Written(r.h, s, want, p), smdref::Served(FormOf(g), pages, lb - r.u, p))
                    << "control block " << lb - r.u << " page " << p;
        }
    }
    harness::ExpectPlacementSound(r.h);
}

}  // namespace

TEST(Gbbm22Smd, RegistryRowsAndLines) {
    harness::ExpectRegistryRow(0x5f, "GBBM v2.2 for SMD Image Format", "..\\BBMgr_GBBM22_SMDImageFormat.cpp");
    harness::ExpectRegistryRow(0x70, "AMAX GBBM v2.2", "..\\BBMgr_GBBM22_AMAX.cpp");
    const struct {
        std::uint32_t id;
        const char* name;
    } rows[] = {{0x5f, "BBMgr_GBBM22_SMDImageFormat"}, {0x70, "BBMgr_GBBM22_AMAX"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Config c;
        c.id = row.id;
        Rig r(Small8(), {200, 56, 2, 13}, {{}, {200, 255}}, c);
        EXPECT_TRUE(r.h.plat().has_line(std::string(row.name) + "::ctor"));
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.init_errors.empty());
        // U: 256 image blocks less the UBA start and the RBA above it.
        EXPECT_EQ(r.m->NumBlocksProgGet(), 198u + 6u);
        EXPECT_EQ(r.m->NumBlocksReadGet(), 198u);
        // Socket 1: a bad RBA start moves the four lower blocks up; the bad last block moves
        // both LPCBs down.
        EXPECT_TRUE(r.h.plat().has_line(" m_first_UPCB_blk[0] = 202 m_first_LPCB_blk[0] = 255"));
        EXPECT_TRUE(r.h.plat().has_line(" m_first_UPCB_blk[1] = 203 m_first_LPCB_blk[1] = 254"));
        const std::vector<std::string> lines = harness::DestroyLines(r.h);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), std::string(row.name) + ": dtor");
    }
}

// The lines of Initialize, the job selection of the logical control blocks U to U + 5 (not the
// block numbers from the RBA start, which with a UBA from block 2 would name user blocks).
TEST(Gbbm22Smd, InitializeLinesAndSelection) {
    SchemeHarness h(Small8());
    const std::map<std::string, std::uint32_t> v = {
        {"Unlocked area: Start block", 20}, {"RBA area: Number of blocks", 56}, {"RBA area: Start block", 200},
        {"UBA area: Start block", 2},       {"EPIAID", 1},                    {"EPIASize", 2},
        {"NumOfPartEntry", 0}};
    for (const auto& s : v) h.host().set_param(s.first, s.second);
    h.set_random_image(3, 256);
    ASSERT_NE(h.construct_by_id(0x5f), nullptr);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    const std::vector<std::string> lines = harness::SchemeLines(h);
    for (const char* want : {"m_usRBAStartNo=200, m_usRBABlkAmount=56", "m_usUBAStartNo=2", "m_UnlockedAreaStartBlk=20"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
    std::vector<sim::BlockSelectChange> want;
    for (std::uint32_t b = 198; b < 204; ++b) {
        want.push_back({BLOCK_SELECT_PROG, b, true});
        want.push_back({BLOCK_SELECT_ERASE, b, true});
    }
    const auto& got = h.host().block_select_changes();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].block, want[i].block) << i;
        EXPECT_EQ(got[i].selected, want[i].selected) << i;
    }
    EXPECT_EQ(h.host().commits(), 1u);
}

// Every control page of every socket per geometry against the pages computed here, with bad
// blocks in the locked and unlocked areas, on the RBA start, the device end and inside the RBA;
// on 16-bit pages with the host's byte swap off (each page exchanged before the compositions
// take their ECC) and on.
TEST(Gbbm22Smd, PagesPerGeometry) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::vector<BadSet> bad;
        int option;
    };
    const std::vector<BadSet> small = {{}, {200, 255, 5, 20}, {20, 30, 201, 203}, {1, 12, 13, 100, 240, 254}};
    const std::vector<BadSet> large = {{5, 20}, {40, 63}, {}, {2, 30, 41, 62}};
    const Case cases[] = {
        {"8-bit 512", Small8(), {200, 56, 0, 13}, small, 0},
        {"16-bit 512 words, swap off", Small16(), {200, 56, 0, 13}, small, 0},
        {"16-bit 512 words, swap on", Small16(), {200, 56, 4, 13}, small, 1},
        {"1024 words, swap off", Q1024(), {40, 24, 0, 13}, large, 0},
        {"1024 words, swap on", Q1024(), {40, 24, 0, 13}, large, 1},
        {"2048 bytes", Q2048(), {40, 24, 0, 13}, large, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Config setup;
        setup.option = c.option;
        Rig r(c.g, c.a, c.bad, setup);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.init_errors.empty());
        EXPECT_TRUE(r.h.host().miscompares().empty());
        ASSERT_NO_FATAL_FAILURE(ExpectJob(r));
    }
}

// The worked spare group of the composed pages on a 16-bit device without the host's byte swap:
// FF FF FF FF FE FF FF FF, the three ECC bytes unswapped, then 0xFF; the ECC here is that of the
// exchanged header bytes.
TEST(Gbbm22Smd, ComposedGroupsOnSwappedWords) {
    Rig r(Q1024(), {40, 24, 0, 13}, {});
    const harness::Delivery d = harness::Deliver(r.h, r.u + 2, 0);
    ASSERT_FALSE(d.null[0]);
    const Bytes& p = d.pages[0];
    Bytes header = gbbm2ref::HeaderPage("ULOCKPCH", 43, 512);
    gbbm2ref::Swap16(header);
    std::uint8_t ecc[3];
    rbaref::Ecc3(header.data(), true, ecc);
    for (std::size_t g = 0; g < 2; ++g) {
        const Bytes want = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2],
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(p.begin() + 2048 + 16 * g, p.begin() + 2064 + 16 * g), want) << "group " << g;
    }
    // Groups 2 and 3 of Q(0, blank) stay 0xFF.
    EXPECT_EQ(Bytes(p.begin() + 2080, p.begin() + 2112), Bytes(32, 0xFF));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), (Bytes{'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C'}));
}

// On 8-bit 512-byte pages a table is carried in sector 0 alone: 127 entries fill it to byte
// 511; a socket with 128 entries in one table fails before its pages are built (its listed
// count in the line, address 0 and data 1 in the report) while the other sockets pass.
TEST(Gbbm22Smd, SmallPageTableHolds127Entries) {
    const Areas a = {300, 212, 0, 13};
    BadSet unlocked127, unlocked128, mixed;
    for (std::uint32_t b = 13; b < 13 + 127; ++b) unlocked127.insert(b);
    unlocked128 = unlocked127;
    unlocked128.insert(200);
    mixed = {1, 2, 3, 4};
    for (std::uint32_t b = 13; b < 13 + 124; ++b) mixed.insert(b);  // 124 unlocked, 4 locked
    const std::vector<BadSet> bad = {unlocked127, unlocked128, mixed, {}};
    Rig r(Small8(512), a, bad);
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(harness::Reports(r.h.host()), (std::vector<std::pair<unsigned, unsigned>>{{2u, 1u}}));
    const std::vector<std::string> lines = harness::SchemeLines(r.h);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Map table is too small for 128 blocks on DUT2 \n"), lines.end());
    const harness::Delivery d = harness::Deliver(r.h, r.u + 2, 4);
    EXPECT_TRUE(d.null[1]);
    ASSERT_FALSE(d.null[0]);
    const smdref::Layout l = r.Layout(0);
    const Bytes& p = d.pages[0];
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    const std::uint32_t last = 139, repl = l.repl.at(last) - a.rba;
    EXPECT_EQ(Bytes(p.begin() + 508, p.begin() + 512),
              (Bytes{static_cast<std::uint8_t>(last), 0, static_cast<std::uint8_t>(repl), static_cast<std::uint8_t>(repl >> 8)}));
    EXPECT_EQ(p, r.Expected(0, 2, 4));
    EXPECT_EQ(d.pages[2], r.Expected(2, 2, 4));
    ASSERT_NO_FATAL_FAILURE(ExpectJob(r, 0xD));
}

// On 2048-byte pages the 128th entry of a table starts sector 1 of the table with its own header
// and lies in sectors 2 and 3 of table page 1; the information page fills sectors 2 and 3 of
// page 0 of both UPCBs, each text contributing 252 bytes whatever its length.
TEST(Gbbm22Smd, LargePageSectorsAndInformationPage) {
    const Areas a = {300, 212, 0, 13};
    BadSet bad;
    for (std::uint32_t b = 13; b < 13 + 128; ++b) bad.insert(b);
    const struct {
        const char* what;
        std::string t1, t2;
    } texts[] = {{"short", "abc", "x"},
                 {"exactly 252", std::string(252, 'p'), std::string(252, 'q')},
                 {"longer", std::string(251, 'r') + "STUVWXYZ", std::string(400, 's')}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        Config c;
        c.info = {7, 0x800, t.t1, t.t2};
        Rig r(Q2048(512), a, {bad, {}, {}, {}}, c);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        const smdref::Layout l = r.Layout(0);
        const harness::Delivery table = harness::Deliver(r.h, r.u + 2, 1);
        ASSERT_FALSE(table.null[0]);
        const Bytes& p = table.pages[0];
        const std::uint32_t repl = l.repl.at(140) - a.rba;
        const Bytes sector1 = {0xFE, 0xFC, 0x01, 0x00, 140, 0, static_cast<std::uint8_t>(repl),
                               static_cast<std::uint8_t>(repl >> 8), 0xFF};
        EXPECT_EQ(Bytes(p.begin() + 1024, p.begin() + 1033), sector1);
        EXPECT_EQ(Bytes(p.begin() + 1536, p.begin() + 1545), sector1);
        EXPECT_EQ(p, r.Expected(0, 2, 1));
        const Bytes epia = smdref::Epia(7, 0x800, t.t1, t.t2, smdref::GeoOf(Form::Q2048));
        for (std::uint32_t k : {2u, 3u}) {
            const harness::Delivery d = harness::Deliver(r.h, r.u + k, 0);
            ASSERT_FALSE(d.null[0]);
            for (std::size_t h = 2; h < 4; ++h)
                EXPECT_EQ(Bytes(d.pages[0].begin() + 512 * h, d.pages[0].begin() + 512 * (h + 1)),
                          Bytes(epia.begin(), epia.begin() + 512))
                    << "block U + " << k << " sector " << h;
            EXPECT_EQ(d.pages[0], r.Expected(0, k, 0));
        }
    }
}

// Set-ups that refuse the scheme, with the host's error returning and thrown: the error, no
// block counted, every socket failed after each power-up.
TEST(Gbbm22Smd, RefusedSetups) {
    Geometry narrow1024 = Q2048();
    narrow1024.page_words = 1024;
    narrow1024.spare_words = 32;
    Geometry wide2048 = Q1024();
    wide2048.page_words = 2048;
    wide2048.spare_words = 64;
    Geometry big_spare = Q1024();
    big_spare.spare_words = 72000;  // 28 pages of 146 048 bytes: more than the work buffer
    big_spare.dev_blocks = big_spare.image_blocks = 16;
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        long count;
        std::vector<std::string> missing;
        std::uint32_t code;
        std::string text;
    };
    const Areas small = {200, 56, 0, 13}, large = {40, 24, 0, 13};
    const Case cases[] = {
        {"count missing", Small8(), small, -1, {}, 553, "Missing parameter: NumOfPartEntry"},
        {"count 32", Small8(), small, 32, {}, 553, "Invalid setting for \"NumOfPartEntry\""},
        {"partition setting missing", Small8(), small, 3, {"Partition 2 Start"}, 553,
         "Missing parameter: Partition 2 Start"},
        {"EPIAID missing", Small8(), small, 3, {"EPIAID"}, 553, "Missing parameter: EPIAID"},
        {"8-bit bus, 1024-word pages", narrow1024, large, 3, {}, 552,
         "Composed control page needs a 2048-byte main area, device has 1024"},
        {"16-bit bus, 2048-word pages", wide2048, large, 3, {}, 552,
         "Composed control page needs a 2048-byte main area, device has 4096"},
        {"work buffer too small", big_spare, {8, 8, 0, 2}, 3, {}, 553, "memory not available"},
    };
    for (Mode mode : {Mode::Return, Mode::Throw}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == Mode::Throw ? ", throwing host" : ""));
            Config s;
            s.mode = mode;
            s.count = c.count;
            s.missing = c.missing;
            Rig r(c.g, c.a, {}, s);
            EXPECT_TRUE(HasError(r.init_errors, c.code, c.text));
            EXPECT_EQ(r.m->NumBlocksProgGet(), 0u);
            EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
        }
    }
}

// 31 partitions are the most the count may name; 0 writes a table without entries.
TEST(Gbbm22Smd, PartitionCountLimits) {
    for (long count : {0L, 31L}) {
        SCOPED_TRACE(count);
        Config s;
        s.count = count;
        for (std::uint32_t n = 1; n <= 31; ++n) s.parts.push_back({0x100 + n, n, 10 * n, 0x10000 + n});
        s.parts.erase(s.parts.begin(), s.parts.begin() + 3);
        Rig r(Small8(), {200, 56, 0, 13}, {}, s);
        EXPECT_TRUE(r.init_errors.empty());
        const harness::Delivery d = harness::Deliver(r.h, r.u + 4, 2);
        ASSERT_FALSE(d.null[0]);
        std::vector<Partition> listed(s.parts.begin(), s.parts.begin() + count);
        const Bytes xsr = piaref::XsrMain(listed, 1, 512);
        EXPECT_EQ(Bytes(d.pages[0].begin(), d.pages[0].begin() + 512), xsr);
    }
}

// The twin rebuilds every page when logical block 0, page 0 is asked for (one more placement
// line per socket) and the rebuild changes none of them; the scheme itself does not rebuild.
TEST(Gbbm22Smd, AmaxRebuildAtTheFirstPageChangesNothing) {
    for (std::uint32_t id : {0x70u, 0x5fu}) {
        SCOPED_TRACE(id);
        Config s;
        s.id = id;
        Rig r(Q2048(), {40, 24, 0, 13}, {{5, 20}, {40, 63}, {}, {2, 30}}, s);
        std::vector<harness::Delivery> before;
        for (std::uint32_t k = 0; k < 6; ++k)
            for (std::uint32_t p = 0; p < 4; ++p) before.push_back(harness::Deliver(r.h, r.u + k, p));
        const std::string line = " m_first_UPCB_blk[3] = 42 m_first_LPCB_blk[3] = 63";
        const std::size_t lines = r.h.plat().count_line(line);
        const harness::Delivery first = harness::Deliver(r.h, 0, 0);
        EXPECT_EQ(first.pages[0], harness::ImagePageBytes(r.h, 0, 0));
        EXPECT_EQ(r.h.plat().count_line(line), lines + (id == 0x70 ? 1 : 0));
        std::size_t i = 0;
        for (std::uint32_t k = 0; k < 6; ++k)
            for (std::uint32_t p = 0; p < 4; ++p, ++i) {
                const harness::Delivery d = harness::Deliver(r.h, r.u + k, p);
                EXPECT_EQ(d.pages, before[i].pages) << "control block " << k << " page " << p;
                EXPECT_EQ(d.pages[0], r.Expected(0, k, p));
            }
        EXPECT_TRUE(r.h.host().miscompares().empty());
    }
}
