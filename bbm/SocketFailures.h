// Failing sockets the way schemes do: a line in the host's event log naming the socket and the
// reason, then FlashProgAPI::MisCompare with operation 6 (READ), the socket's mask bit, an
// address (0) and a data word (1). The host's answer is kept: a false answer means the host
// refused the failure, which a scheme's notification turns into its result.
//
// Messages number socket index s (0..3) in two ways: the host's socket number 4 - s
// (BadBlockMgr::SocketNumChange(s + 1), "Skt%d", "socket %d") and the DUT number s + 1
// ("DUT%d"). Each message names the socket the way its Part prints it.
#pragma once
#include "FlashProgAPI.h"
#include "Types.h"

namespace bbm {

// Host socket number of socket index s: 4 - s.
inline u32 SktNum(int s) { return static_cast<u32>(4 - s); }
// DUT number of socket index s: s + 1.
inline u32 DutNum(int s) { return static_cast<u32>(s + 1); }

class SocketFailures {
public:
    explicit SocketFailures(FlashProgAPI* api) : api_(api), reported_(0), refused_(0) {}

    // Writes `text` to the event log (none when text is null), then reports socket s. True
    // when the host refused the failure.
    bool Fail(int s, const char* text, u32 address = 0, u16 data = 1);
    // The same with a formatted text (at most 255 characters kept); the caller passes the
    // socket's number in the style of the message (SktNum, DutNum) among the arguments.
    bool Failf(int s, const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    // A message whose only argument is the host socket number (SktNum).
    bool FailSkt(int s, const char* fmt);
    // A message whose only argument is the DUT number (DutNum), reported with `data`.
    bool FailDut(int s, const char* fmt, u16 data = 1);

    // Sockets reported so far, and those whose failure the host refused.
    u8 Reported() const { return reported_; }
    u8 RefusedMask() const { return refused_; }
    bool AnyRefused() const { return refused_ != 0; }

private:
    FlashProgAPI* api_;
    u8 reported_;
    u8 refused_;
};

}  // namespace bbm
