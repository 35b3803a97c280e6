/*
 * Models a NAND chip as a state machine driven by bus cycles, over a sparse array of page images.
 * A command picks the mode, address cycles collect in addr_, and data cycles fill the page
 * register or read out a stored page; the confirm commands 0x10 and 0xD0 start the program and the
 * erase. A cycle that reaches the powered device first takes one tick, which also runs down the
 * busy time, and is then judged against what is left of it. The row number, block times pages per
 * block plus page, ties together the cells, the program counts and the page-level injected faults,
 * while erase counts and erase failures go by block.
 */
#include "SimNand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

namespace sim {

namespace {
// Bounds the memory a badly behaved run can use; fault() goes on counting past it.
const std::size_t MAX_FAULTS_KEPT = 256;

std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}
}  // namespace

// ------------------------------------------------------------------ geometry

NandGeometry NandGeometry::large_page(std::uint32_t blocks) {
    NandGeometry g;
    g.blocks = blocks;
    g.pages_per_block = 64;
    g.main_bytes = 2048;
    g.spare_bytes = 64;
    // Two of the five cycles are the column here, which leaves three for the row.
    g.addr_cycles = 5;
    g.id = {0x20, 0xF1};
    g.bad_mark_offset = 2048;
    return g;
}

// Page size, pages per block and address cycles keep their defaults, so a page is 264 words of
// which 256 are main area. Byte 512 is therefore the high byte of word 256, the first spare word.
NandGeometry NandGeometry::x16_small(std::uint32_t blocks) {
    NandGeometry g;
    g.blocks = blocks;
    g.bus_width = 16;
    g.id = {0x20, 0x46};
    g.bad_mark_offset = 512;
    return g;
}

// ------------------------------------------------------------------ page store

std::uint8_t* NandPageStore::stored_mut(std::uint32_t row) const {
    // Chunk and index come from one division: with 32 pages per chunk, row 70 is page 6 of chunk
    // 2. The method can be const and still hand out writable bytes because the constness of the
    // chunk list does not reach through the owning pointers.
    const std::size_t c = row / chunk_pages_;
    if (c >= chunks_.size() || !chunks_[c]) return nullptr;
    const Chunk& chunk = *chunks_[c];
    const std::uint32_t i = row % chunk_pages_;
    if (!chunk.present[i]) return nullptr;
    return chunk.bytes.get() + static_cast<std::size_t>(i) * page_bytes_;
}

std::uint8_t* NandPageStore::make_present(std::uint32_t row) {
    const std::size_t c = row / chunk_pages_;
    // The list grows just far enough for this row; the slots in between stay null and cost one
    // pointer apiece.
    if (c >= chunks_.size()) chunks_.resize(c + 1);
    if (!chunks_[c]) {
        chunks_[c].reset(new Chunk);
        const std::size_t bytes = static_cast<std::size_t>(chunk_pages_) * page_bytes_;
        // The bytes are left uninitialised here, as a page is filled at the moment it becomes
        // present.
        chunks_[c]->bytes.reset(new std::uint8_t[bytes]);
        chunks_[c]->present.assign(chunk_pages_, false);
    }
    Chunk& chunk = *chunks_[c];
    const std::uint32_t i = row % chunk_pages_;
    std::uint8_t* p = chunk.bytes.get() + static_cast<std::size_t>(i) * page_bytes_;
    if (!chunk.present[i]) {
        // This fill also wipes what an erased page held before, since erase_rows() clears the flag
        // and leaves the bytes alone while the chunk lives on.
        std::memset(p, 0xFF, page_bytes_);
        chunk.present[i] = true;
        ++chunk.count;
        ++stored_;
    }
    return p;
}

std::uint8_t NandPageStore::byte(std::uint32_t row, std::uint32_t offset) const {
    const std::uint8_t* p = stored_mut(row);
    // An offset past the page reads like an erased cell instead of touching the neighbouring page
    // in the chunk.
    return p && offset < page_bytes_ ? p[offset] : 0xFF;
}

void NandPageStore::set_byte(std::uint32_t row, std::uint32_t offset, std::uint8_t value) {
    if (offset >= page_bytes_) return;
    std::uint8_t* p = stored_mut(row);
    if (!p) {
        // An absent page already reads 0xFF, so writing that value must not allocate a chunk.
        if (value == 0xFF) return;
        p = make_present(row);
    }
    // A plain overwrite, unlike program(): it can turn a 0 bit back into a 1.
    p[offset] = value;
}

void NandPageStore::program(std::uint32_t row, const std::vector<std::uint8_t>& data) {
    std::uint8_t* p = stored_mut(row);
    if (!p) {
        // Programming ones changes no cell, so a page of pure 0xFF stays absent and takes no
        // memory.
        bool all_ones = true;
        for (std::uint8_t b : data) {
            if (b != 0xFF) {
                all_ones = false;
                break;
            }
        }
        if (all_ones) return;
        p = make_present(row);
    }
    // Programming can clear bits but not set them: a cell of 0xF0 programmed with 0x3C becomes
    // 0x30. Data shorter than the page leaves the remaining cells as they were.
    for (std::uint32_t i = 0; i < page_bytes_ && i < data.size(); ++i) p[i] &= data[i];
}

void NandPageStore::erase_rows(std::uint32_t first_row, std::uint32_t count) {
    // The 64-bit counter keeps first_row + count from wrapping near the top of the 32-bit range.
    for (std::uint64_t r = first_row; r < std::uint64_t(first_row) + count; ++r) {
        const std::size_t c = static_cast<std::size_t>(r / chunk_pages_);
        if (c >= chunks_.size()) break;
        if (!chunks_[c]) {
            // Lands on the last row of the empty chunk so that the loop's increment enters the
            // next one: for chunk 2 of 32 pages, r becomes 95 and then 96.
            r = (static_cast<std::uint64_t>(c) + 1) * chunk_pages_ - 1;  // on to the next chunk
            continue;
        }
        Chunk& chunk = *chunks_[c];
        const std::uint32_t i = static_cast<std::uint32_t>(r % chunk_pages_);
        if (!chunk.present[i]) continue;
        chunk.present[i] = false;
        --stored_;
        // The reference `chunk` dangles after this reset, so nothing may use it later in the same
        // pass.
        if (--chunk.count == 0) chunks_[c].reset();
    }
}

std::vector<std::uint8_t> NandPageStore::page(std::uint32_t row) const {
    const std::uint8_t* p = stored_mut(row);
    if (!p) return std::vector<std::uint8_t>(page_bytes_, 0xFF);
    return std::vector<std::uint8_t>(p, p + page_bytes_);
}

const std::uint8_t* NandPageStore::stored(std::uint32_t row) const { return stored_mut(row); }

// ------------------------------------------------------------------ device

SimNand::SimNand(const NandGeometry& geometry, const NandTiming& timing)
    : geo_(geometry), timing_(timing), store_(geometry.page_bytes(), geometry.pages_per_block),
      page_reg_(geometry.page_bytes(), 0xFF) {}

void SimNand::tick() {
    // The count drops before the caller tests busy(). With a read time of 3 set by the last
    // address cycle, the first two ready() calls answer false and the third answers true. A stuck
    // device stays busy even when the count is at zero.
    ++ticks_;
    if (busy_left_ > 0) --busy_left_;
}

void SimNand::fault(NandProtocolFault::Kind kind, std::uint32_t row, const std::string& what) {
    ++fault_count_;
    if (faults_.size() < MAX_FAULTS_KEPT) faults_.push_back(NandProtocolFault{kind, row, what});
}

bool SimNand::check_power(const char* cycle) {
    // The cycle methods call this ahead of tick(), so a cycle without supply is recorded as a
    // fault but takes no time and changes no mode.
    if (powered_) return true;
    fault(NandProtocolFault::Unpowered, 0, std::string(cycle) + " cycle while unpowered");
    return false;
}

std::uint32_t SimNand::row_of(std::size_t first) const {
    // Row cycles arrive low byte first: 0x34, 0x12, 0x00 give row 0x1234. `first` skips the column
    // cycles, being 1 on small pages, 2 on large pages and 0 for an erase, which sends no column.
    // Cycles not received count as zero.
    std::uint32_t row = 0;
    for (unsigned i = 0; i < geo_.row_cycles() && first + i < addr_.size(); ++i)
        row |= static_cast<std::uint32_t>(addr_[first + i]) << (8 * i);
    return row;
}

std::uint32_t SimNand::area_offset() const {
    if (geo_.large()) return 0;
    // A single column cycle reaches 256 units. An x8 main area of 512 bytes thus needs area B for
    // its upper half, while the 256 words of an x16 main area fit in one, so area B adds nothing
    // there.
    if (pointer_ == 2) return geo_.main_units();
    if (pointer_ == 1 && geo_.bus_width == 8) return 256;
    return 0;
}

std::uint8_t SimNand::read_byte(std::uint32_t row, std::uint32_t offset) const {
    if (row >= geo_.rows()) return 0xFF;
    std::uint8_t b = store_.byte(row, offset);
    // Injected flips are applied on the way out and leave the cells untouched, so byte(), page()
    // and dump() show the true content. Two flips of the same bit cancel each other.
    auto it = bit_flips_.find(row);
    if (it != bit_flips_.end()) {
        for (const auto& f : it->second) {
            if (f.first == offset) b = static_cast<std::uint8_t>(b ^ (1u << f.second));
        }
    }
    return b;
}

void SimNand::start_read(std::uint32_t row, std::uint32_t unit) {
    // A read beyond the device is recorded but still runs with its normal busy time; read_byte()
    // then supplies 0xFF for the missing row.
    if (row >= geo_.rows())
        fault(NandProtocolFault::RowOutOfRange, row, "read of row " + hex(row));
    read_valid_ = true;
    read_row_ = row;
    read_unit_ = unit;
    // read_unit_ moves with the output, while this copy of the starting column is what a bare
    // 0x00, 0x30 reloads from.
    read_col_ = unit;
    read_spare_only_ = !geo_.large() && pointer_ == 2;
    // Area B holds for one operation. The address cycle has already added area_offset() to the
    // column, so the pointer can fall back to area A here.
    if (pointer_ == 1) pointer_ = 0;
    busy_left_ = timing_.read;
    mode_ = Mode::ReadOut;
}

std::uint16_t SimNand::read_unit() {
    // The end of the page is noticed on the read after its last unit, so a host that stops exactly
    // there stays on the same row. A large page then yields ones, while a small page moves to the
    // next row.
    if (read_unit_ >= geo_.page_units()) {
        if (geo_.large()) return 0xFFFF;
        // Small-page sequential read: on into the next page.
        ++read_row_;
        read_unit_ = read_spare_only_ ? geo_.main_units() : 0;
    }
    std::uint32_t u = read_unit_++;
    // The upper byte of an x8 unit is set to ones, the same filler data_out() puts above status
    // and ID bytes.
    if (geo_.bus_width == 8) return static_cast<std::uint16_t>(0xFF00u | read_byte(read_row_, u));
    return static_cast<std::uint16_t>(read_byte(read_row_, 2 * u) << 8 |
                                      read_byte(read_row_, 2 * u + 1));
}

std::uint8_t SimNand::status() const {
    std::uint8_t s = 0;
    // An idle, unprotected device reads 0xE0, or 0xE1 after a failed operation; while busy and
    // unprotected without a failure it reads 0x80.
    if (!write_protect_) s |= 0x80;
    if (!busy()) s |= 0x60;
    if (fail_) s |= 0x01;
    return s;
}

void SimNand::command(std::uint8_t cmd) {
    // With an open contact the cycle vanishes without a fault or a tick, which is why that test
    // comes before the power check.
    if (open_contact_ || !check_power("command")) return;
    tick();
    // The trace is taken before the busy test, so it also holds commands that are then refused.
    if (tracing_) commands_.push_back(cmd);
    // Status and reset must pass while busy: the first is how a host polls, the second cuts a
    // running operation short.
    if (busy() && cmd != 0x70 && cmd != 0xFF) {
        fault(NandProtocolFault::BusyAccess, 0, "command " + hex(cmd) + " while busy");
        return;
    }
    switch (cmd) {
    case 0xFF:
        mode_ = Mode::Idle;
        pointer_ = 0;
        read_valid_ = false;
        fail_ = false;
        // Replaces whatever busy time was left with the reset time. A stuck device is not released
        // by this, as stuck_ is left alone.
        busy_left_ = timing_.reset;
        break;
    case 0x70:
        // read_valid_ and the read position survive, so a following 0x00 can pick up the
        // interrupted output.
        mode_ = Mode::Status;
        break;
    case 0x90:
        mode_ = Mode::IdAddr;
        break;
    case 0x00:
    case 0x01:
    case 0x50:
        if (!geo_.large()) pointer_ = cmd == 0x00 ? 0 : cmd == 0x01 ? 1 : 2;
        addr_.clear();
        mode_ = Mode::ReadCmd;
        break;
    case 0x30:
        if (!geo_.large()) break;
        // Two ways to load a page: after a full address, or straight after 0x00 with an earlier
        // read still valid. Column bytes 0x00, 0x08 give column 2048, the first spare byte of a
        // page with a 2048-byte main area.
        if (mode_ == Mode::ReadAddr && addr_.size() >= geo_.addr_cycles) {
            std::uint32_t col = addr_[0] | static_cast<std::uint32_t>(addr_[1]) << 8;
            start_read(row_of(2), col);
        } else if (mode_ == Mode::ReadCmd && read_valid_) {
            start_read(read_row_, read_col_);
        }
        break;
    case 0x80:
        addr_.clear();
        // Units the host does not send stay at ones, which leaves their cells unchanged when the
        // register is AND-ed in.
        page_reg_.assign(geo_.page_bytes(), 0xFF);
        prog_addr_ok_ = false;
        read_valid_ = false;
        mode_ = Mode::ProgAddr;
        break;
    case 0x10:
        // Without a complete, in-range address the confirm is ignored, and program_page() relies
        // on that when it indexes by prog_row_.
        if (mode_ == Mode::ProgData && prog_addr_ok_) program_page();
        mode_ = Mode::Idle;
        break;
    case 0x60:
        addr_.clear();
        read_valid_ = false;
        mode_ = Mode::EraseAddr;
        break;
    case 0xD0:
        if (mode_ == Mode::EraseAddr && addr_.size() >= geo_.row_cycles()) erase_block();
        mode_ = Mode::Idle;
        break;
    default:
        mode_ = Mode::Idle;
        break;
    }
}

void SimNand::address(std::uint8_t a) {
    if (open_contact_ || !check_power("address")) return;
    tick();
    if (busy()) {
        fault(NandProtocolFault::BusyAccess, 0, "address cycle while busy");
        return;
    }
    switch (mode_) {
    case Mode::IdAddr:
        // The value of the ID address cycle is ignored; its arrival restarts the ID output at the
        // first byte.
        id_pos_ = 0;
        mode_ = Mode::IdOut;
        break;
    case Mode::ReadCmd:
        mode_ = Mode::ReadAddr;
        // fall through
    case Mode::ReadAddr:
        if (addr_.size() < geo_.addr_cycles) addr_.push_back(a);
        // Small pages have no confirm command, so the last address cycle starts the read itself;
        // large pages wait for 0x30.
        if (!geo_.large() && addr_.size() == geo_.addr_cycles) {
            std::uint32_t col = addr_[0];
            // In area C the column wraps within the spare area. For 512 + 16 bytes on x8, column
            // 0x25 is 37, which becomes 5 and selects byte 517.
            if (pointer_ == 2) col %= geo_.page_units() - geo_.main_units();
            start_read(row_of(1), area_offset() + col);
        }
        break;
    case Mode::ProgAddr:
        if (addr_.size() < geo_.addr_cycles) addr_.push_back(a);
        if (addr_.size() == geo_.addr_cycles) {
            std::uint32_t col;
            if (geo_.large()) {
                col = addr_[0] | static_cast<std::uint32_t>(addr_[1]) << 8;
                prog_row_ = row_of(2);
            } else {
                col = addr_[0];
                if (pointer_ == 2) col %= geo_.page_units() - geo_.main_units();
                col += area_offset();
                prog_row_ = row_of(1);
                // Area B is given up only after area_offset() has used it; resetting the pointer
                // earlier would send the data to the lower half of the page.
                if (pointer_ == 1) pointer_ = 0;
            }
            prog_unit_ = col;
            prog_addr_ok_ = prog_row_ < geo_.rows();
            if (!prog_addr_ok_)
                fault(NandProtocolFault::RowOutOfRange, prog_row_,
                      "program of row " + hex(prog_row_));
            // Data cycles are accepted even for a row beyond the device, but prog_addr_ok_ stops
            // the 0x10 that follows.
            mode_ = Mode::ProgData;
        }
        break;
    case Mode::EraseAddr:
        if (addr_.size() < geo_.row_cycles()) addr_.push_back(a);
        break;
    default:
        break;
    }
}

void SimNand::data_in(std::uint16_t value) {
    if (open_contact_ || !check_power("data-in")) return;
    tick();
    if (busy()) {
        fault(NandProtocolFault::BusyAccess, 0, "data-in cycle while busy");
        return;
    }
    // Units past the end of the page are dropped, which keeps the writes below inside the page
    // register.
    if (mode_ != Mode::ProgData || prog_unit_ >= geo_.page_units()) return;
    std::uint32_t u = prog_unit_++;
    if (geo_.bus_width == 8) {
        page_reg_[u] = static_cast<std::uint8_t>(value);
    } else {
        // The high half goes first: 0x1234 is stored as bytes 0x12, 0x34, the order read_unit()
        // expects.
        page_reg_[2 * u] = static_cast<std::uint8_t>(value >> 8);
        page_reg_[2 * u + 1] = static_cast<std::uint8_t>(value);
    }
}

std::uint16_t SimNand::data_out() {
    if (open_contact_ || !check_power("read")) return 0xFFFF;
    tick();
    const std::uint16_t high = geo_.bus_width == 8 ? 0xFF00 : 0;
    // Answered before the busy test so that status can be polled during an operation.
    if (mode_ == Mode::Status) return static_cast<std::uint16_t>(high | status());
    if (busy()) {
        fault(NandProtocolFault::BusyAccess, read_valid_ ? read_row_ : 0,
              "data read while busy");
        return 0xFFFF;
    }
    switch (mode_) {
    case Mode::IdOut: {
        std::uint32_t n = static_cast<std::uint32_t>(geo_.id.size());
        // Output repeats by taking the position modulo the ID length. The overrides replace the
        // first two positions on each round, and id_absent_ is applied last so that it wins over
        // both.
        std::uint32_t pos = n ? id_pos_ % n : 0;
        ++id_pos_;
        int b = n ? geo_.id[pos] : 0xFF;
        if (pos == 0 && maker_override_ >= 0) b = maker_override_;
        if (pos == 1 && device_override_ >= 0) b = device_override_;
        if (id_absent_) b = 0xFF;
        return static_cast<std::uint16_t>(high | (b & 0xFF));
    }
    case Mode::ReadCmd:
        if (!read_valid_) return 0xFFFF;
        mode_ = Mode::ReadOut;  // resume where the output stopped
        return read_unit();
    case Mode::ReadOut:
        return read_unit();
    default:
        return 0xFFFF;
    }
}

bool SimNand::ready() {
    // Neither early answer takes a tick, so polling an unconnected or unpowered device does not
    // move its busy time.
    if (open_contact_) return true;  // the ready line is pulled up
    if (!powered_) return false;
    tick();
    return !busy();
}

void SimNand::power(bool on) {
    // Switching either way drops the interface state, including a stuck or running operation.
    // Cells, counters and injected faults persist.
    powered_ = on;
    mode_ = Mode::Idle;
    pointer_ = 0;
    addr_.clear();
    busy_left_ = 0;
    stuck_ = false;
    fail_ = false;
    read_valid_ = false;
    prog_addr_ok_ = false;
}

void SimNand::program_page() {
    ++programs_;
    // A protected program returns with the fail bit clear and without busy time. It still counts
    // in programs_, but not in the per-page counts.
    fail_ = false;
    if (write_protect_) return;
    std::uint32_t row = prog_row_;
    if (program_counts_.empty()) program_counts_.assign(geo_.rows(), 0);
    unsigned n = ++program_counts_[row];
    // The repeat is reported, yet the data is still AND-ed into the cells.
    if (n > 1)
        fault(NandProtocolFault::DoubleProgram, row,
              "block " + std::to_string(row / geo_.pages_per_block) + " page " +
                  std::to_string(row % geo_.pages_per_block) + " programmed " +
                  std::to_string(n) + " times without erase");
    store_.program(row, page_reg_);
    // The failure affects the status bit alone, as the cells have been written by now.
    fail_ = program_fail_at_.count(row) != 0;
    busy_left_ = timing_.program;
    if (stuck_busy_at_.count(row)) stuck_ = true;
}

void SimNand::erase_block() {
    std::uint32_t row = row_of(0);
    // The row may name any page of the block: row 70 with 32 pages per block is block 2, whose
    // first row is 64.
    std::uint32_t block = row / geo_.pages_per_block;
    fail_ = false;
    if (block >= geo_.blocks) {
        fault(NandProtocolFault::RowOutOfRange, row, "erase of row " + hex(row));
        return;
    }
    ++erases_;
    if (write_protect_) return;
    if (erase_counts_.empty()) erase_counts_.assign(geo_.blocks, 0);
    ++erase_counts_[block];
    busy_left_ = timing_.erase;
    // A failing erase has already been counted and given its busy time; leaving here keeps both
    // the data and the program counts of its pages.
    if (erase_fail_at_.count(block)) {
        fail_ = true;
        return;
    }
    std::uint32_t first = block * geo_.pages_per_block;
    store_.erase_rows(first, geo_.pages_per_block);
    // Clearing these counts along with the cells lets the next program of each page pass without a
    // DoubleProgram fault.
    if (!program_counts_.empty()) {
        const auto rows = program_counts_.begin() + first;
        std::fill(rows, rows + geo_.pages_per_block, 0u);
    }
}

// ------------------------------------------------------------------ content and counters

std::uint8_t SimNand::byte(std::uint32_t block, std::uint32_t page, std::uint32_t offset) const {
    return store_.byte(key(block, page), offset);
}

void SimNand::set_byte(std::uint32_t block, std::uint32_t page, std::uint32_t offset,
                       std::uint8_t value) {
    // The range test matters because key() would turn page 32 of a 32-page block into page 0 of
    // the next block.
    if (block < geo_.blocks && page < geo_.pages_per_block)
        store_.set_byte(key(block, page), offset, value);
}

std::vector<std::uint8_t> SimNand::page(std::uint32_t block, std::uint32_t page) const {
    return store_.page(key(block, page));
}

void SimNand::mark_bad(std::uint32_t block, std::uint8_t value) {
    for (std::uint32_t p : geo_.bad_mark_pages) {
        set_byte(block, p, geo_.bad_mark_offset, value);
        if (geo_.bus_width == 16) set_byte(block, p, geo_.bad_mark_offset + 1, value);
    }
}

void SimNand::dump(std::ostream& out) const {
    const std::uint32_t n = geo_.page_bytes();
    const std::vector<char> erased(n, static_cast<char>(0xFF));
    std::vector<char> swapped(n);
    for (std::uint32_t row = 0; row < geo_.rows(); ++row) {
        const std::uint8_t* p = store_.stored(row);
        const char* bytes = p ? reinterpret_cast<const char*>(p) : erased.data();
        // Stored pages hold words high byte first, so the bytes of each pair change places for the
        // dump. Erased pages skip this, being the same either way round.
        if (p && geo_.bus_width == 16) {
            for (std::uint32_t i = 0; i + 1 < n; i += 2) {
                swapped[i] = bytes[i + 1];
                swapped[i + 1] = bytes[i];
            }
            bytes = swapped.data();
        }
        out.write(bytes, static_cast<std::streamsize>(n));
    }
}

bool SimNand::dump_to_file(const std::string& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    dump(f);
    return static_cast<bool>(f);
}

unsigned SimNand::program_count(std::uint32_t block, std::uint32_t page) const {
    // Computed in 64 bits so that a large block number cannot wrap onto a valid row. A table still
    // empty gives 0.
    const std::uint64_t row = std::uint64_t(block) * geo_.pages_per_block + page;
    return page < geo_.pages_per_block && row < program_counts_.size() ? program_counts_[row] : 0;
}

unsigned SimNand::erase_count(std::uint32_t block) const {
    return block < erase_counts_.size() ? erase_counts_[block] : 0;
}

// ------------------------------------------------------------------ injected faults

void SimNand::add_stuck_busy(std::uint32_t block, std::uint32_t page) {
    stuck_busy_at_.insert(key(block, page));
}
void SimNand::add_program_fail(std::uint32_t block, std::uint32_t page) {
    program_fail_at_.insert(key(block, page));
}
void SimNand::add_erase_fail(std::uint32_t block) { erase_fail_at_.insert(block); }
void SimNand::add_bit_flip(std::uint32_t block, std::uint32_t page, std::uint32_t byte,
                           unsigned bit) {
    // Flips on one page accumulate, and the bit number is reduced to 0..7, so 9 means bit 1.
    bit_flips_[key(block, page)].push_back(std::make_pair(byte, bit & 7u));
}

void SimNand::clear_injected_faults() {
    maker_override_ = device_override_ = -1;
    id_absent_ = false;
    open_contact_ = false;
    write_protect_ = false;
    stuck_busy_at_.clear();
    program_fail_at_.clear();
    erase_fail_at_.clear();
    bit_flips_.clear();
    // Frees a device that is already stuck; ordinary busy time still has to run out. Busy timings,
    // counters, recorded protocol faults and cell contents are kept.
    stuck_ = false;
}

}  // namespace sim
