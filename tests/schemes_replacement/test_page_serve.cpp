// The page-serving table: every source a row can name, the sockets whose pages are not built,
// pages no row covers, the spare ECC's placements against the ECC computed bit by bit, and the
// refusal of a geometry a table does not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "PageServe.h"
#include "RbaRef.h"
#include "SchemeTestUtil.h"

namespace {

using rbaref::Bytes;

// A page of n bytes whose first 512 bytes follow a pattern.
Bytes Patterned(std::size_t n, unsigned seed) {
    Bytes p(n, 0xFF);
    for (std::size_t i = 0; i < 512 && i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return p;
}

}  // namespace

// Each placement against the bytes computed here; what does not fit writes nothing.
TEST(SpareEcc, PlacementsAndTheirBytes) {
    struct Case {
        const char* what;
        std::uint32_t page_bytes, main_bytes;
        bbm::SpareEcc ecc;
        int at;  // -1: does not fit
    };
    const Case cases[] = {
        {"the last three bytes of a small page", 528, 512, {bbm::SpareEcc::FROM_END, 3, false}, 525},
        {"spare bytes 6 to 8, inverted", 528, 512, {bbm::SpareEcc::FROM_SPARE, 6, true}, 518},
        {"ten bytes before the end", 528, 512, {bbm::SpareEcc::FROM_END, 10, true}, 518},
        {"the last three bytes of a large page", 2112, 2048, {bbm::SpareEcc::FROM_END, 3, false}, 2109},
        {"a 16-bit page's spare", 1056, 1024, {bbm::SpareEcc::FROM_SPARE, 6, false}, 1030},
        {"a page shorter than the covered bytes", 264, 256, {bbm::SpareEcc::FROM_END, 3, false}, -1},
        {"past the page's end", 528, 512, {bbm::SpareEcc::FROM_SPARE, 14, false}, -1},
        {"inside the covered bytes", 528, 512, {bbm::SpareEcc::FROM_END, 20, false}, -1},
        {"before the page's start", 528, 512, {bbm::SpareEcc::FROM_END, 600, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes page = Patterned(c.page_bytes, 3);
        const Bytes before = page;
        bbm::ByteWriter w(page.data(), c.page_bytes);
        EXPECT_EQ(bbm::SpareEccFits(c.ecc, c.page_bytes, c.main_bytes), c.at >= 0);
        EXPECT_EQ(bbm::PutSpareEcc(w, c.main_bytes, c.ecc), c.at >= 0);
        Bytes want = before;
        if (c.at >= 0) rbaref::Ecc3(before.data(), c.ecc.invert, &want[c.at]);
        EXPECT_EQ(page, want);
    }
    // The worked examples of the code: all 0xFF gives 00 00 00 (FF FF FF inverted), a single
    // 01 in byte 0 gives 55 55 55.
    Bytes page(528, 0xFF);
    bbm::ByteWriter w(page.data(), 528);
    ASSERT_TRUE(bbm::PutSpareEcc(w, 512, {bbm::SpareEcc::FROM_END, 3, false}));
    EXPECT_EQ(Bytes(page.end() - 3, page.end()), (Bytes{0, 0, 0}));
    ASSERT_TRUE(bbm::PutSpareEcc(w, 512, {bbm::SpareEcc::FROM_SPARE, 6, true}));
    EXPECT_EQ(Bytes(page.begin() + 518, page.begin() + 521), (Bytes{0xFF, 0xFF, 0xFF}));
    std::fill(page.begin(), page.begin() + 512, 0x00);
    page[0] = 0x01;
    ASSERT_TRUE(bbm::PutSpareEcc(w, 512, {bbm::SpareEcc::FROM_END, 3, false}));
    EXPECT_EQ(Bytes(page.end() - 3, page.end()), (Bytes{0x55, 0x55, 0x55}));
    EXPECT_FALSE(bbm::PutSpareEcc(w, 512, bbm::kNoSpareEcc));
    EXPECT_TRUE(bbm::SpareEccFits(bbm::kNoSpareEcc, 10, 8));
}

namespace {

// Writes the socket's number into byte 1 of a patched page.
class MarkSocket final : public bbm::PagePatch {
public:
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override {
        w.Put8(1, static_cast<u8>(0xA0 + s));
        calls.push_back(logical * 100 + page);
    }
    std::vector<u32> calls;
};

const bbm::PageServeRow kRows[] = {
    {0, 0, 0, bbm::PAGE_SOCKET, 0, 1, bbm::kNoSpareEcc},
    {0, 1, 2, bbm::PAGE_SHARED, 1, 0, bbm::kNoSpareEcc},
    {0, 3, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
    {1, 0, 0, bbm::PAGE_BLANK_EACH, 0, 0, bbm::kNoSpareEcc},
    {1, 1, 1, bbm::PAGE_NULL, 0, 0, bbm::kNoSpareEcc},
    {1, 2, 2, bbm::PAGE_IMAGE, 0, 0, bbm::kNoSpareEcc},
    {1, 3, bbm::PAGE_LAST, bbm::PAGE_IMAGE_PATCHED, 0, 0, {bbm::SpareEcc::FROM_SPARE, 6, true}},
    {2, bbm::PAGE_LAST, bbm::PAGE_LAST, bbm::PAGE_SHARED, 1, 1, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kTable = {kRows, sizeof kRows / sizeof kRows[0]};

}  // namespace

// Every source of a row, for sockets 0 and 2 built and 1 and 3 not.
TEST(PageServe, EverySourceOfARow) {
    harness::SchemeHarness h(harness::SmallDevice(16, 4, 6));
    h.set_random_image(5, 16);
    BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
    ASSERT_TRUE(h.initialize());
    const u32 page = 528;
    bbm::PageBuffers perSocket, shared, blank;
    ASSERT_TRUE(perSocket.AllocateFromHeap(page, 8));
    ASSERT_TRUE(shared.AllocateFromHeap(page, 2, 0x11));
    ASSERT_TRUE(blank.AllocateFromHeap(page, 1));
    MarkSocket patch;
    const bbm::PageServeSources src = {{&perSocket, &shared}, blank.Buffer(0), 0x5, &patch};
    ImagePageInfo info = h.host().windows(16)[0];
    const u8* image = h.image().data();
    auto imagePage = [&](u32 block, u32 p) { return image + (block * 6 + p) * page; };

    struct Expect {
        u32 block, page;
        DATA_MODE_E mode;
        std::vector<const u8*> bufs;  // per socket (GANG: socket 0's is what counts)
    };
    const u8* none = nullptr;
    const Expect cases[] = {
        {0, 0, DATA_MODE_SET, {perSocket.Buffer(4), none, perSocket.Buffer(6), none}},
        {0, 2, DATA_MODE_GANG, {shared.Buffer(0), shared.Buffer(0), shared.Buffer(0), shared.Buffer(0)}},
        {0, 5, DATA_MODE_GANG, {blank.Buffer(0), blank.Buffer(0), blank.Buffer(0), blank.Buffer(0)}},
        {1, 0, DATA_MODE_SET, {blank.Buffer(0), blank.Buffer(0), blank.Buffer(0), blank.Buffer(0)}},
        {1, 1, DATA_MODE_GANG, {none, none, none, none}},
        {1, 2, DATA_MODE_GANG, {imagePage(1, 2), imagePage(1, 2), imagePage(1, 2), imagePage(1, 2)}},
        {1, 4, DATA_MODE_SET, {perSocket.Buffer(0), none, perSocket.Buffer(2), none}},
        {2, 5, DATA_MODE_GANG, {shared.Buffer(1), shared.Buffer(1), shared.Buffer(1), shared.Buffer(1)}},
    };
    for (const Expect& c : cases) {
        SCOPED_TRACE(std::to_string(c.block) + "/" + std::to_string(c.page));
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {};
        EXPECT_EQ(bbm::ServePage(*m, kTable, c.block, c.block, c.page, src, mode, bufs, info,
                                 {"..\\Serve.cpp", 9}),
                  0);
        EXPECT_EQ(mode, c.mode);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(bufs[s], c.bufs[s]) << "socket " << s;
    }
    // The patched page: the image page with its spare bytes 6 to 8 the inverted ECC of its
    // first 512 bytes, then the scheme's patch; for the built sockets only.
    for (int s : {0, 2}) {
        Bytes want(imagePage(1, 4), imagePage(1, 4) + page);
        rbaref::Ecc3(want.data(), true, &want[518]);
        want[1] = static_cast<u8>(0xA0 + s);
        EXPECT_EQ(Bytes(perSocket.Buffer(static_cast<u32>(s)), perSocket.Buffer(static_cast<u32>(s)) + page), want);
    }
    EXPECT_EQ(patch.calls, (std::vector<u32>{104, 104}));
    EXPECT_TRUE(h.host().errors().empty());

    // Pages no row covers: null pointers and error 40 without text at the caller's site.
    for (const std::pair<u32, u32>& p : {std::make_pair(2u, 0u), std::make_pair(3u, 0u), std::make_pair(0u, 6u)}) {
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {perSocket.Buffer(0), perSocket.Buffer(0), perSocket.Buffer(0), perSocket.Buffer(0)};
        h.host().clear_errors();
        EXPECT_NE(bbm::ServePage(*m, kTable, p.first, p.first, p.second, src, mode, bufs, info,
                                 {"..\\Serve.cpp", 9}),
                  0);
        EXPECT_EQ(mode, DATA_MODE_GANG);
        for (u8* b : bufs) EXPECT_EQ(b, nullptr);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].file, "..\\Serve.cpp");
        EXPECT_FALSE(h.host().errors()[0].has_text);
    }
    // A set the sources do not hold, or buffers shorter than a page: nothing for that socket.
    bbm::PageBuffers tiny;
    ASSERT_TRUE(tiny.AllocateFromHeap(16, 8));
    const bbm::PageServeSources small = {{&tiny}, blank.Buffer(0), 0xF, nullptr};
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {};
    EXPECT_EQ(bbm::ServePage(*m, kTable, 0, 0, 0, small, mode, bufs, info, {"..\\Serve.cpp", 9}), 0);
    for (u8* b : bufs) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(bbm::ServePage(*m, kTable, 0, 0, 1, small, mode, bufs, info, {"..\\Serve.cpp", 9}), 0);
    for (u8* b : bufs) EXPECT_EQ(b, nullptr);
}

// A table on a geometry it does not fit: the first row whose page the blocks lack, or an ECC
// the page cannot hold, names what does not fit.
TEST(PageServe, GeometryATableDoesNotFit) {
    struct Case {
        harness::Geometry g;
        bool fits;
        const char* why;
    };
    harness::Geometry shortPage = harness::SmallDevice(16, 4, 6);
    shortPage.page_words = 256;
    shortPage.spare_words = 8;
    const Case cases[] = {
        {harness::SmallDevice(16, 4, 6), true, ""},
        {harness::SmallDevice(16, 4, 4), true, ""},
        {harness::SmallDevice(16, 4, 3), false, "Generated page 3 needs 4 pages per block, device has 3"},
        {shortPage, false, "Spare ECC of 512 bytes does not fit a page of 264 bytes"},
    };
    for (const Case& c : cases) {
        harness::SchemeHarness h(c.g);
        BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
        char why[96] = "";
        EXPECT_EQ(bbm::PageServeFits(kTable, *m, why, sizeof why), c.fits);
        EXPECT_EQ(std::string(why), c.why);
    }
}
