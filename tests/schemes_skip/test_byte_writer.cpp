// Bounded byte writers and readers with explicit byte order: the bytes are those of the
// field's stated order on every build, and nothing is written outside the buffer.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "ByteWriter.h"

using bbm::ByteReader;
using bbm::ByteWriter;

TEST(ByteOrder, StoresAndLoadsByteByByte) {
    std::array<u8, 4> b{};
    bbm::StoreLE16(b.data(), 0x1234);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(bbm::LoadLE16(b.data()), 0x1234);
    bbm::StoreBE16(b.data(), 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(bbm::LoadBE16(b.data()), 0x1234);
    bbm::StoreLE32(b.data(), 0x11223344u);
    EXPECT_EQ(b, (std::array<u8, 4>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(bbm::LoadLE32(b.data()), 0x11223344u);
    bbm::StoreBE32(b.data(), 0x11223344u);
    EXPECT_EQ(b, (std::array<u8, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(bbm::LoadBE32(b.data()), 0x11223344u);
    // High bits are not lost to sign extension.
    bbm::StoreLE32(b.data(), 0xFEDCBA98u);
    EXPECT_EQ(bbm::LoadLE32(b.data()), 0xFEDCBA98u);
    EXPECT_EQ(bbm::LoadBE32(b.data()), 0x98BADCFEu);
    // 64-bit little-endian: lowest byte first, the high word's bits kept.
    std::array<u8, 8> q{};
    bbm::StoreLE64(q.data(), 0x8877665544332211ull);
    EXPECT_EQ(q, (std::array<u8, 8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
}

TEST(ByteWriter, FieldsAtOffsets) {
    std::vector<u8> buf(12, 0xFF);
    ByteWriter w(buf.data(), 12);
    EXPECT_TRUE(w.Put8(0, 0xA5));
    EXPECT_TRUE(w.PutLE16(1, 0xBEEF));
    EXPECT_TRUE(w.PutBE16(3, 0xBEEF));
    EXPECT_TRUE(w.PutLE32(5, 0x01020304u));
    EXPECT_TRUE(w.PutBE32(8, 0x01020304u));  // over byte 8 of the last; ends at the end
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(buf, (std::vector<u8>{0xA5, 0xEF, 0xBE, 0xBE, 0xEF, 0x04, 0x03, 0x02, 0x01, 0x02,
                                    0x03, 0x04}));
}

// A field that does not lie wholly inside the buffer writes nothing at all; the writer
// remembers the refusal.
TEST(ByteWriter, RefusesWhatDoesNotFitAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<bool(ByteWriter&)> write;
    };
    const u8 src[4] = {1, 2, 3, 4};
    const Case cases[] = {
        {"Put8 at the end", [](ByteWriter& w) { return w.Put8(8, 0); }},
        {"LE16 across the end", [](ByteWriter& w) { return w.PutLE16(7, 0); }},
        {"BE16 across the end", [](ByteWriter& w) { return w.PutBE16(7, 0); }},
        {"LE32 across the end", [](ByteWriter& w) { return w.PutLE32(5, 0); }},
        {"BE32 across the end", [](ByteWriter& w) { return w.PutBE32(6, 0); }},
        {"LE64 across the end", [](ByteWriter& w) { return w.PutLE64(1, 0); }},
        {"fill past the end", [](ByteWriter& w) { return w.Fill(2, 7, 0); }},
        {"copy past the end", [&](ByteWriter& w) { return w.Copy(6, src, 3); }},
        {"copy from null", [](ByteWriter& w) { return w.Copy(0, nullptr, 1); }},
        {"offset near the top", [](ByteWriter& w) { return w.PutLE32(0xFFFFFFFEu, 0); }},
        {"length near the top", [](ByteWriter& w) { return w.Fill(1, 0xFFFFFFFFu, 0); }},
    };
    for (const Case& c : cases) {
        // 8 bytes of buffer, then 4 guard bytes the writer does not own.
        std::vector<u8> buf(12, 0x5A);
        ByteWriter w(buf.data(), 8);
        EXPECT_FALSE(c.write(w)) << c.what;
        EXPECT_FALSE(w.ok()) << c.what;
        EXPECT_EQ(buf, std::vector<u8>(12, 0x5A)) << c.what;
    }
    // What fits still goes in after a refusal; ok() stays false.
    std::vector<u8> buf(8, 0);
    ByteWriter w(buf.data(), 8);
    EXPECT_FALSE(w.Put8(8, 1));
    EXPECT_TRUE(w.Fill(2, 6, 7));
    EXPECT_TRUE(w.Copy(0, src, 2));
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(buf, (std::vector<u8>{1, 2, 7, 7, 7, 7, 7, 7}));
    // Zero-length writes at the end fit.
    ByteWriter z(buf.data(), 8);
    EXPECT_TRUE(z.Fill(8, 0, 0));
    EXPECT_TRUE(z.Copy(8, nullptr, 0));
    EXPECT_TRUE(z.ok());
}

TEST(ByteWriter, NullBufferHoldsNothing) {
    ByteWriter w(nullptr, 100);
    EXPECT_EQ(w.size(), 0u);
    EXPECT_FALSE(w.Put8(0, 1));
    EXPECT_FALSE(w.ok());
    ByteWriter d;
    EXPECT_FALSE(d.AddLE16(1));
}

TEST(ByteWriter, CursorAdvancesOnlyOverWrittenFields) {
    std::vector<u8> buf(10, 0xFF);
    ByteWriter w(buf.data(), 10);
    w.Seek(1);
    EXPECT_TRUE(w.AddBE16(0x0102));
    EXPECT_TRUE(w.AddLE32(0x0A0B0C0Du));
    EXPECT_TRUE(w.Add8(0x77));
    EXPECT_EQ(w.Tell(), 8u);
    EXPECT_FALSE(w.AddLE32(0));  // does not fit: cursor stays
    EXPECT_EQ(w.Tell(), 8u);
    const u8 two[2] = {0xC1, 0xC2};
    EXPECT_TRUE(w.AddBytes(two, 2));
    EXPECT_EQ(w.Tell(), 10u);
    EXPECT_FALSE(w.AddFill(1, 0));
    EXPECT_EQ(buf, (std::vector<u8>{0xFF, 0x01, 0x02, 0x0D, 0x0C, 0x0B, 0x0A, 0x77, 0xC1, 0xC2}));
    w.Seek(0);
    EXPECT_TRUE(w.AddFill(1, 0x00));
    EXPECT_TRUE(w.AddBE32(0xDEADBEEFu));
    EXPECT_TRUE(w.AddLE16(0x1122));
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(bbm::LoadBE32(&buf[1]), 0xDEADBEEFu);
    EXPECT_EQ(bbm::LoadLE16(&buf[5]), 0x1122);
    // A 64-bit field: written whole at the cursor, or (past the end) not at all.
    w.Seek(2);
    EXPECT_TRUE(w.AddLE64(0x0102030405060708ull));
    EXPECT_EQ(w.Tell(), 10u);
    EXPECT_EQ(buf, (std::vector<u8>{0x00, 0xDE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
    w.Seek(3);
    EXPECT_FALSE(w.AddLE64(0));
    EXPECT_EQ(w.Tell(), 3u);
    EXPECT_EQ(buf[3], 0x07);
}

TEST(ByteReader, BoundedLoads) {
    const u8 buf[6] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    ByteReader r(buf, 6);
    u8 b = 0;
    u16 h = 0;
    u32 v = 0;
    EXPECT_TRUE(r.Get8(5, &b));
    EXPECT_EQ(b, 0x60);
    EXPECT_TRUE(r.GetLE16(4, &h));
    EXPECT_EQ(h, 0x6050);
    EXPECT_TRUE(r.GetBE16(0, &h));
    EXPECT_EQ(h, 0x1020);
    EXPECT_TRUE(r.GetLE32(2, &v));
    EXPECT_EQ(v, 0x60504030u);
    EXPECT_TRUE(r.GetBE32(1, &v));
    EXPECT_EQ(v, 0x20304050u);
    // Out of range: false, value untouched.
    v = 7;
    EXPECT_FALSE(r.GetLE32(3, &v));
    EXPECT_FALSE(r.GetBE32(0xFFFFFFFEu, &v));
    EXPECT_EQ(v, 7u);
    EXPECT_FALSE(r.Get8(6, &b));
    EXPECT_FALSE(ByteReader(nullptr, 4).Get8(0, &b));
}

// Each group of `unit` bytes reversed, into another buffer or in place; bytes after the last
// whole group copied as they are; a unit the reversal has no form for writes nothing.
TEST(ReverseUnits, GroupsReversedInPlaceOrCopied) {
    const std::vector<u8> in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        u32 unit;
        std::vector<u8> out;
    } cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {2, {2, 1, 4, 3, 6, 5, 8, 7, 10, 9}},
        {3, {3, 2, 1, 6, 5, 4, 9, 8, 7, 10}},
        {4, {4, 3, 2, 1, 8, 7, 6, 5, 9, 10}},
    };
    for (const Case& c : cases) {
        std::vector<u8> dst(in.size() + 2, 0xEE);
        EXPECT_TRUE(bbm::ReverseUnits(in.data(), dst.data(), 10, c.unit)) << c.unit;
        std::vector<u8> want = c.out;
        want.push_back(0xEE);
        want.push_back(0xEE);
        EXPECT_EQ(dst, want) << c.unit;
        std::vector<u8> same = in;
        EXPECT_TRUE(bbm::ReverseUnits(same.data(), same.data(), 10, c.unit)) << c.unit;
        EXPECT_EQ(same, c.out) << c.unit;
    }
    std::vector<u8> dst(10, 0xEE);
    EXPECT_FALSE(bbm::ReverseUnits(in.data(), dst.data(), 10, 0));
    EXPECT_FALSE(bbm::ReverseUnits(in.data(), dst.data(), 10, 5));
    EXPECT_FALSE(bbm::ReverseUnits(nullptr, dst.data(), 10, 4));
    EXPECT_EQ(dst, std::vector<u8>(10, 0xEE));
}
