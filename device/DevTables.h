// The compiled-in description of the device a module build programs: the host-visible
// tables DEVPARMS, DEVPINS and DEVSECTORS (fixed layouts, big-endian words, read by the
// host as bytes), the algorithm's parameter records and the optional OTP and die tables.
#pragma once
#include "Types.h"

// A big-endian 32-bit word stored as four bytes, so that a table has the same bytes on
// every build whatever the processor's byte order.
struct be32 {
    u8 b[4];
    constexpr be32() : b{0, 0, 0, 0} {}
    constexpr be32(u32 v)  // NOLINT: implicit on purpose, for table initialisers
        : b{static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8),
            static_cast<u8>(v)} {}
    constexpr u32 get() const {
        return (static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) |
               (static_cast<u32>(b[2]) << 8) | static_cast<u32>(b[3]);
    }
    constexpr operator u32() const { return get(); }
    be32& operator=(u32 v) {
        b[0] = static_cast<u8>(v >> 24);
        b[1] = static_cast<u8>(v >> 16);
        b[2] = static_cast<u8>(v >> 8);
        b[3] = static_cast<u8>(v);
        return *this;
    }
};

// A big-endian 16-bit word stored as two bytes.
struct be16 {
    u8 b[2];
    constexpr be16() : b{0, 0} {}
    constexpr be16(u16 v)  // NOLINT: implicit on purpose
        : b{static_cast<u8>(v >> 8), static_cast<u8>(v)} {}
    constexpr u16 get() const {
        return static_cast<u16>((static_cast<u16>(b[0]) << 8) | static_cast<u16>(b[1]));
    }
    constexpr operator u16() const { return get(); }
    be16& operator=(u16 v) {
        b[0] = static_cast<u8>(v >> 8);
        b[1] = static_cast<u8>(v);
        return *this;
    }
};

// Device parameters (84 bytes). Fields marked "host's" are the host's and not read by the
// module.
struct DEVPARMS {
    be32 HostWord0;       //  0 host's
    be32 AdapterNum;      //  4 socket adapter's catalogue number
    be16 HostHalf8;       //  8 host's
    be16 ManufacturerId;  // 10 first READ ID byte
    be16 DeviceId;        // 12 second READ ID byte (rewritten per die)
    u8 DataWidth;         // 14 bus width in bits, 8 or 16
    u8 HostByte15;        // 15 host's
    be32 DeviceSize;      // 16 bytes including spare areas
    be32 NumSectors;      // 20 rows of DEVSECTORS
    be16 HostHalf24;      // 24 host's
    be16 SupplyLevel1;    // 26
    be16 SupplyLevel2;    // 28
    be16 SupplyLevel3;    // 30
    be32 HostWord32;      // 32 host's
    be32 EraseTimeout;    // 36 status polls per block erase
    be32 ProgTimeout;     // 40 busy polls per page program
    be32 HostWord44;      // 44 host's
    be32 BBMarkConfig;    // 48 bit 15 set: low byte = bad-block mark offset
    be32 CmdFlags;        // 52 command-cycle options
    be32 OpFlags;         // 56 operation options
    be32 AlgFlags;        // 60 algorithm options
    be32 HostWords64[5];  // 64 host's
};
static_assert(sizeof(DEVPARMS) == 84, "DEVPARMS layout is the host's");

// Option bits of DEVPARMS.
enum : u32 {
    CMDF_TWO_BYTE_READ = 0x11,   // either bit: reads need the second command byte 0x30
    CMDF_READ_VARIANT = 0x10,    // read-path and program-path variants
    CMDF_IRQ_OFF_DATA = 0x10,    // interrupts masked around gang page data
    CMDF_ADDR_REGS = 0x100,      // address bytes written directly to per-socket registers
    CMDF_PROG_VARIANT = 0x1000,  // program status collected right after each page
    CMDF_CE_PULSE = 0x10000,     // chip enable pulsed after the command byte
    CMDF_READY_BIT_SET = 0x800000,  // bit 23: ready bit given by bits 20-22
    OPF_RESET_BEFORE_PROG = 0x1,
    OPF_IDLOOP_RESET = 0x2,
    OPF_RESET_BEFORE_READ = 0x4,
    OPF_ERASE_VARIANT = 0x8,
    OPF_VERIFY_VARIANT = 0x10,
    OPF_FF_BEFORE_SWITCH = 0x20,
    ALGF_ERASE_BBM = 0x1,
    ALGF_STATUS_REISSUE = 0x2,
    ALGF_FORCE_STD = 0x4,
    ALGF_MARK_PAGE_LAST = 0x10,
    ALGF_MARK_PAGE_PPB2 = 0x20,
    ALGF_MARK_PAGE_0 = 0x40,
    ALGF_MARK_PAGES = 0x70,
    ALGF_DIE_REL_BLOCKS = 0x1000,
    ALGF_VERIFY_VARIANT = 0x40000000,
    ALGF_SUPPLY3_FIRST = 0x80000000
};

// One row of the pin table (63 rows), read only by the host.
struct DEVPINS {
    be32 PinName;  // PIN_NAME_E; 0x1F = row unused
    be32 PinKind;  // driver kind (the host's)
};
static_assert(sizeof(DEVPINS) == 8, "DEVPINS layout is the host's");
const u32 DEVPINS_ROWS = 63;
const u32 DEVPIN_UNUSED = 0x1F;

// One row of the sector table: one block of the device as a byte range of the image.
struct DEVSECTORS {
    be32 StartAddr;
    be32 EndAddr;  // inclusive
};
static_assert(sizeof(DEVSECTORS) == 8, "DEVSECTORS layout is the host's");

// The algorithm's parameter record (obsolete form: geometry and time-outs only).
struct StdNandParams {
    u32 DevBlocks;
    u32 UserBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 MainWords;
    u32 SpareWords;
    u32 AleStyle;
    u32 ReadTimeout;
    u32 ResetTimeout;
};

// The parameter record with the control pins (the form AlgoCreate uses).
struct StdNandParamsPins : StdNandParams {
    u32 PinWE;
    u32 PinOE;
    u32 PinALE;
    u32 PinCLE;
    u32 PinCE;
    u32 PinSE;
    const char* BBSchemeParamName;  // null = "Bad block handling type"
    u32 BlkSelOffset;
    u8 Unused;
    u8 WaitStates;
    u8 Fill[2];
};

// One OTP sector: where its image bytes are (a DEVSECTORS row) and where it lies on the
// device.
struct NAND_OTP_Sector {
    u32 SectorIndex;
    u32 Block;
    u32 Page;
    u32 Column;
};

// The device's one-time-programmable area.
struct NAND_OTP_Info {
    u32 NumSectors;
    u8 NumEntryCmds;
    u8 EntryCmds[14];
    u8 ExitFlags;    // bit 0: ExitCmd after the address cycles; bit 1: ProgExitCmd after data
    u8 ExitCmd;
    u8 ProgExitCmd;
    const NAND_OTP_Sector* Sectors_p;
};

// One die of a multi-die device.
struct NandDieInfo {
    u32 DeviceId;
    u32 PinCE;
    u32 FirstBlock;
    u32 LastBlock;
    u32 Reserved[4];
};
