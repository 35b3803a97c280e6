// Byte-order-explicit stores and loads, and bounded writers and readers over a buffer of
// known length. Every multi-byte value a scheme puts into a device page or a host-visible
// table goes through these, byte by byte, so that the bytes are the same on the big-endian
// controller and on a little-endian build; nothing stores a native integer or copies a
// struct into a page.
#pragma once
#include <cstring>

#include "Types.h"

namespace bbm {

// ---- Unbounded stores and loads at a pointer (the caller has checked the room).

inline void Store8(u8* p, u8 v) { p[0] = v; }
inline void StoreLE16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void StoreBE16(u8* p, u16 v) {
    p[0] = static_cast<u8>(v >> 8);
    p[1] = static_cast<u8>(v);
}
inline void StoreLE32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
    p[2] = static_cast<u8>(v >> 16);
    p[3] = static_cast<u8>(v >> 24);
}
inline void StoreBE32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}
inline void StoreLE64(u8* p, std::uint64_t v) {
    StoreLE32(p, static_cast<u32>(v));
    StoreLE32(p + 4, static_cast<u32>(v >> 32));
}
inline u8 Load8(const u8* p) { return p[0]; }
inline u16 LoadLE16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u16 LoadBE16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
inline u32 LoadLE32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}
inline u32 LoadBE32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) |
           (static_cast<u32>(p[2]) << 8) | static_cast<u32>(p[3]);
}

// The bytes of each `unit`-byte group of [src, src + len) in reverse order into dst (unit 1
// to 4; bytes 4k .. 4k + 3 become 4k + 3 .. 4k for unit 4). Each group is read whole before it
// is written, so src may be dst. Bytes after the last whole group are copied as they are. A
// unit of 0 or above 4 writes nothing and answers false.
inline bool ReverseUnits(const u8* src, u8* dst, u32 len, u32 unit) {
    if (unit == 0 || unit > 4 || (len && (!src || !dst))) return false;
    u32 i = 0;
    for (; unit <= len - i; i += unit) {
        u8 group[4];
        for (u32 k = 0; k < unit; ++k) group[k] = src[i + k];
        for (u32 k = 0; k < unit; ++k) dst[i + k] = group[unit - 1 - k];
    }
    for (; i < len; ++i) dst[i] = src[i];
    return true;
}

// Byte order of a multi-byte field.
enum ByteOrder {
    ORDER_LE,  // least significant byte first
    ORDER_BE   // most significant byte first
};

// A number in a page: `width` bytes (1, 2 or 4; 0 = the format has no such field) at byte
// `offset`, in `order`; the value's low bytes.
struct PageField {
    u32 offset;
    u8 width;
    ByteOrder order;
};

// ---- Bounded writer.
//
// Writes at byte offsets of a buffer of `size` bytes. A write that does not lie wholly inside
// the buffer writes nothing, answers false and leaves the writer marked (ok() false), so a
// scheme can render a whole layout and check once. A writer over a null buffer has size 0
// and refuses everything. Besides the offset form there is a cursor (Seek, Tell, Add...)
// for layouts that are a sequence of fields.
class ByteWriter {
public:
    ByteWriter() : buf_(nullptr), size_(0), pos_(0), ok_(true) {}
    ByteWriter(u8* buf, u32 size) : buf_(buf), size_(buf ? size : 0), pos_(0), ok_(true) {}

    u8* data() const { return buf_; }
    u32 size() const { return size_; }
    // False once any write was refused.
    bool ok() const { return ok_; }
    // n bytes from off lie inside the buffer.
    bool Fits(u32 off, u32 n) const { return off <= size_ && n <= size_ - off; }

    bool Put8(u32 off, u8 v) { return Put(off, v, Store8); }
    bool PutLE16(u32 off, u16 v) { return Put(off, v, StoreLE16); }
    bool PutBE16(u32 off, u16 v) { return Put(off, v, StoreBE16); }
    bool PutLE32(u32 off, u32 v) { return Put(off, v, StoreLE32); }
    bool PutBE32(u32 off, u32 v) { return Put(off, v, StoreBE32); }
    bool PutLE64(u32 off, std::uint64_t v) { return Put(off, v, StoreLE64); }
    // The low `width` bytes (1, 2 or 4) of v at off in `order`; another width is refused.
    bool PutUnit(u32 off, u8 width, ByteOrder order, u32 v) {
        const bool be = order == ORDER_BE;
        switch (width) {
            case 1: return Put8(off, static_cast<u8>(v));
            case 2: return be ? PutBE16(off, static_cast<u16>(v)) : PutLE16(off, static_cast<u16>(v));
            case 4: return be ? PutBE32(off, v) : PutLE32(off, v);
        }
        return Refuse();
    }
    bool PutField(const PageField& f, u32 v) { return PutUnit(f.offset, f.width, f.order, v); }
    bool Fill(u32 off, u32 n, u8 v) {
        if (!Room(off, n)) return false;
        if (n) std::memset(buf_ + off, v, n);
        return true;
    }
    bool Copy(u32 off, const void* src, u32 n) {
        if (!src && n) return Refuse();
        if (!Room(off, n)) return false;
        if (n) std::memmove(buf_ + off, src, n);
        return true;
    }

    // ---- Cursor.
    void Seek(u32 off) { pos_ = off; }
    u32 Tell() const { return pos_; }
    bool Add8(u8 v) { return Advance(Put8(pos_, v), 1); }
    bool AddLE16(u16 v) { return Advance(PutLE16(pos_, v), 2); }
    bool AddBE16(u16 v) { return Advance(PutBE16(pos_, v), 2); }
    bool AddLE32(u32 v) { return Advance(PutLE32(pos_, v), 4); }
    bool AddBE32(u32 v) { return Advance(PutBE32(pos_, v), 4); }
    bool AddLE64(std::uint64_t v) { return Advance(PutLE64(pos_, v), 8); }
    bool AddFill(u32 n, u8 v) { return Advance(Fill(pos_, n, v), n); }
    bool AddBytes(const void* src, u32 n) { return Advance(Copy(pos_, src, n), n); }

private:
    // One value of sizeof(T) bytes stored at off when it fits.
    template <class T>
    bool Put(u32 off, T v, void (*store)(u8*, T)) {
        if (!Room(off, static_cast<u32>(sizeof(T)))) return false;
        store(buf_ + off, v);
        return true;
    }
    bool Room(u32 off, u32 n) {
        if (Fits(off, n)) return true;
        return Refuse();
    }
    bool Refuse() {
        ok_ = false;
        return false;
    }
    bool Advance(bool done, u32 n) {
        if (done) pos_ += n;
        return done;
    }

    u8* buf_;
    u32 size_;
    u32 pos_;
    bool ok_;
};

// ---- Bounded reader: the same checks for loads; a load that does not fit answers false and
// leaves *v alone.
class ByteReader {
public:
    ByteReader(const u8* buf, u32 size) : buf_(buf), size_(buf ? size : 0) {}
    u32 size() const { return size_; }
    bool Fits(u32 off, u32 n) const { return off <= size_ && n <= size_ - off; }
    bool Get8(u32 off, u8* v) const { return Get(off, v, Load8); }
    bool GetLE16(u32 off, u16* v) const { return Get(off, v, LoadLE16); }
    bool GetBE16(u32 off, u16* v) const { return Get(off, v, LoadBE16); }
    bool GetLE32(u32 off, u32* v) const { return Get(off, v, LoadLE32); }
    bool GetBE32(u32 off, u32* v) const { return Get(off, v, LoadBE32); }

private:
    // One value of sizeof(T) bytes loaded from off when it fits.
    template <class T>
    bool Get(u32 off, T* v, T (*load)(const u8*)) const {
        if (!Fits(off, static_cast<u32>(sizeof(T)))) return false;
        *v = load(buf_ + off);
        return true;
    }

    const u8* buf_;
    u32 size_;
};

}  // namespace bbm
