#include "SchemeErrors.h"

#include <cstdio>

namespace bbm {

const char* const kTextWidthNeither = "device data width specified niether 16 nor 8!?";
const char* const kTextNoMemory = "memory not available";
const char* const kTextLargePageOnly = "Only Large page devices supportted by this BBM now";
const char* const kTextImageExceedsDevice = "Image blks exceed device blks";
const char* const kTextNotInitialized = "not intialized";

const char* InvalidSettingText(char* buf, u32 size, const char* name) {
    if (buf && size) std::snprintf(buf, size, "Invalid setting for \"%s\"", name ? name : "");
    return buf;
}

}  // namespace bbm
