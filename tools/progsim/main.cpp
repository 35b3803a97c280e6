// progsim: runs one programming job of the module on the simulated programmer.
#include <cstdio>

#include <unistd.h>

#include "Cli.h"

int main(int argc, char** argv) {
    return progsim::progsim_main(argc, argv, stdout, stderr, isatty(fileno(stderr)) != 0);
}
