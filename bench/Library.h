// The library pass of the benchmark: every registered row's whole-device job against the
// device floor of the same run (lm_bench --schemes).
#pragma once
#include <cstdint>
#include <vector>

class ZVAlgorithm;
namespace sim {
class SimHost;
}

namespace bench {

// One pass of the scheme's translation, page length and page source over every page of the
// logical blocks `walked` marks, as Program and Verify each make it, on the host's side in
// windows of `window_blocks` blocks: its elapsed and processor time in seconds.
struct SchemePass {
    double seconds = 0, cpu = 0;
};
SchemePass TimeSchemePass(ZVAlgorithm* alg, sim::SimHost& host, std::uint32_t window_blocks,
                          const std::vector<bool>& walked);

// argv: the arguments after "--schemes". Returns the exit status.
int RunLibrary(int argc, char** argv);
// argv: the arguments after "--make-image": STEM FOLDER. Writes the row's own image.
int MakeImageCommand(int argc, char** argv);

}  // namespace bench
