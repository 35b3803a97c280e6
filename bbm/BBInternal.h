// Shared by the framework's own sources (not by schemes).
#pragma once

// File name the framework raises its errors with.
extern const char* const kBBFrameworkFile;
