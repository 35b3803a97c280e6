// What a run leaves for the operator: the event-log text, the report's shape and the summary,
// from outcomes written out by hand.
#include <gtest/gtest.h>

#include <set>

#include "Json.h"
#include "Output.h"

namespace {

using progsim::Json;

TEST(EventLog, OneLinePerWriteWithoutDoublingTheTextsOwnLineFeed) {
    struct Case {
        std::vector<std::string> writes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"Bad blocking scheme = Skip Bad Blocks"}, "Bad blocking scheme = Skip Bad Blocks\n"},
        {{"a\n", "b"}, "a\nb\n"},
        {{"two\nlines"}, "two\nlines\n"},
        {{"ends in a blank line\n\n"}, "ends in a blank line\n\n"},
        {{""}, "\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(progsim::event_log_text(c.writes), c.text);
}

progsim::JobOutcome SampleOutcome() {
    progsim::JobOutcome o;
    o.handshake = o.acknowledged = true;
    progsim::StepRecord init;
    init.step = "Initialize";
    progsim::StepRecord prog;
    prog.step = "Program";
    prog.result = 0;
    prog.seconds = 1.5;
    prog.windows = 16;
    prog.opcode = 3;
    o.steps = {init, prog};
    for (unsigned d = 0; d < 4; ++d) o.sockets[d].dut = d + 1;
    o.sockets[0].present = o.sockets[0].passed = o.sockets[0].scanned = true;
    o.sockets[0].factory_bad_blocks = {12, 300};
    o.sockets[1].present = o.sockets[1].scanned = true;
    progsim::FailureRecord f;
    f.op = 3;
    f.address = 28675;
    f.data = 0;
    f.log = {"Skt3 bad blocks= < 1> 5,", "To many bad blocks on Skt3, need:4 blocks"};
    o.sockets[1].failures = {f};
    sim::RaisedError e{553, 392, "stdnand", true, "Initialization failed"};
    o.errors = {e};
    o.unread_settings = {"settings.Bad blok handling tipe", "options.77"};
    return o;
}

TEST(Report, HasTheStepsSocketsAndErrorsAsTheHostSawThem) {
    const Json r = Json::parse(progsim::report_json(SampleOutcome()).dump(2));
    const Json& step = r.find("steps")->items()[1];
    EXPECT_EQ(step.find("step")->as_string(), "Program");
    EXPECT_EQ(step.find("result")->as_number(), 0);
    EXPECT_EQ(step.find("seconds")->as_number(), 1.5);

    const std::vector<Json>& sockets = r.find("sockets")->items();
    ASSERT_EQ(sockets.size(), 4u);
    EXPECT_EQ(sockets[0].find("result")->as_string(), "pass");
    EXPECT_EQ(sockets[0].find("factory_bad_blocks")->items()[1].as_number(), 300);
    EXPECT_EQ(sockets[1].find("result")->as_string(), "fail");
    const Json& fail = sockets[1].find("failures")->items()[0];
    // Address 28675 = 0x7003: block 7 (bits 31-12), page 3 (bits 11-0).
    EXPECT_EQ(fail.find("op")->as_number(), 3);
    EXPECT_EQ(fail.find("address")->as_number(), 28675);
    EXPECT_EQ(fail.find("block")->as_number(), 7);
    EXPECT_EQ(fail.find("page")->as_number(), 3);
    EXPECT_EQ(fail.find("data")->as_number(), 0);
    const std::vector<Json>& log = fail.find("log")->items();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].as_string(), "To many bad blocks on Skt3, need:4 blocks");
    EXPECT_FALSE(sockets[2].find("present")->as_bool());
    EXPECT_EQ(sockets[2].find("result")->as_string(), "empty");

    const Json& err = r.find("errors")->items()[0];
    EXPECT_EQ(err.find("code")->as_number(), 553);
    EXPECT_EQ(err.find("line")->as_number(), 392);
    EXPECT_EQ(err.find("file")->as_string(), "stdnand");
    EXPECT_EQ(err.find("text")->as_string(), "Initialization failed");
    ASSERT_EQ(r.find("unread_settings")->items().size(), 2u);
    EXPECT_EQ(r.find("unread_settings")->items()[0].as_string(), "settings.Bad blok handling tipe");
    EXPECT_TRUE(r.find("outputs_incomplete")->items().empty());
    EXPECT_EQ(r.find("exit_status")->as_number(), 1);
}

TEST(Summary, NamesEachSocketItsBadBlocksAndFailuresAndTheErrors) {
    const std::string s = progsim::summary_text(SampleOutcome());
    EXPECT_NE(s.find("DUT 1: pass   bad blocks: 12, 300   failures: none\n"), std::string::npos) << s;
    EXPECT_NE(s.find("DUT 2: FAIL   bad blocks: none   failures: 1\n"
                     "    program (op 3) at block 7 page 3 (address 0x00007003, data 0x0000)\n"
                     "        log: Skt3 bad blocks= < 1> 5,\n"
                     "        log: To many bad blocks on Skt3, need:4 blocks\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("DUT 3: empty\n"), std::string::npos) << s;
    EXPECT_NE(s.find("    553 at stdnand line 392: Initialization failed\n"), std::string::npos) << s;
    EXPECT_NE(s.find("job FAILED\n"), std::string::npos) << s;
}

// A job whose outputs could not all be written fails, and the summary and the report say
// which.
TEST(Summary, OutputsNotWrittenFailTheJob) {
    progsim::JobOutcome o = SampleOutcome();
    o.errors.clear();
    o.sockets[1].present = false;
    o.sockets[1].failures.clear();
    ASSERT_EQ(o.exit_status(), 0);
    o.outputs_incomplete = {"cannot write out/dut1.bin: No space left on device"};
    EXPECT_EQ(o.exit_status(), 1);
    const std::string s = progsim::summary_text(o);
    EXPECT_NE(s.find("outputs incomplete: cannot write out/dut1.bin: No space left on device\n"
                     "job FAILED\n"),
              std::string::npos)
        << s;
    const Json r = Json::parse(progsim::report_json(o).dump(2));
    EXPECT_EQ(r.find("outputs_incomplete")->items().at(0).as_string(),
              "cannot write out/dut1.bin: No space left on device");
    EXPECT_EQ(r.find("exit_status")->as_number(), 1);
}

// The module's event-log lines number a socket the host's way (socket index d is "Skt" and
// "socket" 4 - d) or as a DUT (d + 1); a line goes with the sockets it names.
TEST(FailureLog, LinesGoWithTheSocketsTheyName) {
    struct Case {
        const char* line;
        std::set<unsigned> duts;  // DUT numbers named
    } cases[] = {
        {"To many bad blocks on Skt4, need:4 blocks", {1}},
        {"Block 0 is bad on Skt2", {3}},
        {"Skt1 bad blocks= <disabled> ", {4}},
        {"Skt3 bad blocks= < 2> 4, 1,", {2}},
        {"Block 7 found bad at power-up is mapped for image data on DUT2\n", {2}},
        {"Not enough blocks in partition 3 on DUT4 \n", {4}},
        {"Too many bad blocks found in the first 12 Blocks on the Socket 3\n", {2}},
        {"BOOT_BLOCK or DMSS is bad in socket 1 \n", {4}},
        {"StdNand::IDCheckLoop(): failed on socket(s): 4, 2, ", {1, 3}},
        {"StdNand::BadBlockMemUpdate(): ID read failed at blk=3 on socket(s): 1, ", {4}},
        {"StdNand::EraseBlock(): Erase fail on logblock = #5, die blocks num: DUT1=#5, ", {1}},
        {"Skt12 DUT0 socket 7", {}},
        {"Bad blocking scheme = Skip Bad Blocks", {}},
        {"No active sockets left!\n", {}},
    };
    for (const Case& c : cases) {
        std::set<unsigned> named;
        for (unsigned d = 0; d < 4; ++d)
            if (progsim::log_line_names_socket(c.line, d)) named.insert(d + 1);
        EXPECT_EQ(named, c.duts) << c.line;
    }
}

}  // namespace
