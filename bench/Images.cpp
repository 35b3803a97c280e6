#include "Images.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "EccGen.h"

namespace bench {

namespace {

// The job's device, as the image holds it: whole pages of main area then spare area.
struct Geometry {
    std::uint32_t blocks;
    std::uint32_t pages_per_block;
    std::uint32_t main_bytes;
    std::uint32_t spare_bytes;
    std::uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    std::size_t block_bytes() const {
        return static_cast<std::size_t>(pages_per_block) * page_bytes();
    }
};

const Geometry kLargePageX8 = {1024, 64, 2048, 64};  // "large-page-x8"
const Geometry kThisBuild = {4096, 32, 512, 16};     // "this-build"

// The main areas of the generated random images of the job runner: SplitMix64 from the seed,
// one value per eight main-area bytes, least significant byte first, the spare areas skipped.
class MainBytes {
public:
    explicit MainBytes(std::uint64_t seed) : state_(seed) {}
    void Fill(std::uint8_t* out, std::uint32_t n) {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (left_ == 0) {
                value_ = Next();
                left_ = 8;
            }
            out[i] = static_cast<std::uint8_t>(value_);
            value_ >>= 8;
            --left_;
        }
    }

private:
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t state_;
    std::uint64_t value_ = 0;
    unsigned left_ = 0;
};

void PutLE32(std::uint8_t* at, std::uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A row's content, written into each block after the block's pseudo-random main areas and
// erased spare areas.
class Content {
public:
    virtual ~Content() = default;
    // Block `block` of the image, `g.block_bytes()` bytes.
    virtual void Block(std::uint32_t block, std::uint8_t* data) = 0;
};

struct Generator {
    const char* stem;
    Geometry geometry;
    std::uint32_t image_blocks;  // as many as the scheme lays out
    std::unique_ptr<Content> (*content)(const Geometry& g);
};

// ------------------------------------------------------------------ Skip with CABS file system
// Every sector of every page carries its code in the spare area, as the file system's own
// image does: sector k (512 bytes at 512k of the 2048-byte main area) has the inverted
// three-byte Hamming code in spare bytes 11 + 3k to 13 + 3k.
class EmpSectorCodes : public Content {
public:
    explicit EmpSectorCodes(const Geometry& g) : g_(g) {}
    void Block(std::uint32_t, std::uint8_t* data) override {
        for (std::uint32_t p = 0; p < g_.pages_per_block; ++p) {
            std::uint8_t* page = data + static_cast<std::size_t>(p) * g_.page_bytes();
            std::uint8_t* spare = page + g_.main_bytes;
            for (std::uint32_t k = 0; k < g_.main_bytes / 512; ++k)
                EccGen_S(page + 512 * k, spare + 11 + 3 * k);
        }
    }

private:
    Geometry g_;
};

// ------------------------------------------------------------------ Skip_MX31
// The boot block, in blocks N - 4 to N - 1 (the scheme programs the first one on the last
// four good blocks of each socket): eight pages of 2112 bytes read as 528-byte sectors of 512
// data bytes and 16 spare bytes. Page 0 holds the signature B1 B1 0D 40, the block after the
// image area (N - reserve - 4 on a device without bad blocks) at byte 52, the bad-block count
// (0) at byte 68 and sixteen boot records of 48 bytes from byte 96 (type at +4, block at +8;
// from record 9 on 16 bytes further, past the first sector's spare bytes). The first four
// records name the image's boot code, its kernel, its root file system and its data area; the
// others are unused (type 255). The data bytes are the block's pseudo-random ones, the sector
// spare bytes erased, the first twelve sectors with their codes: the 3-byte code of the data
// at sector bytes 518 to 520 and the 2-byte code of spare bytes 512 to 517 at 521 and 522.
class Mx31BootBlock : public Content {
public:
    explicit Mx31BootBlock(const Geometry& g) : g_(g) {}
    void Block(std::uint32_t block, std::uint8_t* data) override {
        if (block + kBootBlocks < g_.blocks) return;
        if (boot_.empty()) Build(data);
        std::memcpy(data, boot_.data(), boot_.size());
    }

private:
    static const std::uint32_t kBootBlocks = 4;
    static const std::uint32_t kBootPages = 8;
    static const std::uint32_t kSector = 528;
    static const std::uint32_t kSectorData = 512;
    static const std::uint32_t kReserve = 20;  // the device's bad-block allowance

    static std::uint32_t RecordOffset(std::uint32_t i) {
        const std::uint32_t o = 96 + 48 * i;
        return o > kSectorData ? o + 16 : o;
    }

    void Build(const std::uint8_t* block) {
        boot_.assign(block, block + static_cast<std::size_t>(kBootPages) * g_.page_bytes());
        const std::uint32_t sectors = static_cast<std::uint32_t>(boot_.size() / kSector);
        for (std::uint32_t s = 0; s < sectors; ++s)
            std::fill_n(boot_.begin() + static_cast<std::ptrdiff_t>(s * kSector + kSectorData),
                        kSector - kSectorData, 0xFF);
        std::uint8_t* p = boot_.data();
        const std::uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(p, signature, sizeof signature);
        PutLE32(p + 52, g_.blocks - kReserve - kBootBlocks);
        PutLE32(p + 68, 0);
        const std::uint32_t used[4][2] = {{1, 0}, {2, 8}, {3, 64}, {4, 512}};
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t o = RecordOffset(i);
            PutLE32(p + o + 4, i < 4 ? used[i][0] : 255);
            PutLE32(p + o + 8, i < 4 ? used[i][1] : 0);
        }
        for (std::uint32_t s = 0; s < 12; ++s) {
            std::uint8_t* sector = p + s * kSector;
            make_ecc_512byte(sector, sector + 518);
            make_ecc_3byte(sector + kSectorData, 6, sector + 521);
        }
    }

    Geometry g_;
    std::vector<std::uint8_t> boot_;
};

// ------------------------------------------------------------------ ST8815 STM+XSR
// The loader blocks 0 to 3: page 1 of each, read as 16-bit words with their two bytes
// exchanged, holds at byte 0x10 (block 0) the block after partition 0's data (its Length,
// 16, on a device without bad blocks) and from byte 0x100 a table of 32-byte entries, each
// beginning with the byte address of a loader image counted from page 1 of the loader block
// (a 128 KiB block, a 2 KiB page): four images in partition 0's data blocks, then an address
// of all ones ending the table. The rest of each entry and of the page is the block's
// pseudo-random data, the spare area erased.
class XsrLoaderTables : public Content {
public:
    explicit XsrLoaderTables(const Geometry& g) : g_(g) {}
    void Block(std::uint32_t block, std::uint8_t* data) override {
        if (block >= 4) return;
        std::uint8_t* page = data + g_.page_bytes();
        if (block == 0) PutSwapped(page + 0x10, kPartition0Length);
        const std::uint32_t targets[4] = {4, 6, 9, 12};  // blocks of the loader's images
        std::uint32_t at = 0x100;
        for (std::uint32_t t : targets) {
            const std::uint32_t x = t * kBlock + 0x2000 * (block + 1);
            PutSwapped(page + at, x - block * kBlock - kPage);
            at += 32;
        }
        PutSwapped(page + at, 0xFFFFFFFFu);
    }

private:
    static const std::uint32_t kBlock = 0x20000;
    static const std::uint32_t kPage = 0x800;
    static const std::uint32_t kPartition0Length = 16;

    // A little-endian 32-bit word as the loader page holds it: the bytes of each 16-bit unit
    // exchanged.
    static void PutSwapped(std::uint8_t* at, std::uint32_t v) {
        at[0] = static_cast<std::uint8_t>(v >> 8);
        at[1] = static_cast<std::uint8_t>(v);
        at[2] = static_cast<std::uint8_t>(v >> 24);
        at[3] = static_cast<std::uint8_t>(v >> 16);
    }

    Geometry g_;
};

// ------------------------------------------------------------------ ORNAND TrueFFS 6.5.2
// The partitions of the job: data in the first Length blocks of partitions 1 and 2 and in
// the quick-mount and virtual units of the TrueFFS partitions 3 and 4; their transfer and
// spare units, the unused ends and the table partition are erased (each socket's walk ends
// where its share of the transfer units does). The two table templates stand in pages 0 and
// 1 of the top blocks: block N - 1 the bad-block bitmap (every block good, one bit per block
// from byte 0) with "BBTABLE" at the first spare byte, block N - 2 a page beginning with
// "CNAND" whose records (from byte 60, 56 bytes per TrueFFS partition) the scheme fills in.
class TrueFfsTemplates : public Content {
public:
    explicit TrueFfsTemplates(const Geometry& g) : g_(g) {}
    void Block(std::uint32_t block, std::uint8_t* data) override {
        const std::size_t bytes = g_.block_bytes();
        bool holds_data = false;
        for (const Range& r : kData) holds_data = holds_data || (block >= r.first && block < r.end);
        if (!holds_data) std::fill_n(data, bytes, 0xFF);
        for (std::uint32_t p = 0; p < 2; ++p) {
            std::uint8_t* page = data + static_cast<std::size_t>(p) * g_.page_bytes();
            if (block == g_.blocks - 1) std::memcpy(page + g_.main_bytes, "BBTABLE", 7);
            if (block == g_.blocks - 2) std::memcpy(page, "CNAND", 5);
        }
    }

private:
    struct Range {
        std::uint32_t first, end;
    };
    // Partition 1 (0-15, Length 8), 2 (16-63, Length 32), 3 (64-2047, one quick-mount unit
    // and 1743 virtual units), 4 (2048-4079, 1800 virtual units).
    static constexpr Range kData[4] = {{0, 8}, {16, 48}, {64, 64 + 1 + 1743}, {2048, 2048 + 1800}};

    Geometry g_;
};

constexpr TrueFfsTemplates::Range TrueFfsTemplates::kData[4];

// ------------------------------------------------------------------ the rows

// The content of a row, made for the row's device.
template <class T>
std::unique_ptr<Content> Make(const Geometry& g) {
    return std::unique_ptr<Content>(new T(g));
}

const Generator kGenerators[] = {
    // The image of the random job: the device less its bad-block allowance of 20.
    {"BBMgr_CABS_EMP", kLargePageX8, 1004, Make<EmpSectorCodes>},
    {"BBMgr_Skip_MX31", kLargePageX8, 1024, Make<Mx31BootBlock>},
    {"BBMgr_STM_XSR", kLargePageX8, 1024, Make<XsrLoaderTables>},
    {"BBMgr_ORNAND_TrueFFS_MPF", kThisBuild, 4096, Make<TrueFfsTemplates>},
};

const Generator* Find(const std::string& stem) {
    for (const Generator& g : kGenerators)
        if (stem == g.stem) return &g;
    return nullptr;
}

}  // namespace

bool HasImage(const std::string& stem) { return Find(stem) != nullptr; }

bool MakeImage(const std::string& stem, const std::string& path, std::string* why) {
    const Generator* gen = Find(stem);
    if (!gen) {
        *why = "no image generator for " + stem;
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        *why = "cannot create " + path;
        return false;
    }
    const Geometry& g = gen->geometry;
    std::unique_ptr<Content> content = gen->content(g);
    MainBytes main(1);
    std::vector<std::uint8_t> block(g.block_bytes());
    for (std::uint32_t b = 0; b < gen->image_blocks; ++b) {
        std::fill(block.begin(), block.end(), 0xFF);
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            main.Fill(block.data() + static_cast<std::size_t>(p) * g.page_bytes(), g.main_bytes);
        content->Block(b, block.data());
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size()));
        if (!out) {
            *why = "cannot write " + path;
            return false;
        }
    }
    out.close();
    if (!out) {
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace bench
