// "SKIP CUSTOMER TYPE3": the zones of 1024 blocks of "SKIP CUSTOMER TYPE1", logical block
// numbers equal to physical ones, but the image announces a system area at the top of the
// device: a hexadecimal number in the four characters at bytes 4 to 7 of its page 1 gives
// the system blocks N - value to N - 1. The top zone carries data from N - 1024 up to below
// its padding, the 24 blocks N - value - 24 to N - value - 1, and the system area above that
// is placed block for block: its blocks must be good.
#pragma once
#include "ZonedSkip.h"

class BBMgr_PENMAN3 : public bbm::ZonedSkip {
public:
    enum : u32 {
        ZONE_BLOCKS = 1024,
        ZONE0_DATA = 1001,
        ZONE_DATA = 1000,
        ZONE_SPARES = 24,
        // Highest system-area value: the top zone's padding then starts at its first block.
        SYS_BLOCKS_MAX = 1000
    };

    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the zones without a system area. A device that is not
    // a whole number of at least two zones refuses the scheme.
    void Initialize() override;
    // A block past the 1000th of its zone, or of the system area, stays where it is. Any
    // other block: the skip inside its zone (the top zone ends below the system area); where
    // that passes the zone the socket gets no block, and error 40 "too many bad block" if the
    // host still has it active.
    void BlockNumTranslate(u32 logical, u32* phys) override;

    // The system-area value of the last scan.
    u32 m_sys_blocks = 0;

protected:
    // The system-area value from the image, and the zones around it. A window that does not
    // hold image page 1 from image offset 0, or a value above 1000 (its padding would leave
    // the top zone; an erased page reads "FFFF"), refuses the scheme with 553 "can't get
    // image buffer".
    void ScanLayout() override;
    // A bad system block; too many bad blocks in the device; a zone whose bad blocks leave its
    // data no room (the top zone's data would reach the system area).
    bool CheckSockets() override;

private:
    // The zones for a system area of `sys` blocks; false when they did not fit the table.
    bool Layout(u32 sys);
    // The value at image bytes m_page_sz_bytes + 4 to + 7; false when the window has no such
    // bytes.
    bool ReadSysBlocks(u32* value);
};
