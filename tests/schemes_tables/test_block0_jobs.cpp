// One whole job per block-0 list scheme that fits this build's device, on the simulated
// programmer (the shared block-0 job of Block0Job.h): each device's dump is compared page by
// page with the skip layout, its block-0 table pages with the bytes of the scheme's format
// (TableRef.h); the shared placement checker runs over every device.
#include <gtest/gtest.h>

#include <cstdint>

#include "Block0Job.h"
#include "TableRef.h"

namespace {

using e2e::kBlockBytes;
using e2e::kMainBytes;
using e2e::kPageBytes;
using tableref::BadSet;
using tableref::Bytes;
using TablePages = e2e::Block0Pages;

Bytes ImagePage0(const Bytes& image) { return Bytes(image.begin(), image.begin() + kPageBytes); }

// TIAC: the blocks programmed, from the image size (ceil((S + ceil(S / 512) x 16) / block)).
std::uint64_t TiacProgrammed() {
    const std::uint64_t s = e2e::kBlock0JobImageBytes;
    const std::uint64_t s2 = s + (s + 511) / 512 * 16;
    return (s2 + kBlockBytes - 1) / kBlockBytes;
}

const e2e::Block0JobCase kCases[] = {
    {"EprogSkip", "0x2f", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{0, tableref::Eprog(bad, kPageBytes)}};
     }},
    {"TiacSkip", "0x2e", &e2e::kFpgaPaths[0], R"({"8": 1})",
     [](const BadSet& bad, const Bytes&) {
         const std::uint64_t below = TiacProgrammed() + bad.size();
         return TablePages{{9, tableref::Tiac(bad, below, true, 0, kMainBytes, kPageBytes)},
                           {10, tableref::Tiac(bad, below, true, 1, kMainBytes, kPageBytes)}};
     }},
    {"SkipBBL", "0x65", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes& image) {
         return TablePages{{0, tableref::BblHeader(ImagePage0(image), bad.size())},
                           {1, tableref::BblList(bad, kPageBytes)}};
     }},
    {"MakeBBtableSkip", "0x30", &e2e::kFpgaPaths[0], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{31, tableref::Xblks(bad, kPageBytes)}};
     }},
    {"SkipPalmOne", "0x27", &e2e::kFpgaPaths[1], "{}",
     [](const BadSet& bad, const Bytes&) {
         return TablePages{{15, tableref::PalmOne(bad, kMainBytes, kPageBytes)}};
     }},
};

class Block0ListJob : public ::testing::TestWithParam<e2e::Block0JobCase> {};

TEST_P(Block0ListJob, EverySocketHoldsItsTablesAndTheImage) { e2e::ExpectBlock0Job(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Jobs, Block0ListJob, ::testing::ValuesIn(kCases), e2e::Block0JobName);

}  // namespace
