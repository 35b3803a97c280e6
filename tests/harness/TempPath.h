// A path in the tests' temporary folder that no other test process uses: other checkouts on
// the same machine may run the same test at the same time.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace harness {

inline std::string TempPath(const std::string& name) {
    return ::testing::TempDir() + name + "_" + std::to_string(static_cast<long>(::getpid()));
}

}  // namespace harness
