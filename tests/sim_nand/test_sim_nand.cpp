// The bus-level NAND device: command set, busy, status, sequential reads and their resume,
// program as AND, erase, marks, the protocol checks and the injected faults.
#include <gtest/gtest.h>

#include <sstream>

#include "SimNand.h"

namespace {

using sim::NandGeometry;
using sim::NandProtocolFault;
using sim::SimNand;

// A small-page address: column, then the row low byte first.
void addr_small(SimNand& n, std::uint8_t col, std::uint32_t row) {
    // Row 3203 (block 100, page 3) is 0x0C83, so the row cycles are 0x83, 0x0C, 0x00. The third
    // cycle is needed because the last row, 131071, takes 17 bits.
    n.address(col);
    for (unsigned i = 0; i < 3; ++i) n.address(static_cast<std::uint8_t>(row >> (8 * i)));
}

// The empty loop body is enough because each ready() poll itself moves the simulated time on by
// one tick. The limit of 1000 keeps a stuck device from hanging the run. A failed ASSERT here
// returns from this helper only, so the calling test goes on.
void wait_ready(SimNand& n) {
    for (int i = 0; i < 1000 && !n.ready(); ++i) {
    }
    ASSERT_TRUE(n.ready());
}

// Holds for 32 pages per block only; the large-page test below has 64 and writes its rows as plain
// numbers.
std::uint32_t row(std::uint32_t block, std::uint32_t page) { return block * 32 + page; }

// Leaves the device ready but does not look at the status, so tests of failing programs read it
// themselves afterwards.
void program(SimNand& n, std::uint32_t r, const std::vector<std::uint8_t>& data,
             std::uint8_t col = 0) {
    // Sets the pointer to area A first; after an earlier 0x50 the data would otherwise land in the
    // spare area.
    n.command(0x00);
    n.command(0x80);
    addr_small(n, col, r);
    for (std::uint8_t b : data) n.data_in(b);
    n.command(0x10);
    wait_ready(n);
}

// The command picks the area that col counts from: 0x00 is byte 0, 0x01 byte 256, 0x50 byte 512.
// The wait must come before the first data_out(), since output during the read time is recorded as
// a BusyAccess.
std::vector<std::uint8_t> read(SimNand& n, std::uint8_t cmd, std::uint8_t col, std::uint32_t r,
                               unsigned count) {
    n.command(cmd);
    addr_small(n, col, r);
    wait_ready(n);
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < count; ++i) {
        std::uint16_t v = n.data_out();
        EXPECT_EQ(v & 0xFF00, 0xFF00) << "x8 device: bits 15-8 high";
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// Leaves the device putting out status: page data comes again only after another read command.
// Allowed while busy, and then it also uses up ticks of the busy time.
std::uint8_t status(SimNand& n) {
    n.command(0x70);
    return static_cast<std::uint8_t>(n.data_out());
}

// Seed 1 gives 14, 21, 28 and so on, modulo 256. Neighbouring bytes differ, so a column that is
// off by one shows up; the values repeat every 256 bytes.
std::vector<std::uint8_t> pattern(unsigned len, unsigned seed) {
    std::vector<std::uint8_t> v(len);
    for (unsigned i = 0; i < len; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + seed * 13 + 1);
    return v;
}

// googletest builds a new fixture for each test, so cells, recorded faults and injected faults
// never carry over. The device has to be powered before its first cycle, or that cycle is recorded
// as Unpowered.
class SimNandTest : public ::testing::Test {
protected:
    SimNandTest() { nand.power(true); }
    SimNand nand;
};

TEST_F(SimNandTest, ThisBuildGeometry) {
    const NandGeometry& g = nand.geometry();
    EXPECT_EQ(g.blocks, 4096u);
    EXPECT_EQ(g.pages_per_block, 32u);
    EXPECT_EQ(g.page_bytes(), 528u);
    EXPECT_EQ(g.bus_width, 8u);
    // 4096 blocks of 32 pages, so valid rows run from 0 to 131071.
    EXPECT_EQ(g.rows(), 131072u);
    EXPECT_EQ(nand.bus_width(), 8u);
}

TEST_F(SimNandTest, ReadIdAnswersMakerThenDevice) {
    nand.command(0x90);
    nand.address(0x00);
    EXPECT_EQ(nand.data_out(), 0xFF20);
    EXPECT_EQ(nand.data_out(), 0xFF36);
}

TEST_F(SimNandTest, InjectedIdFaults) {
    nand.set_device_id(0x76);
    nand.command(0x90);
    nand.address(0x00);
    EXPECT_EQ(nand.data_out() & 0xFF, 0x20);
    EXPECT_EQ(nand.data_out() & 0xFF, 0x76);
    nand.set_maker_id(0xEC);
    // A negative value drops the override and the built-in 0x36 comes back, while the maker
    // override stays in force.
    nand.set_device_id(-1);
    nand.command(0x90);
    nand.address(0x00);
    EXPECT_EQ(nand.data_out() & 0xFF, 0xEC);
    EXPECT_EQ(nand.data_out() & 0xFF, 0x36);
    // Takes precedence over the maker override that is still set: both ID bytes read as 0xFF.
    nand.set_id_absent(true);
    nand.command(0x90);
    nand.address(0x00);
    EXPECT_EQ(nand.data_out() & 0xFF, 0xFF);
    EXPECT_EQ(nand.data_out() & 0xFF, 0xFF);
}

TEST_F(SimNandTest, ErasedDeviceReadsAllOnesAndStoresNothing) {
    auto got = read(nand, 0x00, 0, row(100, 3), 528);
    EXPECT_EQ(got, std::vector<std::uint8_t>(528, 0xFF));
    // Erased pages take no storage, and reading one does not create it.
    EXPECT_EQ(nand.store().stored_pages(), 0u);
    EXPECT_TRUE(nand.protocol_faults().empty());
}

TEST_F(SimNandTest, ProgramWritesPageAndReadsBackInAllThreeAreas) {
    auto data = pattern(528, 1);
    program(nand, row(7, 2), data);
    EXPECT_EQ(nand.page(7, 2), data);
    EXPECT_EQ(read(nand, 0x00, 0, row(7, 2), 528), data);
    // Area B starts at byte 256, area C at byte 512 (column within the spare area).
    auto b = read(nand, 0x01, 4, row(7, 2), 3);
    // Column 4 of area B is byte 256 + 4 = 260.
    EXPECT_EQ(b, std::vector<std::uint8_t>(data.begin() + 260, data.begin() + 263));
    auto c = read(nand, 0x50, 5, row(7, 2), 1);
    EXPECT_EQ(c[0], data[517]);
    EXPECT_EQ(nand.program_count(7, 2), 1u);
    EXPECT_TRUE(nand.protocol_faults().empty());
}

TEST_F(SimNandTest, PointerOneHoldsForOneOperationFiftyUntilReset) {
    // After a read with 0x01 the pointer is back at area A: a program lands at byte 0.
    read(nand, 0x01, 0, row(1, 0), 1);
    // The raw 0x80 sequence is used here because program() sends 0x00 first, which would set the
    // very pointer under test.
    nand.command(0x80);
    addr_small(nand, 0, row(2, 0));
    nand.data_in(0x12);
    nand.command(0x10);
    wait_ready(nand);
    EXPECT_EQ(nand.byte(2, 0, 0), 0x12);
    // 0x50 stays: a program after it lands in the spare area.
    read(nand, 0x50, 0, row(1, 0), 1);
    nand.command(0x80);
    addr_small(nand, 2, row(3, 0));
    nand.data_in(0x34);
    nand.command(0x10);
    wait_ready(nand);
    // Column 2 of area C is byte 512 + 2 = 514; byte 2 of the main area has to stay erased.
    EXPECT_EQ(nand.byte(3, 0, 514), 0x34);
    EXPECT_EQ(nand.byte(3, 0, 2), 0xFF);
    // Reset takes the pointer back to area A.
    read(nand, 0x50, 0, row(1, 0), 1);
    nand.command(0xFF);
    wait_ready(nand);
    nand.command(0x80);
    addr_small(nand, 2, row(4, 0));
    nand.data_in(0x56);
    nand.command(0x10);
    wait_ready(nand);
    EXPECT_EQ(nand.byte(4, 0, 2), 0x56);
}

TEST_F(SimNandTest, ProgramIsBitwiseAndAndSecondProgramIsAProtocolFault) {
    std::vector<std::uint8_t> a(528, 0xF0), b(528, 0x3C);
    program(nand, row(9, 1), a);
    program(nand, row(9, 1), b);
    // Programming can only clear bits: 0xF0 & 0x3C = 0x30. The second program is recorded as a
    // fault but still changes the cells.
    EXPECT_EQ(nand.page(9, 1), std::vector<std::uint8_t>(528, 0x30));
    ASSERT_EQ(nand.protocol_faults().size(), 1u);
    EXPECT_EQ(nand.protocol_faults()[0].kind, NandProtocolFault::DoubleProgram);
    EXPECT_EQ(nand.protocol_faults()[0].row, row(9, 1));
    EXPECT_EQ(nand.program_count(9, 1), 2u);
}

TEST_F(SimNandTest, EraseRestoresTheBlockAndForgetsItsPrograms) {
    program(nand, row(5, 0), pattern(528, 3));
    program(nand, row(5, 31), pattern(528, 4));
    program(nand, row(6, 0), pattern(528, 5));
    nand.command(0x60);
    // Any row of the block will do: page 7 is addressed, and pages 0 and 31 are erased with it.
    for (unsigned i = 0; i < 3; ++i) nand.address(static_cast<std::uint8_t>(row(5, 7) >> (8 * i)));
    nand.command(0xD0);
    // Has to come before wait_ready(), whose polls would use up the erase time.
    EXPECT_EQ(status(nand) & 0x40, 0) << "busy right after the erase";
    wait_ready(nand);
    // 0xE0 is bit 7 (not write-protected) with the ready bits 6 and 5; bit 0, the fail bit, is
    // clear.
    EXPECT_EQ(status(nand), 0xE0);
    EXPECT_EQ(nand.page(5, 0), std::vector<std::uint8_t>(528, 0xFF));
    EXPECT_EQ(nand.page(5, 31), std::vector<std::uint8_t>(528, 0xFF));
    EXPECT_EQ(nand.page(6, 0), pattern(528, 5));
    EXPECT_EQ(nand.erase_count(5), 1u);
    EXPECT_EQ(nand.program_count(5, 0), 0u);
    // The erase set the page's program count back to 0, so this is a first program again and no
    // DoubleProgram is recorded.
    program(nand, row(5, 0), pattern(528, 6));
    EXPECT_TRUE(nand.protocol_faults().empty());
    // Only (6,0) and the page just programmed remain; the erased (5,31) no longer counts.
    EXPECT_EQ(nand.store().stored_pages(), 2u);
}

TEST_F(SimNandTest, StatusShowsBusyForTheProgramTimeThenReady) {
    // Times are in ticks, not in real time; a status cycle or a ready() poll each spends one.
    nand.timing().program = 5;
    nand.command(0x80);
    addr_small(nand, 0, row(0, 0));
    nand.data_in(0x00);
    nand.command(0x10);
    nand.command(0x70);  // tick 1
    int polls = 0;
    while ((nand.data_out() & 0x40) == 0) ++polls;
    // Five ticks of busy: they end with the 0x70 cycle and the first four polls; the
    // first three polls still read busy.
    EXPECT_EQ(polls, 3);
    // Status can be read again and again without a new 0x70.
    EXPECT_EQ(nand.data_out() & 0xFF, 0xE0);
}

TEST_F(SimNandTest, ReadResumesAfterStatusWhenTheReadCommandComesWithoutAddress) {
    auto data = pattern(528, 7);
    program(nand, row(3, 4), data);
    nand.command(0x00);
    addr_small(nand, 10, row(3, 4));
    // Sent without waiting, so the page read is still running. Status is the one output allowed
    // while busy, which is why the fault list can be empty at the end.
    EXPECT_EQ(status(nand) & 0x40, 0);
    wait_ready(nand);
    EXPECT_EQ(status(nand), 0xE0);
    nand.command(0x00);  // no address: output resumes at column 10
    EXPECT_EQ(nand.data_out() & 0xFF, data[10]);
    EXPECT_EQ(nand.data_out() & 0xFF, data[11]);
    // Status output does not move the column, which stays at 12 after the two data bytes.
    EXPECT_EQ(status(nand), 0xE0);
    // Without an address, 0x50 only switches back to data output; it does not jump to the spare
    // area.
    nand.command(0x50);  // again without address: on at column 12
    EXPECT_EQ(nand.data_out() & 0xFF, data[12]);
    EXPECT_TRUE(nand.protocol_faults().empty());
}

TEST_F(SimNandTest, SequentialReadRunsIntoTheNextPage) {
    auto p0 = pattern(528, 8), p1 = pattern(528, 9);
    program(nand, row(4, 0), p0);
    program(nand, row(4, 1), p1);
    // Area A: from the end of page 0 on at column 0 of page 1.
    auto a = read(nand, 0x00, 0, row(4, 0), 530);
    EXPECT_EQ(a[527], p0[527]);
    EXPECT_EQ(a[528], p1[0]);
    EXPECT_EQ(a[529], p1[1]);
    // Area C: from the end of page 0's spare area on in page 1's spare area.
    auto c = read(nand, 0x50, 14, row(4, 0), 4);
    // Column 14 of area C is byte 526, so two bytes are left in page 0. The output then goes on at
    // byte 512 of page 1 and skips its main area.
    EXPECT_EQ(c, (std::vector<std::uint8_t>{p0[526], p0[527], p1[512], p1[513]}));
}

TEST_F(SimNandTest, DataReadBeforeTheReadTimeIsABusyAccess) {
    nand.command(0x00);
    addr_small(nand, 0, row(0, 0));
    // No ready() poll or status read comes first, so the page read is still running at this cycle.
    nand.data_out();
    ASSERT_EQ(nand.protocol_faults().size(), 1u);
    EXPECT_EQ(nand.protocol_faults()[0].kind, NandProtocolFault::BusyAccess);
}

TEST_F(SimNandTest, RowBeyondTheDeviceIsRecordedAndNotProgrammed) {
    // One past the last row. 131072 is 0x20000, so only the third row cycle (0x02) tells it from
    // row 0.
    program(nand, 131072, std::vector<std::uint8_t>(528, 0));
    ASSERT_EQ(nand.protocol_faults().size(), 1u);
    EXPECT_EQ(nand.protocol_faults()[0].kind, NandProtocolFault::RowOutOfRange);
    EXPECT_EQ(nand.protocol_faults()[0].row, 131072u);
    EXPECT_EQ(nand.store().stored_pages(), 0u);
}

TEST_F(SimNandTest, UnpoweredDeviceRecordsEveryCycleAndIsNeverReady) {
    nand.power(false);
    nand.command(0x90);
    nand.address(0);
    EXPECT_EQ(nand.data_out(), 0xFFFF);
    EXPECT_FALSE(nand.ready());
    // The command, the address and the data read count one each; the ready() poll is not a bus
    // cycle and adds nothing.
    EXPECT_EQ(nand.protocol_fault_count(), 3u);
    for (const auto& f : nand.protocol_faults()) EXPECT_EQ(f.kind, NandProtocolFault::Unpowered);
}

TEST_F(SimNandTest, ResetIsBusyForTheResetTime) {
    nand.timing().reset = 3;
    nand.command(0xFF);
    // Three ticks, one per poll: two polls still see the device busy and the third ends the reset.
    EXPECT_FALSE(nand.ready());
    EXPECT_FALSE(nand.ready());
    EXPECT_TRUE(nand.ready());
}

TEST_F(SimNandTest, WriteProtectShowsInStatusAndKeepsTheCells) {
    nand.set_write_protect(true);
    program(nand, row(2, 2), std::vector<std::uint8_t>(528, 0));
    // Bit 7 is low while the device is protected; the ready bits give 0x60. The refused program
    // does not set the fail bit.
    EXPECT_EQ(status(nand), 0x60);
    EXPECT_EQ(nand.page(2, 2), std::vector<std::uint8_t>(528, 0xFF));
}

TEST_F(SimNandTest, ProgramFailSetsFailBitAndWritesTheData) {
    nand.add_program_fail(8, 3);
    program(nand, row(8, 2), pattern(528, 1));
    EXPECT_EQ(status(nand), 0xE0);
    program(nand, row(8, 3), pattern(528, 2));
    // 0xE0 plus the fail bit, bit 0. The fault belongs to page 3 alone, as page 2 of the same
    // block has just passed.
    EXPECT_EQ(status(nand), 0xE1);
    EXPECT_EQ(nand.page(8, 3), pattern(528, 2));
    program(nand, row(8, 4), pattern(528, 3));
    EXPECT_EQ(status(nand), 0xE0) << "the fail bit belongs to the last operation";
}

TEST_F(SimNandTest, EraseFailSetsFailBitAndKeepsTheBlock) {
    nand.add_erase_fail(11);
    program(nand, row(11, 0), pattern(528, 4));
    nand.command(0x60);
    for (unsigned i = 0; i < 3; ++i) nand.address(static_cast<std::uint8_t>(row(11, 0) >> (8 * i)));
    nand.command(0xD0);
    wait_ready(nand);
    EXPECT_EQ(status(nand), 0xE1);
    // Unlike a failed program, which still writes its data, a failed erase changes nothing.
    EXPECT_EQ(nand.page(11, 0), pattern(528, 4));
}

TEST_F(SimNandTest, StuckBusyOutlastsResetUntilPowerCycle) {
    nand.add_stuck_busy(1, 1);
    program(nand, row(1, 0), pattern(528, 1));
    // Written out instead of calling program(), because its wait_ready() would fail on a device
    // that never gets ready.
    nand.command(0x80);
    addr_small(nand, 0, row(1, 1));
    nand.data_in(0);
    nand.command(0x10);
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(nand.ready());
    nand.command(0xFF);
    EXPECT_FALSE(nand.ready());
    // Status still answers while the device is stuck, so a driver polling it sees busy and not a
    // dead bus.
    EXPECT_EQ(status(nand) & 0x40, 0);
    nand.power(false);
    nand.power(true);
    // The power cycle ends the hang without clear_injected_faults(); the hang starts with the
    // program of that page.
    EXPECT_TRUE(nand.ready());
}

TEST_F(SimNandTest, BitFlipsApplyToReadsNotToTheCells) {
    auto data = pattern(528, 5);
    program(nand, row(12, 6), data);
    nand.add_bit_flip(12, 6, 3, 0);
    nand.add_bit_flip(12, 6, 3, 7);
    nand.add_bit_flip(12, 6, 517, 2);
    auto got = read(nand, 0x00, 0, row(12, 6), 528);
    auto expect = data;
    // Two flips in one byte add up: bits 0 and 7 give 0x81. Bit 2 of byte 517 gives 0x04.
    expect[3] ^= 0x81;
    expect[517] ^= 0x04;
    EXPECT_EQ(got, expect);
    EXPECT_EQ(nand.page(12, 6), data);
    // The flips are tied to page 6, so the next page reads clean ones.
    EXPECT_EQ(read(nand, 0x00, 0, row(12, 7), 4), std::vector<std::uint8_t>(4, 0xFF));
}

TEST_F(SimNandTest, FactoryMarkAndMarksSetAtAnyTime) {
    nand.mark_bad(20);
    // The mark is 0x00 at byte 517, which is spare byte 5, in pages 0 and 1; page 2 stays erased.
    EXPECT_EQ(nand.byte(20, 0, 517), 0x00);
    EXPECT_EQ(nand.byte(20, 1, 517), 0x00);
    EXPECT_EQ(nand.byte(20, 2, 517), 0xFF);
    EXPECT_EQ(read(nand, 0x50, 5, row(20, 1), 1)[0], 0x00);
    // Writes the cell directly, with no bus cycles and no busy time.
    nand.set_byte(21, 9, 100, 0x5A);
    EXPECT_EQ(read(nand, 0x00, 100, row(21, 9), 1)[0], 0x5A);
    EXPECT_EQ(nand.program_count(21, 9), 0u) << "a preset is not a program";
}

TEST_F(SimNandTest, OpenContactTakesNoCycle) {
    nand.set_open_contact(true);
    EXPECT_FALSE(nand.connected());
    // The cycles go nowhere, yet wait_ready() inside has to pass: an open contact reads as ready,
    // not as busy.
    program(nand, row(0, 0), std::vector<std::uint8_t>(528, 0));
    EXPECT_EQ(nand.store().stored_pages(), 0u);
    EXPECT_EQ(nand.programs(), 0u);
    nand.clear_injected_faults();
    // Clearing the injected faults also closes the contact again.
    EXPECT_TRUE(nand.connected());
}

// The cells are kept in chunks of consecutive rows: an erase of part of a chunk, a page
// written again after its chunk was erased (it starts from all ones, not from what the chunk
// held), and the count of stored pages.
TEST(NandPageStore, ChunksKeepPagesApartThroughPartialAndWholeErases) {
    sim::NandPageStore s(8, 4);  // pages of 8 bytes, chunks of rows 0-3, 4-7, 8-11
    const std::vector<std::uint8_t> zeros(8, 0x00), ones(8, 0xFF);
    const std::vector<std::uint8_t> b = {0xA5, 0x5A, 0xF0, 0x0F, 0xC3, 0x3C, 0x81, 0x7E};
    s.program(1, zeros);
    s.program(2, zeros);
    s.program(9, b);
    s.program(5, ones);      // all ones into an erased page: nothing stored
    s.set_byte(6, 0, 0xFF);  // the same
    // Rows 1, 2 and 9 count; rows 5 and 6 hold nothing but ones.
    EXPECT_EQ(s.stored_pages(), 3u);
    // stored() gives null for a page without stored data, while page() makes up a full page of
    // ones for it.
    EXPECT_EQ(s.stored(5), nullptr);
    EXPECT_EQ(s.stored(0), nullptr);
    EXPECT_EQ(s.page(0), ones);

    s.erase_rows(2, 3);  // rows 2-4: the end of the first chunk and an empty one
    // Only row 2 was stored in that range; row 1 shares its chunk and has to survive.
    EXPECT_EQ(s.stored_pages(), 2u);
    EXPECT_EQ(s.stored(2), nullptr);
    EXPECT_EQ(s.page(1), zeros);
    // Row 2 held zeros before the erase. Had they stayed in the chunk, the AND would give zeros
    // instead of b.
    s.program(2, b);
    EXPECT_EQ(s.page(2), b);

    s.erase_rows(0, 4);  // the whole first chunk
    EXPECT_EQ(s.stored_pages(), 1u);
    s.program(1, b);
    EXPECT_EQ(s.page(1), b);
    s.set_byte(3, 7, 0x5A);
    std::vector<std::uint8_t> marked(8, 0xFF);
    marked[7] = 0x5A;
    EXPECT_EQ(s.page(3), marked);
    EXPECT_EQ(s.byte(3, 7), 0x5A);
    EXPECT_EQ(s.byte(9, 0), 0xA5);
    // Row 1, row 3 through its single preset byte, and row 9 in the third chunk.
    EXPECT_EQ(s.stored_pages(), 3u);

    s.erase_rows(0, 12);
    EXPECT_EQ(s.stored_pages(), 0u);
    for (std::uint32_t r = 0; r < 12; ++r) EXPECT_EQ(s.stored(r), nullptr) << r;
}

TEST(SimNandGeometry, LargePageReadsAfterTheSecondCommandAndResumes) {
    SimNand n(NandGeometry::large_page(16));
    n.power(true);
    std::vector<std::uint8_t> data = pattern(2112, 3);
    // Large pages take two column cycles, low byte first: 2048 goes out as 0x00, 0x08. Three row
    // cycles follow.
    auto addr = [&](std::uint32_t col, std::uint32_t r) {
        n.address(static_cast<std::uint8_t>(col));
        n.address(static_cast<std::uint8_t>(col >> 8));
        for (unsigned i = 0; i < 3; ++i) n.address(static_cast<std::uint8_t>(r >> (8 * i)));
    };
    n.command(0x80);
    addr(0, 70);
    for (std::uint8_t b : data) n.data_in(b);
    n.command(0x10);
    wait_ready(n);
    // With 64 pages per block, row 70 is block 1, page 6.
    EXPECT_EQ(n.page(1, 6), data);
    n.command(0x00);
    addr(2048, 70);
    EXPECT_TRUE(n.ready()) << "no read before the second command";
    n.command(0x30);
    EXPECT_FALSE(n.ready());
    wait_ready(n);
    EXPECT_EQ(n.data_out() & 0xFF, data[2048]);
    n.command(0x70);
    EXPECT_EQ(n.data_out() & 0xFF, 0xE0);
    n.command(0x00);
    // Byte 2048 was put out before the status read, so the output resumes at 2049.
    EXPECT_EQ(n.data_out() & 0xFF, data[2049]);
    // 0x00 then 0x30 without address: the page is read again from the column given.
    n.command(0x00);
    n.command(0x30);
    wait_ready(n);
    EXPECT_EQ(n.data_out() & 0xFF, data[2048]);
    EXPECT_TRUE(n.protocol_faults().empty());
}

TEST(SimNandGeometry, SixteenBitUnitsAreHighByteFirstInThePageImage) {
    SimNand n(NandGeometry::x16_small(64));
    n.power(true);
    // 256 main words plus 8 spare words; columns count words on this bus, not bytes.
    EXPECT_EQ(n.geometry().page_units(), 264u);
    n.command(0x80);
    addr_small(n, 0, 33);
    n.data_in(0x1234);
    n.data_in(0xABCD);
    n.command(0x10);
    wait_ready(n);
    // Word 0x1234 is stored as 0x12, 0x34, so the word at column n takes bytes 2n and 2n + 1.
    EXPECT_EQ(n.byte(1, 1, 0), 0x12);
    EXPECT_EQ(n.byte(1, 1, 1), 0x34);
    EXPECT_EQ(n.byte(1, 1, 2), 0xAB);
    EXPECT_EQ(n.byte(1, 1, 3), 0xCD);
    n.mark_bad(2);
    n.command(0x50);
    addr_small(n, 0, 64);
    // Row 64 is page 0 of block 2. On the 16-bit part the mark is spare word 0, not spare byte 5.
    wait_ready(n);
    EXPECT_EQ(n.data_out(), 0x0000) << "spare word 0 of a marked block";
    n.command(0x00);
    addr_small(n, 1, 33);
    wait_ready(n);
    // Column 1 is the second word, bytes 2 and 3 of the page.
    EXPECT_EQ(n.data_out(), 0xABCD);
    n.command(0x90);
    n.address(0);
    // The upper byte is 0x00 here, where the 8-bit device shows 0xFF.
    EXPECT_EQ(n.data_out(), 0x0020);
}

TEST(SimNandGeometry, DumpIsEveryPageMainThenSpare) {
    NandGeometry g;
    g.blocks = 3;
    g.pages_per_block = 2;
    g.main_bytes = 8;
    g.spare_bytes = 2;
    SimNand n(g);
    n.set_byte(1, 1, 0, 0x11);
    n.set_byte(1, 1, 9, 0x99);
    n.set_byte(2, 0, 8, 0x80);
    std::ostringstream out;
    n.dump(out);
    std::string s = out.str();
    // 3 blocks of 2 pages of 10 bytes. The pages that were never written are dumped too, as 0xFF.
    ASSERT_EQ(s.size(), 60u);
    std::string expect(60, '\xFF');
    expect[30] = '\x11';  // row 3 = block 1 page 1 at byte 30
    expect[39] = '\x99';
    expect[48] = '\x80';  // row 4, spare byte 0
    EXPECT_EQ(s, expect);
}

}  // namespace
