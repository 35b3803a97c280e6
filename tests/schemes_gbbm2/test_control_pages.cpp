// The control-block building blocks: the PCB header fields in both byte orders, every control
// spare layout against the bytes the formats give (the ECC computed bit by bit here, the
// four-byte form on the format's worked examples), spare layouts longer than a device's spare
// area, the 16-bit swap rules, the composed and doubled pages served from the page-serving
// table against compositions computed here, and the geometries they refuse.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "ControlPages.h"
#include "Gbbm2Ref.h"
#include "PageServe.h"
#include "SchemeTestUtil.h"

namespace {

using gbbm2ref::Bytes;

// A page of n bytes whose first 512 bytes follow a pattern, the rest 0xFF.
Bytes Patterned(std::size_t n, unsigned seed) {
    Bytes p(n, 0xFF);
    for (std::size_t i = 0; i < 512 && i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return p;
}

}  // namespace

// The header fields: the signature, nAge 1 and the block's low 16 bits, eight zeros, nothing
// else touched; big-endian where a format says so; nothing at all on a page too short.
TEST(ControlPages, PcbHeaderFields) {
    Bytes p(64, 0xAB);
    bbm::ByteWriter w(p.data(), 64);
    ASSERT_TRUE(bbm::PutPcbHeader(w, "ULOCKPCH", 1, 0x12345, bbm::ORDER_LE));
    Bytes want = {'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0x45, 0x23, 0, 0, 0, 0, 0, 0, 0, 0};
    want.resize(64, 0xAB);
    EXPECT_EQ(p, want);
    ASSERT_TRUE(bbm::PutPcbHeader(w, "LOCKPCHD", 1, 0x0123, bbm::ORDER_BE));
    EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 12), (Bytes{0x00, 0x01, 0x01, 0x23}));
    Bytes tiny(19, 0xAB);
    bbm::ByteWriter t(tiny.data(), 19);
    EXPECT_FALSE(bbm::PutPcbHeader(t, "ULOCKPCH", 1, 5, bbm::ORDER_LE));
    EXPECT_EQ(tiny, Bytes(19, 0xAB));
}

// Every control spare layout on the pages it is written for. Addresses for an RBA at block 236
// of a 256-block device of 8 pages per block: 236 x 8 = 0x760, 255 x 8 = 0x7F8.
TEST(ControlPages, SpareLayouts) {
    harness::SchemeHarness h(harness::SmallDevice(256, 80, 8));
    BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
    struct Case {
        const char* what;
        const bbm::ControlSpare* sp;
        std::size_t page_bytes, main_bytes;
        Bytes spare;  // expected spare bytes; E marks the three ECC bytes (not inverted)
        int ecc_at;   // -1: none
    };
    const std::uint8_t E = 0xEE;
    const Case cases[] = {
        {"markers after the RBA's first page", &bbm::kSpareMarkersRbaStart, 528, 512,
         {0x60, 0x07, 0x00, 0xFE, 0xFF, 0xFF, E, E, E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6},
        {"markers after the device's last block", &bbm::kSpareMarkersDeviceLast, 528, 512,
         {0xF8, 0x07, 0x00, 0xFE, 0xFF, 0xFF, E, E, E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6},
        {"markers after page 2 of the RBA", &bbm::kSpareMarkersRbaPage2, 528, 512,
         {0x62, 0x07, 0x00, 0xFE, 0xFF, 0xFF, E, E, E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 6},
        {"markers without an address", &bbm::kSpareMarkers, 528, 512,
         {0xFE, 0xFF, 0xFF, E, E, E, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 3},
        {"large page", &bbm::kSpareLargePage, 2112, 2048, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, -1},
        {"large page, 0xFE at 4", &bbm::kSpareLargePageFe4, 2112, 2048, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, -1},
        {"16-bit pattern", &bbm::kSpareWide16, 1056, 1024,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, -1},
        {"16-bit pattern, 0xFE at 4 and 20", &bbm::kSpareWide16Fe4, 1056, 1024,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF}, -1},
        // A layout for a larger spare area on a small page: only the bytes that exist.
        {"16-bit pattern on 16 spare bytes", &bbm::kSpareWide16, 528, 512,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes page = Patterned(c.page_bytes, 5);
        bbm::ByteWriter w(page.data(), static_cast<u32>(c.page_bytes));
        bbm::PutControlSpare(w, static_cast<u32>(c.main_bytes), *c.sp,
                             bbm::ControlSpareAddress(*c.sp, *m, 236));
        Bytes want = Patterned(c.page_bytes, 5);
        std::copy(c.spare.begin(), c.spare.end(), want.begin() + static_cast<std::ptrdiff_t>(c.main_bytes));
        if (c.ecc_at >= 0) rbaref::Ecc3(want.data(), false, &want[c.main_bytes + static_cast<std::size_t>(c.ecc_at)]);
        EXPECT_EQ(page, want);
    }
    // The four-byte ECC of the large control pages at spare bytes 8 to 11, on the format's
    // worked examples.
    struct Ecc4 {
        const char* what;
        Bytes data;  // the first 512 bytes
        Bytes ecc;
    };
    Bytes zeros(512, 0x00), ones(512, 0xFF), first(512, 0x00), at300(512, 0x00), ramp(512, 0);
    first[0] = 0x01;
    at300[300] = 0x40;
    for (std::size_t i = 0; i < 512; ++i) ramp[i] = static_cast<std::uint8_t>(i);
    const Ecc4 ecc4[] = {
        {"zeros", zeros, {0xFF, 0xFF, 0xFF, 0xF0}},         {"0xFF", ones, {0xFF, 0xFF, 0xFF, 0xF0}},
        {"byte 0 = 0x01", first, {0xAA, 0xAA, 0xAA, 0xA0}}, {"byte 300 = 0x40", at300, {0x5A, 0xA6, 0x59, 0xA0}},
        {"0x00 to 0xFF twice", ramp, {0xFF, 0xFF, 0xFF, 0xF0}},
    };
    for (const Ecc4& c : ecc4) {
        SCOPED_TRACE(c.what);
        Bytes page(2112, 0xFF);
        std::copy(c.data.begin(), c.data.end(), page.begin());
        bbm::ByteWriter w(page.data(), 2112);
        bbm::PutControlSpare(w, 2048, bbm::kSpareLargePageEcc4, 0);
        Bytes want = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
        want.insert(want.end(), c.ecc.begin(), c.ecc.end());
        want.resize(64, 0xFF);
        EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), want);
    }
}

// The swap rules on a 16-bit device with the option off and on, and on an 8-bit device, where
// the option is not asked.
TEST(ControlPages, PairSwapRules) {
    struct Case {
        const char* what;
        std::uint8_t width;
        bbm::PairSwapRule rule;
        int option;
        bbm::SwapArea swapped;
    };
    const Case cases[] = {
        {"the base form, option off", 16, bbm::kPairSwapWhenOptionOff, 0, bbm::SWAP_PAGE},
        {"the base form, option on", 16, bbm::kPairSwapWhenOptionOff, 1, bbm::SWAP_NONE},
        {"main area when on", 16, {bbm::SWAP_NONE, bbm::SWAP_MAIN}, 1, bbm::SWAP_MAIN},
        {"spare area when on", 16, {bbm::SWAP_PAGE, bbm::SWAP_SPARE}, 1, bbm::SWAP_SPARE},
        {"an 8-bit device", 8, bbm::kPairSwapWhenOptionOff, 0, bbm::SWAP_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = harness::SmallDevice(16, 4, 4);
        g.data_width = c.width;
        harness::SchemeHarness h(g);
        BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
        h.host().set_option(OPT_HW_BYTE_SWAP, c.option);
        const std::size_t bytes = g.page_bytes(), main = g.main_bytes();
        Bytes page(bytes);
        for (std::size_t i = 0; i < bytes; ++i) page[i] = static_cast<std::uint8_t>(i * 3);
        const Bytes before = page;
        EXPECT_EQ(bbm::ApplyPairSwap(*m, page.data(), static_cast<u32>(bytes), c.rule), c.swapped);
        EXPECT_EQ(h.host().count(sim::HostOp::OptionGet), c.width == 16 ? 1u : 0u);
        Bytes want = before;
        const std::size_t from = c.swapped == bbm::SWAP_SPARE ? main : 0;
        const std::size_t to = c.swapped == bbm::SWAP_NONE ? 0 : c.swapped == bbm::SWAP_MAIN ? main : bytes;
        for (std::size_t i = from; i + 1 < to; i += 2) std::swap(want[i], want[i + 1]);
        EXPECT_EQ(page, want);
    }
}

namespace {

// Rows of every composed form and the doubled page.
const bbm::PageServeRow kComposedRows[] = {
    {0, 0, 0, bbm::PAGE_COMPOSED, 0, 0, bbm::kNoSpareEcc, 0, &bbm::kComposeHeader},
    {0, 1, 1, bbm::PAGE_COMPOSED, 0, 1, bbm::kNoSpareEcc, 0, &bbm::kComposeTable},
    {0, 2, 2, bbm::PAGE_COMPOSED, 0, 0, bbm::kNoSpareEcc, 1, &bbm::kComposePair},
    {0, 3, 3, bbm::PAGE_COMPOSED, 0, 1, bbm::kNoSpareEcc, 0, &bbm::kComposeImageHeader},
};
const bbm::PageServeTable kComposed = {kComposedRows, 4};
const bbm::PageServeRow kDoubledRows[] = {{0, 0, bbm::PAGE_LAST, bbm::PAGE_DOUBLED, 0, 1, bbm::kNoSpareEcc}};
const bbm::PageServeTable kDoubled = {kDoubledRows, 1};

// Writes the socket's number into byte 2047 of every page it is asked to patch.
class MarkSocket final : public bbm::PagePatch {
public:
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override {
        w.Put8(2047, static_cast<u8>(0xC0 + s));
    }
};

// A set of two kinds per socket, each buffer a whole page with a pattern in its first 512
// bytes and its spare area.
void FillSet(bbm::PageBuffers& set, std::size_t bytes, std::size_t main) {
    for (u32 i = 0; i < set.Count(); ++i) {
        u8* b = set.Buffer(i);
        for (std::size_t j = 0; j < bytes; ++j)
            b[j] = j < 512 || j >= main ? static_cast<u8>(j * 5 + i * 17) : 0xFF;
    }
}

Bytes PageOf(const bbm::PageBuffers& set, u32 i) {
    return Bytes(set.Buffer(i), set.Buffer(i) + set.Bytes());
}

}  // namespace

// The composed forms of a 2048-byte main area against the compositions computed here (the
// pair form: sectors and groups 2 and 3 from the second buffer), for the sockets built only,
// with the scheme's patch after; no doubled page there.
TEST(ControlPages, ComposedPages) {
    harness::Geometry g = harness::Geometry::Wide16(16);
    g.pages_per_block = 4;
    harness::SchemeHarness h(g);
    h.set_random_image(9, 16);
    BadBlockMgr* m = h.construct(harness::BareScheme::Construct);
    ASSERT_TRUE(h.initialize());
    const u32 bytes = g.page_bytes();
    bbm::PageBuffers set, compose, blank;
    ASSERT_TRUE(set.AllocateFromHeap(bytes, 8));
    ASSERT_TRUE(compose.AllocateFromHeap(bytes, 4, 0x00));
    ASSERT_TRUE(blank.AllocateFromHeap(bytes, 1));
    FillSet(set, bytes, 2048);
    MarkSocket patch;
    bbm::PageServeSources src = {{&set}, blank.Buffer(0), 0x6, nullptr, &compose};
    ImagePageInfo info = h.host().windows(16)[0];
    char why[96] = "";
    EXPECT_TRUE(bbm::PageServeFits(kComposed, *m, why, sizeof why)) << why;
    for (u32 page = 0; page < 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        src.patch = page == 3 ? &patch : nullptr;
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[4] = {};
        ASSERT_EQ(bbm::ServePage(*m, kComposed, 0, 5, page, src, mode, bufs, info, {"..\\C.cpp", 1}), 0);
        EXPECT_EQ(mode, DATA_MODE_SET);
        EXPECT_EQ(bufs[0], nullptr);
        EXPECT_EQ(bufs[3], nullptr);
        for (int s : {1, 2}) {
            ASSERT_EQ(bufs[s], compose.Buffer(static_cast<u32>(s)));
            const Bytes first = PageOf(set, static_cast<u32>(page == 1 || page == 3 ? 4 + s : s));
            Bytes want;
            if (page == 0) want = gbbm2ref::ComposeHeader(first);
            if (page == 1) want = gbbm2ref::ComposeTable(first);
            if (page == 2) {
                const Bytes second = PageOf(set, static_cast<u32>(4 + s));
                want = gbbm2ref::ComposeHeader(first);
                for (std::size_t i = 0; i < 512; ++i) want[1024 + i] = want[1536 + i] = second[i];
                for (std::size_t i = 0; i < 16; ++i) want[2080 + i] = want[2096 + i] = second[2048 + i];
            }
            if (page == 3) {
                want = gbbm2ref::ComposeOnImage(harness::ImagePageBytes(h, 5, 3), first);
                want[2047] = static_cast<u8>(0xC0 + s);
            }
            EXPECT_EQ(Bytes(bufs[s], bufs[s] + bytes), want) << "socket " << s;
        }
    }
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_FALSE(bbm::PageServeFits(kDoubled, *m, why, sizeof why));
    EXPECT_EQ(std::string(why), "Doubled control page needs a 1024-byte main area, device has 2048");
}

// A 1024-byte main area: the doubled page; the compositions do not fit (and give nothing).
TEST(ControlPages, DoubledPagesAndCompositionsThatDoNotFit) {
    char why[96] = "";
    bbm::PageBuffers blank;
    ASSERT_TRUE(blank.AllocateFromHeap(1056, 1));
    harness::Geometry g16 = harness::SmallDevice(16, 4, 4);
    g16.data_width = 16;
    harness::SchemeHarness h16(g16);
    h16.ensure_image();
    BadBlockMgr* m16 = h16.construct(harness::BareScheme::Construct);
    ASSERT_TRUE(h16.initialize());
    const u32 b16 = g16.page_bytes();
    bbm::PageBuffers set16, compose16;
    ASSERT_TRUE(set16.AllocateFromHeap(b16, 8));
    ASSERT_TRUE(compose16.AllocateFromHeap(b16, 4, 0x00));
    FillSet(set16, b16, 1024);
    const bbm::PageServeSources src16 = {{&set16}, blank.Buffer(0), 0xF, nullptr, &compose16};
    DATA_MODE_E mode = DATA_MODE_GANG;
    u8* bufs[4] = {};
    ImagePageInfo info16 = h16.host().windows(16)[0];
    ASSERT_EQ(bbm::ServePage(*m16, kDoubled, 0, 3, 2, src16, mode, bufs, info16, {"..\\C.cpp", 1}), 0);
    for (int s = 0; s < 4; ++s) {
        Bytes want = PageOf(set16, static_cast<u32>(4 + s));
        std::copy(want.begin(), want.begin() + 512, want.begin() + 512);
        EXPECT_EQ(Bytes(bufs[s], bufs[s] + b16), want) << "socket " << s;
    }
    compose16.FillAll(0x00);
    ASSERT_EQ(bbm::ServePage(*m16, kComposed, 0, 3, 0, src16, mode, bufs, info16, {"..\\C.cpp", 1}), 0);
    for (u8* b : bufs) EXPECT_EQ(b, nullptr);
    EXPECT_EQ(PageOf(compose16, 0), Bytes(b16, 0x00));  // nothing was composed into it
    EXPECT_FALSE(bbm::PageServeFits(kComposed, *m16, why, sizeof why));
    EXPECT_EQ(std::string(why), "Composed control page needs a 2048-byte main area, device has 1024");
    EXPECT_TRUE(bbm::PageServeFits(kDoubled, *m16, why, sizeof why));
}
