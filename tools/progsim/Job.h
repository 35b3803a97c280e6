// A programming job as the job file describes it, checked against the device it runs on.
#pragma once
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Json.h"

namespace progsim {

// A bad job file or command line: the message names the key at fault.
class JobError : public std::runtime_error {
public:
    explicit JobError(const std::string& m) : std::runtime_error(m) {}
};

struct FaultSpec {
    std::string kind;  // program_fail, erase_fail, stuck_busy, bit_flips, device_id, maker_id,
                       // open_contact, write_protect, grown_bad
    std::uint32_t block = 0;
    std::uint32_t page = 0;
    std::uint32_t value = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bits;  // [byte, bit]
    std::string before;  // grown_bad: the step before which the mark appears
};

struct ByteSpec {
    std::uint32_t block = 0, page = 0, offset = 0;
    std::uint8_t value = 0;
};

struct SocketSpec {
    unsigned dut = 0;  // 1..4
    std::vector<std::uint32_t> bad_blocks;
    std::vector<ByteSpec> bytes;
    std::vector<FaultSpec> faults;
};

struct ImageSpec {
    enum Kind { Random, Fill, File } kind = Random;
    std::uint64_t bytes = 4u * 1024u * 1024u;  // Random and Fill
    std::uint32_t seed = 1;
    std::uint8_t fill = 0xFF;
    std::string path;  // File, resolved against the job file's folder
};

// The host's block selection of one kind (BlockSelectGet): every block, or the blocks of
// the ranges [first, last] (a single block is a range of one).
struct SelectionSpec {
    bool all = true;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
};

struct HostSpec {
    bool miscompare_answer = true;
    std::uint32_t memalloc_fail_at = 0;  // 0 = never
    std::uint32_t sysevt_at = 0;         // 0 = never
};

// The device the job runs on (what the checks need).
struct DeviceGeometry {
    std::uint32_t blocks = 4096;
    std::uint32_t pages_per_block = 32;
    std::uint32_t main_bytes = 512;
    std::uint32_t spare_bytes = 16;
    // Blocks of the device's user area, the host's image buffer (0: the whole device).
    std::uint32_t user_blocks = 0;
    std::uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    std::uint64_t device_bytes() const {
        return static_cast<std::uint64_t>(blocks) * pages_per_block * page_bytes();
    }
    std::uint64_t user_bytes() const {
        const std::uint32_t b = user_blocks && user_blocks < blocks ? user_blocks : blocks;
        return static_cast<std::uint64_t>(b) * pages_per_block * page_bytes();
    }
};

struct JobSpec {
    std::uint32_t fpga_version = 0xF111;
    std::uint32_t fpga_revision = 6;
    // The device in every socket: one of the job devices ("progsim devices").
    std::string device = "this-build";
    std::vector<std::pair<std::string, std::uint32_t>> settings;
    std::vector<std::pair<std::string, std::string>> text_settings;
    std::map<int, int> options;
    ImageSpec image;
    std::vector<SocketSpec> sockets;
    SelectionSpec erase_select, program_select;
    std::vector<std::string> steps;
    std::uint32_t window_blocks = 256;
    bool error_throw = true;
    unsigned read_dut = 1;
    HostSpec host;
};

const std::vector<std::string>& known_steps();

// The keys of a job file with a line of help each, in the order they are read.
struct JobKeyInfo {
    const char* name;
    const char* help;
};
const std::vector<JobKeyInfo>& job_keys();

// The geometry of the job device `name` ("progsim devices"), shortened to `blocks` blocks
// when that is not 0; false when no device has that name.
bool job_device_geometry(const std::string& name, std::uint32_t blocks, DeviceGeometry* out);

// Parses and checks a job; base_dir resolves relative image paths. Throws JobError. A job is
// refused before it runs when it cannot be run as written: a key or value it does not know,
// a text holding a NUL character, an image file that is not a regular file within the
// device's user area, a block outside the device, an empty block selection, no socket or no
// step to run, a read socket that holds no device.
// The job is checked against the device it names (this build's by default), shortened to
// `blocks` blocks when that is not 0, as a JobRunner given RunOptions::device_blocks runs it.
JobSpec parse_job(const std::string& text, const std::string& base_dir, std::uint32_t blocks = 0);
// The same checked against `dev` whatever device the job names (the device name is still
// checked), for callers that run the job on a device of their own (RunOptions::create).
JobSpec parse_job(const std::string& text, const std::string& base_dir, const DeviceGeometry& dev);

// Reads a regular file of at most `most` bytes; anything else (no such file, a directory, a
// device, a FIFO, a larger file) is refused without being read: `problem` then says why and
// the result is empty.
std::string read_regular_file(const std::string& path, std::uint64_t most, std::string* problem);

// The built-in job run when no job file is given.
JobSpec default_job();

// Reads a number written as a JSON number or as a decimal or 0x-hexadecimal string.
std::uint64_t job_number(const Json& v, const std::string& key, std::uint64_t max);

}  // namespace progsim
