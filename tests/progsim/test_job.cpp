#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "Job.h"
#include "harness/TempPath.h"

using progsim::DeviceGeometry;
using progsim::JobError;
using progsim::parse_job;

namespace {

std::string error_of(const std::string& text) {
    try {
        parse_job(text, "", DeviceGeometry());
    } catch (const JobError& e) {
        return e.what();
    }
    return "";
}

TEST(JobFile, ReadsEveryKeyWithNumbersAsTextOrHex) {
    const char* text = R"({
      "fpga": {"version": "0xF110", "revision": 4},
      "settings": {"Bad block handling type": "0x1", "BB: max allowed": 80},
      "text_settings": {"EPIAInf1": "abc"},
      "options": {"8": 1},
      "image": {"random": 1024, "seed": "7"},
      "sockets": [
        {"dut": 1, "bad_blocks": [12, "0x12C"]},
        {"dut": 2, "faults": [{"kind": "program_fail", "block": 7, "page": 3},
                              {"kind": "bit_flips", "block": 1, "page": 0, "bits": [[0, 7], [527, 0]]},
                              {"kind": "grown_bad", "block": 9, "before": "PowerDown"}]},
        {"dut": 3, "bytes": [{"block": 10, "page": 0, "offset": 518, "value": "0x00"}]}
      ],
      "steps": ["PowerUp", "Program"],
      "window_blocks": 16,
      "error_mode": "return",
      "read_dut": 3,
      "host": {"miscompare_answer": false, "memalloc_fail_at": 2, "sysevt_at": 100}
    })";
    progsim::JobSpec j = parse_job(text, "", DeviceGeometry());
    EXPECT_EQ(j.fpga_version, 0xF110u);
    EXPECT_EQ(j.fpga_revision, 4u);
    ASSERT_EQ(j.settings.size(), 2u);
    EXPECT_EQ(j.settings[0].first, "Bad block handling type");
    EXPECT_EQ(j.settings[0].second, 1u);
    EXPECT_EQ(j.options.at(8), 1);
    EXPECT_EQ(j.image.bytes, 1024u);
    EXPECT_EQ(j.image.seed, 7u);
    ASSERT_EQ(j.sockets.size(), 3u);
    EXPECT_EQ(j.sockets[0].bad_blocks, (std::vector<std::uint32_t>{12, 300}));
    ASSERT_EQ(j.sockets[1].faults.size(), 3u);
    EXPECT_EQ(j.sockets[1].faults[1].bits[1], (std::pair<std::uint32_t, std::uint32_t>(527, 0)));
    EXPECT_EQ(j.sockets[2].bytes[0].offset, 518u);
    EXPECT_EQ(j.steps.size(), 2u);
    EXPECT_EQ(j.window_blocks, 16u);
    EXPECT_FALSE(j.error_throw);
    EXPECT_EQ(j.read_dut, 3u);
    EXPECT_FALSE(j.host.miscompare_answer);
    EXPECT_EQ(j.host.sysevt_at, 100u);
}

TEST(JobFile, BadFilesNameTheKeyAtFault) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {R"({"sokets": []})", "\"sokets\": unknown key"},
        {R"({"fpga": {"version": true}})", "\"fpga.version\": expected a number"},
        {R"({"sockets": [{"dut": 5}]})", "\"sockets[0].dut\": DUT 5 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 0}]})", "\"sockets[0].dut\": DUT 0 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 1, "bad_blocks": [4096]}]})",
         "\"sockets[0].bad_blocks[0]\": block 4096 is outside the device"},
        {R"({"image": {"file": "/nonexistent/image.bin"}})", "\"image.file\": cannot open"},
        {R"({"steps": ["Programm"]})", "\"steps[0]\": unknown step \"Programm\""},
        {R"({"settings": {"BB: max allowed": "12x"}})", "\"settings.BB: max allowed\": expected a decimal"},
        {R"({"sockets": [{"dut": 1, "faults": [{"kind": "melt"}]}]})", "unknown fault kind \"melt\""},
        {R"({"sockets": [{"dut": 1}, {"dut": 1}]})", "DUT 1 listed twice"},
        {R"({"error_mode": "ignore"})", "\"error_mode\": expected \"throw\" or \"return\""},
        {R"({"image": {"random": 99999999999}})", "\"image.random\": value 99999999999 is above"},
        {R"({"window_blocks": -1})", "\"window_blocks\": expected a whole number"},
        {R"({"steps": [)", "job file: line 1"},
    };
    for (const Case& c : cases) {
        std::string e = error_of(c.text);
        EXPECT_NE(e.find(c.expect), std::string::npos) << c.text << " gave: " << e;
    }
}

TEST(JobFile, ImageFileIsResolvedAgainstTheJobFolder) {
    const std::string path = harness::TempPath("progsim_test_image") + ".bin";
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);
    {
        std::ofstream out(path, std::ios::binary);
        out << "0123456789";
    }
    progsim::JobSpec j =
        parse_job(R"({"image": {"file": ")" + name + R"("}, "sockets": [{"dut": 1}]})", dir,
                  DeviceGeometry());
    EXPECT_EQ(j.image.kind, progsim::ImageSpec::File);
    EXPECT_EQ(j.image.bytes, 10u);
    std::remove(path.c_str());
}

}  // namespace

namespace {

// A job that parses but for the text put in place of X.
std::string JobWith(const std::string& x) { return R"({"sockets": [{"dut": 1}], )" + x + "}"; }

// Job files must be JSON as RFC 8259 writes it: numbers, strings in UTF-8, no trailing
// commas; the message gives the place and the key it lies in.
TEST(JobFile, TextThatIsNotJsonIsRefused) {
    struct Case {
        std::string x;
        const char* expect;
    } cases[] = {
        {R"("read_dut": 01)", "(in \"read_dut\"): bad number: leading zero"},
        {R"("read_dut": -01)", "(in \"read_dut\"): bad number: leading zero"},
        {R"("read_dut": 1.)", "(in \"read_dut\"): bad number: no digit after the decimal point"},
        {R"("read_dut": 1e)", "(in \"read_dut\"): bad number: no digit in the exponent"},
        {R"("read_dut": 1e+)", "(in \"read_dut\"): bad number: no digit in the exponent"},
        {R"("read_dut": .5)", "(in \"read_dut\"): unexpected character"},
        {R"("read_dut": +1)", "(in \"read_dut\"): unexpected character"},
        {R"("read_dut": -)", "(in \"read_dut\"): bad number"},
        {R"("read_dut": 0x1)", "(in \"read_dut\"): expected ',' or '}' after the value"},
        {R"("read_dut": NaN)", "(in \"read_dut\"): unexpected character"},
        {R"("read_dut": 1e999)", "(in \"read_dut\"): number out of range"},
        {R"("steps": ["PowerUp",])", "(in \"steps[1]\"): unexpected character"},
        {R"("steps": ["PowerUp" "Read"])",
         "(in \"steps[0]\"): expected ',' or ']' after the value"},
        {R"("read_dut": 1,)", "expected a key in quotes"},
        {R"("error_mode": 'throw')", "(in \"error_mode\"): unexpected character"},
        {"\"error_mode\": \"th\trow\"", "(in \"error_mode\"): control character in string"},
        {R"("error_mode": "\x41")", "(in \"error_mode\"): bad escape in string"},
        {R"("error_mode": "\u12G4")", "(in \"error_mode\"): bad \\u escape"},
        {R"("error_mode": "\ud800")", "(in \"error_mode\"): \\u escape of a lone high surrogate"},
        {R"("error_mode": "\ud800\u0041")",
         "(in \"error_mode\"): \\u escape of a lone high surrogate"},
        {R"("error_mode": "\udc00")", "(in \"error_mode\"): \\u escape of a lone low surrogate"},
        // Bytes that are not UTF-8: a stray continuation byte, a byte never used, an overlong
        // '/', an encoded surrogate, a code point above U+10FFFF, a sequence cut short.
        {"\"error_mode\": \"\x80\"", "(in \"error_mode\"): text is not UTF-8"},
        {"\"error_mode\": \"\xFF\"", "(in \"error_mode\"): text is not UTF-8"},
        {"\"error_mode\": \"\xC0\xAF\"", "(in \"error_mode\"): text is not UTF-8"},
        {"\"error_mode\": \"\xED\xA0\x80\"", "(in \"error_mode\"): text is not UTF-8"},
        {"\"error_mode\": \"\xF4\x90\x80\x80\"", "(in \"error_mode\"): text is not UTF-8"},
        {"\"error_mode\": \"\xE2\x82\"", "(in \"error_mode\"): text is not UTF-8"},
        {R"("read_dut": 1, "read_dut": 2)", "duplicate key \"read_dut\""},
        {R"("read_dut": 1 // one)", "(in \"read_dut\"): expected ',' or '}' after the value"},
    };
    for (const Case& c : cases) {
        const std::string e = error_of(JobWith(c.x));
        EXPECT_NE(e.find(c.expect), std::string::npos) << c.x << " gave: " << e;
        EXPECT_EQ(e.find("job file: line 1, column "), 0u) << c.x << " gave: " << e;
    }
}

// What JSON allows is read as it means: numbers with fraction or exponent that are whole,
// characters beyond U+FFFF as surrogate pairs, a byte order mark before the text.
TEST(JobFile, JsonFormsAreReadAsTheyMean) {
    const progsim::JobSpec j =
        parse_job("\xEF\xBB\xBF" + JobWith(R"("read_dut": 1.0e0, "window_blocks": 1E+2,
            "text_settings": {"a": "\ud83d\ude00", "b": "\u00e9\/", "c": "x\u0041"},
            "settings": {"n": 0, "m": 10})"),
                  "", DeviceGeometry());
    EXPECT_EQ(j.read_dut, 1u);
    EXPECT_EQ(j.window_blocks, 100u);
    ASSERT_EQ(j.text_settings.size(), 3u);
    // U+1F600 in UTF-8: 11110000 10011111 10011000 10000000.
    EXPECT_EQ(j.text_settings[0].second, "\xF0\x9F\x98\x80");
    EXPECT_EQ(j.text_settings[1].second, "\xC3\xA9/");
    EXPECT_EQ(j.text_settings[2].second, "xA");
    EXPECT_EQ(j.settings[0].second, 0u);
    EXPECT_EQ(j.settings[1].second, 10u);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A bad value or key is quoted cut after 80 characters (not inside a character), with the
// length of the whole.
TEST(JobFile, MessagesQuoteLongValuesCut) {
    const std::string mb = Repeat("a", 1 << 20);
    struct Case {
        std::string text;
        std::string expect;
    } cases[] = {
        {JobWith(R"("error_mode": ")" + mb + "\""),
         "\"error_mode\": expected \"throw\" or \"return\", found \"" + Repeat("a", 80) +
             "\"... (1048576 bytes)"},
        // The key path: "settings." and the name, 9 + 1048576 bytes.
        {JobWith(R"("settings": {")" + mb + R"(": true})"),
         "\"settings." + Repeat("a", 71) + "\"... (1048585 bytes): expected a number"},
        // 100 two-byte characters: 80 of them are kept, 160 bytes.
        {JobWith(R"("steps": [")" + Repeat("\xC3\xA9", 100) + "\"]"),
         "unknown step \"" + Repeat("\xC3\xA9", 80) + "\"... (200 bytes)"},
    };
    for (const Case& c : cases) {
        const std::string e = error_of(c.text);
        EXPECT_NE(e.find(c.expect), std::string::npos) << e.substr(0, 300);
        EXPECT_LT(e.size(), 400u);
    }
}

}  // namespace
