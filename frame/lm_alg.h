// The module process and its handshake with the host, and the two fixed blocks of the module
// image that the loader and the host read (load-module configuration block, build stamp).
#pragma once
#include "Types.h"

class ZVAlgorithm;

// Signals of the handshake. Host to module: {3, ProgAPI*} hands over the host API, {4} asks
// for the destruction of the algorithm object. Module to host: {3, ZVAlgorithm*} (the part of
// the object the host holds), {4} once the object is gone. Pointers travel in word 1 as void*.
enum : u32 { LM_SIG_PROGAPI = 3, LM_SIG_DESTRUCT = 4 };

// Process entry of the module process "lm_alg_main".
void lm_alg_main();

// The handshake and the service loop; never returns.
[[noreturn]] void LmAlgInit();
// The same with the factory of the algorithm object given (LmAlgInit uses AlgoCreate).
[[noreturn]] void LmAlgInitWith(ZVAlgorithm* (*create)());

// --- load-module configuration block (4164 bytes, words big-endian) ------------------------

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ && __SIZEOF_POINTER__ == 4
// The block's own load address, filled in by the linker as a native (big-endian) word.
#define LM_CONFIG_SELF_ADDRESS 1
typedef const void* LmLoadAddress;
#else
// No 32-bit big-endian load address exists on this build: the field stays zero.
#define LM_CONFIG_SELF_ADDRESS 0
typedef u8 LmLoadAddress[4];
#endif

struct LmConfigBlock {
    u8 magic[4];          //  0 0x2BAD4ADA
    u8 key_capacity[4];   //  4 4096
    u8 key_length[4];     //  8 bytes of key text
    u8 reserved12[8];     // 12
    LmLoadAddress self;   // 20 load address of the block itself
    u8 reserved24[12];    // 24
    char title[32];       // 36 "OSE load module"
    char keys[4096];      // 68 KEY=VALUE lines, each ended by a line feed, then zeros
};
static_assert(sizeof(LmConfigBlock) == 4164, "configuration block layout is the loader's");

extern const LmConfigBlock lm_config_block;

// --- build stamp (1052 bytes) --------------------------------------------------------------

struct LmBuildStamp {
    char title[40];    // "Quillmar Corporation Algorithm", zero-filled
    char text[1012];   // OS=, Compiler=, Builddate=, Encryption=, Signature= lines, then zeros
};
static_assert(sizeof(LmBuildStamp) == 1052, "build stamp layout is the host's");

extern const LmBuildStamp lm_build_stamp;
