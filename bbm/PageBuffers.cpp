#include "PageBuffers.h"

#include <cstdint>
#include <cstring>

#include "ose.h"

namespace bbm {

bool PageBuffers::Allocate(FlashProgAPI* api, u32 bytes, u32 count, u8 fill) {
    Release();
    if (!api) return false;
    return Take(api, FROM_HOST, bytes, count, fill);
}

bool PageBuffers::AllocateFromHeap(u32 bytes, u32 count, u8 fill) {
    Release();
    return Take(nullptr, FROM_HEAP, bytes, count, fill);
}

bool PageBuffers::TakeFromWorkBuffer(FlashProgAPI* api, u32 bytes, u32 count, u32 offset, u8 fill) {
    Release();
    if (!api || bytes == 0 || count == 0 || count > MAX_BUFFERS) return false;
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(bytes) * count;
    if (end > SCRATCH_BUF_SIZE) return false;
    u8* base = nullptr;
    api->ScratchBufGet(&base);
    if (!base) return false;
    api_ = api;
    from_ = FROM_WORK_BUFFER;
    for (u32 i = 0; i < count; ++i) {
        bufs_[i] = base + offset + i * bytes;
        std::memset(bufs_[i], fill, bytes);
    }
    count_ = count;
    bytes_ = bytes;
    return true;
}

bool PageBuffers::Take(FlashProgAPI* api, From from, u32 bytes, u32 count, u8 fill) {
    if (bytes == 0 || count == 0 || count > MAX_BUFFERS) return false;
    const bool heap = from == FROM_HEAP;
    api_ = api;
    from_ = from;
    for (u32 i = 0; i < count; ++i) {
        bufs_[i] = static_cast<u8*>(heap ? ose::heap_alloc(bytes) : api->MemAlloc(bytes));
        if (!bufs_[i]) {
            // All or nothing: what was taken goes back.
            for (u32 j = 0; j < i; ++j) {
                Free(bufs_[j]);
                bufs_[j] = nullptr;
            }
            api_ = nullptr;
            from_ = FROM_HOST;
            return false;
        }
        std::memset(bufs_[i], fill, bytes);
    }
    count_ = count;
    bytes_ = bytes;
    return true;
}

void PageBuffers::Free(u8* b) const {
    if (!b) return;
    if (from_ == FROM_HEAP)
        ose::heap_free(b);
    else if (from_ == FROM_HOST && api_)
        api_->MemFree(b);
}

void PageBuffers::Release() {
    for (u32 i = 0; i < count_; ++i) {
        Free(bufs_[i]);
        bufs_[i] = nullptr;
    }
    count_ = 0;
    bytes_ = 0;
    api_ = nullptr;
    from_ = FROM_HOST;
}

void PageBuffers::Fill(u32 i, u8 value) {
    if (u8* b = Buffer(i)) std::memset(b, value, bytes_);
}

void PageBuffers::FillAll(u8 value) {
    for (u32 i = 0; i < count_; ++i) Fill(i, value);
}

void PageBuffers::DeliverPerSocket(DATA_MODE_E& mode, u8** bufs, u8 socketMask) const {
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s)
        bufs[s] = (socketMask & (1u << s)) ? Buffer(static_cast<u32>(s)) : nullptr;
}

void PageBuffers::DeliverGang(DATA_MODE_E& mode, u8** bufs, u32 i) const {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = Buffer(i);
}

}  // namespace bbm
