// The host's descriptor of one window of the image, passed to Program, Verify and Read.
#pragma once
#include "Types.h"

struct ImagePageInfo {
    u8* data_p;        // first image byte of the window in the host buffer
    u8* data_last_p;   // last valid byte of the window
    u32 data_offset;   // image byte offset of data_p
    u32 start_block;   // first logical block of this call
    u32 num_blocks;    // logical blocks of this call
    u8 reserved_b0;
    u8 reserved_b1;
    u16 shift_mode;    // read only by the partition-table-shift scheme
    u16 reserved_w1;
    u8 reserved_b2;
};
