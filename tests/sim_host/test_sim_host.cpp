/*
 * Exercises the simulated host on its own, with small fakes in place of the FPGA and the power
 * supplies. A test first configures a SimHost, then makes the calls a module would make, and
 * finally reads back what the host returned, forwarded to a fake or recorded. Misuse such as a bad
 * socket number or a double free does not stop a test: the host adds a line to faults(), which is
 * why many tests end by checking that list. Every test starts from a fresh host, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "SimHost.h"

namespace {

using sim::HostCall;
using sim::HostOp;
using sim::SimHost;

// Records what the host drives into the FPGA's socket registers.
class FakeFpga : public sim::FpgaControl {
public:
    // The host reads this back through active_mask(), so a test can write it directly to play a
    // module that changed the register itself.
    std::uint8_t mask = 0;
    unsigned read_dut = 0;
    bool single = false;
    // Holds the whole sequence of levels, so a repeated or lost edge shows as well as a wrong
    // final level.
    std::vector<bool> ce;
    void set_active_mask(std::uint8_t m) override { mask = m; }
    std::uint8_t active_mask() const override { return mask; }
    void set_read_dut(unsigned dut) override { read_dut = dut; }
    void set_single_socket_mode(bool on) override { single = on; }
    void set_common_ce(bool high) override { ce.push_back(high); }
};

class FakePower : public sim::PowerControl {
public:
    std::vector<std::pair<unsigned, std::uint16_t>> calls;
    void supply(unsigned which, std::uint16_t level) override { calls.push_back({which, level}); }
};

// ---------------------------------------------------------------- settings

TEST(SimHostSettings, MissingNumericSettingLeavesTheValueAndPresentOneStoresIt) {
    SimHost h;
    // 77 is a marker: a failed lookup must leave the caller's default in place, so the caller can
    // preset it and ignore the result.
    u32 v = 77;
    EXPECT_FALSE(h.ParamValueGet("BB: max allowed", &v));
    EXPECT_EQ(v, 77u);
    // A stored zero still counts as present. The result tells whether the setting exists, and the
    // value alone cannot.
    h.set_param("BB: max allowed", 0);
    EXPECT_TRUE(h.ParamValueGet("BB: max allowed", &v));
    EXPECT_EQ(v, 0u);
    h.remove_param("BB: max allowed");
    v = 5;
    EXPECT_FALSE(h.ParamValueGet("BB: max allowed", &v));
    EXPECT_EQ(v, 5u);
    // Names are exact: no case folding, no trimming.
    h.set_param("Verify After Programming", 1);
    EXPECT_FALSE(h.ParamValueGet("verify after programming", &v));
    EXPECT_FALSE(h.ParamValueGet("Verify After Programming ", &v));
    EXPECT_EQ(v, 5u);
    // Each lookup is logged in order and with the spelling used, hits and misses alike: three for
    // the first name, then the two misspelt ones. Storing a setting is not a lookup, so the
    // correctly spelt name was never asked for.
    std::vector<std::string> asked = {"BB: max allowed", "BB: max allowed", "BB: max allowed",
                                      "verify after programming", "Verify After Programming "};
    EXPECT_EQ(h.params_asked(), asked);
    EXPECT_TRUE(h.param_asked("BB: max allowed"));
    EXPECT_FALSE(h.param_asked("Verify After Programming"));
    EXPECT_TRUE(h.faults().empty());
}

TEST(SimHostSettings, TextSettingIsCopiedBoundedAndMissingOneLeavesTheBuffer) {
    SimHost h;
    // The 64 bytes past the limit stay inside the vector, so a copy that runs too far overwrites
    // an X and fails the test instead of damaging other memory.
    std::vector<char> buf(PARAM_STRING_MAX + 64, 'X');
    char* p = buf.data();
    EXPECT_FALSE(h.ParamStringGet("EPIAInf1", &p));
    EXPECT_EQ(buf[0], 'X');

    h.set_param_string("EPIAInf1", "1,2,3");
    EXPECT_TRUE(h.ParamStringGet("EPIAInf1", &p));
    EXPECT_STREQ(buf.data(), "1,2,3");
    EXPECT_EQ(buf[6], 'X');  // nothing written after the terminator

    // A text longer than the limit: PARAM_STRING_MAX - 1 characters and the terminator.
    std::string longer(PARAM_STRING_MAX + 20, 'a');
    h.set_param_string("EPIAInf2", longer);
    std::fill(buf.begin(), buf.end(), 'X');
    EXPECT_TRUE(h.ParamStringGet("EPIAInf2", &p));
    EXPECT_EQ(std::strlen(buf.data()), std::size_t(PARAM_STRING_MAX - 1));
    EXPECT_EQ(buf[PARAM_STRING_MAX - 1], '\0');
    for (std::size_t i = PARAM_STRING_MAX; i < buf.size(); ++i) ASSERT_EQ(buf[i], 'X') << i;

    // Numeric and text settings are separate stores.
    u32 v = 9;
    EXPECT_FALSE(h.ParamValueGet("EPIAInf1", &v));
    EXPECT_EQ(v, 9u);
}

TEST(SimHostSettings, OptionsAndSystemInformation) {
    SimHost h;
    EXPECT_EQ(h.OptionGet(OPT_HW_BYTE_SWAP), 0);
    h.set_option(OPT_HW_BYTE_SWAP, 1);
    EXPECT_EQ(h.OptionGet(OPT_HW_BYTE_SWAP), 1);
    std::vector<std::uint8_t> img(4194304, 0x11);
    // 69206016 / 528 is 131072, and times 512 that makes a buffer of 67108864 bytes. The size
    // reported below is still the 4194304 bytes of the image, not the size of the buffer.
    h.set_image(img, 69206016u / 528u * 512u);
    EXPECT_STREQ(h.SysInfoGet(SYSINFO_IMAGE_SIZE), "4194304");
    h.set_job_name("NAND job 7");
    EXPECT_STREQ(h.SysInfoGet(SYSINFO_JOB_NAME), "NAND job 7");
    EXPECT_TRUE(h.faults().empty());
}

// ---------------------------------------------------------------- event log and errors

TEST(SimHostErrors, EventLogKeepsOneLinePerCallAsWritten) {
    SimHost h;
    h.EventLogWrite("FPGA version (0xF111; revision 6)\n");
    h.EventLogWrite("");
    h.EventLogWrite("two\nlines");
    std::vector<std::string> expect = {"FPGA version (0xF111; revision 6)\n", "", "two\nlines"};
    EXPECT_EQ(h.event_log(), expect);
}

TEST(SimHostErrors, ReturnModeRecordsAndReturns) {
    SimHost h;
    int after = 0;
    // The last argument of call is the result for an aborted operation. Here nothing aborts, so
    // the lambda's own 0 comes back and not the 2.
    int r = h.call(
        [&] {
            h.ErrorRaise(553, 2683, "stdnand/StdNand", "No enough memory allocated\n");
            h.ErrorRaise(33, 40, "include/FlashAlg", nullptr);
            after = 1;
            return 0;
        },
        2);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(h.aborted_ops(), 0u);
    ASSERT_EQ(h.errors().size(), 2u);
    EXPECT_EQ(h.errors()[0].code, 553u);
    EXPECT_EQ(h.errors()[0].line, 2683);
    EXPECT_EQ(h.errors()[0].file, "stdnand/StdNand");
    EXPECT_TRUE(h.errors()[0].has_text);
    EXPECT_EQ(h.errors()[0].text, "No enough memory allocated\n");
    EXPECT_EQ(h.errors()[1].code, 33u);
    // A null text is kept apart from a given one by this flag.
    EXPECT_FALSE(h.errors()[1].has_text);
}

TEST(SimHostErrors, ThrowModeEndsTheOperationAtTheCallBoundary) {
    SimHost h;
    h.set_error_mode(SimHost::ErrorMode::Throw);
    int after = 0;
    // ErrorRaise now leaves the lambda by an exception, so the line after it does not run. call
    // catches the exception, counts one aborted operation and returns its second argument, 6. The
    // error is recorded before the throw.
    int r = h.call(
        [&] {
            h.ErrorRaise(40, 12, "bbm/BadBlockMgr", "page outside the window");
            after = 1;
            return 0;
        },
        6);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(h.aborted_ops(), 1u);
    ASSERT_EQ(h.errors().size(), 1u);
    EXPECT_EQ(h.errors()[0].code, 40u);

    // Results of other types, and operations without a result.
    bool b = h.call([&] { h.ErrorRaise(41, 1, "f", nullptr); return true; }, false);
    EXPECT_FALSE(b);
    // Without a result to replace, call returns a bool: false when the operation was aborted and
    // true when it ran to its end.
    EXPECT_FALSE(h.call([&] { h.ErrorRaise(41, 1, "f", nullptr); }));
    EXPECT_TRUE(h.call([] {}));
    // The int, bool and void operations that raised an error make three. The empty one that
    // finished adds nothing.
    EXPECT_EQ(h.aborted_ops(), 3u);

    // A guard in the module that catches anything sees the abort too.
    bool caught = false;
    try {
        // This is raised outside call, so the exception reaches the handler here and no aborted
        // operation is involved.
        h.ErrorRaise(553, 1, "f", "x");
    } catch (...) {
        caught = true;
    }
    EXPECT_TRUE(caught);

    // Other exceptions are not the host's: they go through.
    EXPECT_THROW(h.call([]() -> int { throw std::logic_error("bus"); }, 1), std::logic_error);
}

// ---------------------------------------------------------------- socket failures

TEST(SimHostSockets, HostSocketNumbersMapToSocketIndices) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    // The fake starts with mask 0, so attaching alone must have sent the state of all four
    // sockets.
    EXPECT_EQ(f.mask, 0xF);
    // host socket n is socket index 4 - n: mask bit 4 - n
    struct Row { u32 host; std::uint8_t bit; } rows[] = {{1, 0x8}, {2, 0x4}, {3, 0x2}, {4, 0x1}};
    for (const Row& r : rows) {
        h.SocketStateSet(SOCKET_STATE_OUT, r.host);
        // For host socket 1 the bit is 0x8, which leaves 0x7.
        EXPECT_EQ(f.mask, 0xF & ~r.bit) << r.host;
        EXPECT_EQ(h.SocketStateGet(r.host), u32(SOCKET_STATE_OUT));
        // socket_state takes the socket index while SocketStateGet takes the host's number. Mixing
        // them up picks the mirrored socket: host number 1 is index 3.
        EXPECT_EQ(h.socket_state(4 - r.host), u32(SOCKET_STATE_OUT));
        h.SocketStateSet(SOCKET_STATE_ACTIVE, r.host);
        EXPECT_EQ(f.mask, 0xF) << r.host;
        EXPECT_EQ(h.SocketStateGet(r.host), u32(SOCKET_STATE_ACTIVE));
    }
    EXPECT_TRUE(h.faults().empty());
    // By the 4 - n rule, numbers 0 and 5 would become indices 4 and -1. Each must give a fault and
    // leave the mask alone.
    h.SocketStateSet(SOCKET_STATE_OUT, 0);
    h.SocketStateSet(SOCKET_STATE_OUT, 5);
    EXPECT_EQ(f.mask, 0xF);
    EXPECT_EQ(h.faults().size(), 2u);
}

TEST(SimHostSockets, HostChangesOnlyItsSocketsBitOfTheFpgaMask) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    f.mask = 0x5;  // the module took sockets 1 and 3 out through the register
    // The host must start from the FPGA's present mask: 0x5 without bit 0 is 0x4. A mask built
    // from the host's own view, where all sockets are active, would be 0xE and bring socket 1
    // back.
    h.SocketStateSet(SOCKET_STATE_OUT, 4);  // socket index 0
    EXPECT_EQ(f.mask, 0x4);
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 4);
    EXPECT_EQ(f.mask, 0x5);
}

TEST(SimHostSockets, EmptySocketStartsOutAndStaysOut) {
    FakeFpga f;
    SimHost h;
    // Presence is set before the attach, so the first mask the FPGA receives is already 0xF
    // without bits 1 and 3, which is 0x5.
    h.set_socket_present(1, false);
    h.set_socket_present(3, false);
    h.attach_fpga(&f);
    EXPECT_EQ(f.mask, 0x5);
    EXPECT_EQ(h.SocketStateGet(3), u32(SOCKET_STATE_OUT));  // index 1
    EXPECT_EQ(h.SocketStateGet(1), u32(SOCKET_STATE_OUT));  // index 3
    // Asking for an empty socket to become active is ignored, and neither the state nor the mask
    // changes.
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 3);
    EXPECT_EQ(h.SocketStateGet(3), u32(SOCKET_STATE_OUT));
    EXPECT_EQ(f.mask, 0x5);
}

TEST(SimHostSockets, AcceptedFailureTakesTheSocketsOutForTheRestOfTheJob) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    // Mask 0x5 names indices 0 and 2, so 0xA stays active. The address is 7 * 0x1000 + 3 = 0x7003
    // and must reach the report unchanged.
    EXPECT_TRUE(h.MisCompare(AlgorithmTypes::PROGRAM, 0x5, (7u << 12) | 3u, 0x00C1));
    EXPECT_EQ(f.mask, 0xA);
    EXPECT_EQ(h.failed_mask(), 0x5);
    EXPECT_EQ(h.SocketStateGet(4), u32(SOCKET_STATE_OUT));  // index 0
    EXPECT_EQ(h.SocketStateGet(2), u32(SOCKET_STATE_OUT));  // index 2
    EXPECT_EQ(h.SocketStateGet(3), u32(SOCKET_STATE_ACTIVE));
    // A failed socket is not put back by a later state change.
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 4);
    EXPECT_EQ(h.SocketStateGet(4), u32(SOCKET_STATE_OUT));
    EXPECT_EQ(f.mask, 0xA);
    EXPECT_TRUE(h.faults().empty());
    ASSERT_EQ(h.miscompares().size(), 1u);
    const sim::MisCompareReport& m = h.miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(m.mask, 0x5);
    EXPECT_EQ(m.address, 0x7003u);
    EXPECT_EQ(m.data, 0x00C1);
    EXPECT_TRUE(m.accepted);
    // A new job starts with every present socket active again.
    h.reset_sockets();
    // reset_sockets both clears the failed mask and sends the new mask to the FPGA, without a
    // second attach.
    EXPECT_EQ(f.mask, 0xF);
    EXPECT_EQ(h.failed_mask(), 0);
}

TEST(SimHostSockets, HighMaskBitsAreRecordedAsGivenAndNotApplied) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    // 0x32 has bits 1, 4 and 5 set. Only bit 1 names a socket, so 0xF becomes 0xD. The other two
    // bits cause one fault between them, and the report still holds the full 0x32.
    EXPECT_TRUE(h.MisCompare(AlgorithmTypes::READ, 0x32, 0, 1));
    EXPECT_EQ(h.miscompares()[0].mask, 0x32);
    EXPECT_EQ(f.mask, 0xD);
    EXPECT_EQ(h.failed_mask(), 0x2);
    EXPECT_EQ(h.faults().size(), 1u);
    // An empty mask is recorded too, and changes nothing.
    EXPECT_TRUE(h.MisCompare(AlgorithmTypes::READ, 0, 0, 1));
    EXPECT_EQ(h.miscompares().size(), 2u);
    EXPECT_EQ(f.mask, 0xD);
    // The empty mask counts as a fault of its own, on top of the one for the high bits.
    EXPECT_EQ(h.faults().size(), 2u);
}

TEST(SimHostSockets, RefusedFailureChangesNothing) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    // With this answer the host turns the failure down: the module gets false, no socket leaves
    // the mask, and the report is kept but marked as not accepted.
    h.set_miscompare_answer(false);
    EXPECT_FALSE(h.MisCompare(AlgorithmTypes::BBINFO, 0xF, 0, 0));
    EXPECT_EQ(f.mask, 0xF);
    EXPECT_EQ(h.failed_mask(), 0);
    ASSERT_EQ(h.miscompares().size(), 1u);
    EXPECT_FALSE(h.miscompares()[0].accepted);
}

TEST(SimHostSockets, ReadSocketSelection) {
    FakeFpga f;
    SimHost h;
    h.attach_fpga(&f);
    // Choosing a socket also switches the FPGA to single socket mode. end_read must follow, or the
    // mode stays on.
    h.select_read_socket(3);
    EXPECT_EQ(f.read_dut, 3u);
    EXPECT_TRUE(f.single);
    h.end_read();
    EXPECT_FALSE(f.single);
}

// ---------------------------------------------------------------- memory

TEST(SimHostMemory, BlocksArePoisonedAndTracked) {
    SimHost h;
    auto* a = static_cast<std::uint8_t*>(h.MemAlloc(100));
    auto* b = static_cast<std::uint8_t*>(h.MemAlloc(28));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The fill value is not zero, so code that counts on cleared memory shows itself.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a[i], 0xA5);
    EXPECT_EQ(h.block_size(a), 100u);
    EXPECT_EQ(h.live_blocks(), 2u);
    EXPECT_EQ(h.live_bytes(), 128u);
    h.MemFree(a);
    void* c = h.MemAlloc(10);
    // 128 live bytes minus the 100 freed plus the 10 new ones is 38. The peak keeps the earlier
    // 128.
    EXPECT_EQ(h.live_bytes(), 38u);
    EXPECT_EQ(h.peak_bytes(), 128u);
    EXPECT_NE(h.leak_report().find("28 bytes"), std::string::npos);
    h.MemFree(b);
    h.MemFree(c);
    h.MemFree(nullptr);
    EXPECT_EQ(h.live_blocks(), 0u);
    EXPECT_EQ(h.leak_report(), "");
    EXPECT_TRUE(h.faults().empty());
    // The free of a null pointer is legal and still counted: three blocks and one null make four
    // calls.
    EXPECT_EQ(h.count(HostOp::MemFree), 4u);
}

TEST(SimHostMemory, DoubleAndForeignFreesAreFaults) {
    SimHost h;
    void* a = h.MemAlloc(16);
    h.MemFree(a);
    h.MemFree(a);
    int local = 0;
    h.MemFree(&local);
    // Both bad frees are recorded and the test carries on. The two texts differ, so the host must
    // remember a block after it was freed to tell a second free from an address it did not hand
    // out.
    ASSERT_EQ(h.faults().size(), 2u);
    EXPECT_NE(h.faults()[0].find("already freed"), std::string::npos);
    EXPECT_NE(h.faults()[1].find("never gave"), std::string::npos);
}

TEST(SimHostMemory, FailureInjectionCountsCallsFromOne) {
    // Position 0 means no failure. With later set, every call from that position on fails:
    // position 2 lets the first call through and returns null for the second, third and fourth.
    struct Case { std::uint64_t at; bool later; std::vector<bool> null_at; } cases[] = {
        {0, false, {false, false, false, false}},
        {1, false, {true, false, false, false}},
        {3, false, {false, false, true, false}},
        {2, true, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SimHost h;
        h.set_memalloc_fail_at(c.at, c.later);
        for (std::size_t i = 0; i < c.null_at.size(); ++i) {
            void* p = h.MemAlloc(8);
            EXPECT_EQ(p == nullptr, bool(c.null_at[i])) << "at " << c.at << " call " << i + 1;
            h.MemFree(p);
        }
        EXPECT_EQ(h.live_blocks(), 0u);
        EXPECT_TRUE(h.faults().empty());
    }
}

// ---------------------------------------------------------------- block selection

TEST(SimHostSelection, DefaultAllAndConfiguredSelections) {
    SimHost h;
    // Everything is selected until something is configured, even block 100000, since the host
    // alone knows no device size to limit it.
    for (u32 b : {0u, 1u, 4095u, 100000u}) {
        EXPECT_TRUE(h.BlockSelectGet(BLOCK_SELECT_ERASE, b));
        EXPECT_TRUE(h.BlockSelectGet(BLOCK_SELECT_PROG, b));
    }
    // The arguments are first block and count, so this covers 10 to 14 and drops all other blocks
    // from the program selection. set_selected on the next line changes one block and keeps the
    // rest.
    h.select_range(BLOCK_SELECT_PROG, 10, 5);
    h.set_selected(BLOCK_SELECT_ERASE, 7, false);
    struct Row { u32 block; bool erase, prog; } rows[] = {
        {0, true, false}, {7, false, false}, {9, true, false}, {10, true, true},
        {14, true, true}, {15, true, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(h.BlockSelectGet(BLOCK_SELECT_ERASE, r.block), r.erase) << r.block;
        EXPECT_EQ(h.BlockSelectGet(BLOCK_SELECT_PROG, r.block), r.prog) << r.block;
    }
    h.select_none(BLOCK_SELECT_ERASE);
    EXPECT_FALSE(h.BlockSelectGet(BLOCK_SELECT_ERASE, 0));
    // Selections made by the test's own setup are not recorded. The list is for changes that come
    // through BlockSelectSet.
    EXPECT_TRUE(h.block_select_changes().empty());
}

TEST(SimHostSelection, ModuleChangesApplyAtOnceAndAreRecorded) {
    SimHost h;
    h.select_range(BLOCK_SELECT_PROG, 0, 100);
    // Block 4000 lies outside the configured range of 0 to 99 and is added to it. Block 50,
    // changed below, lies inside and is taken out.
    h.BlockSelectSet(BLOCK_SELECT_PROG, 4000, true);
    EXPECT_TRUE(h.BlockSelectGet(BLOCK_SELECT_PROG, 4000));  // before any commit
    h.BlockSelectSet(BLOCK_SELECT_PROG, 50, false);
    EXPECT_FALSE(h.BlockSelectGet(BLOCK_SELECT_PROG, 50));
    EXPECT_TRUE(h.BlockSelectGet(BLOCK_SELECT_ERASE, 50));
    // Both changes are already visible although nothing was committed, so a commit is only counted
    // here and does not apply them.
    EXPECT_EQ(h.commits(), 0u);
    h.BlockSelectCommit();
    EXPECT_EQ(h.commits(), 1u);
    ASSERT_EQ(h.block_select_changes().size(), 2u);
    EXPECT_EQ(h.block_select_changes()[0].block, 4000u);
    EXPECT_TRUE(h.block_select_changes()[0].selected);
    EXPECT_EQ(h.block_select_changes()[1].kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(h.block_select_changes()[1].block, 50u);
    EXPECT_FALSE(h.block_select_changes()[1].selected);
}

// ---------------------------------------------------------------- system events

TEST(SimHostEvents, PendingEventFromTheNthCallOn) {
    // Position 0 means no event. Otherwise the event stays pending from that call on: with 3 the
    // first two checks see nothing, and the third and fourth both see it.
    struct Case { std::uint64_t at; std::vector<int> expect; } cases[] = {
        {0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}, {3, {0, 0, 1, 1}}};
    for (const Case& c : cases) {
        SimHost h;
        h.set_sysevt_at(c.at);
        for (std::size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(h.SysEvtChk() != 0, c.expect[i] != 0) << c.at << " " << i;
    }
}

// ---------------------------------------------------------------- image

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // The values run 3, 10, 17 and so on. As 7 is odd, all 256 byte values appear before the
    // pattern repeats, so a copy from a wrong offset shows unless it is off by a multiple of 256.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

TEST(SimHostImage, ImageReadCopiesIntoTheDestinationBoundedByTheBuffer) {
    SimHost h;
    std::vector<std::uint8_t> img = pattern(1000);
    // The buffer is larger than the image: bytes 0 to 999 are image data, and 1000 to 4095 read as
    // 0xFF.
    h.set_image(img, 4096);
    EXPECT_EQ(h.image_length(), 1000u);
    ASSERT_EQ(h.image_buffer().size(), 4096u);
    std::vector<std::uint8_t> out(600, 0);
    u8* dest = out.data();
    // Inside the image.
    EXPECT_EQ(h.ImageRead(10, &dest, 100), 100u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, img.begin() + 10));
    EXPECT_EQ(out[100], 0);
    // The call takes the address of the pointer, but must fill the memory it points to and leave
    // the pointer as it was.
    EXPECT_EQ(dest, out.data());
    // Across the end of the image: 0xFF after it.
    EXPECT_EQ(h.ImageRead(900, &dest, 200), 200u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, img.begin() + 900));
    for (int i = 100; i < 200; ++i) ASSERT_EQ(out[i], 0xFF);
    // Across the end of the buffer: cut.
    std::fill(out.begin(), out.end(), 0);
    // 4096 - 4000 leaves 96 bytes. The returned count tells the caller about the cut, and the
    // bytes after it stay untouched.
    EXPECT_EQ(h.ImageRead(4000, &dest, 500), 96u);
    EXPECT_EQ(out[95], 0xFF);
    EXPECT_EQ(out[96], 0);
    // Beyond the buffer: nothing.
    EXPECT_EQ(h.ImageRead(4096, &dest, 10), 0u);
    // In 32 bits this offset plus length wraps round to 0x10, so a bound check on the sum alone
    // would take it for a valid read.
    EXPECT_EQ(h.ImageRead(0xFFFFFFF0u, &dest, 0x20), 0u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_TRUE(h.faults().empty());
    u8* none = nullptr;
    // A missing destination is a fault, unlike the reads past the end above, which just return
    // fewer bytes or none.
    EXPECT_EQ(h.ImageRead(0, &none, 10), 0u);
    EXPECT_EQ(h.faults().size(), 1u);
}

TEST(SimHostImage, WindowDescriptors) {
    SimHost h;
    const u32 bb = 16896;  // 32 pages of 528 bytes
    h.set_window(4, bb);
    // The image ends 5 bytes into block 3, but the buffer holds 10 blocks. Windows are cut at the
    // end of the buffer, so blocks 4 to 9 still have data pointers.
    h.set_image(pattern(3 * bb + 5), 10 * bb);
    u8* base = h.image_buffer().data();
    // Start 8 with 4 blocks would need blocks 8 to 11, and the buffer ends after block 9, so 2
    // remain. A request for no blocks gives null data.
    struct Row { u32 start, blocks; u32 exp_blocks; } rows[] = {
        {0, 4, 4}, {4, 4, 4}, {8, 4, 2}, {9, 1, 1}, {3, 0, 0}};
    for (const Row& r : rows) {
        ImagePageInfo w = h.window_info(r.start, r.blocks);
        EXPECT_EQ(w.start_block, r.start);
        EXPECT_EQ(w.num_blocks, r.exp_blocks);
        // The offset follows from the start block even when the window is empty.
        EXPECT_EQ(w.data_offset, r.start * bb);
        if (r.exp_blocks) {
            EXPECT_EQ(w.data_p, base + r.start * bb);
            EXPECT_EQ(w.data_last_p, base + (r.start + r.exp_blocks) * bb - 1);
        } else {
            EXPECT_EQ(w.data_p, nullptr);
        }
    }
    // Block 10 is the first one past the buffer. The result is empty, and asking for it here is no
    // fault.
    ImagePageInfo out = h.window_info(10, 4);
    EXPECT_EQ(out.data_p, nullptr);
    EXPECT_EQ(out.data_last_p, nullptr);
    EXPECT_EQ(out.num_blocks, 0u);

    // Ten blocks in steps of four start at 0, 4 and 8, and the last window holds only two blocks.
    std::vector<ImagePageInfo> ws = h.windows(4);
    ASSERT_EQ(ws.size(), 3u);
    EXPECT_EQ(ws[2].start_block, 8u);
    EXPECT_EQ(ws[2].data_last_p, base + 10 * bb - 1);

    // The module's own window requests.
    ImagePageInfo w{};
    h.ImageWindowGet(&w);
    EXPECT_EQ(w.data_p, base);
    EXPECT_EQ(w.data_offset, 0u);
    EXPECT_EQ(w.num_blocks, 4u);
    // A window may start at any block, not only at a multiple of its size. From block 7 three
    // blocks are left.
    h.ImageWindowSet(7);
    h.ImageWindowGet(&w);
    EXPECT_EQ(w.start_block, 7u);
    EXPECT_EQ(w.data_p, base + 7 * bb);
    EXPECT_EQ(w.num_blocks, 3u);
    EXPECT_TRUE(h.faults().empty());
    // Block 12 is past the end. When the module itself asks for such a window, a fault is recorded
    // as well.
    h.ImageWindowSet(12);
    h.ImageWindowGet(&w);
    EXPECT_EQ(w.data_p, nullptr);
    EXPECT_EQ(h.faults().size(), 1u);
}

TEST(SimHostImage, ScratchBufferIsStableAndOfTheStatedSize) {
    SimHost h;
    u8* a = nullptr;
    u8* b = nullptr;
    h.ScratchBufGet(&a);
    h.ScratchBufGet(&b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    a[0] = 1;
    a[SCRATCH_BUF_SIZE - 1] = 2;  // the whole stated size is usable (ASan checks the bound)
    EXPECT_EQ(h.scratch(), a);
}

// ---------------------------------------------------------------- addresses

TEST(SimHostAddresses, RegistersAndPorts) {
    SimHost h;
    const u32 W = 0xFA400000u;
    // Registers lie four bytes apart, so register 12 is at W + 0x30. The indices left out of this
    // list are the ones the next loop expects to be refused.
    for (unsigned i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 12u, 13u, 14u, 15u, 16u, 21u, 26u})
        EXPECT_EQ(h.RegisterAddrGet(static_cast<HW_REG_E>(i)), W + 4 * i) << i;
    EXPECT_TRUE(h.faults().empty());
    for (unsigned i : {10u, 11u, 17u, 20u, 22u, 25u, 27u, 1000u})
        EXPECT_EQ(h.RegisterAddrGet(static_cast<HW_REG_E>(i)), 0u) << i;
    // One fault for each of the eight refused indices. The address 0 they return must not be used.
    EXPECT_EQ(h.faults().size(), 8u);
    EXPECT_EQ(h.GangSktBaseAddrGet(), W + 0xB0);
    EXPECT_EQ(h.CompareBaseAddrGet(), W + 0xB4);
    EXPECT_EQ(h.AuxBaseAddrGet(), W + 0xB8);
    EXPECT_EQ(h.SingleSktBaseAddrGet(), W + 0xBC);
    EXPECT_EQ(h.AlgBaseAddrGet(), W + 0xC0);
}

// ---------------------------------------------------------------- call log

TEST(SimHostCalls, OrderedLogForwardingAndCounters) {
    FakeFpga f;
    FakePower pw;
    SimHost h;
    h.attach_fpga(&f);
    h.attach_power(&pw);
    // Clears the counters after the fakes are attached, so the totals below cover only the calls
    // that follow.
    h.reset_counts();
    h.Supply1Set(330, true);
    h.Supply2Set(180, false);
    h.PinDriverInit(16);
    h.PinModeSet(PIN_A6, PIN_MODE_BUS, true);
    h.AccessTimingSet(3);
    h.PinDriversEnable(true);
    h.PinSet(PIN_CE, PIN_LOW, 0, 0);
    h.PinSet(PIN_A0, PIN_HIGH, 0, 0);
    h.PinSet(PIN_CE, PIN_HIGH, 0, 0);
    h.BBScanGate(false);
    h.DelayUs(250);
    h.DelayMs(6);
    h.BBScanGate(true);
    h.SocketStateSet(SOCKET_STATE_OUT, 2);
    h.Supply3Set(0, true);
    // An entry is the operation and its arguments in call order, with unused places at 0 and a
    // bool as 1 or 0. SocketStateSet shows state 4 and then host socket 2.
    std::vector<HostCall> expect = {
        {HostOp::Supply1Set, 330, 1, 0, 0},    {HostOp::Supply2Set, 180, 0, 0, 0},
        {HostOp::PinDriverInit, 16, 0, 0, 0},  {HostOp::PinModeSet, 166, 4, 1, 0},
        {HostOp::AccessTimingSet, 3, 0, 0, 0}, {HostOp::PinDriversEnable, 1, 0, 0, 0},
        {HostOp::PinSet, 8, 0, 0, 0},          {HostOp::PinSet, 160, 1, 0, 0},
        {HostOp::PinSet, 8, 1, 0, 0},          {HostOp::BBScanGate, 0, 0, 0, 0},
        {HostOp::DelayUs, 250, 0, 0, 0},       {HostOp::DelayMs, 6, 0, 0, 0},
        {HostOp::BBScanGate, 1, 0, 0, 0},      {HostOp::SocketStateSet, 4, 2, 0, 0},
        {HostOp::Supply3Set, 0, 1, 0, 0}};
    ASSERT_EQ(h.call_log().size(), expect.size());
    for (std::size_t i = 0; i < expect.size(); ++i)
        EXPECT_EQ(h.call_log()[i], expect[i]) << i << ": " << h.call_log()[i].describe();
    EXPECT_EQ(h.calls_of(HostOp::PinSet).size(), 3u);
    // Only the two PIN_CE calls reach the FPGA. The PIN_A0 call between them is logged but not
    // forwarded.
    std::vector<bool> ce = {false, true};
    EXPECT_EQ(f.ce, ce);
    std::vector<std::pair<unsigned, std::uint16_t>> sup = {{1, 330}, {2, 180}, {3, 0}};
    EXPECT_EQ(pw.calls, sup);
    // 250 us and 6 ms add up to 250 + 6000. The time is only summed.
    EXPECT_EQ(h.delay_us_total(), 6250u);
    // Closing and reopening the gate cancel out, so an unbalanced module would leave another
    // depth.
    EXPECT_EQ(h.scan_gate_depth(), 0);
    EXPECT_EQ(h.count(HostOp::PinSet), 3u);
    EXPECT_EQ(h.total_calls(), 15u);
    h.SysEvtChk();
    h.CurrentOpGet();
    // The 15 calls above plus SysEvtChk and CurrentOpGet, so calls that only ask are counted too.
    EXPECT_EQ(h.total_calls(), 17u);
    EXPECT_STREQ(sim::host_op_name(HostOp::BlockSelectCommit), "BlockSelectCommit");
}

TEST(SimHostCalls, CurrentOperationCodeAndPins) {
    SimHost h;
    u32* op = h.CurrentOpGet();
    h.set_current_op(10);
    // The pointer was taken before the code was set, so it must lead to the host's own variable
    // and follow later changes. A module may keep it.
    EXPECT_EQ(*op, 10u);
    h.set_current_op(13);
    EXPECT_EQ(*h.CurrentOpGet(), 13u);
    // Pins are available unless taken away, and 169 below shows that removing one leaves another
    // alone.
    EXPECT_TRUE(h.PinAvailable(179));
    h.set_pin_available(179, false);
    EXPECT_FALSE(h.PinAvailable(179));
    EXPECT_TRUE(h.PinAvailable(169));
    h.set_pin_available(179, true);
    EXPECT_TRUE(h.PinAvailable(179));
}

}  // namespace
