// Enumerations shared by the algorithm object, the host interface and the schemes.
#pragma once
#include "Types.h"

class AlgorithmTypes {
public:
    // Operation code of a socket failure report (FlashProgAPI::MisCompare).
    enum DEV_OP_E {
        IDCHECK = 0,
        BLANKCHECK = 1,
        ERASE = 2,
        PROGRAM = 3,
        VERIFY = 5,
        READ = 6,
        BBINFO = 7
    };
    enum ALG_SUPPORT_QUERY_E { ALG_SUPPORT_PAGING = 0 };
};

// Held in the low 16 bits of the stored algorithm type word; the word as a whole (with the
// pool bit 31) is a valid value of the type, hence the 32-bit underlying type.
enum ALGO_TYPE_E : u32 {
    ALGO_BASE = 1,
    ALGO_FLASH = 2,
    ALGO_FLASH_PAGED = 5
};

enum PROG_API_TYPE_E {
    PROG_API_BASE = 1,
    PROG_API_FLASH = 2
};

// Pin names as the host numbers them: chip enable 8, address pins A0..A31 at 160..191.
enum PIN_NAME_E {
    PIN_CE = 8,
    PIN_A0 = 160,
    PIN_A4 = 164,
    PIN_A5 = 165,
    PIN_A6 = 166,
    PIN_A7 = 167,
    PIN_A9 = 169,
    PIN_A31 = 191
};

enum PIN_LEVEL_E { PIN_LOW = 0, PIN_HIGH = 1 };
