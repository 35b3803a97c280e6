#include "PageBuffers.h"

#include <cstring>

#include "ose.h"

namespace bbm {

bool PageBuffers::Allocate(FlashProgAPI* api, u32 bytes, u32 count, u8 fill) {
    Release();
    if (!api) return false;
    return Take(api, false, bytes, count, fill);
}

bool PageBuffers::AllocateFromHeap(u32 bytes, u32 count, u8 fill) {
    Release();
    return Take(nullptr, true, bytes, count, fill);
}

bool PageBuffers::Take(FlashProgAPI* api, bool heap, u32 bytes, u32 count, u8 fill) {
    if (bytes == 0 || count == 0 || count > MAX_BUFFERS) return false;
    api_ = api;
    heap_ = heap;
    for (u32 i = 0; i < count; ++i) {
        bufs_[i] = static_cast<u8*>(heap ? ose::heap_alloc(bytes) : api->MemAlloc(bytes));
        if (!bufs_[i]) {
            // All or nothing: what was taken goes back.
            for (u32 j = 0; j < i; ++j) {
                Free(bufs_[j]);
                bufs_[j] = nullptr;
            }
            api_ = nullptr;
            heap_ = false;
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
    if (heap_)
        ose::heap_free(b);
    else if (api_)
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
    heap_ = false;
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
