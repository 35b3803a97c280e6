// The library pass of the benchmark: every registered row's whole-device job against the
// device floor of the same run (lm_bench --schemes).
#pragma once

namespace bench {

// argv: the arguments after "--schemes". Returns the exit status.
int RunLibrary(int argc, char** argv);
// argv: the arguments after "--make-image": STEM FOLDER. Writes the row's own image.
int MakeImageCommand(int argc, char** argv);

}  // namespace bench
