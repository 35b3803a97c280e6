// StdNand's bad-block scan: factory marks, mark pages, special mark records and flags, the
// table style, the scan gate, Fill00 and the framework's refusal of too many bad blocks.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Rig.h"

using namespace sntest;

namespace {

const u32 kMarkByte = 512 + 5;  // spare byte 5 of this build's pages

// The non-zero entries of the power-up table.
std::map<u32, u8> BadEntries(Rig& rig) {
    std::map<u32, u8> m;
    for (u32 b = 0; b < rig.alg().m_DevBlocks; ++b)
        if (rig.alg().m_PrimaryBadBlockInfo_p[b]) m[b] = rig.alg().m_PrimaryBadBlockInfo_p[b];
    return m;
}

RigOptions Probe(u32 blocks = 64) {
    RigOptions o;
    o.scheme = PROBE_SCHEME_ID;
    o.blocks = blocks;
    return o;
}

}  // namespace

// This build's device, whole: marks on block 0, on the last block, in page 0 only and in
// page 1 only are found exactly, and reported to the scheme in block order.
TEST(StdNandScan, FactoryMarksFoundExactlyOnTheWholeDevice) {
    Rig rig(Probe(0));
    rig.Init();
    rig.MarkBad(0, 0);
    rig.MarkBad(3, 4095);
    rig.nand(1).set_byte(5, 0, kMarkByte, 0x00);
    rig.nand(2).set_byte(6, 1, kMarkByte, 0x00);
    // Not a mark: another spare byte, and the mark byte of a page that is not a mark page.
    rig.nand(2).set_byte(7, 0, kMarkByte + 1, 0x00);
    rig.nand(3).set_byte(8, 2, kMarkByte, 0x00);
    ASSERT_TRUE(rig.PowerUp());
    const std::map<u32, u8> want = {{0, 0x1}, {5, 0x2}, {6, 0x4}, {4095, 0x8}};
    EXPECT_EQ(BadEntries(rig), want);
    std::vector<std::string> reports;
    for (const std::string& c : g_probe.calls)
        if (c.compare(0, 14, "ReportBadBlock") == 0) reports.push_back(c);
    const std::vector<std::string> wantReports = {
        "ReportBadBlock(0x1,0)", "ReportBadBlock(0x2,5)", "ReportBadBlock(0x4,6)",
        "ReportBadBlock(0x8,4095)"};
    EXPECT_EQ(reports, wantReports);
    // Block 0 bad: the framework fails that socket (host socket 4).
    EXPECT_TRUE(rig.Logged("Block 0 is bad on Skt4"));
    EXPECT_TRUE(rig.host().socket_failed(0));
    EXPECT_EQ(rig.host().scan_gate_depth(), 0);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(rig.nand(s).protocol_faults().empty());
}

// The value of a mark is printed unless it is 0.
TEST(StdNandScan, MarkValueOnTheDebugPort) {
    Rig rig;
    rig.Init();
    rig.nand(1).set_byte(3, 0, kMarkByte, 0x12);
    rig.nand(2).set_byte(9, 1, kMarkByte, 0x00);
    ASSERT_TRUE(rig.PowerUp());
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[3], 0x2);
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[9], 0x4);
    EXPECT_TRUE(rig.Debug("StdNand::BadBlockMemUpdate(): read 0x12 on blk 3, page 0 on DUT2"));
    EXPECT_EQ(rig.prog().plat().text().find("on blk 9,"), std::string::npos);
}

// Mark pages chosen by AlgFlags bits 4-6.
TEST(StdNandScan, MarkPages) {
    Rig rig;
    StdNand& a = rig.alg();
    struct Case {
        u32 flags;
        std::vector<u32> pages;
    } cases[] = {
        {0x00, {0, 1}},      {0x40, {0}},         {0x20, {30}},     {0x10, {31}},
        {0x50, {0, 31}},     {0x60, {0, 30}},     {0x30, {30, 31}}, {0x70, {0, 30, 31}},
    };
    for (const Case& c : cases) {
        a.GetDevParms()->AlgFlags = c.flags;
        ASSERT_EQ(a.GetBBMarkPages(7), static_cast<int>(c.pages.size())) << c.flags;
        for (std::size_t j = 0; j < c.pages.size(); ++j)
            EXPECT_EQ(a.GetRealBBMarkPage(7, static_cast<int>(j)), c.pages[j]) << c.flags;
    }
    // A scan with pages 0 and 31: a mark in page 1 is not one.
    a.GetDevParms()->AlgFlags = 0x50;
    rig.Init();
    rig.nand(0).set_byte(10, 31, kMarkByte, 0x00);
    rig.nand(1).set_byte(11, 1, kMarkByte, 0x00);
    ASSERT_TRUE(rig.PowerUp());
    const std::map<u32, u8> want = {{10, 0x1}};
    EXPECT_EQ(BadEntries(rig), want);
}

// Every way out of the scan closes the host's scan gate once.
TEST(StdNandScan, ScanGateOnEveryExit) {
    {
        Rig rig;
        rig.Init();
        ASSERT_TRUE(rig.PowerUp());
        ASSERT_TRUE(rig.PowerDown());
        const std::vector<sim::HostCall> g = rig.host().calls_of(sim::HostOp::BBScanGate);
        ASSERT_EQ(g.size(), 4u);
        EXPECT_EQ(g[0].a, 0u);
        EXPECT_EQ(g[1].a, 1u);
        EXPECT_EQ(g[2].a, 0u);
        EXPECT_EQ(g[3].a, 1u);
    }
    {
        // A socket with a wrong ID that the host refuses: the scan stops at block 0.
        Rig rig;
        rig.Init();
        rig.nand(1).set_device_id(0x35);
        rig.host().set_miscompare_answer(false);
        rig.PowerUp();
        EXPECT_TRUE(rig.Logged(
            "StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 3, "));
        EXPECT_TRUE(rig.Raised(553, "Unknown error calling BadBlockMemUpdate"));
        EXPECT_EQ(rig.host().calls_of(sim::HostOp::BBScanGate).size(), 2u);
        EXPECT_EQ(rig.host().scan_gate_depth(), 0);
    }
    {
        // A device that stays busy after its reset, refused: the scan's reset fails.
        Rig rig;
        rig.Init();
        ASSERT_TRUE(rig.PowerUp());
        rig.host().clear_call_log();
        rig.nand(2).timing().reset = 100000;
        rig.host().set_miscompare_answer(false);
        EXPECT_EQ(rig.alg().BadBlockMemUpdate(rig.alg().m_SecondaryBadBlockInfo_p), 1);
        EXPECT_EQ(rig.host().calls_of(sim::HostOp::BBScanGate).size(), 2u);
        EXPECT_EQ(rig.host().scan_gate_depth(), 0);
        rig.host().set_miscompare_answer(true);
        rig.nand(2).timing().reset = 2;
    }
}

// With the host in throw mode an error raised inside the scan still closes the gate.
TEST(StdNandScan, ScanGateClosedWhenAnErrorEndsTheScan) {
    Rig rig(Probe());
    rig.Init();
    g_probe.special = true;
    g_probe.record = {1, 15};
    rig.host().set_param("Bad Block Flag Type", 1);
    rig.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    EXPECT_FALSE(rig.PowerUp());
    EXPECT_TRUE(rig.Raised(552, "Cannot find Special BB mark"));
    EXPECT_EQ(rig.host().scan_gate_depth(), 0);
}

// A scheme's special mark record: one read per code from spare byte 0; codes 3 and 4 test the
// low byte; odd codes AND, even codes OR; {15} and {0, 0, 15} mark nothing.
TEST(StdNandScan, SpecialMarkRecords) {
    struct Case {
        std::vector<u16> record;
        std::map<u32, u8> want;
    } cases[] = {
        {{3, 3, 0, 0, 0, 3, 15}, {{3, 0x2}}},
        {{4, 4, 0, 0, 0, 4, 15}, {{3, 0x2}, {4, 0x2}, {5, 0x2}}},
        {{15}, {}},
        {{0, 0, 15}, {}},
        // Whole unit, OR of bytes 2 and 3: block 6 only (byte 3).
        {{0, 0, 2, 2, 15}, {{6, 0x2}}},
    };
    for (const Case& c : cases) {
        Rig rig(Probe());
        rig.Init();
        g_probe.special = true;
        g_probe.record = c.record;
        // Socket index 1: block 3 bytes 0, 1 and 5 marked; block 4 bytes 0 and 1; block 5
        // byte 5 alone; block 6 byte 3 (page 0 only in each).
        for (u32 off : {0u, 1u, 5u}) rig.nand(1).set_byte(3, 0, 512 + off, 0x00);
        for (u32 off : {0u, 1u}) rig.nand(1).set_byte(4, 0, 512 + off, 0x00);
        rig.nand(1).set_byte(5, 0, 512 + 5, 0x00);
        rig.nand(1).set_byte(6, 0, 512 + 3, 0x00);
        ASSERT_TRUE(rig.PowerUp());
        EXPECT_EQ(BadEntries(rig), c.want) << c.record.size();
        EXPECT_EQ(rig.host().scan_gate_depth(), 0);
        EXPECT_TRUE(rig.host().errors().empty());
    }
}

// "Bad Block Flag Type": a block is marked on a socket whose tested unit equals "Special BB
// flag", only on sockets the host has active; without the flag setting, 552 once per scan.
TEST(StdNandScan, SpecialFlagValue) {
    RigOptions o = Probe();
    o.sockets[3] = false;
    Rig rig(o);
    rig.Init();
    g_probe.special = true;
    g_probe.record = {1, 15};
    rig.host().set_param("Bad Block Flag Type", 1);
    rig.host().set_param("Special BB flag", 0x5A);
    rig.nand(2).set_byte(4, 0, 512, 0x5A);
    rig.nand(1).set_byte(5, 1, 512, 0x00);  // marked the usual way, but not the flag
    ASSERT_TRUE(rig.PowerUp());
    const std::map<u32, u8> want = {{4, 0x4}};
    EXPECT_EQ(BadEntries(rig), want);

    rig.PowerDown();
    rig.host().remove_param("Special BB flag");
    rig.host().clear_errors();
    rig.host().reset_sockets();
    rig.PowerUp();
    std::size_t n = 0;
    for (const sim::RaisedError& e : rig.host().errors())
        if (e.code == 552 && e.text == "Cannot find Special BB mark" && e.line == 7024) ++n;
    EXPECT_EQ(n, 1u);
    // Without the flag the record tests for "not erased".
    const std::map<u32, u8> plain = {{4, 0x4}, {5, 0x2}};
    EXPECT_EQ(BadEntries(rig), plain);
}

// The table style: the scheme's table page is read word by word on every socket (each
// socket's own bytes), the scheme fills the table and no factory mark is scanned.
TEST(StdNandScan, TableStyle) {
    Rig rig(Probe());
    rig.host().set_param("bad block detection", 2);
    g_probe.style = 2;
    rig.Init();
    ASSERT_EQ(rig.alg().m_BBMarkStyle, 2u);
    EXPECT_TRUE(rig.Logged("BBM Use BBMARK_TABLE BB mark style\n"));
    g_probe.table_pages = 1;
    g_probe.table_block = 10;
    g_probe.table_page = 3;
    g_probe.table_words = 64;
    g_probe.fill_table = true;
    // Socket index s: bytes 0..527 of the table page hold (k + s) & 0xFF except the entries
    // that name bad blocks (0x00 at the block's index).
    for (int s = 0; s < 4; ++s)
        for (u32 k = 1; k < 528; ++k) rig.nand(s).set_byte(10, 3, k, static_cast<u8>(k + s));
    rig.nand(0).set_byte(10, 3, 7, 0x00);
    rig.nand(2).set_byte(10, 3, 20, 0x00);
    rig.nand(3).set_byte(10, 3, 20, 0x00);
    rig.MarkBad(1, 30);  // a factory mark the table does not name: not scanned
    ASSERT_TRUE(rig.PowerUp());
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(g_probe.table_read[s].size(), 528u);
        EXPECT_EQ(g_probe.table_read[s][100] & 0xFF, (100u + s) & 0xFF) << s;
        EXPECT_EQ(g_probe.table_read[s][527] & 0xFF, (527u + s) & 0xFF) << s;
    }
    const std::map<u32, u8> want = {{7, 0x1}, {20, 0xC}};
    EXPECT_EQ(BadEntries(rig), want);
    EXPECT_TRUE(rig.Debug("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE"));
    EXPECT_EQ(rig.host().scan_gate_depth(), 0);
}

// The table style when the scheme cannot fill the table: detection 1 fails every active
// socket; 2 and more fall back to the factory-mark scan.
TEST(StdNandScan, TableStyleFallback) {
    {
        Rig rig(Probe());
        rig.host().set_param("bad block detection", 1);
        g_probe.style = 2;
        rig.Init();
        rig.PowerUp();
        EXPECT_TRUE(rig.Logged("BB mark style As error met\n"));
        ASSERT_FALSE(rig.host().miscompares().empty());
        EXPECT_EQ(rig.host().miscompares()[0].op, AlgorithmTypes::BBINFO);
        EXPECT_EQ(rig.host().miscompares()[0].mask, 0xF);
        EXPECT_TRUE(rig.Raised(553, "Unknown error calling BadBlockMemUpdate"));
    }
    {
        Rig rig(Probe());
        rig.host().set_param("bad block detection", 2);
        g_probe.style = 2;
        rig.Init();
        rig.MarkBad(1, 30);
        ASSERT_TRUE(rig.PowerUp());
        EXPECT_TRUE(rig.Logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
        const std::map<u32, u8> want = {{30, 0x2}};
        EXPECT_EQ(BadEntries(rig), want);
    }
}

// "Fill00 to Initial BB": the mark pages of a factory bad block become all 0x00 on the
// socket where it is bad, whole pages, and nowhere else.
TEST(StdNandScan, Fill00ProgramsTheMarkPages) {
    Rig rig;
    rig.host().set_param("Fill00 to Initial BB", 1);
    rig.Init();
    rig.MarkBad(1, 9);
    ASSERT_TRUE(rig.PowerUp());
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[9], 0x2);
    for (u32 page : {0u, 1u}) {
        const std::vector<u8> p = rig.nand(1).page(9, page);
        ASSERT_EQ(p.size(), 528u);
        for (u32 i = 0; i < 528; ++i) ASSERT_EQ(p[i], 0x00) << page << " " << i;
        for (int s : {0, 2, 3})
            for (u8 b : rig.nand(s).page(9, page)) ASSERT_EQ(b, 0xFF);
    }
    for (u8 b : rig.nand(1).page(9, 2)) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(rig.nand(1).program_count(9, 0), 1u);
    EXPECT_EQ(rig.host().active_mask(), 0xF);
}

// More bad blocks than "BB: max allowed" on one socket: the framework fails it.
TEST(StdNandScan, TooManyBadBlocksFailTheSocket) {
    Rig rig;
    rig.host().set_param("BB: max allowed", 2);
    rig.Init();
    for (u32 b : {4u, 8u, 12u}) rig.MarkBad(1, b);
    rig.MarkBad(2, 13);
    ASSERT_TRUE(rig.PowerUp());
    EXPECT_TRUE(rig.Logged("To many bad blocks on Skt3, need:4 blocks"));
    ASSERT_EQ(rig.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = rig.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::READ);
    EXPECT_EQ(m.mask, 0x2);
    EXPECT_EQ(m.address, 0u);
    EXPECT_EQ(m.data, 1u);
    EXPECT_TRUE(rig.host().socket_failed(1));
    EXPECT_FALSE(rig.host().socket_failed(2));
}

// A 16-bit small-page device: the built-in record tests the mark word; "BB: mark position"
// rebuilds it for that word, counted from spare word 0.
TEST(StdNandScan, SixteenBitBuiltInRecord) {
    for (u32 position : {0xFFFFu, 2u}) {
        sim::ProgrammerConfig c;
        c.fpga_version = 0x0010;
        c.geometry = sim::NandGeometry::x16_small(64);
        c.window_blocks = 16;
        sim::Programmer p(c);
        LM_Phapi::ResetForTest();
        TestDevice d = ThisBuildDevice(64);
        d.parms.DataWidth = 16;
        d.parms.DeviceId = 0x46;
        d.params.MainWords = 256;
        d.params.SpareWords = 8;
        StdNand* a = d.Create();
        ASSERT_NE(a, nullptr);
        FlashAlg* h = a;
        p.host().set_param("Bad block handling type", 1);
        if (position != 0xFFFF) p.host().set_param("BB: mark position", position);
        h->ProgApiPtrSet(&p.host());
        p.host().call([&] { h->Initialize(); });
        // Spare word 0 of block 5 and spare word 2 of block 6 on socket index 1.
        p.nand(1)->set_byte(5, 0, 512, 0x00);
        p.nand(1)->set_byte(5, 0, 513, 0x00);
        p.nand(1)->set_byte(6, 0, 516, 0x00);
        p.nand(1)->set_byte(6, 0, 517, 0x00);
        EXPECT_TRUE(p.host().call([&] { h->PowerUp(); }));
        EXPECT_TRUE(p.host().errors().empty()) << p.host().errors()[0].text;
        const u8 want5 = position == 0xFFFF ? 0x2 : 0x0;
        const u8 want6 = position == 0xFFFF ? 0x0 : 0x2;
        EXPECT_EQ(a->m_PrimaryBadBlockInfo_p[5], want5) << position;
        EXPECT_EQ(a->m_PrimaryBadBlockInfo_p[6], want6) << position;
        for (u32 b = 0; b < 64; ++b) {
            if (b == 5 || b == 6) continue;
            EXPECT_EQ(a->m_PrimaryBadBlockInfo_p[b], 0) << b;
        }
        ZVAlgorithm::AlgorithmDestruct(h);
        EXPECT_EQ(p.host().live_blocks(), 0u);
        LM_Phapi::ResetForTest();
    }
}

// The page-check style: the scheme names a page per block and judges the sockets that
// differed from the expected units; its table stands when it reports it filled.
TEST(StdNandScan, PageCheckStyle) {
    Rig rig(Probe());
    rig.host().set_param("bad block detection", 2);
    g_probe.style = 1;
    rig.Init();
    ASSERT_EQ(rig.alg().m_BBMarkStyle, 1u);
    EXPECT_TRUE(rig.Logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
    g_probe.check_pages = 1;
    g_probe.check_page = 2;
    g_probe.fill_table = true;
    rig.nand(3).set_byte(12, 2, 100, 0x00);
    rig.nand(0).set_byte(13, 2, 527, 0x7F);
    rig.nand(1).set_byte(14, 3, 0, 0x00);  // another page: not checked
    rig.MarkBad(2, 15);                    // a factory mark: not scanned
    ASSERT_TRUE(rig.PowerUp());
    const std::map<u32, u8> want = {{12, 0x8}, {13, 0x1}};
    EXPECT_EQ(BadEntries(rig), want);
    EXPECT_EQ(rig.host().scan_gate_depth(), 0);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(rig.nand(s).protocol_faults().empty());
}
