// The simulated programmer's host: the object the module receives in the handshake and calls
// for everything outside the FPGA and the devices (settings, logs, errors, memory, sockets,
// image, block selection, supplies and pins). Every call is recorded so that tests can check
// what the module asked and in which order; failures can be injected (allocation failure,
// pending system event, refused socket failures, errors that end the operation).
#pragma once
#include <cstdint>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FlashProgAPI.h"
#include "Recorder.h"
#include "SimInterfaces.h"

namespace sim {

// Thrown out of ErrorRaise in ErrorMode::Throw: ends the operation that raised the error, as
// a host may do. SimHost::call catches it at the boundary of the operation.
class HostAbort : public std::exception {
public:
    explicit HostAbort(std::uint32_t code);
    std::uint32_t code() const { return code_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::uint32_t code_;
    std::string what_;
};

// The host operations, for call counters and the call log.
enum class HostOp : unsigned {
    Supply1Set, Supply2Set, Supply3Set, PinSet, SysEvtChk, PinModeSet, DelayUs, DelayMs,
    AlgBaseAddrGet, GangSktBaseAddrGet, CompareBaseAddrGet, AuxBaseAddrGet, SysInfoGet,
    OptionGet, SingleSktBaseAddrGet, PinDriverInit, MisCompare, BlockSelectGet, BlockSelectSet,
    AccessTimingSet, MemAlloc, MemFree, ParamValueGet, ParamStringGet, EventLogWrite,
    PinAvailable, ErrorRaise, SocketStateSet, CurrentOpGet, SocketStateGet, ScratchBufGet,
    ImageRead, ImageWindowSet, ImageWindowGet, RegisterAddrGet, BBScanGate, PinDriversEnable,
    BlockSelectCommit,
    Count
};
const char* host_op_name(HostOp op);

// One entry of the ordered call log: supplies (level, settle), PinSet (pin, level, arg3,
// arg4), PinModeSet (pin, mode, flag), PinDriverInit (arg), PinDriversEnable (enable),
// AccessTimingSet (timing), BBScanGate (after), DelayUs / DelayMs (time), SocketStateSet
// (state, host socket). Unused arguments are 0.
struct HostCall {
    HostOp op;
    std::uint32_t a, b, c, d;
    bool operator==(const HostCall& o) const {
        return op == o.op && a == o.a && b == o.b && c == o.c && d == o.d;
    }
    std::string describe() const;
};

// The host's current operation codes (CurrentOpGet): Program, the Verify that follows a
// Program in the same job, any other Verify, Read.
enum HostOpCode : std::uint32_t {
    OPCODE_PROGRAM = 3,
    OPCODE_READ = 6,
    OPCODE_VERIFY_AFTER_PROGRAM = 10,
    OPCODE_VERIFY = 13
};

struct RaisedError {
    std::uint32_t code;
    std::uint16_t line;
    std::string file;  // "" when the file argument was null
    bool has_text;     // false: the text argument was null
    std::string text;
};

struct MisCompareReport {
    AlgorithmTypes::DEV_OP_E op;
    std::uint8_t mask;  // as given, bits above 3 included
    std::uint32_t address;
    std::uint16_t data;
    bool accepted;      // the host's answer
};

struct BlockSelectChange {
    BLOCK_SELECT_E kind;
    std::uint32_t block;
    bool selected;
};

class SimHost : public FlashProgAPI {
public:
    enum class ErrorMode { Return, Throw };

    SimHost();
    ~SimHost() override;
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- Wiring. Both may be null (a host tested on its own).
    // Attaching the FPGA writes the host's active mask into it.
    void attach_fpga(FpgaControl* fpga);
    void attach_power(PowerControl* power);

    // ---- Settings.
    void set_param(const std::string& name, std::uint32_t value);
    void remove_param(const std::string& name);
    void set_param_string(const std::string& name, const std::string& text);
    void remove_param_string(const std::string& name);
    void clear_params();
    // Names asked through ParamValueGet and ParamStringGet, in order, repeats included.
    const std::vector<std::string>& params_asked() const { return params_asked_; }
    bool param_asked(const std::string& name) const;
    // Whether a numeric setting was asked through ParamValueGet, a text setting through
    // ParamStringGet, an option item through OptionGet (set or not).
    bool value_asked(const std::string& name) const { return values_asked_.count(name) != 0; }
    bool string_asked(const std::string& name) const { return strings_asked_.count(name) != 0; }
    bool option_asked(int option) const { return options_asked_.count(option) != 0; }
    void set_option(int option, int value) { options_[option] = value; }
    void set_job_name(const std::string& name) { job_name_ = name; }

    // ---- Event log and errors.
    const std::vector<std::string>& event_log() const { return event_log_; }
    void clear_event_log() { event_log_.clear(); }
    void set_error_mode(ErrorMode mode) { error_mode_ = mode; }
    ErrorMode error_mode() const { return error_mode_; }
    const std::vector<RaisedError>& errors() const { return errors_; }
    void clear_errors() { errors_.clear(); }

    // Runs one algorithm operation as the host does: an error that ends the operation
    // (HostAbort) is caught here and the operation's result is `failure`.
    template <class F, class R> R call(F&& op, R failure) {
        try {
            return static_cast<R>(op());
        } catch (const HostAbort&) {
            ++aborted_ops_;
            return failure;
        }
    }
    // For operations without a result: true when it ran to its end.
    template <class F> bool call(F&& op) {
        try {
            op();
            return true;
        } catch (const HostAbort&) {
            ++aborted_ops_;
            return false;
        }
    }
    unsigned aborted_ops() const { return aborted_ops_; }

    // ---- Host faults: misuse of the host by the module (unknown register index, double or
    // foreign MemFree, null destinations, window outside the buffer, socket masks outside
    // bits 0-3). Empty in a sound run.
    const std::vector<std::string>& faults() const { return faults_; }
    void clear_faults() { faults_.clear(); }

    // ---- Call log and counters.
    // The log keeps the first kRecorderKept calls since it was cleared and counts the
    // others; the counters count every call.
    const std::vector<HostCall>& call_log() const { return call_log_.entries(); }
    std::uint64_t call_log_dropped() const { return call_log_.dropped(); }
    std::vector<HostCall> calls_of(HostOp op) const;
    void clear_call_log() { call_log_.clear(); }
    std::uint64_t count(HostOp op) const { return counts_[static_cast<unsigned>(op)]; }
    std::uint64_t total_calls() const;
    void reset_counts();
    std::uint64_t delay_us_total() const { return delay_us_total_; }  // DelayUs + 1000 DelayMs
    // BBScanGate(0) calls minus BBScanGate(1) calls.
    int scan_gate_depth() const { return scan_gate_depth_; }

    // ---- System events: the n-th SysEvtChk call (from 1) and every later one report a
    // pending event; 0 = never.
    void set_sysevt_at(std::uint64_t n) { sysevt_at_ = n; }

    // ---- Pins.
    void set_pin_available(std::uint32_t pin, bool available);

    // ---- Socket failures. A mask of 0 or with bits above 3 is recorded as given and is a
    // host fault; only bits 0-3 take sockets out.
    void set_miscompare_answer(bool accept) { miscompare_answer_ = accept; }
    const std::vector<MisCompareReport>& miscompares() const { return miscompares_; }
    void clear_miscompares() { miscompares_.clear(); }

    // ---- Sockets, by socket index d (0..3; host socket 4 - d).
    // A socket without a device is never active.
    void set_socket_present(unsigned d, bool present);
    bool socket_present(unsigned d) const { return d < 4 && present_[d]; }
    // Back to the start of a job: failures forgotten, present sockets active, and the FPGA's
    // active mask written from that.
    void reset_sockets();
    bool socket_failed(unsigned d) const { return d < 4 && failed_[d]; }
    std::uint8_t failed_mask() const;
    std::uint32_t socket_state(unsigned d) const { return d < 4 ? state_[d] : 0; }
    std::uint8_t active_mask() const;  // bit d: state 1
    // The socket a Read reads (DUT 1..4): read-back DUT and single-socket mode in the FPGA.
    void select_read_socket(unsigned dut);
    void end_read();

    // ---- Current operation code.
    void set_current_op(std::uint32_t code) { current_op_ = code; }
    std::uint32_t current_op() const { return current_op_; }

    // ---- Block selection per kind: every block selected by default.
    void select_all(BLOCK_SELECT_E kind);
    void select_none(BLOCK_SELECT_E kind);
    // Only blocks first .. first + count - 1 selected.
    void select_range(BLOCK_SELECT_E kind, std::uint32_t first, std::uint32_t count);
    // Only the blocks of the ranges [first, last] selected.
    void select_ranges(BLOCK_SELECT_E kind,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges);
    // One block in or out (on top of the above), not recorded as a module call.
    void set_selected(BLOCK_SELECT_E kind, std::uint32_t block, bool selected);
    bool selected(BLOCK_SELECT_E kind, std::uint32_t block) const;
    const std::vector<BlockSelectChange>& block_select_changes() const { return select_changes_; }
    unsigned commits() const { return commits_; }

    // ---- Host memory.
    // The n-th MemAlloc call (from 1) returns null; with `and_later` every later one too.
    // 0 = never.
    void set_memalloc_fail_at(std::uint64_t n, bool and_later = false) {
        alloc_fail_at_ = n;
        alloc_fail_later_ = and_later;
    }
    std::size_t live_blocks() const { return blocks_.size(); }
    std::uint64_t live_bytes() const { return live_bytes_; }
    std::uint64_t peak_bytes() const { return peak_bytes_; }
    std::uint64_t alloc_calls() const { return alloc_calls_; }
    bool is_live_block(const void* p) const { return blocks_.count(p) != 0; }
    std::uint32_t block_size(const void* p) const;
    // One line per block still allocated; empty when nothing leaks.
    std::string leak_report() const;

    // ---- Image. The buffer holds `buffer_bytes` bytes: the image first, 0xFF after it.
    // SysInfoGet(18) answers the image length.
    void set_image(const std::uint8_t* data, std::uint32_t length, std::uint32_t buffer_bytes);
    void set_image(const std::vector<std::uint8_t>& data, std::uint32_t buffer_bytes) {
        set_image(data.data(), static_cast<std::uint32_t>(data.size()), buffer_bytes);
    }
    // The same taking the image's own storage as the buffer (no copy where its capacity
    // holds the buffer).
    void set_image(std::vector<std::uint8_t>&& data, std::uint32_t buffer_bytes);
    std::vector<std::uint8_t>& image_buffer() { return image_; }
    const std::vector<std::uint8_t>& image_buffer() const { return image_; }
    std::uint32_t image_length() const { return image_length_; }
    // Window geometry of ImageWindowSet / ImageWindowGet.
    void set_window(std::uint32_t window_blocks, std::uint32_t block_bytes);
    std::uint32_t window_blocks() const { return window_blocks_; }
    std::uint32_t block_bytes() const { return block_bytes_; }
    std::uint32_t buffer_blocks() const;
    // The descriptors' shift_mode field (the host's partition-table shift; 0 by default).
    void set_shift_mode(std::uint16_t mode) { shift_mode_ = mode; }
    std::uint16_t shift_mode() const { return shift_mode_; }
    // The descriptor of `num_blocks` logical blocks from `start_block`, cut to the buffer;
    // null pointers and 0 blocks when the start lies beyond it.
    ImagePageInfo window_info(std::uint32_t start_block, std::uint32_t num_blocks);
    // The descriptors of the windows of `window_blocks` blocks covering the whole buffer.
    std::vector<ImagePageInfo> windows(std::uint32_t window_blocks);
    std::uint32_t window_block() const { return window_block_; }

    std::uint8_t* scratch() { return scratch_.data(); }

    // ---- FlashProgAPI.
    void Supply1Set(u16 level, bool settle) override;
    void Supply2Set(u16 level, bool settle) override;
    void Supply3Set(u16 level, bool settle) override;
    void PinSet(u32 pin, u32 level, u32 arg3, u32 arg4) override;
    int SysEvtChk() override;
    void PinModeSet(u32 pin, u32 mode, bool flag) override;
    void DelayUs(u32 us) override;
    void DelayMs(u32 ms) override;
    u32 AlgBaseAddrGet() override;
    u32 GangSktBaseAddrGet() override;
    u32 CompareBaseAddrGet() override;
    u32 AuxBaseAddrGet() override;
    const char* SysInfoGet(u32 item) override;
    int OptionGet(int option) override;
    u32 SingleSktBaseAddrGet() override;
    void PinDriverInit(u32 arg) override;
    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address,
                    u16 data) override;
    bool BlockSelectGet(BLOCK_SELECT_E kind, u32 block) override;
    void BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool selected) override;
    void AccessTimingSet(int timing) override;
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* block) override;
    bool ParamValueGet(const char* name, u32* value) override;
    bool ParamStringGet(const char* name, char** text) override;
    void EventLogWrite(const char* text) override;
    bool PinAvailable(u32 pin) override;
    void ErrorRaise(u32 code, u16 line, const char* file, const char* text) override;
    void SocketStateSet(u32 state, u32 socket) override;
    u32* CurrentOpGet() override;
    u32 SocketStateGet(u32 socket) override;
    void ScratchBufGet(u8** buf) override;
    u32 ImageRead(u32 offset, u8** dest, u32 length) override;
    void ImageWindowSet(u32 block) override;
    void ImageWindowGet(ImagePageInfo* info) override;
    u32 RegisterAddrGet(HW_REG_E reg) override;
    bool BBScanGate(bool after) override;
    void PinDriversEnable(bool enable) override;
    void BlockSelectCommit() override;

private:
    struct Selection {
        enum Base { All, None, Ranges } base = All;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // [first, last]
        std::map<std::uint32_t, bool> overrides;
    };

    void counted(HostOp op) { ++counts_[static_cast<unsigned>(op)]; }
    void log(HostOp op, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0,
             std::uint32_t d = 0);
    void fault(const std::string& what);
    void supply(HostOp op, unsigned which, u16 level, bool settle);
    void set_state(unsigned d, std::uint32_t state);
    void write_mask_bit(unsigned d, bool active);

    FpgaControl* fpga_ = nullptr;
    PowerControl* power_ = nullptr;

    std::map<std::string, std::uint32_t> params_;
    std::map<std::string, std::string> text_params_;
    std::vector<std::string> params_asked_;
    std::set<std::string> values_asked_, strings_asked_;
    std::set<int> options_asked_;
    std::map<int, int> options_;
    std::string job_name_ = "job";
    std::string sysinfo_text_;

    std::vector<std::string> event_log_;
    ErrorMode error_mode_ = ErrorMode::Return;
    std::vector<RaisedError> errors_;
    unsigned aborted_ops_ = 0;
    std::vector<std::string> faults_;

    CappedLog<HostCall> call_log_;
    std::uint64_t counts_[static_cast<unsigned>(HostOp::Count)] = {};
    std::uint64_t delay_us_total_ = 0;
    int scan_gate_depth_ = 0;

    std::uint64_t sysevt_at_ = 0;
    std::uint64_t sysevt_calls_ = 0;
    std::set<std::uint32_t> unavailable_pins_;

    bool miscompare_answer_ = true;
    std::vector<MisCompareReport> miscompares_;

    bool present_[4] = {true, true, true, true};
    bool failed_[4] = {};
    std::uint32_t state_[4] = {SOCKET_STATE_ACTIVE, SOCKET_STATE_ACTIVE, SOCKET_STATE_ACTIVE,
                               SOCKET_STATE_ACTIVE};

    std::uint32_t current_op_ = 0;

    Selection selection_[2];
    std::vector<BlockSelectChange> select_changes_;
    unsigned commits_ = 0;

    std::map<const void*, std::uint32_t> blocks_;
    std::set<const void*> freed_;
    std::uint64_t live_bytes_ = 0, peak_bytes_ = 0, alloc_calls_ = 0;
    std::uint64_t alloc_fail_at_ = 0;
    bool alloc_fail_later_ = false;

    std::vector<std::uint8_t> image_;
    std::uint32_t image_length_ = 0;
    std::uint32_t window_blocks_ = 0;
    std::uint32_t block_bytes_ = 0;
    std::uint32_t window_block_ = 0;
    std::uint16_t shift_mode_ = 0;

    std::vector<std::uint8_t> scratch_;
};

}  // namespace sim
