/*
 * Builds the expected contents of simulated NAND devices and compares them with what a job run
 * left in its sockets. A test turns JSON text into a job, runs it, derives the expected pages from
 * the image plus a logical-to-physical block layout, and collects the mismatches as text. Expected
 * devices start erased and marked, then take image data on top, so the order of those two steps
 * matters. Pages lie in one flat vector, indexed by block times pages per block plus page. Socket
 * indexes count from 0, while the DUT numbers in job text and messages count from 1.
 */
#include "E2eRig.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FlashAlg.h"
#include "Image.h"
#include "Programmer.h"
#include "STM_NAND512R3A_BGA.h"
#include "StdNand.h"
#include "TempPath.h"

namespace e2e {

namespace {

progsim::DeviceGeometry Geometry(std::uint32_t blocks = kBlocks) {
    progsim::DeviceGeometry g;
    g.blocks = blocks;
    return g;
}

}  // namespace

progsim::RunOptions ShortDevice() { return ShortDeviceOf<kBlocks>(); }

progsim::JobSpec ParseJob(const std::string& text) { return ParseJob(text, kBlocks); }

progsim::JobSpec ParseJob(const std::string& text, std::uint32_t blocks) {
    return progsim::parse_job(text, "", blocks);
}

// The index in the result is the logical block and the value is the physical one. With bad blocks
// 5 and 6, logical 4 stays at 4 and logical 5 moves to 7. The result is shorter than n when the
// device runs out of good blocks.
std::vector<std::uint32_t> SkipLayout(const std::set<std::uint32_t>& bad, std::uint32_t n) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t b = 0; out.size() < n && b < kBlocks; ++b)
        if (!bad.count(b)) out.push_back(b);
    return out;
}

// Marks go into the first two pages of a bad block, one zero byte in each; all other bytes stay
// 0xFF.
ExpectedDevice Blank(const std::set<std::uint32_t>& bad, std::uint32_t blocks) {
    ExpectedDevice e;
    e.pages.assign(static_cast<std::size_t>(blocks) * kPagesPerBlock,
                   std::vector<std::uint8_t>(kPageBytes, 0xFF));
    for (std::uint32_t b : bad) {
        // A bad block beyond the device has no pages here, and indexing it would run past the
        // vector.
        if (b >= blocks) continue;
        e.pages[b * kPagesPerBlock + 0][kMarkOffset] = 0x00;
        e.pages[b * kPagesPerBlock + 1][kMarkOffset] = 0x00;
    }
    return e;
}

// Lays the image over a blank device, logical block l going to layout[l]. Whatever the image does
// not reach keeps the bytes from Blank, including the bad block marks.
ExpectedDevice Expect(const std::vector<std::uint8_t>& image, const std::vector<std::uint32_t>& layout,
                      const std::set<std::uint32_t>& bad) {
    ExpectedDevice e = Blank(bad);
    for (std::size_t l = 0; l < layout.size(); ++l) {
        if (layout[l] >= kBlocks) continue;
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            const std::size_t from = (l * kPagesPerBlock + p) * kPageBytes;
            if (from >= image.size()) continue;
            std::vector<std::uint8_t>& page = e.pages[layout[l] * kPagesPerBlock + p];
            // The image may end inside a page: only the remaining bytes are copied, and the rest
            // of that page stays 0xFF.
            const std::size_t n = std::min<std::size_t>(kPageBytes, image.size() - from);
            std::copy(image.begin() + static_cast<std::ptrdiff_t>(from),
                      image.begin() + static_cast<std::ptrdiff_t>(from + n), page.begin());
        }
    }
    return e;
}

// Fills only the main area of the listed blocks; spare bytes and unlisted blocks stay 0xFF. The
// pattern wraps at 256: block 2, page 3, byte 250 gives 14 + 39 + 250 = 303, stored as 47.
std::vector<std::uint8_t> BlockImage(const std::vector<std::uint32_t>& data, std::uint32_t blocks) {
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * kBlockBytes, 0xFF);
    for (std::uint32_t l : data) {
        if (l >= blocks) continue;
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p)
            for (std::uint32_t i = 0; i < kMainBytes; ++i)
                img[(static_cast<std::size_t>(l) * kPagesPerBlock + p) * kPageBytes + i] =
                    static_cast<std::uint8_t>(l * 7 + p * 13 + i);
    }
    return img;
}

// Replaces whole pages, spare bytes included, so marks already in the target block are
// overwritten. Unlike Expect, a page that the image covers only in part is left as it was.
void PlaceBlock(ExpectedDevice& e, const std::vector<std::uint8_t>& image, std::uint32_t logical,
                std::uint32_t to) {
    for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
        const std::size_t from = (static_cast<std::size_t>(logical) * kPagesPerBlock + p) * kPageBytes;
        const std::size_t at = static_cast<std::size_t>(to) * kPagesPerBlock + p;
        if (from + kPageBytes > image.size() || at >= e.pages.size()) continue;
        e.pages[at].assign(image.begin() + static_cast<std::ptrdiff_t>(from),
                           image.begin() + static_cast<std::ptrdiff_t>(from + kPageBytes));
    }
}

// The expected device sets how many blocks are compared. At most "most" pages are listed, and a
// missing device yields an entry of its own, so it cannot pass as equal.
std::vector<std::string> Differences(progsim::JobRunner& run, unsigned d, const ExpectedDevice& e,
                                     std::size_t most) {
    std::vector<std::string> out;
    const sim::SimNand* nand = run.programmer().nand(d);
    if (!nand) return {"no device in socket index " + std::to_string(d)};
    const std::uint32_t blocks = static_cast<std::uint32_t>(e.pages.size() / kPagesPerBlock);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        for (std::uint32_t p = 0; p < kPagesPerBlock; ++p) {
            if (nand->page(b, p) == e.pages[b * kPagesPerBlock + p]) continue;
            if (out.size() < most) out.push_back("block " + std::to_string(b) + " page " + std::to_string(p));
        }
    }
    return out;
}

std::vector<std::string> CheckPlacement(progsim::JobRunner& run, const std::vector<std::uint8_t>& image,
                                        const std::set<std::uint32_t> bad[4], std::uint32_t blocks,
                                        const PageShape& shape) {
    harness::PlacementCheck check;
    check.dev_blocks = blocks;
    // The image as whole blocks (0xFF after its last byte).
    const std::size_t block_bytes = static_cast<std::size_t>(shape.pages_per_block) * shape.page_bytes;
    // Rounds up to whole blocks: an image one byte longer than two blocks becomes three, while an
    // exact multiple keeps its size.
    std::vector<std::uint8_t> whole(((image.size() + block_bytes - 1) / block_bytes) * block_bytes, 0xFF);
    std::copy(image.begin(), image.end(), whole.begin());
    for (unsigned d = 0; d < 4; ++d) {
        const sim::SimNand* nand = run.programmer().nand(d);
        if (!nand) {
            check.sockets[d].checked = false;
            continue;
        }
        harness::DeviceContents dev;
        dev.blocks = blocks;
        dev.pages_per_block = shape.pages_per_block;
        dev.page_bytes = shape.page_bytes;
        dev.main_bytes = shape.main_bytes;
        // Returns false, leaving the output alone, for a page the store holds no bytes for. The
        // shape is captured by copy.
        dev.read_page = [nand, shape](std::uint32_t b, std::uint32_t p, std::vector<std::uint8_t>& out) {
            const std::uint8_t* s = nand->store().stored(b * shape.pages_per_block + p);
            if (!s) return false;
            out.assign(s, s + shape.page_bytes);
            return true;
        };
        check.sockets[d] = harness::PlacementFromContents(
            dev, whole.data(), static_cast<std::uint32_t>(whole.size() / block_bytes));
        // Has to follow the assignment above, which replaces the whole socket record and would
        // discard the list.
        check.sockets[d].bad_blocks = bad[d];
    }
    return harness::CheckPlacement(check);
}

std::string SocketsJson(const std::set<std::uint32_t> bad[4]) { return SocketsJson(bad, 0, 4); }

// The sets are indexed by socket, not from the start of the range: first 2 and count 1 reads
// bad[2] and writes "dut": 3.
std::string SocketsJson(const std::set<std::uint32_t>* bad, unsigned first, unsigned count) {
    std::string s = "[";
    for (unsigned d = first; d < first + count; ++d) {
        s += std::string(d > first ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) +
             ", \"bad_blocks\": [";
        bool none = true;
        for (std::uint32_t b : bad[d]) {
            s += std::string(none ? "" : ", ") + std::to_string(b);
            none = false;
        }
        s += "]}";
    }
    return s + "]";
}

std::vector<std::uint8_t> ImageOf(const progsim::JobSpec& job) {
    return progsim::build_image(job.image, Geometry());
}

// One line per error, such as "553 file:401 text", followed by the problems.
std::string ErrorsText(const progsim::JobOutcome& o) {
    std::string t;
    for (const sim::RaisedError& e : o.errors)
        t += std::to_string(e.code) + " " + e.file + ":" + std::to_string(e.line) + " " + e.text + "\n";
    for (const std::string& p : o.problems) t += "problem: " + p + "\n";
    return t;
}

std::string WriteImageFile(const std::vector<std::uint8_t>& image, const char* name) {
    const std::string path = harness::TempPath(name) + ".bin";
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    // The stream closes as the function returns, which flushes the buffered bytes before the
    // caller can use the path.
    return path;
}

void ExpectJobRan(const progsim::JobOutcome& o) {
    EXPECT_TRUE(o.errors.empty()) << ErrorsText(o);
    EXPECT_TRUE(o.problems.empty()) << ErrorsText(o);
    for (const progsim::StepRecord& s : o.steps) EXPECT_EQ(s.result, 0) << s.step;
}

void ExpectCleanRun(progsim::JobRunner& run, const progsim::JobOutcome& o) {
    ExpectJobRan(o);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1 << ": " << o.sockets[d].why;
        EXPECT_TRUE(o.sockets[d].failures.empty()) << "DUT " << d + 1;
        const sim::SimNand* nand = run.programmer().nand(d);
        // The assertion leaves the function on a null device, so the next line never dereferences
        // it; later sockets then go unchecked.
        ASSERT_NE(nand, nullptr) << "DUT " << d + 1;
        EXPECT_TRUE(nand->protocol_faults().empty()) << "DUT " << d + 1;
    }
}

unsigned LogLines(progsim::JobRunner& run, const std::string& text) {
    unsigned n = 0;
    // Counts exact matches of the full line, not substrings; each comparison adds 0 or 1.
    for (const std::string& l : run.programmer().host().event_log()) n += l == text;
    return n;
}

}  // namespace e2e
