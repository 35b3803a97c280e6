// A NAND device at bus level, as a socket of the pin-driver FPGA sees it. It is built from
// three small pieces:
//   NandPageStore  the cells: a sparse page store, erased pages cost nothing;
//   SimNand        NAND semantics over the store (commands, address and data cycles, busy,
//                  status) plus the injectable faults and the protocol checks.
// Time is counted in ticks: every bus cycle and every ready() query is one tick, so busy
// times are counted in polls and every run is deterministic.
//
// Data units: an 8-bit device moves bytes; a 16-bit device moves words, unit u of a page
// being bytes 2u (bits 15-8) and 2u + 1 (bits 7-0) of the page's byte image. Byte images
// (set_byte, page(), dump) are the page's main area followed by its spare area.
//
// Commands: 0xFF reset; 0x90 READ ID (one address cycle, then the ID bytes, repeating);
// 0x70 status (bit 7 = not write-protected, bits 6 and 5 = ready, bit 0 = the last program
// or erase failed) until the next command; 0x00, 0x01, 0x50 small-page read pointers
// (areas A, B and the spare area C; 0x01 holds for one operation, 0x50 until 0x00 or reset)
// followed by the column and row cycles, after which the page is read (busy) and output
// sequentially; a read pointer command with no address cycles after it resumes the output
// where it stopped (after a status read, for instance). Large-page devices (main area above
// 512 bytes) take 0x00, two column and the row cycles, then 0x30; 0x30 straight after 0x00
// reloads the last page. 0x80, address, data, 0x10 programs (page register preset to all
// ones, cells AND-ed with it); 0x60, row cycles, 0xD0 erases a block. A small-page
// sequential read goes on into the next page (area A/B: from its column 0, area C: from its
// spare area).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SimInterfaces.h"

namespace sim {

struct NandGeometry {
    std::uint32_t blocks = 4096;
    std::uint32_t pages_per_block = 32;
    std::uint32_t main_bytes = 512;
    std::uint32_t spare_bytes = 16;
    unsigned bus_width = 8;                        // 8 or 16
    unsigned addr_cycles = 4;                      // column plus row cycles of a page address
    std::vector<std::uint8_t> id{0x20, 0x36};      // READ ID output
    std::uint32_t bad_mark_offset = 517;           // page byte of the factory mark
    std::vector<std::uint32_t> bad_mark_pages{0, 1};

    // This build's device: 4096 blocks of 32 pages of 512 + 16 bytes, x8, ID 0x20 0x36.
    static NandGeometry this_build() { return NandGeometry(); }
    // A large-page x8 device: 2048 + 64 bytes, 64 pages per block, 5 address cycles.
    static NandGeometry large_page(std::uint32_t blocks = 1024);
    // A small-page x16 device: 256 + 8 words, mark in spare word 0.
    static NandGeometry x16_small(std::uint32_t blocks = 4096);

    std::uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    std::uint32_t unit_bytes() const { return bus_width / 8; }
    std::uint32_t page_units() const { return page_bytes() / unit_bytes(); }
    std::uint32_t main_units() const { return main_bytes / unit_bytes(); }
    std::uint32_t rows() const { return blocks * pages_per_block; }
    bool large() const { return main_bytes > 512; }
    unsigned col_cycles() const { return large() ? 2 : 1; }
    unsigned row_cycles() const { return addr_cycles - col_cycles(); }
};

// Busy times in ticks.
struct NandTiming {
    std::uint32_t read = 3;
    std::uint32_t program = 10;
    std::uint32_t erase = 20;
    std::uint32_t reset = 2;
};

// The cells: a sparse store of page images; an absent page reads as all ones. Pages are kept
// in chunks of `pages_per_chunk` consecutive rows (a block), one allocation per chunk made on
// the first write into it and given back when its last page is erased; a page of a chunk
// holds bytes only while it is present.
class NandPageStore {
public:
    explicit NandPageStore(std::uint32_t page_bytes, std::uint32_t pages_per_chunk = 32)
        : page_bytes_(page_bytes), chunk_pages_(pages_per_chunk ? pages_per_chunk : 1) {}
    std::uint8_t byte(std::uint32_t row, std::uint32_t offset) const;
    void set_byte(std::uint32_t row, std::uint32_t offset, std::uint8_t value);
    // AND-s `data` (page_bytes long) into the page.
    void program(std::uint32_t row, const std::vector<std::uint8_t>& data);
    void erase_rows(std::uint32_t first_row, std::uint32_t count);
    // The page image (all ones when absent).
    std::vector<std::uint8_t> page(std::uint32_t row) const;
    const std::uint8_t* stored(std::uint32_t row) const;  // null when erased
    std::size_t stored_pages() const { return stored_; }
    std::uint32_t page_bytes() const { return page_bytes_; }

private:
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> bytes;  // chunk_pages_ pages
        std::vector<bool> present;
        std::uint32_t count = 0;                // pages present
    };
    std::uint8_t* stored_mut(std::uint32_t row) const;
    // The page, made present (all ones) when it was not.
    std::uint8_t* make_present(std::uint32_t row);

    std::uint32_t page_bytes_;
    std::uint32_t chunk_pages_;
    std::vector<std::unique_ptr<Chunk>> chunks_;  // by row / chunk_pages_; null: all erased
    std::size_t stored_ = 0;
};

// A cycle a real device would punish, recorded by the model.
struct NandProtocolFault {
    enum Kind {
        DoubleProgram,   // a page programmed a second time without an erase
        RowOutOfRange,   // an address beyond the device
        Unpowered,       // a cycle while the device has no supply
        BusyAccess,      // a cycle other than status or reset while the device is busy
    };
    Kind kind;
    std::uint32_t row;   // the row concerned (0 where none)
    std::string what;
};

class SimNand : public NandBus {
public:
    explicit SimNand(const NandGeometry& geometry = NandGeometry::this_build(),
                     const NandTiming& timing = NandTiming());

    // ---- NandBus
    void command(std::uint8_t cmd) override;
    void address(std::uint8_t addr) override;
    void data_in(std::uint16_t value) override;
    std::uint16_t data_out() override;
    bool ready() override;
    bool connected() const override { return !open_contact_; }
    void power(bool on) override;
    unsigned bus_width() const override { return geo_.bus_width; }

    bool powered() const { return powered_; }
    const NandGeometry& geometry() const { return geo_; }
    NandTiming& timing() { return timing_; }

    // ---- Content (no cycles, no ticks, not counted as programs)
    std::uint8_t byte(std::uint32_t block, std::uint32_t page, std::uint32_t offset) const;
    // Sets one byte of a page at any time: factory marks, tables left by an earlier job,
    // marks that change during a job.
    void set_byte(std::uint32_t block, std::uint32_t page, std::uint32_t offset,
                  std::uint8_t value);
    std::vector<std::uint8_t> page(std::uint32_t block, std::uint32_t page) const;
    // Factory bad-block mark: the mark byte(s) at bad_mark_offset of the mark pages set to
    // `value` (both bytes of the word on a 16-bit device).
    void mark_bad(std::uint32_t block, std::uint8_t value = 0x00);
    const NandPageStore& store() const { return store_; }
    // The whole device, page after page, main area then spare area of each; a 16-bit
    // device's words each stored low byte first (the byte image above holds them high byte
    // first: byte b of the byte image is byte b ^ 1 of the dump).
    void dump(std::ostream& out) const;
    bool dump_to_file(const std::string& path) const;

    // ---- Counters
    unsigned program_count(std::uint32_t block, std::uint32_t page) const;  // since erase
    unsigned erase_count(std::uint32_t block) const;
    std::uint64_t programs() const { return programs_; }
    std::uint64_t erases() const { return erases_; }
    std::uint64_t ticks() const { return ticks_; }
    // Commands received, in order (kept while tracing).
    void trace_commands(bool on) {
        tracing_ = on;
        commands_.clear();
    }
    const std::vector<std::uint8_t>& commands() const { return commands_; }

    // ---- Protocol faults (empty in a sound run; at most 256 kept, all counted)
    const std::vector<NandProtocolFault>& protocol_faults() const { return faults_; }
    std::uint64_t protocol_fault_count() const { return fault_count_; }
    void clear_protocol_faults() {
        faults_.clear();
        fault_count_ = 0;
    }

    // ---- Injected faults
    // READ ID answers these bytes instead of the device's (first and second ID byte).
    void set_maker_id(int value) { maker_override_ = value; }   // -1: the device's own
    void set_device_id(int value) { device_override_ = value; } // -1: the device's own
    // READ ID answers all ones (no identification at all).
    void set_id_absent(bool on) { id_absent_ = on; }
    // The socket's lines float: connected() is false and no cycle reaches the device.
    void set_open_contact(bool on) { open_contact_ = on; }
    // After the program of this page the device stays busy until it is powered off.
    void add_stuck_busy(std::uint32_t block, std::uint32_t page);
    // The program of this page ends with the status fail bit (the data is written).
    void add_program_fail(std::uint32_t block, std::uint32_t page);
    // The erase of this block ends with the status fail bit (the block keeps its data).
    void add_erase_fail(std::uint32_t block);
    // Status bit 7 reads 0 and programs and erases do nothing.
    void set_write_protect(bool on) { write_protect_ = on; }
    // Every read of this page returns byte `byte` with bit `bit` inverted.
    void add_bit_flip(std::uint32_t block, std::uint32_t page, std::uint32_t byte, unsigned bit);
    void clear_injected_faults();

private:
    enum class Mode {
        Idle,
        Status,
        IdAddr,      // READ ID, waiting for its address cycle
        IdOut,
        ReadCmd,     // a read pointer command given, address cycles may follow
        ReadAddr,    // collecting a read address
        ReadOut,
        ProgAddr,
        ProgData,
        EraseAddr,
    };

    void tick();
    bool busy() const { return stuck_ || busy_left_ > 0; }
    void fault(NandProtocolFault::Kind kind, std::uint32_t row, const std::string& what);
    bool check_power(const char* cycle);
    std::uint32_t row_of(std::size_t first) const;
    std::uint32_t area_offset() const;  // start unit of the current read pointer
    void start_read(std::uint32_t row, std::uint32_t unit);
    std::uint16_t read_unit();
    std::uint8_t read_byte(std::uint32_t row, std::uint32_t offset) const;
    void program_page();
    void erase_block();
    std::uint8_t status() const;
    std::uint32_t key(std::uint32_t block, std::uint32_t page) const {
        return block * geo_.pages_per_block + page;
    }

    NandGeometry geo_;
    NandTiming timing_;
    NandPageStore store_;

    bool powered_ = false;
    Mode mode_ = Mode::Idle;
    std::uint8_t pointer_ = 0;       // small page: 0 area A, 1 area B (one operation), 2 area C
    std::vector<std::uint8_t> addr_;
    std::uint32_t busy_left_ = 0;
    bool stuck_ = false;
    bool fail_ = false;
    std::uint32_t id_pos_ = 0;

    // The page being read: row and next unit; valid once a read has started.
    bool read_valid_ = false;
    std::uint32_t read_row_ = 0, read_unit_ = 0, read_col_ = 0;
    bool read_spare_only_ = false;   // area C: a sequential read goes on in the next spare area
    // The page register of a program.
    std::uint32_t prog_row_ = 0, prog_unit_ = 0;
    bool prog_addr_ok_ = false;
    std::vector<std::uint8_t> page_reg_;

    // Programs of each row since its erase and erases of each block; empty until the first.
    std::vector<unsigned> program_counts_;
    std::vector<unsigned> erase_counts_;
    std::uint64_t programs_ = 0, erases_ = 0, ticks_ = 0;
    bool tracing_ = false;
    std::vector<std::uint8_t> commands_;
    std::vector<NandProtocolFault> faults_;
    std::uint64_t fault_count_ = 0;

    int maker_override_ = -1, device_override_ = -1;
    bool id_absent_ = false;
    bool open_contact_ = false;
    bool write_protect_ = false;
    std::set<std::uint32_t> stuck_busy_at_, program_fail_at_, erase_fail_at_;
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, unsigned>>> bit_flips_;
};

}  // namespace sim
