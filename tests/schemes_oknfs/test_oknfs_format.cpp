// The OKNFS formats on their own: the Reed-Solomon sector code on the worked vectors and against
// a polynomial division written in the test, the sector, the identifier-framed lists, the
// system block's content and its page image against the layout computed in OknfsRef.h.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ListPage.h"
#include "OknfsBlock.h"
#include "OknfsRef.h"
#include "RsSectorCode.h"

using oknfsref::Bytes;

namespace {

Bytes ModuleEcc(const Bytes& d) {
    Bytes e(8, 0xA5);
    EXPECT_TRUE(bbm::RsSectorEcc(d.data(), static_cast<u32>(d.size()), e.data()));
    return e;
}

Bytes RandomBytes(std::uint32_t seed, std::size_t n) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes ModuleContent(const std::array<std::vector<std::uint32_t>, 3>& entries) {
    Bytes c(0x4000, 0x00);
    bbm::ByteWriter w(c.data(), static_cast<u32>(c.size()));
    EXPECT_TRUE(bbm::OknfsContentInit(w));
    for (u32 p = 0; p < 3; ++p) {
        const bbm::ValueEntries e(entries[p].data(), static_cast<u32>(entries[p].size()));
        EXPECT_TRUE(bbm::OknfsTableWrite(w, p, e));
    }
    return c;
}

Bytes ModuleImage(const Bytes& content) {
    Bytes img(0x4200, 0x00);
    EXPECT_TRUE(bbm::OknfsImageBuild(content.data(), static_cast<u32>(content.size()), img.data(),
                                     static_cast<u32>(img.size())));
    return img;
}

}  // namespace

// The worked vectors, for the module and for the reference; the reference's generator has the
// logarithms of the format.
TEST(OknfsCode, WorkedVectorsAndGenerator) {
    const Bytes ff(520, 0xFF), zero(520, 0x00);
    const Bytes ffEcc = {0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB};
    EXPECT_EQ(ModuleEcc(ff), ffEcc);
    EXPECT_EQ(oknfsref::Ecc(ff), ffEcc);
    EXPECT_EQ(ModuleEcc(zero), Bytes(8, 0));
    EXPECT_EQ(oknfsref::Ecc(zero), Bytes(8, 0));

    const std::array<std::uint32_t, 7> g = oknfsref::Generator();
    EXPECT_EQ(g[0], 1u);
    const std::uint32_t logs[6] = {966, 303, 603, 308, 976, 15};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(oknfsref::Log(g[k + 1]), logs[k]) << "g" << 5 - k;
}

// Against the polynomial division: random sectors, single bits at the ends and in the middle
// (each bit of a byte reaches a different symbol bit), patterns, and other lengths.
TEST(OknfsCode, MatchesPolynomialDivision) {
    std::vector<std::pair<std::string, Bytes>> cases;
    for (std::uint32_t seed : {1u, 29u, 0x76u, 0xC0FFEEu})
        cases.push_back({"random " + std::to_string(seed), RandomBytes(seed, 520)});
    const std::pair<std::size_t, std::uint8_t> bits[] = {
        {0, 0x01}, {0, 0x80}, {1, 0x02}, {259, 0x10}, {518, 0x40}, {519, 0x01}, {519, 0x80}};
    for (const auto& b : bits) {
        Bytes d(520, 0);
        d[b.first] = b.second;
        cases.push_back({"byte " + std::to_string(b.first) + " = " + std::to_string(b.second), d});
    }
    Bytes counting(520), alternating(520, 0x55);
    for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
    cases.push_back({"counting", counting});
    cases.push_back({"alternating", alternating});
    for (std::size_t n : {1u, 8u, 519u, 1017u}) cases.push_back({"length " + std::to_string(n),
                                                                 RandomBytes(n, n)});
    for (const auto& c : cases) EXPECT_EQ(ModuleEcc(c.second), oknfsref::Ecc(c.second)) << c.first;

    // Beyond the code's length, or without buffers: nothing written.
    const Bytes tooLong(1018, 0x11);
    Bytes ecc(8, 0xA5);
    EXPECT_FALSE(bbm::RsSectorEcc(tooLong.data(), 1018, ecc.data()));
    EXPECT_FALSE(bbm::RsSectorEcc(nullptr, 520, ecc.data()));
    EXPECT_EQ(ecc, Bytes(8, 0xA5));
    EXPECT_FALSE(bbm::RsSectorEcc(tooLong.data(), 520, nullptr));
}

// A sector: the input's groups of four reversed, then the code over the bytes as written; the
// same when the input is the sector's own first bytes.
TEST(OknfsFormat, SectorReversesGroupsThenCodes) {
    Bytes in = RandomBytes(5, 520);
    in[0] = 0x03, in[1] = 0x00, in[2] = 0x00, in[3] = 0x00;  // LE32 3
    Bytes out(528, 0xEE);
    bbm::OknfsSectorWrite(in.data(), out.data());
    EXPECT_EQ(out, oknfsref::Sector(in));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x03}));
    Bytes inPlace = in;
    inPlace.resize(528, 0xEE);
    bbm::OknfsSectorWrite(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, out);
}

// The content's fields and its three tables: empty tables, the one-entry example (bad block 7 in
// partition 0), a full table of 507 entries; 508 entries are refused with nothing written.
TEST(OknfsFormat, ContentFieldsAndTables) {
    const Bytes empty = ModuleContent({});
    EXPECT_EQ(empty, oknfsref::Content({}));
    EXPECT_EQ(Bytes(empty.begin() + 0x200, empty.begin() + 0x210),
              (Bytes{3, 0, 0, 0, 13, 0, 0, 0, 11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    for (std::size_t p = 0; p < 3; ++p) {
        const std::size_t base = 0xA00 + 0x800 * p;
        EXPECT_EQ(std::string(empty.begin() + base, empty.begin() + base + 8), "OKNFS1S0");
        EXPECT_EQ(Bytes(empty.begin() + base + 8, empty.begin() + base + 12), Bytes(4, 0));
        EXPECT_EQ(Bytes(empty.begin() + base + 12, empty.begin() + base + 0x7F8),
                  Bytes(0x7F8 - 12, 0xFF));
        EXPECT_EQ(std::string(empty.begin() + base + 0x7F8, empty.begin() + base + 0x800),
                  "OKNFS1S0");
    }

    const Bytes seven = ModuleContent({std::vector<std::uint32_t>{7 * 16}, {}, {}});
    EXPECT_EQ(Bytes(seven.begin() + 0xA08, seven.begin() + 0xA10),
              (Bytes{0x01, 0x00, 0x00, 0x00, 0x70, 0x00, 0x00, 0x00}));
    EXPECT_EQ(seven, oknfsref::Content({std::vector<std::uint32_t>{112}, {}, {}}));

    std::array<std::vector<std::uint32_t>, 3> full;
    for (std::uint32_t i = 0; i < 507; ++i) full[1].push_back((1024 + i) * 16);
    full[2] = {0x12345670u, 16};
    EXPECT_EQ(ModuleContent(full), oknfsref::Content(full));

    std::vector<std::uint32_t> over(508, 0x40);
    Bytes c = empty;
    bbm::ByteWriter w(c.data(), static_cast<u32>(c.size()));
    EXPECT_FALSE(bbm::OknfsTableWrite(w, 0, bbm::ValueEntries(over.data(), 508)));
    EXPECT_FALSE(bbm::OknfsTableWrite(w, 3, bbm::ValueEntries(over.data(), 1)));
    EXPECT_EQ(c, empty);
    Bytes shortBuf(0x3FFF, 0x5A);
    bbm::ByteWriter sw(shortBuf.data(), static_cast<u32>(shortBuf.size()));
    EXPECT_FALSE(bbm::OknfsContentInit(sw));
    EXPECT_EQ(shortBuf, Bytes(0x3FFF, 0x5A));
}

// The page image of a content with entries in every table and bytes of its own at 2000 to 2003
// of pages 0, 1 and 2 (moved to sector 0's input in pages 0 and 1 only): every sector against
// the reference, and the fields where the format places them.
TEST(OknfsFormat, PageImageOfEverySector) {
    std::array<std::vector<std::uint32_t>, 3> entries = {
        std::vector<std::uint32_t>{48, 112}, std::vector<std::uint32_t>{6400},
        std::vector<std::uint32_t>{1024 * 16, 1056 * 16, 2040 * 16}};
    Bytes content = ModuleContent(entries);
    for (std::size_t page = 0; page < 3; ++page)
        for (std::size_t i = 0; i < 4; ++i)
            content[2048 * page + 2000 + i] = static_cast<std::uint8_t>(0x10 * (page + 1) + i);
    const Bytes img = ModuleImage(content);
    const Bytes want = oknfsref::PageImage(content);
    for (std::size_t sector = 0; sector < 32; ++sector)
        EXPECT_EQ(Bytes(img.begin() + 528 * sector, img.begin() + 528 * (sector + 1)),
                  Bytes(want.begin() + 528 * sector, want.begin() + 528 * (sector + 1)))
            << "page " << sector / 4 << " sector " << sector % 4;

    auto at = [&](std::size_t page, std::size_t off, std::size_t n) {
        return Bytes(img.begin() + 2112 * page + off, img.begin() + 2112 * page + off + n);
    };
    // LE32 3 at content 0x200 reads 00 00 00 03 on the device. Content byte 0x200 is the first
    // byte of sector 1, at image offset 528: the format's example places it at image offset
    // 0x200, but that is sector 0's byte 512, which holds content bytes 2000 to 2003 in page 0;
    // the layout the format specifies holds, and this test follows it.
    EXPECT_EQ(at(0, 528, 4), (Bytes{0x00, 0x00, 0x00, 0x03}));
    // The version string, groups reversed: "FNKO" first.
    EXPECT_EQ(at(0, 0, 4), (Bytes{'F', 'N', 'K', 'O'}));
    // Page 1 sector 1 holds partition 0's table: count 2, entries 48 and 112, MSB first.
    EXPECT_EQ(at(1, 528, 8), (Bytes{'F', 'N', 'K', 'O', '0', 'S', '1', 'S'}));
    EXPECT_EQ(at(1, 528 + 8, 12), (Bytes{0, 0, 0, 2, 0, 0, 0, 0x30, 0, 0, 0, 0x70}));
    // Content bytes 2000..2003 of pages 0 and 1: sector 0 bytes 512..515, reversed; 0xFF in
    // sector 3. Page 2 keeps them in sector 3.
    EXPECT_EQ(at(0, 512, 8), (Bytes{0x13, 0x12, 0x11, 0x10, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(at(1, 512, 4), (Bytes{0x23, 0x22, 0x21, 0x20}));
    EXPECT_EQ(at(0, 1584 + 464, 4), Bytes(4, 0xFF));
    EXPECT_EQ(at(2, 512, 8), Bytes(8, 0xFF));
    EXPECT_EQ(at(2, 1584 + 464, 4), (Bytes{0x33, 0x32, 0x31, 0x30}));

    Bytes shortImg(0x41FF, 0x5A);
    EXPECT_FALSE(bbm::OknfsImageBuild(content.data(), 0x4000, shortImg.data(), 0x41FF));
    EXPECT_EQ(shortImg, Bytes(0x41FF, 0x5A));
}

// The list of one 512-byte sector body with the identifier "OKNFS010", most significant byte
// first: 123 entries fit; on the device the identifier reads 46 4E 4B 4F 30 31 30 53 and the
// count least significant byte first.
TEST(OknfsFormat, SectorListMostSignificantFirst) {
    const u8* id = reinterpret_cast<const u8*>("OKNFS010");
    const bbm::ListPageFormat f = bbm::OknfsListFormat(id, bbm::ORDER_BE, 512);
    EXPECT_EQ(f.cap, 123u);
    std::vector<std::uint32_t> blocks = {5, 1500};
    Bytes page(528, 0xFF);
    bbm::ByteWriter w(page.data(), 512);
    ASSERT_TRUE(bbm::RenderListPage(w, f, bbm::ValueEntries(blocks.data(), 2)));
    Bytes sector(528, 0);
    bbm::OknfsSectorWrite(page.data(), sector.data());
    EXPECT_EQ(Bytes(sector.begin(), sector.begin() + 20),
              (Bytes{0x46, 0x4E, 0x4B, 0x4F, 0x30, 0x31, 0x30, 0x53, 0x02, 0, 0, 0, 0x05, 0, 0, 0,
                     0xDC, 0x05, 0, 0}));
    Bytes want(520, 0xFF);
    for (std::size_t i = 0; i < 8; ++i) want[i] = want[504 + i] = static_cast<std::uint8_t>(id[i]);
    oknfsref::Le32(want, 8, 0x02000000u);  // BE32 2
    oknfsref::Le32(want, 12, 0x05000000u);
    oknfsref::Le32(want, 16, 0xDC050000u);
    EXPECT_EQ(sector, oknfsref::Sector(want));
}
