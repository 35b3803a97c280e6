// End-to-end jobs through the job runner's library: a shortened copy of this build's device
// (so that a whole job stays small), job files parsed against it, and the checks of what
// the devices hold, computed independently of the module.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Job.h"
#include "PlacementChecker.h"
#include "Runner.h"
#include "TestDevices.h"

namespace e2e {

// Blocks of the shortened device (pages, page size, bus and ID are this build's).
const std::uint32_t kBlocks = 128;
const std::uint32_t kPagesPerBlock = 32;
const std::uint32_t kPageBytes = 528;
const std::uint32_t kMainBytes = 512;
const std::uint32_t kBlockBytes = kPagesPerBlock * kPageBytes;
// Byte of a page holding the factory bad-block mark, on pages 0 and 1 of a block.
const std::uint32_t kMarkOffset = 517;

// The FPGA kinds: the standard FPGA (software cycles) and the accelerated FPGA with its
// program and compare state machine.
struct FpgaPath {
    const char* name;
    const char* fpga;
    bool state_machine;
};
const FpgaPath kFpgaPaths[] = {
    {"Software", R"({"version": "0x0010", "revision": 1})", false},
    {"StateMachine", R"({"version": "0xF111", "revision": 6})", true},
};

// Run options for the shortened device: the job's device (this build's unless the job names
// another) cut to kBlocks blocks, with the real handshake, and the host buffer of the whole
// device.
progsim::RunOptions ShortDevice();
// The job file parsed against the shortened device.
progsim::JobSpec ParseJob(const std::string& text);

// The same for a device shortened to another number of blocks (a layout that needs more
// than kBlocks).
template <std::uint32_t Blocks>
progsim::RunOptions ShortDeviceOf() {
    progsim::RunOptions o;
    o.device_blocks = Blocks;
    return o;
}
progsim::JobSpec ParseJob(const std::string& text, std::uint32_t blocks);

// Physical block of each logical block 0 .. n-1 under the Skip rule: logical block l goes to
// the l-th good block counting from 0.
std::vector<std::uint32_t> SkipLayout(const std::set<std::uint32_t>& bad, std::uint32_t n);

// What a socket's device holds after the job, page by page: the image's pages where the
// layout puts them (0xFF beyond the image's last byte), the factory marks of the bad blocks,
// erased pages elsewhere. layout[l] = physical block of logical block l (BB_NO_BLOCK, or any
// block outside the device: the logical block is not on the device).
struct ExpectedDevice {
    std::vector<std::vector<std::uint8_t>> pages;  // kBlocks * kPagesPerBlock pages
};
// A device of `blocks` blocks that holds nothing but the factory marks of its bad blocks.
ExpectedDevice Blank(const std::set<std::uint32_t>& bad, std::uint32_t blocks = kBlocks);
ExpectedDevice Expect(const std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& layout,
                      const std::set<std::uint32_t>& bad);

// An image of `blocks` logical blocks whose blocks `data` hold a pattern of their own in every
// main byte (l x 7 + page x 13 + byte), with erased spare areas; 0xFF everywhere else.
std::vector<std::uint8_t> BlockImage(const std::vector<std::uint32_t>& data, std::uint32_t blocks);
// Every page of the image's logical block `logical` into the expectation, on block `to`.
void PlaceBlock(ExpectedDevice& e, const std::vector<std::uint8_t>& image, std::uint32_t logical,
                std::uint32_t to);

// The pages where the socket's device (socket index d) differs from the expectation (of as
// many blocks as it has pages for), as "block b page p" texts (at most `most`).
std::vector<std::string> Differences(progsim::JobRunner& run, unsigned d, const ExpectedDevice& e,
                                     std::size_t most = 5);

// The shared placement checker over the devices' contents of every present socket that
// passed; bad[d] are the socket's listed bad blocks; the devices have `blocks` blocks (of
// this build's pages unless the job's device has others).
struct PageShape {
    std::uint32_t pages_per_block = kPagesPerBlock;
    std::uint32_t page_bytes = kPageBytes;  // main + spare
    std::uint32_t main_bytes = kMainBytes;
};
std::vector<std::string> CheckPlacement(progsim::JobRunner& run, const std::vector<std::uint8_t>& image,
                                        const std::set<std::uint32_t> bad[4],
                                        std::uint32_t blocks = kBlocks,
                                        const PageShape& shape = PageShape());

// The "sockets" of a job file: DUT 1 to 4 present, socket index d with the factory bad blocks
// bad[d].
std::string SocketsJson(const std::set<std::uint32_t> bad[4]);
// The same for socket indexes `first` .. `first + count - 1` only.
std::string SocketsJson(const std::set<std::uint32_t>* bad, unsigned first, unsigned count);

// The image of the job, built again from its description.
std::vector<std::uint8_t> ImageOf(const progsim::JobSpec& job);

// The errors raised, one text each, for failure messages.
std::string ErrorsText(const progsim::JobOutcome& o);

// The image written to a file of this test process (harness::TempPath(name) + ".bin"), for a
// job's "image": {"file": ...}; the caller removes it.
std::string WriteImageFile(const std::vector<std::uint8_t>& image, const char* name);

// A job that raised no error, met no problem of the run and whose every step returned 0 (its
// sockets may still have failed).
void ExpectJobRan(const progsim::JobOutcome& o);

// A job that went as it should: no error raised, no problem of the run, every step 0, every
// socket of DUT 1 to 4 passed without a failure report and its device saw no protocol fault.
void ExpectCleanRun(progsim::JobRunner& run, const progsim::JobOutcome& o);

// The bad blocks of a socket in the algorithm's table after the job's last PowerUp.
inline std::set<std::uint32_t> TableBad(const progsim::SocketRecord& s) {
    return std::set<std::uint32_t>(s.factory_bad_blocks.begin(), s.factory_bad_blocks.end());
}

// Event-log lines of the job equal to `text`.
unsigned LogLines(progsim::JobRunner& run, const std::string& text);

}  // namespace e2e
