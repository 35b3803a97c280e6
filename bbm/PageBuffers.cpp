#include "PageBuffers.h"

#include <cstring>

namespace bbm {

bool PageBuffers::Allocate(FlashProgAPI* api, u32 bytes, u32 count, u8 fill) {
    Release();
    if (!api || bytes == 0 || count == 0 || count > MAX_BUFFERS) return false;
    api_ = api;
    for (u32 i = 0; i < count; ++i) {
        bufs_[i] = static_cast<u8*>(api->MemAlloc(bytes));
        if (!bufs_[i]) {
            // All or nothing: what was taken goes back.
            for (u32 j = 0; j < i; ++j) {
                api->MemFree(bufs_[j]);
                bufs_[j] = nullptr;
            }
            api_ = nullptr;
            return false;
        }
        std::memset(bufs_[i], fill, bytes);
    }
    count_ = count;
    bytes_ = bytes;
    return true;
}

void PageBuffers::Release() {
    for (u32 i = 0; i < count_; ++i) {
        if (bufs_[i] && api_) api_->MemFree(bufs_[i]);
        bufs_[i] = nullptr;
    }
    count_ = 0;
    bytes_ = 0;
    api_ = nullptr;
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
