// Generated-page buffers of a scheme: a set of equal buffers (one per socket, or as many as a
// layout needs) taken from the host's memory (FlashProgAPI::MemAlloc), for the formats whose
// buffers come "from the heap" from the module heap (ose::heap_alloc), or for those that keep
// them in the host work buffer as consecutive slices of it (FlashProgAPI::ScratchBufGet, of
// SCRATCH_BUF_SIZE bytes), filled with the erased value 0xFF, and given back where they came
// from when the holder is released or destroyed (as a member, when the scheme is destroyed;
// slices of the work buffer are the host's and are only let go).
//
// The set is all or nothing: when the host refuses one block, every block already taken goes
// back and the set is empty, so no caller ever fills or delivers through a null pointer. The
// caller raises its own error for the refusal (with its own text, file and line).
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "FlashProgAPI.h"
#include "Types.h"

namespace bbm {

class PageBuffers {
public:
    enum { MAX_BUFFERS = 32 };

    PageBuffers() : api_(nullptr), from_(FROM_HOST), count_(0), bytes_(0), bufs_() {}
    ~PageBuffers() { Release(); }
    PageBuffers(const PageBuffers&) = delete;
    PageBuffers& operator=(const PageBuffers&) = delete;

    // Takes `count` (1..MAX_BUFFERS) buffers of `bytes` bytes each, filled with `fill`. A set
    // already held is released first. False, with nothing held, when the host gives no
    // memory for one of them or the request is empty or too large.
    bool Allocate(FlashProgAPI* api, u32 bytes, u32 count = BB_SOCKETS, u8 fill = 0xFF);
    // The same from the module heap (all or nothing as well).
    bool AllocateFromHeap(u32 bytes, u32 count = BB_SOCKETS, u8 fill = 0xFF);
    // `count` consecutive slices of `bytes` bytes of the host work buffer from byte `offset`.
    // The size is checked first: false, with nothing held or written, when the slices would
    // reach past SCRATCH_BUF_SIZE or the host gives no buffer.
    bool TakeFromWorkBuffer(FlashProgAPI* api, u32 bytes, u32 count, u32 offset = 0, u8 fill = 0xFF);
    // Gives every buffer back to where it came from.
    void Release();

    bool Ready() const { return count_ != 0; }
    u32 Count() const { return count_; }
    u32 Bytes() const { return bytes_; }
    // Buffer i; null when the set is empty or i is beyond it.
    u8* Buffer(u32 i) const { return i < count_ ? bufs_[i] : nullptr; }
    // A bounded writer over buffer i (over nothing when there is no buffer i).
    ByteWriter Writer(u32 i) const { return ByteWriter(Buffer(i), bytes_); }
    void Fill(u32 i, u8 value);
    void FillAll(u8 value);

    // Delivery in PageDataGet: DATA_MODE_SET with buffer s for each socket s in the mask
    // (buffers 0..3) and null for the others; nothing is delivered from an empty set (every
    // socket null).
    void DeliverPerSocket(DATA_MODE_E& mode, u8** bufs, u8 socketMask = 0xF) const;
    // DATA_MODE_GANG with buffer i for all sockets (null when there is no buffer i).
    void DeliverGang(DATA_MODE_E& mode, u8** bufs, u32 i = 0) const;

private:
    enum From : u8 { FROM_HOST, FROM_HEAP, FROM_WORK_BUFFER };
    bool Take(FlashProgAPI* api, From from, u32 bytes, u32 count, u8 fill);
    void Free(u8* b) const;

    FlashProgAPI* api_;
    From from_;  // where the buffers came from
    u32 count_;
    u32 bytes_;
    u8* bufs_[MAX_BUFFERS];
};

}  // namespace bbm
