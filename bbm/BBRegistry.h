// The scheme registry: what every scheme source file hands to the framework at start-up
// (its registry row, answered by a query function) and the block of values from which a
// scheme object is constructed.
#pragma once
#include "Types.h"

class BadBlockMgr;
class FlashProgAPI;

// Selector of a scheme file's registry query.
enum BB_SUPPORT_QUERY_E {
    BB_SCHEME_NAME = 0,  // display name (const char*)
    BB_UNIQUE_ID = 1,    // unique ID (u32, the value of the selecting setting)
    BB_FILE_NAME = 2,    // file name (const char*)
    BB_SCHEME_CTR = 3    // construction function (BB_SCHEME_CTR_FN)
};

// Values from which the generic algorithm has a scheme constructed: the first 13
// constructor arguments of BadBlockMgr, in the same order.
struct BB_SCHEME_PARAMS {
    u32 dev_blocks;       // physical blocks of the device
    u32 image_blocks;     // blocks the host image covers
    u32 pages_per_block;
    u32 max_bad_blocks;   // bad blocks allowed per socket
    u32 page_size;        // main-area words per page
    u32 spare_size;       // spare-area words per page
    FlashProgAPI* flashapi_p;
    u8 data_width;        // bus width in bits: 8 or 16
    u32 die_avail_start;
    u32 die_image_start;
    u32 die_avail_end;
    u32 die_image_end;
    u32 max_avail_bytes;
};

// Query function of one registry row: for BB_SCHEME_NAME .. BB_SCHEME_CTR stores the
// row's value in *out and answers true; any other selector answers false and leaves *out.
typedef bool (*BB_QUERY_FN)(BB_SUPPORT_QUERY_E q, void** out);

// Construction function of a scheme: places the object in the aligned buffer pool;
// null when the pool has no block for it.
typedef BadBlockMgr* (*BB_SCHEME_CTR_FN)(BB_SCHEME_PARAMS* params);

// Capacity of the registry.
enum { BB_REGISTRY_SLOTS = 256 };

// One registered row as the job runner lists it (BadBlockMgr::BBSchemeRowGet).
struct BB_SCHEME_ROW {
    u32 id;
    const char* name;
    const char* file;
};
