// StdNand::Initialize: host settings and their presets, the FPGA kinds, the scheme chosen
// by the host setting, and what happens without a scheme.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Rig.h"
#include "SimMap.h"

using namespace sntest;

namespace {

const char* const kBanner = "*******StdNand was built at 18:45:52*******************";
// Each text keeps its closing newline, because the log entries are compared with it whole. As an
// example of the format, address 0x1F00A is block 31, page 10.
const char* const kAddrLine1 = "While an addressed error report, The address is formatted as:\n";
const char* const kAddrLine2 =
    "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n";

// The first two members are handed to the rig as its FPGA identity. The last is the answer
// expected from SpeedUpInstalled once Initialize has run.
struct Kind {
    std::uint16_t version;
    std::uint8_t revision;
    bool accelerated;
};

}  // namespace

// Every FPGA kind, no settings but the scheme: the presets, the two address-format lines
// and no error.
TEST(StdNandInit, PresetsOnEveryFpgaKind) {
    const Kind kinds[] = {{0x0010, 0, false}, {0xF019, 0, false}, {0xF110, 3, true},
                          {0xF111, 6, true}};
    // A new rig for each row, so the presets are read from a fresh algorithm object and nothing
    // carries over from the row before.
    for (const Kind& k : kinds) {
        RigOptions o;
        o.fpga_version = k.version;
        o.fpga_revision = k.revision;
        Rig rig(o);
        rig.Init();
        // The version is traced as a decimal number: a failure on 0xF019 shows 61465.
        SCOPED_TRACE(k.version);
        // The streamed text is evaluated only when the check fails, that is when the list has an
        // entry, so indexing element 0 is valid here.
        EXPECT_TRUE(rig.host().errors().empty()) << rig.Errors()[0];
        StdNand& a = rig.alg();
        // The ASSERT forms guard the pointers used further down. A failure leaves the whole test,
        // so the remaining FPGA kinds are not tried either.
        ASSERT_TRUE(a.m_bInitDone);
        ASSERT_NE(a.m_nandapi_p, nullptr);
        EXPECT_EQ(a.m_nandapi_p->SpeedUpInstalled(), k.accelerated);
        EXPECT_EQ(a.m_BlkBadMax, 80u);
        EXPECT_EQ(a.m_BadBlkmarkOffset, 5u);
        EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00u);
        EXPECT_TRUE(a.m_bCheckBBMarkInDataFile);
        EXPECT_EQ(a.m_ErrBitsAllowed, 0u);
        EXPECT_FALSE(a.m_bForceOTPBlankCheck);
        EXPECT_EQ(a.m_BBSchemeId, 1u);
        EXPECT_FALSE(a.m_bFill00InitialBB);
        EXPECT_FALSE(a.m_bVerifyAfterProg);
        EXPECT_EQ(a.m_VerifyStep, 1u);
        EXPECT_FALSE(a.m_bSkipFreePages);
        EXPECT_FALSE(a.m_bSkipLastFreeSpace);
        EXPECT_EQ(a.m_pPageFreeStatus, nullptr);
        EXPECT_EQ(a.m_BBDetection, 0u);
        EXPECT_EQ(a.m_BBMarkStyle, 0u);
        EXPECT_EQ(a.m_ReadyBit, 0x40u);
        EXPECT_EQ(a.m_uSdelayBusyPoll, 0u);
        // Sockets 0 to 3 read their data at FPGA registers 13 to 16, one register per socket in
        // socket order.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(a.m_DutDataReg_p[i].addr(), sim::fpga_reg_addr(13 + i));
        ASSERT_NE(a.m_BlankPage_p, nullptr);
        // The blank page must cover a full page of 528 bytes. ASSERT stops at the first wrong byte
        // instead of printing up to 528 failures.
        for (u32 i = 0; i < 528; ++i) ASSERT_EQ(a.m_BlankPage_p[i], 0xFF);
        ASSERT_NE(a.m_NandDieInfo_p, nullptr);
        // Without a die table from the device definition, Initialize supplies a single row that
        // spans blocks 0 to 63 and carries the device's own ID and chip enable.
        EXPECT_EQ(a.m_NandDieInfo_p[0].FirstBlock, 0u);
        EXPECT_EQ(a.m_NandDieInfo_p[0].LastBlock, 63u);
        EXPECT_EQ(a.m_NandDieInfo_p[0].DeviceId, 0x36u);
        EXPECT_EQ(a.m_NandDieInfo_p[0].PinCE, 8u);
        EXPECT_TRUE(rig.Debug(kBanner));
        EXPECT_TRUE(rig.Debug("StdNand::Initialize DieNumber = #1"));
        EXPECT_TRUE(rig.Debug("bad block detection is #0"));
        EXPECT_TRUE(rig.Debug("m_BlkBadMax = #80, m_BadBlkmarkOffset = #5, m_BBMarkCompMask = 0xFF00"));
        // The address format, one line per call, at the end.
        const std::vector<std::string>& log = rig.host().event_log();
        // Needed before the subtractions below: size() is unsigned, so with one entry size() - 2
        // would wrap to a huge index.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], kAddrLine1);
        EXPECT_EQ(log[log.size() - 1], kAddrLine2);
        EXPECT_TRUE(rig.Logged("Bad blocking scheme = Skip Bad Blocks"));
    }
}

// Settings, one at a time: accepted values, ignored values and refused values.
TEST(StdNandInit, SettingsTable) {
    // One setting and its expected outcome. The check runs for every row; line and text are
    // compared only when code is not 0.
    struct Case {
        const char* name;
        u32 value;
        std::function<void(StdNand&, Rig&)> check;
        u32 code;        // 0: no error
        u16 line;
        const char* text;
    };
    // Two rows for the same setting usually pair a value that is taken with one that is not. An
    // ignored value leaves the preset and raises nothing: 64 for "BB: max allowed" keeps 80, and
    // 16 for "BB: mark position" keeps 5. A refused value also ends at the preset but raises 553.
    const Case cases[] = {
        {"BB: max allowed", 50, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_BlkBadMax, 50u); }, 0, 0, ""},
        {"BB: max allowed", 64, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_BlkBadMax, 80u); }, 0, 0, ""},
        {"BB: mark position", 3, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_BadBlkmarkOffset, 3u); }, 0, 0, ""},
        {"BB: mark position", 16, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_BadBlkmarkOffset, 5u); }, 0, 0, ""},
        {"BB: mark mask", 0x00FF, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_BBMarkCompMask, 0xFF00u); }, 0, 0, ""},
        {"Check BB Marker In DataFile", 0,
         [](StdNand& a, Rig&) { EXPECT_FALSE(a.m_bCheckBBMarkInDataFile); }, 0, 0, ""},
        {"Error bits allowed in one page", 16,
         [](StdNand& a, Rig& r) {
             EXPECT_EQ(a.m_ErrBitsAllowed, 16u);
             EXPECT_TRUE(r.Logged("Error bits allowed in one page=16"));
         }, 0, 0, ""},
        {"Error bits allowed in one page", 17,
         [](StdNand& a, Rig& r) {
             // The limit is inclusive: 16 is taken, 17 falls back to 0. The value asked for is
             // logged in both cases, so the log alone does not show that it was accepted.
             EXPECT_EQ(a.m_ErrBitsAllowed, 0u);
             EXPECT_TRUE(r.Logged("Error bits allowed in one page=17"));
         },
         553, 1374, "Error bits allowed in one page exceeds maximum of 16"},
        {"Force OTP Blank Check", 5,
         [](StdNand& a, Rig& r) {
             // The flag is not tied to the value 1: 5 switches it on here, as 2 does for the fill
             // setting below.
             EXPECT_TRUE(a.m_bForceOTPBlankCheck);
             EXPECT_TRUE(r.Debug("Force OTP Blank Check Enabled "));
         }, 0, 0, ""},
        {"Fill00 to Initial BB", 2,
         [](StdNand& a, Rig& r) {
             EXPECT_TRUE(a.m_bFill00InitialBB);
             EXPECT_TRUE(r.Debug("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00"));
         }, 0, 0, ""},
        {"Verify After Programming", 1,
         [](StdNand& a, Rig& r) {
             EXPECT_TRUE(a.m_bVerifyAfterProg);
             EXPECT_TRUE(r.Logged("Verify After Programming=1"));
         }, 0, 0, ""},
        {"Verify After Programming", 2,
         [](StdNand& a, Rig&) { EXPECT_FALSE(a.m_bVerifyAfterProg); },
         553, 1439, "Unexpected setting for Verify After Programming"},
        {"Verify Level", 10, [](StdNand& a, Rig& r) {
             // The step is 100 divided by the level: 10 gives 10, 25 gives 4, 50 gives 2 and 100
             // gives 1. Level 30 is refused and the step stays at its preset of 1.
             EXPECT_EQ(a.m_VerifyStep, 10u);
             EXPECT_TRUE(r.Logged("Verify Level=10"));
         }, 0, 0, ""},
        {"Verify Level", 25, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_VerifyStep, 4u); }, 0, 0, ""},
        {"Verify Level", 50, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_VerifyStep, 2u); }, 0, 0, ""},
        {"Verify Level", 100, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_VerifyStep, 1u); }, 0, 0, ""},
        {"Verify Level", 30, [](StdNand& a, Rig&) { EXPECT_EQ(a.m_VerifyStep, 1u); },
         553, 1456, "Unexpected setting for Verify Level"},
        {"Skip Free Pages", 1,
         [](StdNand& a, Rig& r) {
             EXPECT_TRUE(a.m_bSkipFreePages);
             EXPECT_FALSE(a.m_bSkipLastFreeSpace);
             // An ASSERT inside a lambda returns from the lambda only. It protects the
             // dereferences below, while the error comparison for this row still runs.
             ASSERT_NE(a.m_pPageFreeStatus, nullptr);
             ASSERT_NE(a.m_pBlockLastFreeSpaceBgnPage, nullptr);
             // One bit for each page: 64 blocks of 32 pages make 2048 bits, or 256 bytes. The
             // second table holds one 16-bit entry per block, 128 bytes in all.
             EXPECT_EQ(r.host().block_size(a.m_pPageFreeStatus), 64u * 32u / 8u);
             EXPECT_EQ(r.host().block_size(a.m_pBlockLastFreeSpaceBgnPage), 64u * 2u);
             EXPECT_EQ(a.m_pPageFreeStatus[0], 0u);
             // The two tables start with opposite fills: page status at 0, the start page of the
             // free space at 0xFFFF. The last block's entry is sampled to show that the fill
             // reaches the end.
             EXPECT_EQ(a.m_pBlockLastFreeSpaceBgnPage[63], 0xFFFFu);
             EXPECT_TRUE(r.Debug("Within a block, Free Pages which is filled with all 0xFF will skip programming"));
         }, 0, 0, ""},
        {"Skip Last Free Space", 1,
         [](StdNand& a, Rig& r) {
             EXPECT_TRUE(a.m_bSkipLastFreeSpace);
             // This setting needs the page status table too, even when "Skip Free Pages" is not
             // set.
             EXPECT_NE(a.m_pPageFreeStatus, nullptr);
             EXPECT_TRUE(r.Debug("Within a block, The last Free spaces which all pages are filled with all 0xFF will skip programming"));
         }, 0, 0, ""},
        {"bad block detection", 3,
         [](StdNand& a, Rig& r) {
             EXPECT_EQ(a.m_BBDetection, 3u);
             // Detection 3 leaves the mark style at its preset; what changes is the stored
             // detection value and the warnings to the operator.
             EXPECT_EQ(a.m_BBMarkStyle, 0u);
             EXPECT_TRUE(r.Logged("WARNNING! Use BBM specified BB mark style, this should normally only be for RE-PROGRAMMING!\n"));
             EXPECT_TRUE(r.Logged("Please NOT put on programmed chips and blank chips together!\n"));
             EXPECT_TRUE(r.Logged("BBM Use BBMARK_DEFAULT BB mark style\n"));
             EXPECT_TRUE(r.Debug("bad block detection is #3"));
         }, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        Rig rig;
        // The parameter has to be in place before Init, since Initialize is what reads it.
        rig.host().set_param(c.name, c.value);
        rig.Init();
        c.check(rig.alg(), rig);
        if (c.code == 0) {
            EXPECT_TRUE(rig.host().errors().empty()) << rig.Errors()[0];
        } else {
            // Exactly one error is wanted, so a refused setting must not trigger further ones. A
            // failure here ends the test and skips the rows that follow.
            ASSERT_EQ(rig.host().errors().size(), 1u);
            const sim::RaisedError& e = rig.host().errors()[0];
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.file, "stdnand");
            EXPECT_EQ(e.text, c.text);
            // The rest of Initialize still ran.
            EXPECT_TRUE(rig.Logged(kAddrLine2));
        }
    }
}

// Device-definition option words read by Initialize.
TEST(StdNandInit, OptionWordsOfTheDevice) {
    {
        // Busy-poll delay code 3: 50 x (2^3 - 1) = 350 microseconds.
        Rig rig;
        // The delay code is taken from bit 8 upwards: 0x300 gives 3. The option words are written
        // before Init because Initialize derives its members from them.
        rig.alg().GetDevParms()->OpFlags = 0x300;
        rig.Init();
        EXPECT_EQ(rig.alg().m_uSdelayBusyPoll, 350u);
        EXPECT_TRUE(rig.Debug("m_uSdelayBusyPoll = #350(uS)"));
    }
    {
        // Ready bit from CmdFlags bits 20-22 when bit 23 is set.
        Rig rig;
        // 0x00B00000 sets bits 23, 21 and 20. Bits 20 to 22 then hold 3, and the mask becomes 1 <<
        // 3 = 0x08 in place of the preset 0x40.
        rig.alg().GetDevParms()->CmdFlags = 0x00B00000;
        rig.Init();
        EXPECT_EQ(rig.alg().m_ReadyBit, 0x08u);
        EXPECT_TRUE(rig.Debug("Ready Bit status is 0x8"));
    }
    {
        // More than one die and no die table.
        Rig rig;
        rig.alg().GetDevParms()->AlgFlags = 0x100;
        rig.Init();
        EXPECT_TRUE(rig.Raised(553, "Error: No die info while die numbers > 1"));
        EXPECT_EQ(rig.host().errors()[0].line, 1578u);
        // The one-row table serves the whole device.
        EXPECT_EQ(rig.alg().DieCount(), 1u);
        EXPECT_EQ(rig.alg().m_NandDieInfo_p[0].LastBlock, 63u);
    }
}

// Calls InitAPIParams directly on an initialized algorithm and varies only the two inputs under
// test, the address style and the command flags.
TEST(StdNandInit, SequencerRecord) {
    Rig rig;
    rig.Init();
    StdNand& a = rig.alg();
    struct Case {
        u32 style;
        u32 bytes;
    } cases[] = {{0, 3}, {1, 4}, {2, 4}, {3, 5}, {4, 4}, {5, 5}, {6, 5}, {7, 5}};
    for (const Case& c : cases) {
        a.m_AleStyle = c.style;
        NAND_API_PARMS p;
        // The record is filled with a non-zero pattern first, so a field that reads 0 afterwards
        // must have been written by InitAPIParams and was not just left alone.
        std::memset(&p, 0xA5, sizeof p);
        a.InitAPIParams(&p);
        EXPECT_EQ(p.NumAddrBytes, c.bytes) << c.style;
        EXPECT_EQ(p.PageSize, 528u);
        EXPECT_EQ(p.DataWidth, 8u);
        EXPECT_EQ(p.WaitStates, 0u);
        EXPECT_EQ(p.TwoByteReadCmd, 0u);
        EXPECT_EQ(p.uSdelayBusyPoll, 0u);
    }
    // Checked before the invalid style is tried, because that one adds an error to the same list.
    EXPECT_TRUE(rig.host().errors().empty());
    // The first value past the table. It gives an address count of 0 along with the error.
    a.m_AleStyle = 8;
    NAND_API_PARMS p;
    a.InitAPIParams(&p);
    EXPECT_EQ(p.NumAddrBytes, 0u);
    EXPECT_TRUE(rig.Raised(552, "m_AleStyle invalid"));
    EXPECT_EQ(rig.host().errors().back().line, 3559u);
    // Back to a valid style, so the calls below do not raise the style error again.
    a.m_AleStyle = 1;
    // Bit 0, bit 4 or both select the two-byte read. The field is a plain 1 in each case, not the
    // masked bits: 0x10 gives 1.
    for (u32 flags : {0x01u, 0x10u, 0x11u}) {
        a.GetDevParms()->CmdFlags = flags;
        a.InitAPIParams(&p);
        EXPECT_EQ(p.TwoByteReadCmd, 1u) << flags;
    }
    a.GetDevParms()->CmdFlags = 0;
}

// The scheme is the one the host setting names.
TEST(StdNandInit, SchemeChosenByTheHostSetting) {
    struct Case {
        long id;
        const char* name;
    } cases[] = {{0, "None"}, {1, "Skip Bad Blocks"}, {long(PROBE_SCHEME_ID), "Test probe"}};
    for (const Case& c : cases) {
        RigOptions o;
        o.scheme = c.id;
        Rig rig(o);
        rig.Init();
        EXPECT_TRUE(rig.host().errors().empty()) << rig.Errors()[0];
        EXPECT_TRUE(rig.alg().m_bInitDone);
        EXPECT_EQ(rig.alg().m_BBSchemeId, static_cast<u32>(c.id));
        EXPECT_TRUE(rig.Logged(std::string("Bad blocking scheme = ") + c.name)) << c.name;
        // Only scheme 0 adds this notice about erasing bad blocks.
        if (c.id == 0) {
            EXPECT_TRUE(rig.Debug(
                "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected."));
        }
    }
}

// A device definition's own name of the scheme setting serves every read of it.
TEST(StdNandInit, CustomSchemeSettingName) {
    Rig rig;
    // The rig has already set the standard name. With it removed, any read that still used that
    // name would find no setting.
    rig.host().remove_param(kScheme);
    rig.host().set_param("BBM of this part", PROBE_SCHEME_ID);
    // Must be assigned before Init, which looks the setting up by this name. The member is a
    // pointer, and a string literal stays valid for the whole run.
    rig.alg().m_BBSchemeParamName_p = "BBM of this part";
    rig.Init();
    EXPECT_TRUE(rig.host().errors().empty()) << rig.Errors()[0];
    EXPECT_TRUE(rig.Logged("Bad blocking scheme = Test probe"));
    EXPECT_EQ(rig.alg().m_BBSchemeId, PROBE_SCHEME_ID);
    // Catches a stray lookup that a correct final scheme would hide.
    EXPECT_FALSE(rig.host().param_asked(kScheme));
}

// No scheme: "Initialization failed", and every later operation refuses cleanly.
TEST(StdNandInit, WithoutSchemeEveryOperationRefuses) {
    for (bool throwing : {false, true}) {
        // -1 makes the rig leave the setting out, while 0x32 is present but names no supported
        // scheme. Together with the two error modes this makes four rigs.
        for (long id : {-1L, 0x32L}) {
            SCOPED_TRACE(std::to_string(id) + (throwing ? " throw" : " return"));
            RigOptions o;
            o.scheme = id;
            Rig rig(o);
            // Set before Init so that the errors of Initialize itself are already thrown.
            if (throwing) rig.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
            rig.Init();
            EXPECT_FALSE(rig.alg().m_bInitDone);
            EXPECT_EQ(rig.alg().m_bb_mgr_p, nullptr);
            // Only when errors return does Initialize continue past the scheme error and raise the
            // second one, so the pair is checked in that mode alone.
            if (!throwing) {
                ASSERT_EQ(rig.host().errors().size(), 2u);
                EXPECT_EQ(rig.host().errors()[0].code, 553u);
                EXPECT_EQ(rig.host().errors()[0].text,
                          id < 0 ? "Missing parameter: Bad block handling type"
                                 : "Unsupported Bad block handling type ID=0x32");
                const sim::RaisedError& e = rig.host().errors()[1];
                EXPECT_EQ(e.code, 553u);
                EXPECT_EQ(e.line, 1351u);
                EXPECT_EQ(e.file, "stdnand");
                EXPECT_EQ(e.text, "Initialization failed");
            }
            // Both lists are emptied so that the error and the supply calls looked for below can
            // only come from PowerUp.
            rig.host().clear_errors();
            rig.host().clear_call_log();
            // PowerUp stands on the left so that it runs in both modes; with the operands swapped,
            // the throwing mode would skip the call. When errors return it must complete, when
            // they throw either result is accepted.
            EXPECT_TRUE(rig.PowerUp() || throwing);
            EXPECT_TRUE(rig.Raised(553, "Initialization failed"));
            // The refusal comes before any supply is switched, so the sockets stay without power.
            EXPECT_TRUE(rig.host().calls_of(sim::HostOp::Supply1Set).empty());
            EXPECT_FALSE(rig.IDCheck());
            // Emptied again, so PowerDown has to raise the error itself.
            rig.host().clear_errors();
            rig.PowerDown();
            EXPECT_TRUE(rig.Raised(553, "Initialization failed"));
            EXPECT_EQ(rig.host().scan_gate_depth(), 0);
        }
    }
}

// A second Initialize re-reads the settings and keeps the driver, the scheme and the tables;
// the previous blank page goes back to the host.
TEST(StdNandInit, SecondInitializeKeepsObjectsAndLeaksNothing) {
    Rig rig;
    rig.Init();
    // The baseline is taken after the first Initialize. Equal counts after the second mean that
    // whatever it allocated was matched by a release.
    const std::size_t blocks = rig.host().live_blocks();
    const u32 pool = LM_Phapi::AlignedBufCount();
    BadBlockMgr* scheme = rig.alg().m_bb_mgr_p;
    u8* primary = rig.alg().m_PrimaryBadBlockInfo_p;
    // A changed setting proves the re-read: the verify step goes from 1 to 2 while the object
    // pointers stay the same.
    rig.host().set_param("Verify Level", 50);
    rig.Init();
    EXPECT_TRUE(rig.host().errors().empty());
    EXPECT_EQ(rig.host().live_blocks(), blocks);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), pool);
    EXPECT_EQ(rig.alg().m_bb_mgr_p, scheme);
    EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p, primary);
    EXPECT_EQ(rig.alg().m_VerifyStep, 2u);
}

// The host has no memory for the bad-block tables: 553 with the table's name, no scheme.
TEST(StdNandInit, NoMemoryForTheTables) {
    // The rows depend on the order of allocation: the first host request is for the primary table,
    // the second for the secondary. A new host allocation ahead of them in Initialize would shift
    // both numbers.
    struct Case {
        std::uint64_t fail_at;
        u16 line;
        const char* text;
    } cases[] = {{1, 1171, "No enough memory m_PrimaryBadBlockInfo_p"},
                 {2, 1180, "No enough memory m_SecondaryBadBlockInfo_p"}};
    for (const Case& c : cases) {
        Rig rig;
        rig.host().set_memalloc_fail_at(c.fail_at);
        rig.Init();
        // Further errors may follow the failed allocation, so the list only has to be non-empty
        // and its first entry is the one compared.
        ASSERT_FALSE(rig.host().errors().empty());
        EXPECT_EQ(rig.host().errors()[0].code, 553u);
        EXPECT_EQ(rig.host().errors()[0].line, c.line);
        EXPECT_EQ(rig.host().errors()[0].text, c.text);
        EXPECT_FALSE(rig.alg().m_bInitDone);
        rig.host().clear_errors();
        rig.PowerUp();
        EXPECT_TRUE(rig.Raised(553, "Initialization failed"));
    }
}

// Before the host has handed over its API nothing is dereferenced: the refusal goes to the
// debug port.
TEST(StdNandInit, OperationsBeforeTheHostIsKnown) {
    Rig rig;
    // No rig.Init here, so the calls go straight to the algorithm without the rig's set-up.
    FlashAlg* h = static_cast<FlashAlg*>(rig.host_part());
    h->Initialize();
    h->PowerUp();
    EXPECT_FALSE(h->IDCheck());
    h->PowerDown();
    // The same refusal as with a host, now as one debug line that carries the source name and line
    // number in its text.
    EXPECT_TRUE(rig.Debug("Error at stdnand line 1351: Initialization failed"));
    // None of the four operations may have reached the host, not even to report its error.
    EXPECT_TRUE(rig.host().call_log().empty());
}
