// The two fixed blocks of the module image: the loader's configuration block and the build
// stamp the host reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lm_alg.h"

namespace {

const u8* Bytes(const void* p) { return static_cast<const u8*>(p); }

std::vector<u8> Be32(std::uint32_t v) {
    return {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8),
            static_cast<u8>(v)};
}

void ExpectBytes(const u8* at, const std::vector<u8>& want, const char* what) {
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(at[i], want[i]) << what << " byte " << i;
}

void ExpectZeros(const u8* from, std::size_t n, const char* what) {
    for (std::size_t i = 0; i < n; ++i) {
        if (from[i] != 0) {
            ADD_FAILURE() << what << ": byte " << i << " is " << int(from[i]);
            return;
        }
    }
}

TEST(ConfigBlock, LayoutAndKeys) {
    // The loader's keys, in order.
    const char* const keys[][2] = {
        {"OSE_LM_IDENTITY", "7Q4D2K91"},
        {"OSE_LM_STACK_SIZES", "64,128,256,512,0x400,0x800,0x1000,0x2000"},
        {"OSE_LM_SIGNAL_SIZES", "8,16,32,64,128,0x100,0x400,0x1000"},
        {"OSE_LM_POOL_SIZE", "0x8000"},
        {"OSE_LM_SUPERVISOR_MODE", "YES"},
        {"OSE_LM_MAIN_NAME", "7Q4D2K91"},
        {"OSE_LM_MAIN_STACK_SIZE", "0x1000"},
        {"OSE_LM_MAIN_PRIORITY", "20"},
    };
    std::string text;
    std::size_t length = 0;
    for (const auto& kv : keys) {
        text += std::string(kv[0]) + "=" + kv[1] + "\n";
        length += std::strlen(kv[0]) + 1 + std::strlen(kv[1]) + 1;
    }
    ASSERT_EQ(length, 270u);
    ASSERT_EQ(text.size(), length);

    const u8* b = Bytes(&lm_config_block);
    ASSERT_EQ(sizeof lm_config_block, 4164u);
    ExpectBytes(b + 0, {0x2B, 0xAD, 0x4A, 0xDA}, "magic");
    ExpectBytes(b + 4, Be32(4096), "key capacity");
    ExpectBytes(b + 8, Be32(static_cast<std::uint32_t>(length)), "key length");
    ExpectZeros(b + 12, 8, "reserved 12");
#if LM_CONFIG_SELF_ADDRESS
    ExpectBytes(b + 20,
                Be32(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&lm_config_block))),
                "load address");
#else
    ExpectZeros(b + 20, 4, "load address");
#endif
    ExpectZeros(b + 24, 12, "reserved 24");
    const char title[] = "OSE load module";
    EXPECT_EQ(std::memcmp(b + 36, title, sizeof title - 1), 0);
    ExpectZeros(b + 36 + sizeof title - 1, 32 - (sizeof title - 1), "title fill");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 68), length), text);
    ExpectZeros(b + 68 + length, 4096 - length, "key fill");
}

bool IsDigits(const std::string& s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

TEST(BuildStamp, TitleLinesAndFill) {
    const u8* b = Bytes(&lm_build_stamp);
    ASSERT_EQ(sizeof lm_build_stamp, 1052u);
    const char title[] = "Quillmar Corporation Algorithm";
    EXPECT_EQ(std::memcmp(b, title, sizeof title - 1), 0);
    ExpectZeros(b + sizeof title - 1, 40 - (sizeof title - 1), "title fill");

    const char* text = reinterpret_cast<const char*>(b + 40);
    const std::size_t len = strnlen(text, 1012);
    ASSERT_LT(len, 1012u);  // ended by a zero inside the block
    ExpectZeros(b + 40 + len, 1012 - len, "text fill");

    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += text[i];
        }
    }
    ASSERT_FALSE(cur.empty()) << "the last line has no line feed";
    lines.push_back(cur);
    ASSERT_EQ(lines.size(), 5u);

    EXPECT_EQ(lines[0], "OS=OSE 4.3.1");
    EXPECT_EQ(lines[1].compare(0, 9, "Compiler="), 0);
    EXPECT_GT(lines[1].size(), 9u);
    EXPECT_EQ(lines[3], "Encryption=1");

    // "Builddate=November 01 2009 17:46:26": full month name, two-digit day.
    const std::string& d = lines[2];
    ASSERT_EQ(d.compare(0, 10, "Builddate="), 0);
    const char* const months[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};
    std::size_t at = std::string::npos;
    for (const char* m : months) {
        const std::string mm = std::string(m) + " ";
        if (d.compare(10, mm.size(), mm) == 0) at = 10 + mm.size();
    }
    ASSERT_NE(at, std::string::npos) << d;
    EXPECT_TRUE(IsDigits(d, at, 2)) << d;
    EXPECT_EQ(d.substr(at + 2, 1), " ");
    EXPECT_TRUE(IsDigits(d, at + 3, 4)) << d;
    EXPECT_EQ(d.substr(at + 7, 1), " ");
    EXPECT_TRUE(IsDigits(d, at + 8, 2) && d[at + 10] == ':' && IsDigits(d, at + 11, 2) &&
                d[at + 13] == ':' && IsDigits(d, at + 14, 2))
        << d;
    EXPECT_EQ(d.size(), at + 16) << d;

    const std::string& s = lines[4];
    ASSERT_EQ(s.compare(0, 10, "Signature="), 0);
    ASSERT_EQ(s.size(), 10u + 58u);
    for (std::size_t i = 10; i < s.size(); ++i)
        EXPECT_TRUE((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F')) << s;
}

}  // namespace
