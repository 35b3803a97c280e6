/*
 * Reports socket failures to the host and collects its answers in two bit masks. The formatting
 * variants build a text and end in Fail, which logs first and reports second.
 */
#include "SocketFailures.h"

#include <cstdarg>
#include <cstdio>

#include "BadBlockMgr.h"

namespace bbm {

bool SocketFailures::Fail(int s, const char* text, u32 address, u16 data) {
    // The false for a bad index or a missing host looks the same as an accepted failure; only
    // Reported tells them apart.
    if (s < 0 || s >= BB_SOCKETS || !api_) return false;
    if (text) api_->EventLogWrite(text);
    const u8 bit = static_cast<u8>(1u << s);
    reported_ = static_cast<u8>(reported_ | bit);
    const bool accepted = api_->MisCompare(AlgorithmTypes::READ, bit, address, data);
    if (accepted) return false;
    refused_ = static_cast<u8>(refused_ | bit);
    return true;
}

bool SocketFailures::Failf(int s, const char* fmt, ...) {
    char text[256];
    text[0] = '\0';
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    return Fail(s, text);
}

bool SocketFailures::FailSkt(int s, const char* fmt) {
    char text[256];
    // fmt must hold exactly one conversion, and it must take an int.
    std::snprintf(text, sizeof text, fmt, static_cast<int>(SktNum(s)));
    return Fail(s, text);
}

bool SocketFailures::FailDut(int s, const char* fmt, u16 data) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, static_cast<int>(DutNum(s)));
    return Fail(s, text, 0, data);
}

}  // namespace bbm
