// What a run leaves for the operator: the event-log text, the report's shape and the summary,
// from outcomes written out by hand.
#include <gtest/gtest.h>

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
    o.sockets[1].failures = {f};
    sim::RaisedError e{553, 392, "stdnand", true, "Initialization failed"};
    o.errors = {e};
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
    EXPECT_FALSE(sockets[2].find("present")->as_bool());
    EXPECT_EQ(sockets[2].find("result")->as_string(), "empty");

    const Json& err = r.find("errors")->items()[0];
    EXPECT_EQ(err.find("code")->as_number(), 553);
    EXPECT_EQ(err.find("line")->as_number(), 392);
    EXPECT_EQ(err.find("file")->as_string(), "stdnand");
    EXPECT_EQ(err.find("text")->as_string(), "Initialization failed");
    EXPECT_EQ(r.find("exit_status")->as_number(), 1);
}

TEST(Summary, NamesEachSocketItsBadBlocksAndFailuresAndTheErrors) {
    const std::string s = progsim::summary_text(SampleOutcome());
    EXPECT_NE(s.find("DUT 1: pass   bad blocks: 12, 300   failures: none\n"), std::string::npos) << s;
    EXPECT_NE(s.find("DUT 2: FAIL   bad blocks: none   failures: 1\n"
                     "    program (op 3) at block 7 page 3 (address 0x00007003, data 0x0000)\n"),
              std::string::npos)
        << s;
    EXPECT_NE(s.find("DUT 3: empty\n"), std::string::npos) << s;
    EXPECT_NE(s.find("    553 at stdnand line 392: Initialization failed\n"), std::string::npos) << s;
    EXPECT_NE(s.find("job FAILED\n"), std::string::npos) << s;
}

}  // namespace
