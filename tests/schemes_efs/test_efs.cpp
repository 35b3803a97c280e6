// The boot/code and EFS schemes: the root "Qualcomm MSM6100 EFS style", its three subclasses
// and its three copies. Settings, their checks and the gap deselection; the map of each
// layout against an independent walk; the power-up checks of each class; the gap walk of the
// skip variant with its erase deselection; the mark record; the reserve of SB120; blocks the
// walks cannot place; a program pass of every class; memory and destruction.
#include <gtest/gtest.h>

#include "BBMgr_QualcommEFS.h"
#include "BBMgr_QualcommEFS_BBMark.h"
#include "BBMgr_QualcommSkipEFS.h"
#include "BBMgr_SB120.h"
#include "EfsTestUtil.h"

using namespace efstest;

namespace {

struct Class {
    const char* cls;
    u32 id;
    const char* name;
    BB_SCHEME_CTR_FN ctr;
    Layout layout;
    u16 order_line;  // line of "Device FS start is less than the Image FS start."
    const char* file;  // file of the layout's errors
};
const Class kClasses[] = {
    {"BBMgr_QualcommEFS", 0x9, "Qualcomm MSM6100 EFS style", BBMgr_QualcommEFS::Construct,
     STANDARD, 129, "..\\BBMgr_QualcommEFS.cpp"},
    {"BBMgr_Qualcomm6250EFS", 0xf, "Qualcomm MSM6250 EFS style",
     BBMgr_Qualcomm6250EFS::Construct, STANDARD, 129, "..\\BBMgr_QualcommEFS.cpp"},
    {"BBMgr_Qualcomm6280EFS", 0x38, "Qualcomm MSM6280 EFS style",
     BBMgr_Qualcomm6280EFS::Construct, STANDARD, 129, "..\\BBMgr_QualcommEFS.cpp"},
    {"BBMgr_Qualcomm6550EFS", 0x3b, "Qualcomm MSM6550 EFS style",
     BBMgr_Qualcomm6550EFS::Construct, STANDARD, 129, "..\\BBMgr_QualcommEFS.cpp"},
    {"BBMgr_QualcommSkipEFS", 0x2b, "Qualcomm MSM EFS Skip", BBMgr_QualcommSkipEFS::Construct,
     SKIP_GAP, 135, "..\\BBMgr_QualcommSkipEFS.cpp"},
    {"BBMgr_QualcommEFS_BBMark", 0x45, "Qualcomm EFS with Special BBMark",
     BBMgr_QualcommEFS_BBMark::Construct, STANDARD, 184, "..\\BBMgr_QualcommEFS_BBMark.cpp"},
    {"BBMgr_SB120", 0x61, "SB120 TYPE", BBMgr_SB120::Construct, SB120, 188,
     "..\\BBMgr_SB120.cpp"},
};
const Class& ClassOf(BB_SCHEME_CTR_FN ctr) {
    for (const Class& c : kClasses)
        if (c.ctr == ctr) return c;
    return kClasses[0];
}

// The layout member of any of the seven classes.
bbm::EfsLayout& Efs(BadBlockMgr* m) {
    if (auto* p = dynamic_cast<BBMgr_QualcommEFS*>(m)) return p->m_efs;
    if (auto* p = dynamic_cast<BBMgr_QualcommSkipEFS*>(m)) return p->m_efs;
    if (auto* p = dynamic_cast<BBMgr_QualcommEFS_BBMark*>(m)) return p->m_efs;
    return dynamic_cast<BBMgr_SB120*>(m)->m_efs;
}

struct Settings {
    u32 dev_fs, img_fs, boot;  // 0xFFFFFFFF: not set
};
const u32 NONE = 0xFFFFFFFFu;
const Settings kDefaults = {NONE, NONE, NONE};

void Set(sim::SimHost& host, const Settings& st) {
    if (st.dev_fs != NONE) host.set_param("EFS: Device Start block", st.dev_fs);
    if (st.img_fs != NONE) host.set_param("EFS: Image Start block", st.img_fs);
    if (st.boot != NONE) host.set_param("EFS: Boot/Code Partition Size", st.boot);
}

BadBlockMgr* Make(SchemeHarness& h, BB_SCHEME_CTR_FN ctr, const Settings& st) {
    Set(h.host(), st);
    BadBlockMgr* m = h.construct(ctr);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return m;
}

// A device of `blocks` blocks of one page.
harness::Geometry Device(u32 blocks = 4096, u32 max_bad = 80) {
    return harness::SmallDevice(blocks, max_bad, 1);
}

// The program selection changes of the host, as "out b" / "in b".
std::vector<std::string> Changes(const sim::SimHost& host, BLOCK_SELECT_E kind) {
    std::vector<std::string> v;
    for (const sim::BlockSelectChange& c : host.block_select_changes())
        if (c.kind == kind)
            v.push_back(std::string(c.selected ? "in " : "out ") + std::to_string(c.block));
    return v;
}
std::vector<std::string> OutRange(u32 first, u32 last) {
    std::vector<std::string> v;
    for (u32 b = first; b <= last; ++b) v.push_back("out " + std::to_string(b));
    return v;
}

std::set<u32> Blocks(u32 first, u32 count) {
    std::set<u32> v;
    for (u32 i = 0; i < count; ++i) v.insert(first + i);
    return v;
}

const char* const kPadding123 =
    "There are too many bad blocks before the FS start on the device need:123 blocks of "
    "padding on DUT4 \n";

}  // namespace

// ------------------------------------------------------------------ rows, settings, selection

// Every class: its row, the defaults, the three settings read in order, the padding, the gap
// out of the program selection ascending without a commit (SB120: then its reserve 59 to
// 63), its destructor chain, and all memory back.
TEST(Efs, ClassesDefaultsSelectionAndDestruction) {
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.cls);
        SchemeHarness h(Device());
        // The 0x3b row is held by an earlier-registered scheme: constructed directly.
        BadBlockMgr* m = c.id == 0x3b ? h.construct(c.ctr) : h.construct_by_id(c.id);
        ASSERT_NE(m, nullptr);
        if (c.id != 0x3b) {
            EXPECT_TRUE(Logged(h.host(), std::string("Bad blocking scheme = ") + c.name));
        }
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        bbm::EfsLayout& e = Efs(m);
        EXPECT_EQ(e.m_ImageFSStart, 1023u);
        EXPECT_EQ(e.m_DeviceFSStart, 1023u);
        EXPECT_EQ(e.m_PaddingBlks, 123u);
        EXPECT_EQ(e.m_BootCodeSize, 900u);
        EXPECT_STREQ(e.m_spec_func_dev_FS_start, "EFS: Device Start block");
        EXPECT_STREQ(e.m_spec_func_img_FS_start, "EFS: Image Start block");
        EXPECT_STREQ(e.m_spec_func_boot_size, "EFS: Boot/Code Partition Size");
        ASSERT_TRUE(h.initialize());
        std::vector<std::string> asked;
        for (const std::string& n : h.host().params_asked())
            if (n.compare(0, 4, "EFS:") == 0) asked.push_back(n);
        EXPECT_EQ(asked, (std::vector<std::string>{"EFS: Device Start block",
                                                   "EFS: Image Start block",
                                                   "EFS: Boot/Code Partition Size"}));
        std::vector<std::string> want = OutRange(900, 1022);
        if (c.layout == SB120) {
            const std::vector<std::string> reserve = OutRange(59, 63);
            want.insert(want.end(), reserve.begin(), reserve.end());
        }
        EXPECT_EQ(Changes(h.host(), BLOCK_SELECT_PROG), want);
        EXPECT_EQ(h.host().commits(), 0u);
        EXPECT_EQ(m->NumBlocksProgGet(), 4096u - 80u);
        EXPECT_EQ(m->NumBlocksReadGet(), 4096u - 80u);
        EXPECT_TRUE(h.host().errors().empty());

        std::vector<std::string> lines = {std::string(c.cls) + ": dtor"};
        if (c.id == 0xf || c.id == 0x38 || c.id == 0x3b) lines.push_back("BBMgr_QualcommEFS: dtor");
        for (const char* l : {"BBMgr_Qualcomm: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"})
            lines.push_back(l);
        EXPECT_EQ(DestroyLines(h), lines);
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// Settings the layout cannot serve: error 553 (the image file-system start check at each
// class's own line and file) and the scheme refused: no selection change, nothing placed,
// every active socket failed after each power-up with the reason. Both checks raise when
// both fail.
TEST(Efs, SettingChecksRefuse) {
    const std::string kOrder = "Device FS start is less than the Image FS start.";
    const std::string kBoot = "Invalid setting for \"EFS: Boot/Code Partition Size\"";
    struct Case {
        Settings st;
        std::vector<std::string> texts;
    } cases[] = {
        {{990, 1000, NONE}, {kOrder}},
        {{990, 990, 1000}, {kBoot}},
        {{990, 1000, 1000}, {kOrder, kBoot}},
    };
    for (const Class& cl : kClasses)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(cl.cls) + " " + c.texts.back());
            SchemeHarness h(Device());
            h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
            BadBlockMgr* m = Make(h, cl.ctr, c.st);
            ASSERT_EQ(h.host().errors().size(), c.texts.size());
            for (std::size_t i = 0; i < c.texts.size(); ++i) {
                EXPECT_EQ(h.host().errors()[i].code, 553u);
                EXPECT_EQ(h.host().errors()[i].text, c.texts[i]);
                EXPECT_EQ(h.host().errors()[i].file, cl.file);
            }
            if (c.texts[0] == kOrder) {
                EXPECT_EQ(h.host().errors()[0].line, cl.order_line);
            }
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            EXPECT_TRUE(h.host().block_select_changes().empty());
            EXPECT_FALSE(h.power_up());
            EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
            EXPECT_TRUE(Logged(h.host(), c.texts[0] + " on Skt4"));
            EXPECT_EQ(Phys(m, 0, 0), BB_NO_BLOCK);
        }
    // A host that ends the operation at the first error finds the scheme refused as well.
    for (const Class& cl : kClasses) {
        SCOPED_TRACE(cl.cls);
        SchemeHarness h(Device());
        h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
        BadBlockMgr* m = Make(h, cl.ctr, cases[2].st);
        EXPECT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    }
}

// ------------------------------------------------------------------ the reference layout

// The root's worked cases: the map of every socket against the independent layout, the gap
// without a block, and the power-up lines.
TEST(Efs, RootLayoutAndChecks) {
    std::set<u32> many;  // 124 bad blocks at or below block 1023
    for (u32 i = 0; i < 124; ++i) many.insert(2 + 8 * i);
    struct Case {
        const char* what;
        Settings st;
        std::set<u32> bad;  // socket 0
        u32 max_bad;
        std::vector<std::pair<u32, u32>> want;  // logical -> block of socket 0
        std::string line;                       // the power-up line of socket 0, if any
    } cases[] = {
        {"defaults, no bad block", kDefaults, {}, 80,
         {{0, 0}, {899, 899}, {900, BB_NO_BLOCK}, {1022, BB_NO_BLOCK}, {1023, 1023}, {4015, 4015}},
         ""},
        {"defaults, 5 6 950", kDefaults, {5, 6, 950}, 80,
         {{4, 4}, {5, 7}, {899, 901}, {900, BB_NO_BLOCK}, {1023, 1023}}, ""},
        {"file-system start bad", kDefaults, {1023}, 80, {},
         "Device FS Start block is bad on DUT 4."},
        {"124 bad blocks at a raised limit", kDefaults, many, 130, {}, kPadding123},
        {"no gap", {1023, 900, 900}, {3}, 80, {{899, 900}, {900, 1023}, {901, 1024}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(4096, c.max_bad));
        h.set_bad_blocks(0, {c.bad.begin(), c.bad.end()});
        h.set_bad_blocks(2, {600, 1100});
        BadBlockMgr* m = Make(h, BBMgr_QualcommEFS::Construct, c.st);
        EXPECT_FALSE(h.power_up());
        if (!c.line.empty()) {
            EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{1});
            EXPECT_TRUE(Logged(h.host(), c.line));
        } else {
            EXPECT_TRUE(h.host().miscompares().empty());
        }
        for (const auto& w : c.want) EXPECT_EQ(Phys(m, w.first, 0), w.second) << w.first;
        const bbm::EfsLayout& e = Efs(m);
        const std::set<u32> bad[4] = {c.bad, {}, {600, 1100}, {}};
        for (unsigned s = c.line.empty() ? 0 : 1; s < 4; ++s) {
            const std::vector<u32> ref =
                RefEfs(STANDARD, bad[s], e.m_DeviceFSStart, e.m_ImageFSStart, e.m_BootCodeSize,
                       4096, m->NumBlocksProgGet());
            for (u32 k = 0; k < ref.size(); ++k)
                ASSERT_EQ(Phys(m, k, s), ref[k]) << "socket " << s << " logical " << k;
        }
        if (c.st.boot == 900) {
            EXPECT_TRUE(h.host().block_select_changes().empty());
        }
    }
}

// The power-up checks of each class, the first failing one per socket: the file-system start
// block, the padding below it, the bad blocks of the whole device against the padding, and
// SB120's first 65 blocks. Socket 0 is printed as DUT4, socket 2 as DUT2.
TEST(Efs, PowerUpChecksPerClass) {
    std::set<u32> high, low;  // 124 bad blocks above block 2000, and at or below block 1023
    for (u32 i = 0; i < 124; ++i) {
        high.insert(2001 + i);
        low.insert(2 + 8 * i);
    }
    const std::string kRes124 = "Reserved block array too small, need:124 blocks on DUT4 \n";
    const std::string kStart = "Device FS Start block is bad on DUT 4.";
    struct Case {
        BB_SCHEME_CTR_FN ctr;
        Settings st;
        std::set<u32> bad;
        std::string line;  // "" = the socket passes
    } cases[] = {
        {BBMgr_QualcommEFS::Construct, kDefaults, high, ""},
        {BBMgr_Qualcomm6250EFS::Construct, kDefaults, high, kRes124},
        {BBMgr_Qualcomm6280EFS::Construct, kDefaults, high, kRes124},
        {BBMgr_Qualcomm6250EFS::Construct, kDefaults, low, kRes124},
        {BBMgr_Qualcomm6250EFS::Construct, kDefaults, {1023}, ""},
        {BBMgr_Qualcomm6550EFS::Construct, kDefaults, high, ""},
        {BBMgr_Qualcomm6550EFS::Construct, kDefaults, low, kPadding123},
        {BBMgr_Qualcomm6550EFS::Construct, kDefaults, {1023}, ""},
        {BBMgr_QualcommSkipEFS::Construct, kDefaults, {1023}, ""},
        {BBMgr_QualcommSkipEFS::Construct, kDefaults, low, kPadding123},
        {BBMgr_QualcommEFS_BBMark::Construct, kDefaults, {1023}, kStart},
        {BBMgr_QualcommEFS_BBMark::Construct, kDefaults, low, kPadding123},
        {BBMgr_QualcommEFS_BBMark::Construct, kDefaults, high, ""},
        // SB120: six bad blocks among blocks 0 to 64 fail although 123 padding blocks remain.
        {BBMgr_SB120::Construct, kDefaults, {1, 2, 3, 4, 5, 64}, kPadding123},
        {BBMgr_SB120::Construct, kDefaults, {1, 2, 3, 4, 5, 65}, ""},
        {BBMgr_SB120::Construct, kDefaults, {1023}, kStart},
        {BBMgr_SB120::Construct, kDefaults, high, kRes124},
        // The count comes first: 124 bad blocks with the file-system start among them.
        {BBMgr_SB120::Construct, kDefaults, Blocks(1000, 124), kRes124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ClassOf(c.ctr).cls) + " " + (c.line.empty() ? "passes" : c.line));
        SchemeHarness h(Device(4096, 130));
        h.set_bad_blocks(0, {c.bad.begin(), c.bad.end()});
        h.set_bad_blocks(2, {c.bad.begin(), c.bad.end()});
        BadBlockMgr* m = Make(h, c.ctr, c.st);
        EXPECT_FALSE(h.power_up());
        if (c.line.empty()) {
            EXPECT_TRUE(h.host().miscompares().empty());
            // A bad file-system start block shifts the file-system walk.
            if (c.bad.count(1023)) {
                EXPECT_EQ(Phys(m, 1023, 0), 1024u);
            }
            continue;
        }
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1, 4}));
        EXPECT_TRUE(Logged(h.host(), c.line));
        // The same line for socket 2.
        std::string dut2 = c.line;
        std::size_t at = dut2.find("DUT") + 3;
        if (dut2[at] == ' ') ++at;
        dut2[at] = '2';
        EXPECT_TRUE(Logged(h.host(), dut2)) << dut2;
    }
}

// A socket failure the host refuses makes the notification true, and no map of this scan
// (nor of an earlier one) places anything.
TEST(Efs, RefusedFailureLeavesNoMap) {
    SchemeHarness h(Device());
    BadBlockMgr* m = Make(h, BBMgr_QualcommEFS::Construct, kDefaults);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(Phys(m, 5, 1), 5u);
    h.set_bad_blocks(0, {1023});
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(Phys(m, 5, s), BB_NO_BLOCK);
}

// ------------------------------------------------------------------ blocks without room

// The file-system walk hands out no block at or past the device end: those logical blocks
// get none (not the entry before the image's file-system start), and a socket fails when
// one of them holds data. 256 blocks, limit 16: 240 logical blocks; the file-system
// partition, image blocks 30 to 239, starts on block 40 and holds 209 blocks with 7 bad
// blocks above 40.
TEST(Efs, FileSystemWalkStopsAtTheDeviceEnd) {
    struct Case {
        const char* what;
        Settings st;
        std::vector<u32> data;
        std::vector<unsigned> masks;
    } cases[] = {
        {"blank tail", {40, 30, 20}, {10, 238}, {}},
        {"data in the last block", {40, 30, 20}, {10, 239}, {1}},
        // No gap: the entry before the file-system start is a boot block, never a stand-in.
        {"no gap, data", {40, 30, 30}, {239}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(256, 16);
        SchemeHarness h(g);
        h.set_bad_blocks(0, {41, 60, 61, 62, 100, 200, 255});
        h.set_image(DataIn(g, c.data));
        BadBlockMgr* m = Make(h, BBMgr_QualcommEFS::Construct, c.st);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), c.masks);
        EXPECT_EQ(Logged(h.host(), "Not enough blocks in partition 1 on DUT4 \n"),
                  !c.masks.empty());
        EXPECT_EQ(Phys(m, 238, 0), 254u);
        EXPECT_EQ(Phys(m, 239, 0), BB_NO_BLOCK);
        EXPECT_EQ(Phys(m, 239, 1), 249u);
        h.program();
        ExpectPlacementSound(h);
        EXPECT_TRUE(h.device(0).page(254, 0) == nullptr || c.masks.empty());
    }
}

// ------------------------------------------------------------------ the skip variant's gap

// Defaults: the gap continues the boot walk below the device file-system start (mapped for
// erasing; never programmed); the gap blocks that do not fit are taken out of the erase
// selection, ascending, socket after socket. Ten bad blocks in 0 to 899 on socket 0: image
// 900 to 1012 on 910 to 1022, 1013 to 1022 without a block and out of the erase selection;
// three on socket 1: 1020 to 1022 out as well.
TEST(Efs, SkipGapWalkAndEraseDeselection) {
    {
        SchemeHarness h(Device());
        const std::set<u32> s0 = Blocks(100, 10), s1 = {3, 500, 899};
        h.set_bad_blocks(0, {s0.begin(), s0.end()});
        h.set_bad_blocks(1, {s1.begin(), s1.end()});
        h.set_random_image(5, 1100);
        BadBlockMgr* m = Make(h, BBMgr_QualcommSkipEFS::Construct, kDefaults);
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        for (u32 k = 900; k <= 1012; ++k) EXPECT_EQ(Phys(m, k, 0), k + 10) << k;
        for (u32 k = 1013; k <= 1022; ++k) EXPECT_EQ(Phys(m, k, 0), BB_NO_BLOCK) << k;
        for (u32 k = 900; k <= 1022; ++k) EXPECT_EQ(Phys(m, k, 2), k) << k;
        std::vector<std::string> want = OutRange(1013, 1022);
        const std::vector<std::string> s1out = OutRange(1020, 1022);
        want.insert(want.end(), s1out.begin(), s1out.end());
        EXPECT_EQ(Changes(h.host(), BLOCK_SELECT_ERASE), want);
        // The whole-device erase of this build asks with physical numbers: blocks 1013 to 1022
        // keep their old content; no data goes there, and the gap is not programmed.
        for (u32 b = 0; b < 4096; ++b)
            EXPECT_EQ(h.host().selected(BLOCK_SELECT_ERASE, b), b < 1013 || b > 1022) << b;
        h.program();
        for (unsigned s = 0; s < 4; ++s) {
            const std::set<u32> written = WrittenBlocks(h, s);
            for (u32 b = 1013; b <= 1022; ++b) EXPECT_EQ(written.count(b), 0u) << s << " " << b;
            for (u32 k = 900; k <= 1022; ++k)
                EXPECT_EQ(written.count(Phys(m, k, s)), 0u) << "gap " << k << " socket " << s;
        }
        const std::set<u32> bad[4] = {s0, s1, {}, {}};
        for (unsigned s = 0; s < 4; ++s) {
            const std::vector<u32> ref = RefEfs(SKIP_GAP, bad[s], 1023, 1023, 900, 4096, 4016);
            for (u32 k = 0; k < ref.size(); ++k) ASSERT_EQ(Phys(m, k, s), ref[k]) << s << " " << k;
        }
        ExpectPlacementSound(h);
    }
    // Without bad blocks nothing leaves the erase selection.
    SchemeHarness n(Device());
    BadBlockMgr* q = Make(n, BBMgr_QualcommSkipEFS::Construct, kDefaults);
    EXPECT_FALSE(n.power_up());
    for (u32 k = 900; k <= 1022; ++k) EXPECT_EQ(Phys(q, k, 0), k);
    EXPECT_TRUE(Changes(n.host(), BLOCK_SELECT_ERASE).empty());
}

// Within the padding check the removed blocks can still lie under boot/code data: with a
// padding of 20 (boot 20, file-system starts 40) and 15 bad blocks, image 0 to 19 go to 0 and
// 16 to 34, while the gap walk takes 25 to 39 out of the erase. Such a socket fails with the
// padding line rather than have data programmed over old content; so does another socket
// whose boot data reaches the blocks removed for the first.
TEST(Efs, SkipGapBootDataOnRemovedBlocks) {
    struct Case {
        const char* what;
        std::vector<std::set<u32>> bad;
        std::vector<unsigned> masks;
    } cases[] = {
        {"5 bad blocks", {Blocks(1, 5)}, {}},
        {"10 bad blocks", {Blocks(1, 10)}, {}},
        {"15 bad blocks", {Blocks(1, 15)}, {1}},
        {"15 and 5, 8", {Blocks(1, 15), Blocks(1, 5), Blocks(1, 8)}, {1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::Geometry g = Device(256, 20);
        SchemeHarness h(g);
        SetBad(h, c.bad);
        h.set_random_image(9, 100);
        BadBlockMgr* m = Make(h, BBMgr_QualcommSkipEFS::Construct, {40, 40, 20});
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), c.masks);
        for (unsigned mask : c.masks)
            EXPECT_TRUE(Logged(h.host(),
                               "There are too many bad blocks before the FS start on the device "
                               "need:20 blocks of padding on DUT" +
                                   std::to_string(mask == 1 ? 4 : 2) + " \n"));
        h.program();
        // No passing socket's data lies on a block left out of the erase.
        for (unsigned s = 0; s < 4; ++s) {
            if (!(h.active_at_program() & (1u << s))) continue;
            for (u32 b : WrittenBlocks(h, s))
                EXPECT_TRUE(h.host().selected(BLOCK_SELECT_ERASE, b)) << s << " " << b;
        }
        (void)m;
    }
}

// ------------------------------------------------------------------ mark record, SB120

// The record {c, 0, 0, 0, 0, c, 15} in 18 bytes of host memory: c = 3 on an 8-bit device, 1
// on a 16-bit device; any other width is refused with the scheme's error at line 244.
TEST(Efs, MarkRecordBothWidths) {
    struct Case {
        u8 width;
        std::vector<u16> record;  // empty: refused
    } cases[] = {{8, {3, 0, 0, 0, 0, 3, 15}}, {16, {1, 0, 0, 0, 0, 1, 15}}, {32, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.width));
        harness::Geometry g = Device(2048);
        g.data_width = c.width;
        SchemeHarness h(g);
        h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
        BadBlockMgr* m = Make(h, BBMgr_QualcommEFS_BBMark::Construct, kDefaults);
        if (c.record.empty()) {
            EXPECT_EQ(Errors(h.host()), std::vector<std::string>{
                                            "553 device data width specified niether 16 nor 8!?"});
            EXPECT_EQ(h.host().errors()[0].line, 244u);
            EXPECT_FALSE(m->HasSpecialBBmark());
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            continue;
        }
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* r = m->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(r, r + 7), c.record);
        EXPECT_EQ(h.host().block_size(r), 18u);
    }
    // Without memory for the record: 553 "memory not available", the factory-mark test.
    SchemeHarness h(Device(2048));
    BadBlockMgr* m = h.construct(BBMgr_QualcommEFS_BBMark::Construct);
    h.host().set_memalloc_fail_at(h.host().alloc_calls() + 5);
    h.initialize();
    EXPECT_EQ(Errors(h.host()), std::vector<std::string>{"553 memory not available"});
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->NumBlocksProgGet(), 2048u - 80u);
}

// SB120 with bad blocks {10, 64}: image 10 to 62 on 11 to 63 and the reserve's image 63 on
// 65; the second walk passes over 64, so image 64 goes to 65 and 65 to 66. The reserve (image
// 59 to 63) is never programmed, so block 65 holds image 64.
TEST(Efs, Sb120TwoWalks) {
    SchemeHarness h(Device());
    h.set_bad_blocks(0, {10, 64});
    h.set_random_image(3, 1100);
    BadBlockMgr* m = Make(h, BBMgr_SB120::Construct, kDefaults);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    for (u32 k = 10; k <= 62; ++k) EXPECT_EQ(Phys(m, k, 0), k + 1) << k;
    EXPECT_EQ(Phys(m, 63, 0), 65u);
    EXPECT_EQ(Phys(m, 64, 0), 65u);
    EXPECT_EQ(Phys(m, 65, 0), 66u);
    EXPECT_EQ(Phys(m, 899, 0), 900u);
    EXPECT_EQ(Phys(m, 1023, 0), 1023u);
    h.program();
    for (u32 k = 59; k <= 63; ++k) EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, k));
    ExpectHolds(h, 0, 65, 64);
    ExpectHolds(h, 0, 59, 58);
    // Blocks 60 to 63 would take the reserve's image 59 to 62; 64 is bad.
    for (u32 b = 60; b <= 64; ++b) EXPECT_EQ(h.device(0).page(b, 0), nullptr) << b;
    ExpectPlacementSound(h);
}

// ------------------------------------------------------------------ every class, a job's pass

// A program pass of every class on a small layout (boot 80, image file-system start 90,
// device file-system start 96, padding 16) on four sockets: every selected block on the
// block of the independent layout, nothing else written, the gap and SB120's reserve never.
TEST(Efs, ProgramPassEveryClass) {
    const std::vector<std::set<u32>> bad = {
        {3, 50, 70, 71, 100}, {}, {64, 65, 95, 120, 200}, {1, 2, 3, 4, 5}};
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.cls);
        harness::Geometry g = Device(256, 16);
        SchemeHarness h(g);
        SetBad(h, bad);
        h.set_random_image(21, 256);
        BadBlockMgr* m = Make(h, c.ctr, {96, 90, 80});
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        h.program();
        const u32 count = m->NumBlocksProgGet();
        ASSERT_EQ(count, 240u);
        for (unsigned s = 0; s < 4; ++s) {
            const std::vector<u32> ref = RefEfs(c.layout, bad[s], 96, 90, 80, 256, count);
            std::set<u32> placed;
            for (u32 k = 0; k < count; ++k) {
                const u32 want = ref[k];
                ASSERT_EQ(Phys(m, k, s), want) << "socket " << s << " logical " << k;
                const bool programmed =
                    !(k >= 80 && k < 90) && !(c.layout == SB120 && k >= 59 && k < 64);
                EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, k), programmed) << k;
                if (!programmed) continue;
                ASSERT_NE(want, BB_NO_BLOCK) << "socket " << s << " logical " << k;
                ExpectHolds(h, s, want, k);
                placed.insert(want);
            }
            EXPECT_EQ(WrittenBlocks(h, s), placed) << "socket " << s;
        }
        ExpectPlacementSound(h);
    }
}

// Without memory for a map: 553 "memory not available", refused.
TEST(Efs, MapMemoryMissingRefuses) {
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.cls);
        SchemeHarness h(Device(1024));
        BadBlockMgr* m = h.construct(c.ctr);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + 3);
        h.initialize();
        EXPECT_EQ(Errors(h.host()), std::vector<std::string>{"553 memory not available"});
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        h.power_up();
        EXPECT_TRUE(Logged(h.host(), "memory not available on Skt1"));
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}
