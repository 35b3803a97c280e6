/*
 * Answers the host calls of a programming algorithm from state held in memory, and records them so
 * that a test can check them afterwards. The setters and select methods prepare parameters,
 * sockets, block selections and the image; the capitalised methods are the calls themselves, and
 * each begins by counting itself. A bad argument is normally noted with fault() and the call
 * returns a plain fallback, so the run goes on. Socket state is kept here and mirrored into the
 * attached FPGA's active mask, while supply and chip-enable changes are passed on to the attached
 * models.
 */
#include "SimHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "SimMap.h"

namespace sim {

namespace {

// Indexed by the numeric value of HostOp, so the order must follow the enum. The assertion below
// catches a missing or surplus name, but not two names that have changed places.
const char* const kOpNames[] = {
    "Supply1Set", "Supply2Set", "Supply3Set", "PinSet", "SysEvtChk", "PinModeSet", "DelayUs",
    "DelayMs", "AlgBaseAddrGet", "GangSktBaseAddrGet", "CompareBaseAddrGet", "AuxBaseAddrGet",
    "SysInfoGet", "OptionGet", "SingleSktBaseAddrGet", "PinDriverInit", "MisCompare",
    "BlockSelectGet", "BlockSelectSet", "AccessTimingSet", "MemAlloc", "MemFree",
    "ParamValueGet", "ParamStringGet", "EventLogWrite", "PinAvailable", "ErrorRaise",
    "SocketStateSet", "CurrentOpGet", "SocketStateGet", "ScratchBufGet", "ImageRead",
    "ImageWindowSet", "ImageWindowGet", "RegisterAddrGet", "BBScanGate", "PinDriversEnable",
    "BlockSelectCommit"};
static_assert(sizeof(kOpNames) / sizeof(kOpNames[0]) == static_cast<unsigned>(HostOp::Count),
              "one name per host operation");

// The register indices this programmer has (HW_REG_E).
bool known_register(unsigned index) {
    // Accepts 0 to 9, 12 to 16, 21 and 26. A negative enum value becomes a huge unsigned number in
    // the caller's cast and is refused here too.
    return index <= 9 || (index >= 12 && index <= 16) || index == 21 || index == 26;
}

// Host socket number (1..4) to socket index; 4 for a number outside 1..4.
unsigned socket_index(u32 host_socket) {
    // The numbering runs backwards: host socket 1 is index 3 and host socket 4 is index 0. The
    // result 4 is no valid index, so callers must test for it before they touch state_.
    return (host_socket >= 1 && host_socket <= 4) ? 4u - host_socket : 4u;
}

// Fills new host blocks and the scratch buffer, so code that reads them before writing finds 0xA5
// bytes instead of zeros.
const std::uint8_t kPoison = 0xA5;
// Default window geometry: this build's device block (32 pages of 512 + 16 bytes).
const std::uint32_t kDefaultBlockBytes = 32u * 528u;
// With the default block of 16896 bytes, a default window spans 256 * 16896 = 4325376 bytes.
const std::uint32_t kDefaultWindowBlocks = 256u;

}  // namespace

HostAbort::HostAbort(std::uint32_t code)
    : code_(code), what_("host ended the operation on error " + std::to_string(code)) {}

const char* host_op_name(HostOp op) {
    // Count itself and anything above it give "?", so a bad value never indexes past the table.
    unsigned i = static_cast<unsigned>(op);
    return i < static_cast<unsigned>(HostOp::Count) ? kOpNames[i] : "?";
}

std::string HostCall::describe() const {
    char buf[128];
    // Arguments are printed as unsigned numbers, so a negative timing logged by AccessTimingSet
    // shows wrapped: -1 appears as 4294967295.
    std::snprintf(buf, sizeof buf, "%s(%u, %u, %u, %u)", host_op_name(op), static_cast<unsigned>(a),
                  static_cast<unsigned>(b), static_cast<unsigned>(c), static_cast<unsigned>(d));
    return buf;
}

SimHost::SimHost()
    : window_blocks_(kDefaultWindowBlocks),
      block_bytes_(kDefaultBlockBytes),
      scratch_(SCRATCH_BUF_SIZE, kPoison) {}

SimHost::~SimHost() {
    // Releases what the algorithm never gave back. The map key is an untyped pointer, so it is
    // cast back to the byte type that MemAlloc used with new[].
    for (auto& b : blocks_) delete[] static_cast<const std::uint8_t*>(b.first);
}

// ---------------------------------------------------------------- wiring

void SimHost::attach_fpga(FpgaControl* fpga) {
    // The pointer is borrowed and may be null to detach. Socket changes made while no FPGA was
    // attached reached nobody, so the whole mask is sent once here; later changes go bit by bit
    // through write_mask_bit.
    fpga_ = fpga;
    if (fpga_) fpga_->set_active_mask(active_mask());
}

void SimHost::attach_power(PowerControl* power) { power_ = power; }

// ---------------------------------------------------------------- recorders

void SimHost::log(HostOp op, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                  std::uint32_t d) {
    call_log_.push(HostCall{op, a, b, c, d});
}

void SimHost::fault(const std::string& what) { faults_.push_back(what); }

std::vector<HostCall> SimHost::calls_of(HostOp op) const {
    std::vector<HostCall> out;
    for (const HostCall& c : call_log_.entries())
        if (c.op == op) out.push_back(c);
    return out;
}

std::uint64_t SimHost::total_calls() const {
    std::uint64_t n = 0;
    for (std::uint64_t c : counts_) n += c;
    return n;
}

void SimHost::reset_counts() {
    // Clears the per-operation counts only. The recorded lists and the separate call counters
    // behind SysEvtChk and MemAlloc keep running, so their trigger points do not move.
    for (std::uint64_t& c : counts_) c = 0;
}

// ---------------------------------------------------------------- settings

void SimHost::set_param(const std::string& name, std::uint32_t value) { params_[name] = value; }
void SimHost::remove_param(const std::string& name) { params_.erase(name); }
void SimHost::set_param_string(const std::string& name, const std::string& text) {
    text_params_[name] = text;
}
void SimHost::remove_param_string(const std::string& name) { text_params_.erase(name); }
// Removes the values but not the record of which names were asked for.
void SimHost::clear_params() {
    params_.clear();
    text_params_.clear();
}

// True for a name asked for by either ParamValueGet or ParamStringGet, whether or not the
// parameter was set.
bool SimHost::param_asked(const std::string& name) const {
    return std::find(params_asked_.begin(), params_asked_.end(), name) != params_asked_.end();
}

bool SimHost::ParamValueGet(const char* name, u32* value) {
    counted(HostOp::ParamValueGet);
    if (!name) {
        fault("ParamValueGet with a null name");
        return false;
    }
    // Noted before the lookup, so a test also sees questions about parameters it did not define.
    params_asked_.push_back(name);
    values_asked_.insert(name);
    auto it = params_.find(name);
    // For an absent parameter *value stays untouched, so a default the caller put there survives.
    // The null check comes after this, so a null pointer is a fault only when there is a value to
    // deliver.
    if (it == params_.end()) return false;
    if (!value) {
        fault(std::string("ParamValueGet(\"") + name + "\") with a null value pointer");
        return false;
    }
    *value = it->second;
    return true;
}

bool SimHost::ParamStringGet(const char* name, char** text) {
    counted(HostOp::ParamStringGet);
    if (!name) {
        fault("ParamStringGet with a null name");
        return false;
    }
    params_asked_.push_back(name);
    strings_asked_.insert(name);
    auto it = text_params_.find(name);
    if (it == text_params_.end()) return false;
    // The caller supplies the buffer: text points to its pointer, which is read but never
    // redirected.
    if (!text || !*text) {
        fault(std::string("ParamStringGet(\"") + name + "\") with a null buffer");
        return false;
    }
    // Longer text is cut to leave room for the terminator. The buffer must hold the smaller of the
    // text length plus one and PARAM_STRING_MAX bytes; a text of 3 characters writes 4.
    std::size_t n = std::min<std::size_t>(it->second.size(), PARAM_STRING_MAX - 1);
    std::memcpy(*text, it->second.data(), n);
    (*text)[n] = '\0';
    return true;
}

int SimHost::OptionGet(int option) {
    counted(HostOp::OptionGet);
    options_asked_.insert(option);
    auto it = options_.find(option);
    // An option that was never set reads as 0, just like one set to 0.
    return it == options_.end() ? 0 : it->second;
}

// The returned pointer refers to one string shared by all items, so the next call overwrites or
// invalidates it; a caller that needs two answers must copy the first.
const char* SimHost::SysInfoGet(u32 item) {
    counted(HostOp::SysInfoGet);
    if (item == SYSINFO_IMAGE_SIZE) {
        // This is the length of the data given to set_image, without the 0xFF padding behind it.
        sysinfo_text_ = std::to_string(image_length_);
    } else if (item == SYSINFO_JOB_NAME) {
        sysinfo_text_ = job_name_;
    } else {
        fault("SysInfoGet of unknown item " + std::to_string(item));
        sysinfo_text_.clear();
    }
    return sysinfo_text_.c_str();
}

// ---------------------------------------------------------------- event log, errors

void SimHost::EventLogWrite(const char* text) {
    counted(HostOp::EventLogWrite);
    if (!text) {
        fault("EventLogWrite with a null text");
        return;
    }
    event_log_.push_back(text);
}

void SimHost::ErrorRaise(u32 code, u16 line, const char* file, const char* text) {
    counted(HostOp::ErrorRaise);
    // Recorded before the possible throw, so the error is still listed after HostAbort has unwound
    // the algorithm. The flag tells a null text from an empty one, as both are stored as "". In a
    // mode other than Throw the call returns and the algorithm carries on.
    errors_.push_back(RaisedError{code, line, file ? file : "", text != nullptr, text ? text : ""});
    if (error_mode_ == ErrorMode::Throw) throw HostAbort(code);
}

// ---------------------------------------------------------------- supplies, pins, delays

void SimHost::supply(HostOp op, unsigned which, u16 level, bool settle) {
    counted(op);
    // The supply number is not among the logged arguments; the operation itself tells which supply
    // it was.
    log(op, level, settle ? 1 : 0);
    if (power_) power_->supply(which, level);
}

void SimHost::Supply1Set(u16 level, bool settle) { supply(HostOp::Supply1Set, 1, level, settle); }
void SimHost::Supply2Set(u16 level, bool settle) { supply(HostOp::Supply2Set, 2, level, settle); }
void SimHost::Supply3Set(u16 level, bool settle) { supply(HostOp::Supply3Set, 3, level, settle); }

void SimHost::PinSet(u32 pin, u32 level, u32 arg3, u32 arg4) {
    counted(HostOp::PinSet);
    log(HostOp::PinSet, pin, level, arg3, arg4);
    // Only the chip-enable pin has an effect on the model; other pins are just logged. Any level
    // other than PIN_LOW counts as high.
    if (pin == PIN_CE && fpga_) fpga_->set_common_ce(level != PIN_LOW);
}

void SimHost::PinModeSet(u32 pin, u32 mode, bool flag) {
    counted(HostOp::PinModeSet);
    log(HostOp::PinModeSet, pin, mode, flag ? 1 : 0);
}

void SimHost::PinDriverInit(u32 arg) {
    counted(HostOp::PinDriverInit);
    log(HostOp::PinDriverInit, arg);
}

void SimHost::PinDriversEnable(bool enable) {
    counted(HostOp::PinDriversEnable);
    log(HostOp::PinDriversEnable, enable ? 1 : 0);
}

void SimHost::AccessTimingSet(int timing) {
    counted(HostOp::AccessTimingSet);
    log(HostOp::AccessTimingSet, static_cast<std::uint32_t>(timing));
}

bool SimHost::BBScanGate(bool after) {
    counted(HostOp::BBScanGate);
    log(HostOp::BBScanGate, after ? 1 : 0);
    // The call before a scan adds one and the call after it takes one away, so paired calls bring
    // the depth back to 0 and a missing one leaves it off balance.
    scan_gate_depth_ += after ? -1 : 1;
    return true;
}

void SimHost::DelayUs(u32 us) {
    counted(HostOp::DelayUs);
    log(HostOp::DelayUs, us);
    // No real time passes; both delay calls add to one total in microseconds.
    delay_us_total_ += us;
}

void SimHost::DelayMs(u32 ms) {
    counted(HostOp::DelayMs);
    log(HostOp::DelayMs, ms);
    // Widened before multiplying: 5000000 ms is 5000000000 us, which does not fit in 32 bits.
    delay_us_total_ += static_cast<std::uint64_t>(ms) * 1000u;
}

void SimHost::set_pin_available(std::uint32_t pin, bool available) {
    // Only the exceptions are stored, so a pin nobody mentioned counts as available.
    if (available)
        unavailable_pins_.erase(pin);
    else
        unavailable_pins_.insert(pin);
}

bool SimHost::PinAvailable(u32 pin) {
    counted(HostOp::PinAvailable);
    return unavailable_pins_.count(pin) == 0;
}

int SimHost::SysEvtChk() {
    counted(HostOp::SysEvtChk);
    ++sysevt_calls_;
    // With sysevt_at_ at 3 the first two calls return 0 and the third and later ones return 1. A
    // value of 0 means no event is ever reported.
    return (sysevt_at_ != 0 && sysevt_calls_ >= sysevt_at_) ? 1 : 0;
}

// ---------------------------------------------------------------- addresses

u32 SimHost::AlgBaseAddrGet() {
    counted(HostOp::AlgBaseAddrGet);
    return FPGA_ALG_BASE;
}
u32 SimHost::GangSktBaseAddrGet() {
    counted(HostOp::GangSktBaseAddrGet);
    return FPGA_GANG_PORT;
}
u32 SimHost::CompareBaseAddrGet() {
    counted(HostOp::CompareBaseAddrGet);
    return FPGA_COMPARE_PORT;
}
u32 SimHost::AuxBaseAddrGet() {
    counted(HostOp::AuxBaseAddrGet);
    return FPGA_COMPARE_MASK_PORT;
}
u32 SimHost::SingleSktBaseAddrGet() {
    counted(HostOp::SingleSktBaseAddrGet);
    return FPGA_SINGLE_PORT;
}

u32 SimHost::RegisterAddrGet(HW_REG_E reg) {
    counted(HostOp::RegisterAddrGet);
    unsigned index = static_cast<unsigned>(reg);
    if (!known_register(index)) {
        fault("RegisterAddrGet of unknown register " + std::to_string(index));
        return 0;
    }
    return fpga_reg_addr(index);
}

// ---------------------------------------------------------------- sockets

std::uint8_t SimHost::active_mask() const {
    std::uint8_t m = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (state_[d] == SOCKET_STATE_ACTIVE) m = static_cast<std::uint8_t>(m | (1u << d));
    return m;
}

std::uint8_t SimHost::failed_mask() const {
    std::uint8_t m = 0;
    for (unsigned d = 0; d < 4; ++d)
        if (failed_[d]) m = static_cast<std::uint8_t>(m | (1u << d));
    return m;
}

// Changes one bit of the mask the FPGA holds now instead of rebuilding it from state_, so the bits
// of the other sockets stay as the FPGA has them.
void SimHost::write_mask_bit(unsigned d, bool active) {
    if (!fpga_) return;
    std::uint8_t m = fpga_->active_mask();
    m = active ? static_cast<std::uint8_t>(m | (1u << d)) : static_cast<std::uint8_t>(m & ~(1u << d));
    fpga_->set_active_mask(m);
}

// A socket without a device, or one the host took out for a failure, stays out.
void SimHost::set_state(unsigned d, std::uint32_t state) {
    // The request is turned into OUT without a fault, and SocketStateGet then reports OUT.
    // reset_sockets clears the failure marks and lets such a socket back in.
    if (state == SOCKET_STATE_ACTIVE && (!present_[d] || failed_[d])) state = SOCKET_STATE_OUT;
    state_[d] = state;
    write_mask_bit(d, state == SOCKET_STATE_ACTIVE);
}

void SimHost::set_socket_present(unsigned d, bool present) {
    if (d >= 4) return;
    // Must be stored before set_state, which refuses to activate a socket that is not marked
    // present. A socket marked as failed stays out even when its device is declared present again.
    present_[d] = present;
    set_state(d, present ? SOCKET_STATE_ACTIVE : SOCKET_STATE_OUT);
}

void SimHost::reset_sockets() {
    for (unsigned d = 0; d < 4; ++d) {
        failed_[d] = false;
        state_[d] = present_[d] ? SOCKET_STATE_ACTIVE : SOCKET_STATE_OUT;
    }
    if (fpga_) fpga_->set_active_mask(active_mask());
}

void SimHost::SocketStateSet(u32 state, u32 socket) {
    counted(HostOp::SocketStateSet);
    log(HostOp::SocketStateSet, state, socket);
    unsigned d = socket_index(socket);
    if (d >= 4) {
        fault("SocketStateSet of unknown socket " + std::to_string(socket));
        return;
    }
    if (state != SOCKET_STATE_ACTIVE && state != SOCKET_STATE_OUT) {
        fault("SocketStateSet with unknown state " + std::to_string(state));
        return;
    }
    set_state(d, state);
}

u32 SimHost::SocketStateGet(u32 socket) {
    counted(HostOp::SocketStateGet);
    unsigned d = socket_index(socket);
    if (d >= 4) {
        fault("SocketStateGet of unknown socket " + std::to_string(socket));
        return SOCKET_STATE_OUT;
    }
    return state_[d];
}

void SimHost::select_read_socket(unsigned dut) {
    if (!fpga_) return;
    // The socket is chosen before single-socket mode is switched on, so the mode never starts with
    // the previous choice. end_read leaves the choice in place and only ends the mode.
    fpga_->set_read_dut(dut);
    fpga_->set_single_socket_mode(true);
}

void SimHost::end_read() {
    if (fpga_) fpga_->set_single_socket_mode(false);
}

bool SimHost::MisCompare(AlgorithmTypes::DEV_OP_E op, u8 socket_mask, u32 address, u16 data) {
    counted(HostOp::MisCompare);
    // The report keeps the answer given at the time, so changing miscompare_answer_ later does not
    // alter earlier entries.
    miscompares_.push_back(MisCompareReport{op, socket_mask, address, data, miscompare_answer_});
    if (socket_mask == 0 || (socket_mask & 0xF0u))
        fault("MisCompare with socket mask " + std::to_string(socket_mask) +
              " (sockets are bits 0-3, at least one)");
    // A false answer leaves the sockets active. A true one takes out every socket named in bits 0
    // to 3: mask 0x05 removes sockets 0 and 2. A malformed mask is a fault but does not stop this
    // step; its upper bits are ignored.
    if (!miscompare_answer_) return false;
    for (unsigned d = 0; d < 4; ++d) {
        if (!(socket_mask & (1u << d))) continue;
        // This mark is what makes a later SocketStateSet to active fail for the socket.
        failed_[d] = true;
        state_[d] = SOCKET_STATE_OUT;
        write_mask_bit(d, false);
    }
    return true;
}

u32* SimHost::CurrentOpGet() {
    counted(HostOp::CurrentOpGet);
    // Hands out the address of the host's own word, so what the caller writes through it stays
    // visible to the host and to later callers. It is valid as long as this object lives.
    return &current_op_;
}

// ---------------------------------------------------------------- block selection

void SimHost::select_all(BLOCK_SELECT_E kind) {
    Selection& s = selection_[kind == BLOCK_SELECT_PROG ? 1 : 0];
    // A fresh Selection also drops the single-block overrides made by set_selected or
    // BlockSelectSet. The other select methods start the same way, so overrides have to be made
    // after them.
    s = Selection();
}

void SimHost::select_none(BLOCK_SELECT_E kind) {
    Selection& s = selection_[kind == BLOCK_SELECT_PROG ? 1 : 0];
    s = Selection();
    s.base = Selection::None;
}

void SimHost::select_range(BLOCK_SELECT_E kind, std::uint32_t first, std::uint32_t count) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    // Ranges include both ends: first 10 and count 5 give 10 to 14. The end is capped when it
    // would wrap: first 0xFFFFFFF0 with count 0x20 ends at 0xFFFFFFFF. A count of 0 adds no range
    // and so selects nothing, and it must be tested first because count - 1 would wrap.
    if (count)
        ranges.emplace_back(first, count - 1 > 0xFFFFFFFFu - first ? 0xFFFFFFFFu : first + count - 1);
    select_ranges(kind, ranges);
}

void SimHost::select_ranges(BLOCK_SELECT_E kind,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& ranges) {
    Selection& s = selection_[kind == BLOCK_SELECT_PROG ? 1 : 0];
    s = Selection();
    s.base = Selection::Ranges;
    s.ranges = ranges;
}

void SimHost::set_selected(BLOCK_SELECT_E kind, std::uint32_t block, bool selected) {
    selection_[kind == BLOCK_SELECT_PROG ? 1 : 0].overrides[block] = selected;
}

bool SimHost::selected(BLOCK_SELECT_E kind, std::uint32_t block) const {
    const Selection& s = selection_[kind == BLOCK_SELECT_PROG ? 1 : 0];
    // An override for a single block wins over the base choice. With range 10 to 14 and block 12
    // overridden to false, blocks 10, 11, 13 and 14 remain selected.
    auto it = s.overrides.find(block);
    if (it != s.overrides.end()) return it->second;
    switch (s.base) {
    case Selection::All: return true;
    case Selection::None: return false;
    case Selection::Ranges:
        for (const auto& r : s.ranges)
            if (block >= r.first && block <= r.second) return true;
        return false;
    }
    return false;
}

bool SimHost::BlockSelectGet(BLOCK_SELECT_E kind, u32 block) {
    counted(HostOp::BlockSelectGet);
    // Checked here because the index expression in selected() would treat any kind other than
    // BLOCK_SELECT_PROG as the erase selection.
    if (kind != BLOCK_SELECT_ERASE && kind != BLOCK_SELECT_PROG) {
        fault("BlockSelectGet of unknown kind " + std::to_string(static_cast<int>(kind)));
        return false;
    }
    return selected(kind, block);
}

void SimHost::BlockSelectSet(BLOCK_SELECT_E kind, u32 block, bool sel) {
    counted(HostOp::BlockSelectSet);
    if (kind != BLOCK_SELECT_ERASE && kind != BLOCK_SELECT_PROG) {
        fault("BlockSelectSet of unknown kind " + std::to_string(static_cast<int>(kind)));
        return;
    }
    select_changes_.push_back(BlockSelectChange{kind, block, sel});
    // Takes effect at once, so BlockSelectGet sees it without waiting for BlockSelectCommit, which
    // merely counts its calls.
    set_selected(kind, block, sel);
}

void SimHost::BlockSelectCommit() {
    counted(HostOp::BlockSelectCommit);
    ++commits_;
}

// ---------------------------------------------------------------- memory

void* SimHost::MemAlloc(u32 bytes) {
    counted(HostOp::MemAlloc);
    ++alloc_calls_;
    // Calls are counted from 1 and 0 turns the failure off. With alloc_fail_at_ at 3 only the
    // third call returns null, or the third and all later ones when alloc_fail_later_ is set. A
    // refused call still counts but leaves the byte totals alone.
    if (alloc_fail_at_ != 0 &&
        (alloc_calls_ == alloc_fail_at_ || (alloc_fail_later_ && alloc_calls_ > alloc_fail_at_)))
        return nullptr;
    // A request for 0 bytes gets one real byte, so it has an address of its own that can be freed;
    // it is entered with size 0.
    std::uint8_t* p = new std::uint8_t[bytes ? bytes : 1];
    std::memset(p, kPoison, bytes ? bytes : 1);
    blocks_[p] = bytes;
    // The allocator may hand out an address that was freed earlier. Removing it keeps freed_
    // limited to addresses that are not live.
    freed_.erase(p);
    live_bytes_ += bytes;
    peak_bytes_ = std::max(peak_bytes_, live_bytes_);
    return p;
}

void SimHost::MemFree(void* block) {
    counted(HostOp::MemFree);
    if (!block) return;
    // The pointer is looked up before anything is released, so a second free or a foreign pointer
    // becomes a fault and never reaches delete[].
    auto it = blocks_.find(block);
    if (it == blocks_.end()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%p", block);
        fault(std::string(freed_.count(block) ? "MemFree of a block already freed: "
                                              : "MemFree of a block the host never gave: ") +
              buf);
        return;
    }
    live_bytes_ -= it->second;
    blocks_.erase(it);
    freed_.insert(block);
    delete[] static_cast<std::uint8_t*>(block);
}

std::uint32_t SimHost::block_size(const void* p) const {
    // Only the start address of a live block is found; a pointer into its middle gives 0, as does
    // a block of 0 bytes.
    auto it = blocks_.find(p);
    return it == blocks_.end() ? 0 : it->second;
}

std::string SimHost::leak_report() const {
    std::string out;
    for (const auto& b : blocks_) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "host block %p of %u bytes not freed\n", b.first,
                      static_cast<unsigned>(b.second));
        out += buf;
    }
    return out;
}

// ---------------------------------------------------------------- image

void SimHost::set_image(const std::uint8_t* data, std::uint32_t length,
                        std::uint32_t buffer_bytes) {
    // With length 1000 and buffer_bytes 4096, bytes 1000 to 4095 read as 0xFF. The old content is
    // overwritten before the copy, so data must not point into the present image.
    image_.assign(std::max(length, buffer_bytes), 0xFF);
    if (length) std::memcpy(image_.data(), data, length);
    image_length_ = length;
    window_block_ = 0;
}

void SimHost::set_image(std::vector<std::uint8_t>&& data, std::uint32_t buffer_bytes) {
    // Taken before the move, which gives the vector's content away, and before the padding, so it
    // stays the length of the data itself.
    image_length_ = static_cast<std::uint32_t>(data.size());
    image_ = std::move(data);
    if (image_.size() < buffer_bytes) image_.resize(buffer_bytes, 0xFF);
    window_block_ = 0;
}

void SimHost::set_window(std::uint32_t window_blocks, std::uint32_t block_bytes) {
    window_blocks_ = window_blocks;
    block_bytes_ = block_bytes;
}

std::uint32_t SimHost::buffer_blocks() const {
    // Rounds down, so an incomplete block at the end of the image is not counted; a block size of
    // 0 gives 0 instead of a division by zero.
    return block_bytes_ ? static_cast<std::uint32_t>(image_.size() / block_bytes_) : 0;
}

ImagePageInfo SimHost::window_info(std::uint32_t start_block, std::uint32_t num_blocks) {
    ImagePageInfo info{};
    info.start_block = start_block;
    info.shift_mode = shift_mode_;
    std::uint64_t start = static_cast<std::uint64_t>(start_block) * block_bytes_;
    info.data_offset = static_cast<std::uint32_t>(start);
    // A window that starts at or beyond the end keeps null data pointers and a block count of 0,
    // which is how ImageWindowGet recognises it.
    if (block_bytes_ == 0 || start >= image_.size()) return info;
    // With 10 blocks in the buffer, start 8 and 4 requested, 2 remain. A start in an incomplete
    // last block gives 0 blocks, so the pointers below stay null. The subtraction cannot wrap,
    // since the start was found to lie inside the image.
    std::uint32_t blocks = std::min<std::uint32_t>(num_blocks, buffer_blocks() - start_block);
    std::uint64_t end = std::min<std::uint64_t>(start + std::uint64_t(blocks) * block_bytes_,
                                                image_.size());
    info.num_blocks = blocks;
    if (end > start) {
        info.data_p = image_.data() + start;
        // Points at the last byte of the window, not one past it.
        info.data_last_p = image_.data() + (end - 1);
    }
    return info;
}

std::vector<ImagePageInfo> SimHost::windows(std::uint32_t window_blocks) {
    std::vector<ImagePageInfo> out;
    std::uint32_t n = buffer_blocks();
    if (window_blocks == 0) return out;
    // Ten blocks in windows of 4 give starts 0, 4 and 8 with 4, 4 and 2 blocks. The descriptors
    // point into image_, so a later set_image makes them stale.
    for (std::uint32_t b = 0; b < n; b += window_blocks) out.push_back(window_info(b, window_blocks));
    return out;
}

u32 SimHost::ImageRead(u32 offset, u8** dest, u32 length) {
    counted(HostOp::ImageRead);
    if (!dest || !*dest) {
        fault("ImageRead with a null destination");
        return 0;
    }
    if (offset >= image_.size()) return 0;
    // Cut at the end of the buffer: 1000 bytes, offset 900 and length 200 return 100. The limit is
    // the padded buffer, so padding is read as 0xFF data. The selected window plays no part.
    u32 n = static_cast<u32>(std::min<std::uint64_t>(length, image_.size() - offset));
    std::memcpy(*dest, image_.data() + offset, n);
    return n;
}

void SimHost::ImageWindowSet(u32 block) {
    counted(HostOp::ImageWindowSet);
    // Any number is accepted here; a block outside the buffer shows up as a fault only when
    // ImageWindowGet is called.
    window_block_ = block;
}

void SimHost::ImageWindowGet(ImagePageInfo* info) {
    // A configured window size of 0 means everything from the selected block to the end of the
    // buffer. The descriptor is filled in even when the window lies outside and a fault is noted.
    counted(HostOp::ImageWindowGet);
    if (!info) {
        fault("ImageWindowGet with a null descriptor");
        return;
    }
    *info = window_info(window_block_, window_blocks_ ? window_blocks_ : buffer_blocks());
    if (!info->data_p) fault("ImageWindowGet of a window outside the image buffer");
}

void SimHost::ScratchBufGet(u8** buf) {
    // Every call gives the same buffer without refilling it, so data from an earlier use is still
    // there; the caller must not free it.
    counted(HostOp::ScratchBufGet);
    if (!buf) {
        fault("ScratchBufGet with a null destination");
        return;
    }
    *buf = scratch_.data();
}

}  // namespace sim
