// The ORNAND TrueFFS table read back at power-up through the scheme harness: page 0 of the 16
// top physical blocks handed to the scheme as the gang read leaves them (one 16-bit word per
// bus cycle, an 8-bit device's byte in the low byte), the bitmap's 0 bits as each socket's bad
// blocks, the table's own block never marked bad, a socket without a table beside sockets with
// one failed with 0x4242, the debug selection change of logical N - 1, 16-bit pages with the
// signature at byte m_page_size, and the bitmap's end at the device's last block.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_ORNAND_TrueFFS_MPF.h"
#include "SchemeTestUtil.h"
#include "TrueFfsRef.h"

using namespace tffs;
using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

namespace {

const std::uint32_t kN = 256;
const std::vector<TPart> kParts = {
    {0, 7, 6, 0}, {8, 15, 6, 0}, {16, 199, 100, 0x010101}, {200, 255, 2, 0}};

// A device page holding a table: every bitmap bit 1 (good) but the listed blocks', "BBTABLE"
// at byte `sig`, and every byte from the end of the device's bitmap to the signature 0x00 (bits
// of blocks the device does not have). `bytes` page bytes, the main area `main` of them.
Bytes TablePage(const BadSet& bad, std::uint32_t bytes, std::uint32_t main, std::uint32_t sig) {
    Bytes p(bytes, 0xFF);
    for (std::uint32_t j = kN / 8; j < main; ++j) p[j] = 0x00;
    for (std::uint32_t b : bad) p[b / 8] = static_cast<std::uint8_t>(p[b / 8] & ~(1u << (b % 8)));
    std::memcpy(p.data() + sig, "BBTABLE", 7);
    return p;
}

// The words the gang read gives for a page: 8-bit, one byte per word with a high byte the bus
// leaves floating; 16-bit, byte 2i the low and byte 2i + 1 the high byte of word i.
std::vector<u16> Words(const Bytes& page, unsigned width) {
    std::vector<u16> w;
    if (width == 8) {
        for (std::uint8_t b : page) w.push_back(static_cast<u16>(0xA500 | b));
    } else {
        for (std::size_t i = 0; i + 1 < page.size(); i += 2)
            w.push_back(static_cast<u16>(page[i] | page[i + 1] << 8));
    }
    return w;
}

struct Rig {
    SchemeHarness h;
    BBMgr_ORNAND_TrueFFS* m = nullptr;
    explicit Rig(const Geometry& g, std::uint32_t debug = 0) : h(g) {
        SetParts(h.host(), kParts);
        if (debug) h.host().set_param("Debug Messages in Eventlog", debug);
        m = static_cast<BBMgr_ORNAND_TrueFFS*>(h.construct_by_id(0x9e));
        if (m) h.initialize();
    }
    // The 16 pages read in order: socket s's device holds pages[s] at table page index at[s]
    // (-1: nowhere), blank pages elsewhere.
    void ReadBack(const std::array<Bytes, 4>& pages, const std::array<int, 4>& at) {
        const Geometry& g = h.geometry();
        const Bytes blank(g.page_bytes(), 0xFF);
        ASSERT_EQ(m->BB_InitialHandleBBMark(), 1);
        ASSERT_EQ(m->BB_TableGetNumPages(), 16);
        for (int i = 0; i < 16; ++i) {
            int block = -1, page = -1;
            ASSERT_TRUE(m->BB_TableQueryPage(i, block, page));
            EXPECT_EQ(block, static_cast<int>(kN) - 16 + i);
            EXPECT_EQ(page, 0);
            std::array<std::vector<u16>, 4> words;
            u16* bufs[4];
            for (unsigned s = 0; s < 4; ++s) {
                words[s] = Words(at[s] == i ? pages[s] : blank, g.data_width);
                bufs[s] = words[s].data();
            }
            ASSERT_TRUE(m->BB_TableAnalyzeResult(i, bufs));
        }
        int block = 0, page = 0;
        EXPECT_FALSE(m->BB_TableQueryPage(16, block, page));
    }
};

std::vector<std::string> Lines(const sim::SimHost& host, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : host.event_log())
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

}  // namespace

struct ReadCase {
    const char* name;
    unsigned width;
    std::array<int, 4> at;  // table page index per socket, -1: a fresh device
};

// Each socket's bitmap comes back as its column of the table; the table's own block (cleared in
// every bitmap here) is never marked bad; the zero bytes past the device's 256 blocks mark
// nothing; a socket without a table beside others fails alone with address 0x4242, data 1.
TEST(TrueFfsReadBack, BitmapsBecomeTheBadTable) {
    const ReadCase cases[] = {
        {"8-bit, every table in block N - 1", 8, {{15, 15, 15, 15}}},
        {"8-bit, tables in other top blocks, DUT 4 fresh", 8, {{15, 3, 0, -1}}},
        {"16-bit, signature mid-page, DUT 2 fresh", 16, {{15, -1, 15, 7}}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g = harness::SmallDeviceOfWidth(kN, 80, 2, static_cast<std::uint8_t>(c.width));
        Rig r(g);
        ASSERT_NE(r.m, nullptr);
        EXPECT_EQ(r.m->BB_QueryStyle(), 2);
        const std::uint32_t sig = g.page_words;  // byte m_page_size
        const BadSet bad[4] = {{0, 9, 100}, {}, {7, 8, 199, 255}, {240, 241}};
        std::array<Bytes, 4> pages;
        for (unsigned s = 0; s < 4; ++s) {
            BadSet marked = bad[s];
            if (c.at[s] >= 0) marked.insert(kN - 16 + static_cast<std::uint32_t>(c.at[s]));
            pages[s] = TablePage(marked, g.page_bytes(), g.main_bytes(), sig);
        }
        r.h.host().clear_event_log();
        r.ReadBack(pages, c.at);
        EXPECT_EQ(Lines(r.h.host(), "TrueFFS- Searching"),
                  std::vector<std::string>{"TrueFFS- Searching BBTABLE in device, pageindex:#0 " +
                                           std::string(c.width == 8 ? "200" : "100")});
        int last = -1;
        for (unsigned s = 0; s < 4; ++s) {
            last = std::max(last, c.at[s]);
            const std::uint32_t want = c.at[s] >= 0 ? kN - 16 + static_cast<std::uint32_t>(c.at[s]) : 0;
            EXPECT_EQ(r.m->m_bbt_found_blk[s], want) << "socket " << s;
        }
        EXPECT_EQ(r.m->m_bbt_page_index, last);
        std::vector<std::uint8_t> table(kN, 0xEE);
        ASSERT_TRUE(r.m->BB_GetBadBlockInfo(table.data()));
        for (std::uint32_t b = 0; b < kN; ++b) {
            unsigned want = 0;
            for (unsigned s = 0; s < 4; ++s)
                if (c.at[s] >= 0 && bad[s].count(b) && b != r.m->m_bbt_found_blk[s])
                    want |= 1u << s;
            ASSERT_EQ(table[b], want) << "block " << b;
        }
        std::vector<unsigned> fresh;
        for (unsigned s = 0; s < 4; ++s)
            if (c.at[s] < 0) fresh.push_back(1u << s);
        std::vector<unsigned> failed;
        for (const sim::MisCompareReport& f : r.h.host().miscompares()) {
            failed.push_back(f.mask);
            EXPECT_EQ(f.op, 6);
            EXPECT_EQ(f.address, 0x4242u);
            EXPECT_EQ(f.data, 1u);
        }
        EXPECT_EQ(failed, fresh);
        char mixed[64];
        std::snprintf(mixed, sizeof mixed, "Fresh and Reprogram devices are mixed %x", last);
        EXPECT_EQ(Lines(r.h.host(), "Fresh").size(), fresh.size());
        for (const std::string& l : Lines(r.h.host(), "Fresh")) EXPECT_EQ(l, mixed);
        EXPECT_TRUE(r.h.host().errors().empty());
    }
}

// No device with a table, or no table to fill: false, and nothing failed; a table found at one
// power-up is not carried into the next.
TEST(TrueFfsReadBack, NoTableLeavesTheFactoryScan) {
    Rig r(harness::SmallDevice(kN, 80, 2));
    ASSERT_NE(r.m, nullptr);
    const Bytes page = TablePage({5}, 528, 512, 512);
    std::vector<std::uint8_t> table(kN, 0xEE);
    r.ReadBack({{page, page, page, page}}, {{15, 15, 15, 15}});
    EXPECT_FALSE(r.m->BB_GetBadBlockInfo(nullptr));
    r.ReadBack({{page, page, page, page}}, {{-1, -1, -1, -1}});
    EXPECT_EQ(r.m->m_bbt_page_index, -1);
    EXPECT_FALSE(r.m->BB_GetBadBlockInfo(table.data()));
    EXPECT_EQ(table, std::vector<std::uint8_t>(kN, 0xEE));
    EXPECT_TRUE(r.h.host().miscompares().empty());
}

struct DebugCase {
    std::uint32_t debug;
    const char* line;  // "" none
    bool selected;     // logical N - 1 in the erase and program selections afterwards
    bool start;        // ... before
};

// "Debug Messages in Eventlog" 1 takes logical N - 1 out of the erase and program selections
// when the table's own block shows 0, 2 and above put it back in; 0 leaves them.
TEST(TrueFfsReadBack, OwnTableBlockSelection) {
    const DebugCase cases[] = {
        {0, "", true, true},
        {1, "BBmark found: s:3 b:252 i:12, Disabling Erase & Program for BBTABLE block.", false, true},
        {2, "BBmark found: s:3 b:252 i:12, Enabling Erase & Program for BBTABLE block.", true, false},
    };
    for (const DebugCase& c : cases) {
        SCOPED_TRACE(c.debug);
        Rig r(harness::SmallDevice(kN, 80, 2), c.debug);
        ASSERT_NE(r.m, nullptr);
        for (BLOCK_SELECT_E k : {BLOCK_SELECT_ERASE, BLOCK_SELECT_PROG})
            r.h.host().set_selected(k, kN - 1, c.start);
        const unsigned commits = r.h.host().commits();
        const Bytes blank(528, 0xFF);
        r.h.host().clear_event_log();
        r.ReadBack({{blank, TablePage({252, 3}, 528, 512, 512), blank, blank}}, {{-1, 12, -1, -1}});
        const std::vector<std::string> got = Lines(r.h.host(), "BBmark found");
        EXPECT_EQ(got, c.line[0] ? std::vector<std::string>{c.line} : std::vector<std::string>{});
        EXPECT_EQ(r.h.host().commits(), commits + (c.line[0] ? 1u : 0u));
        EXPECT_EQ(r.h.host().selected(BLOCK_SELECT_ERASE, kN - 1), c.selected);
        EXPECT_EQ(r.h.host().selected(BLOCK_SELECT_PROG, kN - 1), c.selected);
        if (c.debug > 2) continue;
        std::vector<std::uint8_t> table(kN, 0xEE);
        ASSERT_TRUE(r.m->BB_GetBadBlockInfo(table.data()));
        EXPECT_EQ(table[252], 0u);
        EXPECT_EQ(table[3], 2u);
    }
}

// A width the bus does not have raises the scheme's own error.
TEST(TrueFfsReadBack, FlexmemcpyWidths) {
    Rig r(harness::SmallDevice(kN, 80, 2));
    ASSERT_NE(r.m, nullptr);
    const u16 src[3] = {0x1234, 0xAB56, 0x0078};
    u8 dst[6] = {};
    r.m->Flexmemcpy(dst, reinterpret_cast<u8*>(const_cast<u16*>(src)), 3, 8);
    EXPECT_EQ(dst[0], 0x34);
    EXPECT_EQ(dst[1], 0x56);
    EXPECT_EQ(dst[2], 0x78);
    std::memset(dst, 0, sizeof dst);
    r.m->Flexmemcpy(dst, reinterpret_cast<u8*>(const_cast<u16*>(src)), 3, 16);
    EXPECT_EQ(std::memcmp(dst, src, 6), 0);
    EXPECT_TRUE(r.h.host().errors().empty());
    r.m->Flexmemcpy(dst, reinterpret_cast<u8*>(const_cast<u16*>(src)), 3, 32);
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 553u);
    EXPECT_EQ(r.h.host().errors()[0].text, "Flexmemcpy Error\n");
}
