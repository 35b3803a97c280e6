// The command line of progsim:
//   progsim schemes                       the registered schemes, one line each
//   progsim devices                       the devices a job can name, one line each
//   progsim run [JOB.json] [--out DIR]    one job (the built-in default job without a file)
#pragma once
#include <cstdio>

namespace progsim {

// Exit status 0: the job passed (or the listing was printed); 1: a socket failed, an error
// was raised or the run went wrong; 2: a bad command line or job file (the message names
// the problem). The summary goes to `out`, messages to `err`; with `progress` a progress bar
// per step is drawn on `err`.
int progsim_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err, bool progress);

// The listing of `progsim schemes`: unique ID (0x hexadecimal), display name and file name,
// tab-separated, in registration order.
void list_schemes(std::FILE* out);

// The listing of `progsim devices`: name, geometry (blocks, pages per block, main and spare
// units: bytes on an 8-bit bus, words on a 16-bit bus), bus width ("x8", "x16") and the two
// identity bytes, tab-separated.
void list_devices(std::FILE* out);

}  // namespace progsim
